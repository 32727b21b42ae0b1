// The test disc and its images.
#include "tests/support/disc_fixture.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <sstream>
#include <stdexcept>

#include "authoring/wave_file.h"
#include "platform/track_decoder.h"

namespace disc_fixture {

namespace {

// One disc frame: 588 stereo samples of 4 bytes, or one raw data sector. 75 frames make a second,
// and the track positions below are counted in them.
constexpr int FrameBytes = 2352;
// 30 frames are 0.4 seconds, or 70560 zero bytes.
constexpr int GapFrames = 30;  // the silence before track 2 inside the files that hold it

Bytes sine_pcm(double left, double right, double seconds) {
    // Whole frames of 588 stereo samples, as on a disc.
    const size_t frames = static_cast<size_t>(std::ceil(seconds * 75));
    const size_t samples = frames * 588;
    Bytes pcm;
    pcm.reserve(samples * 4);
    for (size_t i = 0; i < samples; ++i) {
        for (double hz : {left, right}) {
            // The peak of 11000 is well inside the 16-bit range, so nothing clips. Low byte first,
            // -2 is stored as FE FF.
            const auto s = static_cast<int16_t>(std::lround(11000 * std::sin(2 * std::numbers::pi * hz * i / 44100.0)));
            pcm.push_back(static_cast<uint8_t>(s));
            pcm.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
        }
    }
    return pcm;
}

// Writes a frame count as minutes, seconds and frames for a cue sheet: 4530 frames are 60 seconds
// and 30 frames, giving 01:00:30. The callers count from the start of the file named in the sheet,
// not from the start of the disc.
std::string msf(int frames) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", frames / 75 / 60, frames / 75 % 60, frames % 75);
    return text;
}

// The division drops a remainder, so the size must be whole sectors; raw_sectors and the track
// makers here provide that.
int frames_of(size_t bytes, int sector) { return static_cast<int>(bytes / static_cast<size_t>(sector)); }

Bytes concat(std::initializer_list<const Bytes*> parts) {
    Bytes all;
    for (const Bytes* part : parts) all.insert(all.end(), part->begin(), part->end());
    return all;
}

void write_text(const fs::path& path, const std::string& text) { write_file(path, Bytes(text.begin(), text.end())); }

}  // namespace

// Creates the parent folders first, so names with subfolders can be written directly, and replaces
// an existing file. Throws if the stream reports an error.
void write_file(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A file that cannot be opened gives empty bytes, not an exception. make_image relies on this when
// it takes an empty ISO as failure.
Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Puts the 44-byte header of a plain PCM WAVE file before the samples. The format is fixed to
// 44100 Hz, 16-bit stereo, so the input must already be that.
Bytes wave_file(const Bytes& pcm) {
    Bytes file;
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) file.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    const auto data = static_cast<uint32_t>(pcm.size());
    file.insert(file.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out the first 8 bytes of the file: 36 bytes of header follow it, then
    // the samples. 89376 bytes of sound give 89412.
    put(data + 36, 4);
    file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4), put(1, 2), put(2, 2), put(44100, 4), put(44100 * 4, 4), put(4, 2), put(16, 2);
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    put(data, 4);
    file.insert(file.end(), pcm.begin(), pcm.end());
    return file;
}

// Turns little-endian samples into big-endian ones and back again. An odd last byte stays where it
// is.
Bytes swapped(const Bytes& pcm) {
    Bytes out = pcm;
    for (size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
    return out;
}

// Writes a small disc folder and returns the same content in memory for comparison. The tracks are
// kept apart from the files: their waves lie in the folder, but make_iso takes only the files, so
// they do not end up inside the data track.
DiscFolder make_folder(const fs::path& root, const Bytes& scene, double seconds) {
    DiscFolder disc;
    disc.folder = root / "folder";
    fs::create_directories(disc.folder);
    const std::string script = "%OP_TOVA.DAT\r\n$\r\n100.CUT\r\n021.\r\n$\r\n";
    disc.files["SEL_INFO.TXT"] = Bytes(script.begin(), script.end());
    disc.files["C100.CUT"] = scene;
    Bytes menu(5000);
    // i * 7 alone repeats every 256 bytes, which would make the 2048-byte sectors of this file
    // identical. Adding i / 300 tells them apart: the first begins with 0 and the second with 6,
    // so a misplaced sector shows.
    for (size_t i = 0; i < menu.size(); ++i) menu[i] = static_cast<uint8_t>(i * 7 + i / 300);
    disc.files["MENU/MSTART.BIN"] = menu;
    disc.files["MENU/DEEP/Mixed Case.dat"] = Bytes{1, 2, 3};
    for (const auto& [name, bytes] : disc.files) write_file(disc.folder / name, bytes);
    disc.tracks[2] = sine_pcm(440, 660, seconds);
    // Other tones and one and a half times the length, so the two tracks cannot be confused. With
    // seconds at 1 they have 75 and 113 frames.
    disc.tracks[3] = sine_pcm(880, 550, seconds * 1.5);
    for (const auto& [number, pcm] : disc.tracks) {
        char name[32];
        std::snprintf(name, sizeof name, "track%02d.wav", number);
        write_file(disc.folder / name, wave_file(pcm));
    }
    return disc;
}

DiscFolder from_folder(const fs::path& folder) {
    DiscFolder disc;
    disc.folder = folder;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = fs::relative(entry.path(), folder).string();
        int number = 0;
        if (std::sscanf(name.c_str(), "track%2d.wav", &number) == 1 && name.size() == 11) {
            // As the player's decoder gives the file: 16-bit stereo at 44.1 kHz.
            static platform::TrackDecoder decoder;
            char message[platform::MaxTrackMessage];
            if (!platform::open_track_decoder(&decoder) ||
                !platform::open_track_file(&decoder, entry.path().c_str(), message, sizeof message)) {
                throw std::runtime_error("cannot read " + name);
            }
            std::vector<int16_t> frames;
            int16_t block[2 * 1024];
            while (const size_t got = platform::read_track(&decoder, block, 1024)) frames.insert(frames.end(), block, block + 2 * got);
            platform::close_track_decoder(&decoder);
            frames.resize((frames.size() + 1175) / 1176 * 1176, 0);
            Bytes pcm;
            for (const int16_t s : frames) pcm.insert(pcm.end(), {static_cast<uint8_t>(s), static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8)});
            disc.tracks[number] = pcm;
        } else {
            disc.files[name] = read_file(entry.path());
        }
    }
    return disc;
}

// Copies the files to a staging folder and runs genisoimage on it. The folder is emptied first so
// that leftovers from an earlier run cannot get into the image. The options go into the shell
// command unquoted, so several can be passed at once. Empty bytes mean that the tool failed.
Bytes make_iso(const DiscFolder& disc, const fs::path& work, const std::string& options) {
    const fs::path staging = work / "iso-staging";
    fs::remove_all(staging);
    for (const auto& [name, bytes] : disc.files) write_file(staging / name, bytes);
    const fs::path out = work / "staging.iso";
    const std::string command = "genisoimage -quiet " + options + " -V PELORA -o '" + out.string() + "' '" + staging.string() + "'";
    if (std::system(command.c_str()) != 0) return {};
    Bytes iso = read_file(out);
    fs::remove_all(staging);
    fs::remove(out);
    return iso;
}

// Wraps each 2048-byte ISO sector in a 2352-byte raw frame: 12 sync bytes, a 4-byte header, then
// the user data. In mode 2 an 8-byte subheader comes first, which moves the data from offset 16 to
// 24. Bytes not set here stay zero.
Bytes raw_sectors(const Bytes& iso, int mode) {
    Bytes raw;
    const size_t sectors = iso.size() / 2048;
    raw.reserve(sectors * FrameBytes);
    for (size_t s = 0; s < sectors; ++s) {
        // Disc addresses start two seconds, or 150 frames, ahead of the first sector, so sector 0
        // carries 00:02:00. The parts are written in BCD: 12 becomes 0x12.
        const size_t lba = s + 150;
        auto bcd = [](size_t v) { return static_cast<uint8_t>((v / 10) << 4 | v % 10); };
        Bytes sector(FrameBytes, 0);
        // Only bytes 1 to 10 are FF; the sync pattern begins and ends with a zero byte.
        for (int i = 1; i <= 10; ++i) sector[i] = 0xFF;
        sector[12] = bcd(lba / 75 / 60);
        sector[13] = bcd(lba / 75 % 60);
        sector[14] = bcd(lba % 75);
        sector[15] = static_cast<uint8_t>(mode);
        const size_t user = mode == 1 ? 16 : 24;
        std::copy(iso.begin() + static_cast<std::ptrdiff_t>(s * 2048), iso.begin() + static_cast<std::ptrdiff_t>((s + 1) * 2048),
                  sector.begin() + static_cast<std::ptrdiff_t>(user));
        raw.insert(raw.end(), sector.begin(), sector.end());
    }
    return raw;
}

const char* image_name(Image image) {
    switch (image) {
        case Image::SingleBin: return "SingleBin";
        case Image::FilePerTrack: return "FilePerTrack";
        case Image::IsoWithWaves: return "IsoWithWaves";
        case Image::Motorola: return "Motorola";
        case Image::BigEndianUnsaid: return "BigEndianUnsaid";
        case Image::Mode2: return "Mode2";
        case Image::PlainIso: return "PlainIso";
        case Image::FlacTracks: return "FlacTracks";
    }
    return "?";
}

// Writes one form of the disc into dir and returns the path to open: the cue sheet, or the ISO
// itself for PlainIso. Tracks 2 and 3 must exist, as at() throws for a missing one.
fs::path make_image(const DiscFolder& disc, Image image, const fs::path& dir) {
    fs::create_directories(dir);
    const Bytes iso = make_iso(disc, dir);
    if (iso.empty()) throw std::runtime_error("genisoimage failed (is it installed?)");
    const Bytes& t2 = disc.tracks.at(2);
    const Bytes& t3 = disc.tracks.at(3);
    const Bytes gap(static_cast<size_t>(GapFrames) * FrameBytes, 0);
    std::ostringstream cue;
    switch (image) {
        case Image::SingleBin: {
            // One BIN for all: data, the gap of track 2, track 2, track 3.
            const Bytes data = raw_sectors(iso, 1);
            write_file(dir / "game.bin", concat({&data, &gap, &t2, &t3}));
            // With 200 data frames and a second track of 75, the gap starts at 200 (00:02:50),
            // track 2 at 230 (00:03:05) and track 3 at 305 (00:04:05).
            const int d = frames_of(data.size(), FrameBytes);
            cue << "REM one file for every track\r\nFILE \"game.bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n"
                << "  TRACK 02 AUDIO\r\n    INDEX 00 " << msf(d) << "\r\n    INDEX 01 " << msf(d + GapFrames) << "\r\n"
                << "  TRACK 03 AUDIO\r\n    INDEX 01 " << msf(d + GapFrames + frames_of(t2.size(), FrameBytes)) << "\r\n";
            write_text(dir / "game.cue", cue.str());
            return dir / "game.cue";
        }
        case Image::FilePerTrack:
        case Image::Motorola:
        case Image::BigEndianUnsaid: {
            // One file per track, names in another letter case than the sheet writes them; track 2's gap at
            // the start of its file, track 3's a PREGAP that no file holds.
            const bool big = image != Image::FilePerTrack;
            // The data track is never byte-swapped; only the audio is in the big-endian variants.
            write_file(dir / "data.bin", raw_sectors(iso, 1));
            const Bytes a = big ? swapped(t2) : t2, b = big ? swapped(t3) : t3;
            write_file(dir / "track02.bin", concat({&gap, &a}));
            write_file(dir / "Track03.BIN", b);
            // BigEndianUnsaid has swapped samples too, but its sheet says BINARY, so a reader has
            // only the sound itself to tell the byte order from.
            const char* type = image == Image::Motorola ? "MOTOROLA" : "BINARY";
            cue << "FILE \"DATA.BIN\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                << "FILE \"Track02.bin\" " << type << "\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 " << msf(GapFrames)
                << "\nFILE \"track03.bin\" " << type << "\n  TRACK 03 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n";
            write_text(dir / "game.cue", cue.str());
            return dir / "game.cue";
        }
        case Image::IsoWithWaves: {
            write_file(dir / "game.iso", iso);
            write_file(dir / "Track 02.wav", wave_file(t2));
            write_file(dir / "Track 03.wav", wave_file(t3));
            cue << "FILE game.iso BINARY\n TRACK 01 MODE1/2048\n  INDEX 01 00:00:00\n"
                << "FILE \"Track 02.wav\" WAVE\n TRACK 02 AUDIO\n  INDEX 01 00:00:00\n"
                << "FILE \"Track 03.wav\" WAVE\n TRACK 03 AUDIO\n  INDEX 01 00:00:00\n";
            write_text(dir / "game.cue", cue.str());
            return dir / "game.cue";
        }
        case Image::Mode2: {
            const Bytes data = raw_sectors(iso, 2);
            write_file(dir / "game.bin", concat({&data, &t2, &t3}));
            // There is no gap in this form: track 2 starts on the frame right after the data.
            const int d = frames_of(data.size(), FrameBytes);
            cue << "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                << "  TRACK 02 AUDIO\n    INDEX 01 " << msf(d) << "\n"
                << "  TRACK 03 AUDIO\n    INDEX 01 " << msf(d + frames_of(t2.size(), FrameBytes)) << "\n";
            write_text(dir / "game.cue", cue.str());
            return dir / "game.cue";
        }
        case Image::FlacTracks: {
            write_file(dir / "game.iso", iso);
            cue << "FILE game.iso BINARY\n TRACK 01 MODE1/2048\n  INDEX 01 00:00:00\n";
            for (const auto& [number, pcm] : disc.tracks) {
                // The name and the sheet put a fixed 0 before the number, so this form suits
                // single-digit tracks only.
                const std::string name = "track0" + std::to_string(number);
                write_file(dir / (name + ".raw"), pcm);
                // Raw samples carry no header, so the options must spell out the format that the
                // tracks have in memory.
                const std::string command = "sox -t raw -r 44100 -e signed -b 16 -c 2 -L '" + (dir / (name + ".raw")).string() +
                                            "' '" + (dir / (name + ".flac")).string() + "'";
                if (std::system(command.c_str()) != 0) throw std::runtime_error("sox failed (is it installed?)");
                fs::remove(dir / (name + ".raw"));
                cue << "FILE " << name << ".flac FLAC\n TRACK 0" << number << " AUDIO\n  INDEX 01 00:00:00\n";
            }
            write_text(dir / "game.cue", cue.str());
            return dir / "game.cue";
        }
        case Image::PlainIso: {
            write_file(dir / "GAME.ISO", iso);
            // No sheet names these tracks: they lie in a subfolder beside the ISO, and a reader
            // has to find them by name.
            write_file(dir / "tracks" / "track02.wav", wave_file(t2));
            write_file(dir / "tracks" / "track03.wav", wave_file(t3));
            return dir / "GAME.ISO";
        }
    }
    return {};
}

}  // namespace disc_fixture

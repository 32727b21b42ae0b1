// extract: the data files first, in the order the disc's file system lists them, then the audio tracks,
// each read in chunks so that no file is ever held whole; progress as a share of all the bytes.
#include "tools/extract.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "formats/wave.h"
#include "platform/disc_source.h"
#include "tools/tool_io.h"

namespace tools {

namespace {

namespace fs = std::filesystem;

struct Entry {
    std::string path;
    bool folder;
    int64_t size;
};

bool collect(const char* path, bool folder, int64_t size, void* context) {
    static_cast<std::vector<Entry>*>(context)->push_back({path, folder, size});
    return true;
}

struct Progress {
    ProgressLine& line;
    int64_t total;
    int64_t done = 0;
    int shown = -1;
    void add(int64_t bytes, const std::string& what) {
        done += bytes;
        const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
        if (percent != shown) {
            line.show("extract: " + std::to_string(percent) + "% " + what);
            shown = percent;
        }
    }
};

// A canonical WAVE header of CD audio.
std::vector<char> wave_header(uint32_t dataBytes) {
    uint8_t header[formats::WaveHeaderBytes];
    formats::write_wave_header(header, formats::CdAudioChannels, formats::CdAudioRate, formats::CdAudioBits, dataBytes);
    return std::vector<char>(header, header + sizeof header);
}

constexpr size_t ChunkBytes = 64 * 1024;

}  // namespace

int extract_disc(const std::string& discPath, const std::string& outDir, bool verbose, std::ostream& log,
                 std::ostream& progress, ProgressStyle style) {
    auto disc = std::make_unique<platform::Disc>();
    if (const formats::Result<> opened = platform::open_disc(disc.get(), discPath.c_str(), verbose); !opened) {
        refuse(opened.reason());
        return 1;
    }
    struct Closer {
        platform::Disc* disc;
        ~Closer() { platform::close_disc(disc); }
    } closer{disc.get()};

    std::vector<Entry> entries;
    if (disc->kind == platform::DiscKind::Folder || disc->volume.present) {
        if (const formats::Result<> walked = platform::walk_disc_files(*disc, collect, &entries); !walked) {
            refuse(walked.reason());
            return 1;
        }
    }
    // A folder's track files are among its files already; every other disc's tracks are written as files.
    std::vector<const platform::DiscTrack*> tracks;
    if (disc->kind != platform::DiscKind::Folder) {
        for (int i = 0; i < disc->trackCount; ++i) {
            if (disc->tracks[i].kind == platform::TrackKind::Audio) tracks.push_back(&disc->tracks[i]);
        }
    }
    int64_t total = 0;
    for (const Entry& e : entries) total += e.size;
    for (const platform::DiscTrack* t : tracks) {
        total += t->store == platform::TrackStore::Encoded ? disc->files[t->file].size : t->bytes;
    }
    ProgressLine line(progress, style);
    Progress shown{line, total};

    std::error_code error;
    fs::create_directories(outDir, error);
    if (error) {
        refuse("cannot make the folder " + outDir + ": " + error.message());
        return 1;
    }
    std::vector<char> buffer(ChunkBytes);
    auto write_out = [&](const fs::path& path, auto&& fill, int64_t bytes, const std::vector<char>& head) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(head.data(), static_cast<std::streamsize>(head.size()));
        for (int64_t at = 0; at < bytes && out;) {
            const size_t want = static_cast<size_t>(bytes - at < static_cast<int64_t>(ChunkBytes) ? bytes - at : ChunkBytes);
            const size_t got = fill(at, buffer.data(), want);
            if (got != want) {
                refuse("cannot read " + path.filename().string() + " off the disc at byte " + std::to_string(at));
                return false;
            }
            out.write(buffer.data(), static_cast<std::streamsize>(got));
            at += static_cast<int64_t>(got);
            shown.add(static_cast<int64_t>(got), path.filename().string());
        }
        if (!out) refuse("cannot write " + path.string());
        if (out) log << path.string() << '\n';
        return static_cast<bool>(out);
    };

    for (const Entry& e : entries) {
        const fs::path target = fs::path(outDir) / e.path;
        if (e.folder) {
            fs::create_directories(target, error);
            if (error) {
                refuse("cannot make the folder " + target.string() + ": " + error.message());
                return 1;
            }
            continue;
        }
        platform::DiscFile file;
        if (!platform::open_disc_file(*disc, e.path.c_str(), &file)) {
            refuse("cannot open " + e.path + " on the disc");
            return 1;
        }
        const bool ok = write_out(
            target,
            [&](int64_t at, char* into, size_t count) {
                platform::seek_disc_file(file, at);
                return platform::read_disc_file(file, into, count);
            },
            file.size, {});
        platform::close_disc_file(file);
        if (!ok) return 1;
    }
    for (const platform::DiscTrack* t : tracks) {
        char name[64];
        platform::disc_track_file_name(t->number, name, sizeof name);
        if (t->store == platform::TrackStore::Encoded) {
            // Copied as it is: the track lookup finds .flac, .ogg and .mp3 files as well.
            const platform::DiscImageFile& source = disc->files[t->file];
            static constexpr const char* Extensions[] = {".wav", ".flac", ".ogg", ".mp3", ".wav"};
            fs::path target = fs::path(outDir) / name;
            target.replace_extension(Extensions[source.encoding < 5 ? source.encoding : 0]);
            const int fd = source.fd;
            const bool ok = write_out(
                target,
                [fd](int64_t at, char* into, size_t count) {
                    const ssize_t got = ::pread(fd, into, count, static_cast<off_t>(at));
                    return got < 0 ? size_t{0} : static_cast<size_t>(got);
                },
                source.size, {});
            if (!ok) return 1;
            continue;
        }
        const uint8_t number = t->number;
        const bool ok = write_out(
            fs::path(outDir) / name,
            [&](int64_t at, char* into, size_t count) {
                return platform::read_audio_bytes(*disc, number, at, reinterpret_cast<uint8_t*>(into), count);
            },
            t->bytes, wave_header(static_cast<uint32_t>(t->bytes)));
        if (!ok) return 1;
    }
    if (total == 0) line.show("extract: 100% (the disc holds no files)");
    return 0;
}

}  // namespace tools

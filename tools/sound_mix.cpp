// The mix: each voice or track is placed from its start event until its end, its stop event or the next
// start on its channel (one voice channel, one CD channel) and added, clipped to 16 bits. Voices are
// converted to the mix rate and tracks decoded by platform/rate_converter.h and platform/track_decoder.h,
// as in the window.
#include "tools/sound_mix.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "formats/bytes.h"
#include "formats/wave.h"
#include "platform/mix_volume.h"
#include "platform/rate_converter.h"
#include "platform/track_decoder.h"
#include "platform/track_files.h"
#include "sound/sound.h"
#include "tools/tool_io.h"

// Rebuilds the sound of a show from its timed events, and also finds tracks, measures their
// lengths and writes the result as a WAVE file. find_tracks gives the paths that mix_sounds later
// decodes; mix_sounds turns each start event into samples at MixRate, adds them into one wide
// buffer and clips once at the end. Voices are built from the currently loaded scene file, so that
// file must still be loaded when the mix runs. External programs go through run_program, with
// their output and results in a temporary folder that is removed afterwards. Most failures end as
// a note and silence, not as an error.
extern char** environ;

namespace tools {

namespace {

// Room for the longest voice, as in the window's output.
constexpr uint32_t MaxVoiceFrames = 1400000;

struct Decoder {
    platform::TrackDecoder d;
    bool ready = platform::open_track_decoder(&d);
    ~Decoder() { platform::close_track_decoder(&d); }
};

// Opens track `t` of TRACKS in the decoder; "" or why it cannot be read.
std::string open_track(Decoder& decoder, const TrackFiles& tracks, int t) {
    char message[platform::MaxTrackMessage] = "";
    if (!decoder.ready) return "the decoder cannot be set up";
    const bool open = tracks.disc != nullptr
                          ? platform::open_disc_track(&decoder.d, *tracks.disc, static_cast<uint8_t>(t), message, sizeof message)
                          : platform::open_track_file(&decoder.d, tracks.path[t].c_str(), message, sizeof message);
    return open ? "" : message;
}

// The length in ms of the track open in the decoder, reading it through when its head does not tell.
uint32_t track_length_ms(platform::TrackDecoder& decoder) {
    int64_t frames = platform::track_frames(decoder);
    if (frames < 0) {
        static int16_t block[2 * 4096];
        frames = 0;
        while (const size_t got = platform::read_track(&decoder, block, 4096)) frames += static_cast<int64_t>(got);
    }
    return static_cast<uint32_t>(frames * 1000 / platform::OutputRate);
}

// Notes every track that cannot be read and takes its length from the decoder.
void measure_tracks(TrackFiles& tracks, std::vector<std::string>& notes) {
    Decoder decoder;
    for (int t = 1; t < 100; ++t) {
        if (!tracks.found[t]) continue;
        if (const std::string error = open_track(decoder, tracks, t); !error.empty()) {
            tracks.found[t] = false;
            notes.push_back("cannot read track " + std::to_string(t) + " (" + error + "): it is silent");
            continue;
        }
        tracks.lengthMs[t] = track_length_ms(decoder.d);
        platform::close_track(&decoder.d);
    }
}

// The track numbers that some file's name in `folder` (or its audio/ or tracks/ subfolder) could be the
// file of: each name the lookup takes starts "track", maybe "_" or " ", then the number. Only those
// numbers are looked up, so that a render does not read the folder 99 times over.
std::vector<bool> numbers_named(const std::string& folder) {
    std::vector<bool> named(100, false);
    auto lower = [](std::string text) {
        for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return text;
    };
    auto scan = [&](const std::string& where, bool top, auto& self) -> void {
        DIR* dir = ::opendir(where.c_str());
        if (dir == nullptr) return;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = lower(entry->d_name);
            if (top && (name == "audio" || name == "tracks")) {
                self(where + "/" + entry->d_name, false, self);
                continue;
            }
            if (name.compare(0, 5, "track") != 0) continue;
            size_t at = 5;
            if (at < name.size() && (name[at] == '_' || name[at] == ' ')) ++at;
            int number = 0, digits = 0;
            while (at < name.size() && std::isdigit(static_cast<unsigned char>(name[at])) && digits < 4) {
                number = 10 * number + (name[at++] - '0');
                ++digits;
            }
            if (digits > 0 && number < 100) named[static_cast<size_t>(number)] = true;
        }
        ::closedir(dir);
    };
    scan(folder, true, scan);
    return named;
}

// The voice at POSITION as the player plays it, at the mix rate in stereo frames.
std::vector<int16_t> voice_samples(int position, int remix) {
    std::vector<uint8_t> image(sound::WaveImageSize);
    const int32_t size = sound::build_voice_image(static_cast<int16_t>(position), static_cast<int16_t>(remix),
                                                  image.data(), image.size());
    if (size < static_cast<int32_t>(formats::WaveHeaderBytes)) return {};
    return voice_at_mix_rate(image.data(), static_cast<size_t>(size));
}

}  // namespace

bool program_found(const char* name) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        // The last folder has no colon after it, so the not-found value is cut down to the
        // string's length. With "/usr/bin:/bin" the pieces are 0 to 8 and 9 to 13, and then start
        // is 14 and the loop ends. Empty pieces are skipped.
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

int run_program(const std::vector<std::string>& args, const std::string& log) {
    std::vector<char*> argv;
    // The pointers borrow the strings in args, which outlive the call. The cast only satisfies the
    // spawn signature. args must hold at least the program's name, as argv[0] is what gets looked
    // up.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries these out in the order they were added. Output must go to the log before
    // stderr is made a copy of it; the other way round, stderr would follow the parent's output.
    // Input comes from /dev/null so that the child cannot wait on the terminal.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    // A signal can interrupt the wait while the child is still running, so only other errors give
    // up.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // A child ended by a signal has no exit status and also counts as -1, so callers can treat 0
    // as the only success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TrackFiles find_tracks(const std::string& folder, std::vector<std::string>& notes) {
    TrackFiles tracks;
    const std::vector<bool> named = numbers_named(folder);
    for (int t = 1; t < 100; ++t) {
        if (!named[static_cast<size_t>(t)]) continue;
        char path[platform::MaxTrackPath];
        if (!platform::find_track_file(folder.c_str(), static_cast<uint8_t>(t), path, sizeof path)) continue;
        tracks.path[t] = path;
        tracks.found[t] = true;
    }
    measure_tracks(tracks, notes);
    return tracks;
}

TrackFiles find_disc_tracks(const platform::Disc& disc, std::vector<std::string>& notes) {
    TrackFiles tracks;
    tracks.disc = &disc;
    for (int i = 0; i < disc.trackCount; ++i) {
        const platform::DiscTrack& track = disc.tracks[i];
        if (track.kind != platform::TrackKind::Audio) continue;
        tracks.found[track.number] = true;
        tracks.path[track.number] = "track " + std::to_string(track.number) + " of " + disc.path;
    }
    measure_tracks(tracks, notes);
    return tracks;
}

std::vector<int16_t> voice_at_mix_rate(const uint8_t* image, size_t size) {
    platform::WaveData wave{};
    if (!platform::parse_wave_image(image, size, &wave) || wave.frames == 0) return {};
    static platform::RateConverter mono, stereo;
    static const bool ready = platform::open_converter(&mono, 1) && platform::open_converter(&stereo, 2);
    if (!ready) return {};
    const uint64_t estimate = static_cast<uint64_t>(wave.frames) * platform::OutputRate / wave.rate + 4096;
    const uint32_t room = static_cast<uint32_t>(std::min<uint64_t>(estimate, MaxVoiceFrames));
    std::vector<int16_t> out(2 * static_cast<size_t>(room));
    const uint32_t frames = platform::convert_wave_to_output(wave, &mono, &stereo, out.data(), room);
    out.resize(2 * static_cast<size_t>(frames));
    return out;
}

std::vector<int16_t> mix_sounds(const std::vector<TimedSound>& events, uint32_t endMs, const TrackFiles& tracks,
                                int remix, bool voicesOff, std::vector<std::string>& notes) {
    const size_t frames = static_cast<size_t>(endMs) * MixRate / 1000;
    // At the volume the window would play at (platform/mix_volume.h).
    const platform::Volume volume = platform::volume();
    std::vector<int32_t> sum(2 * frames, 0);
    std::vector<int16_t> decoded[100];  // each track decoded once, however often it starts
    bool tried[100] = {};
    std::unique_ptr<Decoder> decoder;
    // Each start plays until the next event of its channel (a start or a stop) or its own end.
    for (size_t i = 0; i < events.size(); ++i) {
        const TimedSound& e = events[i];
        const bool voice = e.event == MixEvent::VoiceStarted;
        if (!voice && e.event != MixEvent::TrackPlayed) continue;
        if (voice && voicesOff) continue;
        uint32_t until = endMs;
        for (size_t j = i + 1; j < events.size(); ++j) {
            const bool sameChannel = voice ? (events[j].event == MixEvent::VoiceStarted || events[j].event == MixEvent::VoiceStopped)
                                           : (events[j].event == MixEvent::TrackPlayed || events[j].event == MixEvent::TrackStopped);
            if (sameChannel) {
                until = events[j].timeMs;
                break;
            }
        }
        std::vector<int16_t> voiceSamples;
        const std::vector<int16_t>* played = &voiceSamples;
        if (voice) {
            voiceSamples = voice_samples(e.value, remix);
        } else if (e.value > 0 && e.value < 100 && tracks.found[e.value]) {
            if (!tried[e.value]) {
                tried[e.value] = true;
                if (!decoder) decoder = std::make_unique<Decoder>();
                if (const std::string error = open_track(*decoder, tracks, e.value); !error.empty()) {
                    notes.push_back("cannot read track " + std::to_string(e.value) + " (" + error + "): it is silent in the sound");
                } else {
                    // Only as much as the mix can hold from the first start on.
                    std::vector<int16_t>& into = decoded[e.value];
                    const size_t most = frames - std::min(frames, static_cast<size_t>(e.timeMs) * MixRate / 1000);
                    into.resize(2 * most);
                    into.resize(2 * platform::read_track(&decoder->d, into.data(), most));
                    platform::close_track(&decoder->d);
                }
            }
            played = &decoded[e.value];
        }
        const std::vector<int16_t>& samples = *played;
        const int gain = voice ? platform::voice_gain(volume) : platform::music_gain(volume);
        const size_t from = static_cast<size_t>(e.timeMs) * MixRate / 1000;
        const size_t to = std::min(frames, static_cast<size_t>(until) * MixRate / 1000);
        for (size_t k = 0; from + k < to && 2 * k + 1 < samples.size(); ++k) {
            sum[2 * (from + k)] += platform::at_percent(samples[2 * k], gain);
            sum[2 * (from + k) + 1] += platform::at_percent(samples[2 * k + 1], gain);
        }
    }
    std::vector<int16_t> out(sum.size());
    for (size_t i = 0; i < sum.size(); ++i) out[i] = static_cast<int16_t>(std::clamp(sum[i], -32768, 32767));
    return out;
}

formats::Result<> write_stereo_wave(const std::string& path, const std::vector<int16_t>& samples) {
    std::vector<uint8_t> b(formats::WaveHeaderBytes);
    formats::write_wave_header(b.data(), formats::CdAudioChannels, MixRate, formats::CdAudioBits, static_cast<uint32_t>(2 * samples.size()));
    for (const int16_t s : samples) formats::append_le16(b, static_cast<uint16_t>(s));
    return write_file(path, b.data(), b.size());
}

}  // namespace tools

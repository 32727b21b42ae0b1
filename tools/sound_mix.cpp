// The mix: each voice or track is placed from its start event until its end, its stop event or the next
// start on its channel (one voice channel, one CD channel), resampled by linear interpolation to the mix
// rate and added, clipped to 16 bits. Tracks other than WAVE files are decoded with ffmpeg when it is
// installed.
#include "tools/sound_mix.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "authoring/wave_file.h"
#include "platform/track_files.h"
#include "formats/bytes.h"
#include "formats/wave.h"
#include "sound/sound.h"
#include "tools/tool_io.h"

extern char** environ;

namespace tools {

namespace {

constexpr int VoiceRate = 16000;

// A track's samples at the mix rate, left and right interleaved: WAVE files read directly, others through
// ffmpeg.
std::string decode_track(const std::string& path, std::vector<int16_t>& samples) {
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& ch : extension) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (extension == ".wav") return authoring::read_wave_stereo(path, MixRate, samples);
    if (!program_found("ffmpeg")) return "cannot decode " + path + " without ffmpeg (apt-get install ffmpeg)";
    char folder[] = "/tmp/pelora-track-XXXXXX";
    if (mkdtemp(folder) == nullptr) return "cannot make a temporary folder";
    const std::string wave = std::string(folder) + "/track.wav";
    // As a plain file whatever its name holds (a colon would name a protocol, a leading dash an option);
    // in its own channels, as ffmpeg's upmix of a mono file would make it quieter than the WAVE path.
    const std::string input = "file:" + std::filesystem::absolute(path).string();
    const int status = run_program({"ffmpeg", "-nostdin", "-v", "error", "-i", input, "-ar",
                                    std::to_string(MixRate), "-c:a", "pcm_s16le", "-y", wave},
                                   std::string(folder) + "/log");
    std::string error = status == 0 ? authoring::read_wave_stereo(wave, MixRate, samples) : "ffmpeg cannot decode " + path;
    std::filesystem::remove_all(folder);
    return error;
}

// The voice at POSITION as the player plays it, at the mix rate.
std::vector<int16_t> voice_samples(int position, int remix) {
    std::vector<uint8_t> image(sound::WaveImageSize);
    const int32_t size = sound::build_voice_image(static_cast<int16_t>(position), static_cast<int16_t>(remix),
                                                  image.data(), image.size());
    if (size < static_cast<int32_t>(formats::WaveHeaderBytes)) return {};
    const uint8_t* data = image.data() + formats::WaveHeaderBytes;
    const size_t bytes = static_cast<size_t>(size) - formats::WaveHeaderBytes;
    std::vector<int16_t> source;
    if (remix == 1) {
        for (size_t i = 0; i + 1 < bytes; i += 2) source.push_back(static_cast<int16_t>(data[i] | data[i + 1] << 8));
    } else {
        for (size_t i = 0; i < bytes; ++i) source.push_back(static_cast<int16_t>((data[i] - 128) * 256));
    }
    std::vector<int16_t> out;
    if (source.empty()) return out;
    const size_t count = source.size() * MixRate / VoiceRate;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const double at = static_cast<double>(i) * VoiceRate / MixRate;
        const size_t j = static_cast<size_t>(at);
        const double f = at - static_cast<double>(j);
        const double next = j + 1 < source.size() ? source[j + 1] : source[j];
        out.push_back(static_cast<int16_t>(source[j] + (next - source[j]) * f));
    }
    return out;
}

}  // namespace

bool program_found(const char* name) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

int run_program(const std::vector<std::string>& args, const std::string& log) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A track's length in ms from its head alone: a WAVE file's data size over its byte rate, another file's
// duration as ffprobe reads it; 0 when it cannot be told.
uint32_t track_length_ms(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& ch : extension) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (extension == ".wav") {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr) return 0;
        uint8_t head[formats::WaveHeadBytes];
        uint32_t byteRate = 0, dataBytes = 0;
        if (std::fread(head, 1, sizeof head, f) == sizeof head) {
            uint8_t bytes[formats::WaveChunkHeadBytes];
            formats::WaveChunk chunk;
            while (dataBytes == 0 && std::fread(bytes, 1, sizeof bytes, f) == sizeof bytes &&
                   formats::read_wave_chunk(bytes, sizeof bytes, &chunk)) {
                const uint32_t size = chunk.length;
                if (formats::wave_chunk_is(chunk, "fmt ") && size >= formats::WaveFormatBytes) {
                    uint8_t fmt[formats::WaveFormatBytes];
                    formats::WaveFormat format;
                    if (std::fread(fmt, 1, sizeof fmt, f) != sizeof fmt || !formats::read_wave_format(fmt, sizeof fmt, &format)) break;
                    byteRate = format.byteRate;
                    if (std::fseek(f, static_cast<long>(size - formats::WaveFormatBytes + (size & 1)), SEEK_CUR) != 0) break;
                } else if (formats::wave_chunk_is(chunk, "data")) {
                    dataBytes = size;
                } else if (std::fseek(f, static_cast<long>(size + (size & 1)), SEEK_CUR) != 0) {
                    break;
                }
            }
        }
        std::fclose(f);
        return byteRate == 0 ? 0 : static_cast<uint32_t>(static_cast<uint64_t>(dataBytes) * 1000 / byteRate);
    }
    if (!program_found("ffprobe")) return 0;
    char folder[] = "/tmp/pelora-probe-XXXXXX";
    if (mkdtemp(folder) == nullptr) return 0;
    const std::string log = std::string(folder) + "/duration";
    uint32_t ms = 0;
    if (run_program({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                     "file:" + std::filesystem::absolute(path).string()}, log) == 0) {
        std::string text;
        if (read_limited(log, 4096, text).empty()) ms = static_cast<uint32_t>(std::strtod(text.c_str(), nullptr) * 1000);
    }
    std::filesystem::remove_all(folder);
    return ms;
}

TrackFiles find_tracks(const std::string& folder, std::vector<std::string>& notes) {
    TrackFiles tracks;
    for (int t = 1; t < 100; ++t) {
        char path[platform::MaxTrackPath];
        if (!platform::find_track_file(folder.c_str(), static_cast<uint8_t>(t), path, sizeof path)) continue;
        tracks.path[t] = path;
        tracks.lengthMs[t] = track_length_ms(path);
        if (tracks.lengthMs[t] == 0) notes.push_back("cannot tell how long " + std::string(path) + " lasts (ffprobe tells it for files other than WAVE)");
    }
    return tracks;
}

std::vector<int16_t> mix_sounds(const std::vector<TimedSound>& events, uint32_t endMs, const TrackFiles& tracks,
                                int remix, bool voicesOff, std::vector<std::string>& notes) {
    const size_t frames = static_cast<size_t>(endMs) * MixRate / 1000;
    std::vector<int32_t> sum(2 * frames, 0);
    std::vector<int16_t> decoded[100];  // each track decoded once, however often it starts
    bool tried[100] = {};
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
        } else if (e.value > 0 && e.value < 100 && !tracks.path[e.value].empty()) {
            if (!tried[e.value]) {
                tried[e.value] = true;
                if (const std::string error = decode_track(tracks.path[e.value], decoded[e.value]); !error.empty()) {
                    notes.push_back(error + ": track " + std::to_string(e.value) + " is silent in the sound");
                }
            }
            played = &decoded[e.value];
        }
        const std::vector<int16_t>& samples = *played;
        const size_t from = static_cast<size_t>(e.timeMs) * MixRate / 1000;
        const size_t to = std::min(frames, static_cast<size_t>(until) * MixRate / 1000);
        // A voice is one channel on both sides; a track has its own two.
        const size_t channels = voice ? 1 : 2;
        for (size_t k = 0; from + k < to && channels * k < samples.size(); ++k) {
            sum[2 * (from + k)] += samples[channels * k];
            sum[2 * (from + k) + 1] += samples[channels * k + channels - 1];
        }
    }
    std::vector<int16_t> out(sum.size());
    for (size_t i = 0; i < sum.size(); ++i) out[i] = static_cast<int16_t>(std::clamp(sum[i], -32768, 32767));
    return out;
}

std::string write_stereo_wave(const std::string& path, const std::vector<int16_t>& samples) {
    std::vector<uint8_t> b(formats::WaveHeaderBytes);
    formats::write_wave_header(b.data(), formats::CdAudioChannels, MixRate, formats::CdAudioBits, static_cast<uint32_t>(2 * samples.size()));
    for (const int16_t s : samples) formats::append_le16(b, static_cast<uint16_t>(s));
    return write_file(path, b.data(), b.size());
}

}  // namespace tools

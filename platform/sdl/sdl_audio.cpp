// Voices and CD tracks through SDL_mixer. A voice is converted once into a buffer allocated at open and
// played from there as a chunk the mixer does not own, so starting a voice allocates nothing. A track is
// SDL_mixer music: the one file of that track number in the track folder, or a track of a disc image or
// drive streamed from the disc as a WAVE file (a header, then the track's bytes read as the mixer asks),
// so that no track is ever held whole in memory. The music-finished hook runs on the audio thread (or
// inside a halt), so it only posts the device's end notice as an SDL event, which the interface thread
// hands to the CD notice handler.
#include "platform/sdl/sdl_audio.h"

#include <SDL_mixer.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <unistd.h>

#include "formats/bytes.h"
#include "platform/disc_source.h"
#include "platform/platform.h"
#include "platform/track_files.h"
#include "platform/verbose.h"
#include "formats/cd_time.h"
#include "formats/wave.h"

namespace {

// The output is CD audio's own form, so a track plays as it is stored.
constexpr int OutputRate = formats::CdAudioRate;
constexpr int OutputChannels = formats::CdAudioChannels;
constexpr int VoiceChannel = 0;
// Room for the longest voice a full 500,000-byte image holds (8-bit mono at 16 kHz), at the output rate.
constexpr uint32_t MaxVoiceFrames = 1400000;
constexpr uint32_t FrameBytes = 2 * OutputChannels;

std::atomic<bool> audioOpen{false};

// ---- Voice ---------------------------------------------------------------------------------------------
std::mutex voiceLock;            // play_wave and stop_wave come from the playback and interface threads
int16_t* voiceFrames = nullptr;  // MaxVoiceFrames stereo frames
Mix_Chunk voiceChunk{};          // abuf points into voiceFrames; allocated 0: the mixer never frees it

using formats::le16;

struct WaveData {
    uint32_t rate;
    uint16_t channels;
    uint16_t bits;
    const uint8_t* samples;
    uint32_t frames;
};

// Finds the format and data chunks of a canonical or chunked RIFF WAVE image, never reading past `size`.
bool parse_wave(const uint8_t* image, size_t size, WaveData* wave) {
    if (!formats::is_wave_head(image, size)) return false;
    bool haveFormat = false;
    size_t at = formats::WaveHeadBytes;
    formats::WaveChunk chunk;
    while (at + formats::WaveChunkHeadBytes <= size && formats::read_wave_chunk(image + at, size - at, &chunk)) {
        const uint32_t length = chunk.length;
        const uint8_t* body = image + at + formats::WaveChunkHeadBytes;
        const size_t room = size - (at + formats::WaveChunkHeadBytes);
        formats::WaveFormat format;
        if (formats::wave_chunk_is(chunk, "fmt ") && length >= formats::WaveFormatBytes &&
            formats::read_wave_format(body, room, &format)) {
            if (format.tag != formats::WavePcm) return false;
            wave->channels = format.channels;
            wave->rate = format.rate;
            wave->bits = format.bits;
            haveFormat = (wave->channels == 1 || wave->channels == 2) && (wave->bits == 8 || wave->bits == 16) &&
                         wave->rate > 0;
        } else if (formats::wave_chunk_is(chunk, "data")) {
            if (!haveFormat) return false;
            const size_t bytes = length < room ? length : room;
            wave->samples = body;
            wave->frames = static_cast<uint32_t>(bytes / (wave->channels * wave->bits / 8u));
            return true;
        }
        if (length > room) return false;
        at = static_cast<size_t>(formats::next_wave_chunk(at, chunk));
    }
    return false;
}

int32_t sample_at(const WaveData& wave, uint32_t frame, int channel) {
    const uint32_t index = frame * wave.channels + static_cast<uint32_t>(channel < wave.channels ? channel : 0);
    if (wave.bits == 8) return (static_cast<int32_t>(wave.samples[index]) - 128) << 8;
    return static_cast<int16_t>(formats::le16(wave.samples + 2 * index));
}

// Linear interpolation to the output rate, both output channels; returns the frames written.
uint32_t convert_voice(const WaveData& wave) {
    if (wave.frames == 0) return 0;
    const uint64_t wanted = static_cast<uint64_t>(wave.frames) * OutputRate / wave.rate;
    const uint32_t frames = wanted < MaxVoiceFrames ? static_cast<uint32_t>(wanted) : MaxVoiceFrames;
    for (uint32_t j = 0; j < frames; ++j) {
        // Source position in 1/65536 frames.
        const uint64_t position = (static_cast<uint64_t>(j) * wave.rate << 16) / OutputRate;
        const uint32_t k = static_cast<uint32_t>(position >> 16);
        const int32_t fraction = static_cast<int32_t>(position & 0xFFFF);
        const uint32_t next = k + 1 < wave.frames ? k + 1 : k;
        for (int c = 0; c < OutputChannels; ++c) {
            const int32_t a = sample_at(wave, k, c);
            const int32_t b = sample_at(wave, next, c);
            voiceFrames[OutputChannels * j + c] = static_cast<int16_t>(a + (((b - a) * fraction) >> 16));
        }
    }
    return frames;
}

// ---- CD ------------------------------------------------------------------------------------------------
std::mutex cdLock;  // the playback thread's commands and the interface thread's close after a notice
uint32_t nextDevice = 1;
uint32_t openDevice = 0;
Mix_Music* music = nullptr;
int musicTrack = -1;
char trackFolder[platform::MaxTrackPath] = "";
std::atomic<bool> verbose{false};
std::atomic<uint32_t> playingDevice{0};  // read by the finished hook on the audio thread
std::atomic<uint32_t> noticeEvent{0};    // the SDL event type of the end notice
std::atomic<platform::CdNoticeHandler> noticeHandler{nullptr};
const platform::Disc* trackDisc = nullptr;  // an image or a drive whose tracks play; nullptr: the folder
double musicStart = 0;                      // where the track starts in the music, in seconds

// The track being streamed. Written only while no music is loaded (under cdLock); then read by the
// mixer's calls into trackStream on the audio thread.
struct TrackStream {
    const platform::Disc* disc;
    uint8_t track;
    bool encoded;        // the file itself is handed over (FLAC, Ogg, MP3): no header
    int fd;
    int64_t size;        // bytes the stream presents
    int64_t position;
    uint8_t header[formats::WaveHeaderBytes];  // the canonical WAVE header of CD audio
};
TrackStream stream{};
SDL_RWops trackStream{};

Sint64 SDLCALL stream_size(SDL_RWops*) { return stream.size; }

Sint64 SDLCALL stream_seek(SDL_RWops*, Sint64 offset, int whence) {
    const int64_t base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? stream.position : stream.size;
    const int64_t to = base + offset;
    if (to < 0) return -1;
    stream.position = to;
    return to;
}

size_t SDLCALL stream_read(SDL_RWops*, void* into, size_t size, size_t count) {
    if (size == 0 || stream.position >= stream.size) return 0;
    int64_t want = static_cast<int64_t>(size * count);
    if (want > stream.size - stream.position) want = (stream.size - stream.position) / static_cast<int64_t>(size) * static_cast<int64_t>(size);
    auto* out = static_cast<uint8_t*>(into);
    int64_t done = 0;
    if (stream.encoded) {
        const ssize_t got = ::pread(stream.fd, out, static_cast<size_t>(want), static_cast<off_t>(stream.position));
        done = got > 0 ? got : 0;
    } else {
        while (done < want && stream.position + done < 44) {
            out[done] = stream.header[stream.position + done];
            ++done;
        }
        if (done < want) {
            done += static_cast<int64_t>(platform::read_audio_bytes(*stream.disc, stream.track, stream.position + done - 44,
                                                                    out + done, static_cast<size_t>(want - done)));
        }
    }
    stream.position += done;
    return static_cast<size_t>(done) / size;
}

size_t SDLCALL stream_write(SDL_RWops*, const void*, size_t, size_t) { return 0; }
int SDLCALL stream_close(SDL_RWops*) { return 0; }

// Caller holds cdLock with no music loaded. Presents `track` of the disc as a stream the mixer loads.
SDL_RWops* open_stream(const platform::DiscTrack& track) {
    stream = TrackStream{};
    stream.disc = trackDisc;
    stream.track = track.number;
    stream.fd = -1;
    if (track.store == platform::TrackStore::Encoded) {
        const platform::DiscImageFile& file = trackDisc->files[track.file];
        stream.encoded = true;
        stream.fd = file.fd;
        stream.size = file.size;
    } else {
        const uint32_t data = static_cast<uint32_t>(track.bytes);
        formats::write_wave_header(stream.header, formats::CdAudioChannels, formats::CdAudioRate, formats::CdAudioBits, data);
        stream.size = static_cast<int64_t>(formats::WaveHeaderBytes + data);
    }
    trackStream = SDL_RWops{};
    trackStream.size = stream_size;
    trackStream.seek = stream_seek;
    trackStream.read = stream_read;
    trackStream.write = stream_write;
    trackStream.close = stream_close;
    trackStream.type = SDL_RWOPS_UNKNOWN;
    return &trackStream;
}

Mix_MusicType music_type(const platform::DiscTrack& track) {
    if (track.store != platform::TrackStore::Encoded) return MUS_WAV;
    switch (trackDisc->files[track.file].encoding) {
        case 1: return MUS_FLAC;
        case 2: return MUS_OGG;
        case 3: return MUS_MP3;
        default: return MUS_NONE;  // let the mixer tell from the bytes
    }
}

void SDLCALL music_finished() {
    // On the audio thread: no SDL_mixer call here, only the event for the interface thread.
    const uint32_t device = playingDevice.exchange(0);
    const uint32_t type = noticeEvent.load();
    if (device == 0 || type == 0) return;
    SDL_Event event{};
    event.type = type;
    event.user.code = 0;
    event.user.data1 = reinterpret_cast<void*>(static_cast<uintptr_t>(device));
    SDL_PushEvent(&event);
}

// Caller holds cdLock. Forgets the playing device first, so that the halt posts no notice.
void release_music() {
    playingDevice.store(0);
    if (music != nullptr) {
        Mix_HaltMusic();
        Mix_FreeMusic(music);
        music = nullptr;
    }
    musicTrack = -1;
}

void report_tried(const char* path, void*) { std::fprintf(stderr, "pelora: no track file %s\n", path); }

// Caller holds cdLock. Loads the music of `track` of the disc image or drive.
bool load_disc_track(uint8_t number) {
    const platform::DiscTrack* track = platform::disc_track(*trackDisc, number);
    if (track == nullptr || track->kind != platform::TrackKind::Audio) {
        if (verbose.load()) std::fprintf(stderr, "pelora: the disc %s has no audio track %d\n", trackDisc->path, number);
        return false;
    }
    music = Mix_LoadMUSType_RW(open_stream(*track), music_type(*track), 0);
    if (music == nullptr) {
        if (verbose.load()) std::fprintf(stderr, "pelora: cannot play track %d of %s: %s\n", number, trackDisc->path, Mix_GetError());
        return false;
    }
    musicStart = track->store == platform::TrackStore::Encoded ? static_cast<double>(track->offset) / (double{formats::CdAudioRate} * formats::CdAudioFrameBytes) : 0;
    musicTrack = number;
    return true;
}

// Caller holds cdLock. Loads the music of `track` unless it is loaded already.
bool load_track(uint8_t track) {
    if (music != nullptr && musicTrack == track) return true;
    release_music();
    musicStart = 0;
    if (trackDisc != nullptr) return load_disc_track(track);
    char path[platform::MaxTrackPath];
    if (trackFolder[0] == '\0' ||
        !platform::find_track_file(trackFolder, track, path, sizeof path, verbose.load() ? report_tried : nullptr,
                                   nullptr)) {
        return false;
    }
    music = Mix_LoadMUS(path);
    if (music == nullptr) {
        if (verbose.load()) std::fprintf(stderr, "pelora: cannot play %s: %s\n", path, Mix_GetError());
        return false;
    }
    musicTrack = track;
    return true;
}

}  // namespace

namespace sdl_audio {

bool open() {
    if (audioOpen.load()) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0) return false;
    Mix_Init(MIX_INIT_FLAC | MIX_INIT_OGG | MIX_INIT_MP3);  // whatever of them is there
    voiceFrames = static_cast<int16_t*>(std::calloc(MaxVoiceFrames, FrameBytes));
    if (voiceFrames == nullptr ||
        Mix_OpenAudioDevice(OutputRate, AUDIO_S16SYS, OutputChannels, 1024, nullptr, 0) != 0) {
        std::free(voiceFrames);
        voiceFrames = nullptr;
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS);
        return false;
    }
    Mix_AllocateChannels(1);
    if (noticeEvent.load() == 0) {
        const uint32_t type = SDL_RegisterEvents(1);
        if (type != static_cast<uint32_t>(-1)) noticeEvent.store(type);
    }
    Mix_HookMusicFinished(music_finished);
    audioOpen.store(true);
    return true;
}

void close() {
    if (!audioOpen.exchange(false)) return;
    {
        std::lock_guard<std::mutex> guard(cdLock);
        release_music();
        openDevice = 0;
    }
    {
        std::lock_guard<std::mutex> guard(voiceLock);
        Mix_HaltChannel(VoiceChannel);
    }
    Mix_HookMusicFinished(nullptr);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS);
    std::free(voiceFrames);
    voiceFrames = nullptr;
}

void set_track_folder(const char* folder) {
    std::lock_guard<std::mutex> guard(cdLock);
    release_music();
    trackDisc = nullptr;
    std::snprintf(trackFolder, sizeof trackFolder, "%s", folder == nullptr ? "" : folder);
}

void set_verbose(bool on) { verbose.store(on); }

bool handle_event(const SDL_Event& event) {
    const uint32_t type = noticeEvent.load();
    if (type == 0 || event.type != type) return false;
    const uint32_t device = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(event.user.data1));
    if (auto handler = noticeHandler.load()) handler(device);
    return true;
}

}  // namespace sdl_audio

namespace platform {

void play_wave(const uint8_t* image, size_t size) {
    std::lock_guard<std::mutex> guard(voiceLock);
    if (!audioOpen.load()) return;
    // Halting first takes the mixer's lock, so the mixer is done with the buffer before it is rewritten.
    Mix_HaltChannel(VoiceChannel);
    WaveData wave{};
    if (!parse_wave(image, size, &wave)) return;
    const uint32_t frames = convert_voice(wave);
    if (frames == 0) return;
    voiceChunk.allocated = 0;
    voiceChunk.abuf = reinterpret_cast<Uint8*>(voiceFrames);
    voiceChunk.alen = frames * FrameBytes;
    voiceChunk.volume = MIX_MAX_VOLUME;
    Mix_PlayChannel(VoiceChannel, &voiceChunk, 0);
}

void stop_wave() {
    std::lock_guard<std::mutex> guard(voiceLock);
    if (audioOpen.load()) Mix_HaltChannel(VoiceChannel);
}

uint32_t cd_open() {
    std::lock_guard<std::mutex> guard(cdLock);
    if (!audioOpen.load()) return 0;
    // One device at a time: an open that finds another still open replaces it.
    if (openDevice != 0) release_music();
    openDevice = nextDevice++;
    if (nextDevice == 0) nextDevice = 1;
    return openDevice;
}

bool cd_set_tmsf_format(uint32_t device) {
    std::lock_guard<std::mutex> guard(cdLock);
    return device != 0 && device == openDevice;
}

bool cd_track_length(uint32_t device, uint8_t track, uint32_t* msf) {
    std::lock_guard<std::mutex> guard(cdLock);
    if (device == 0 || device != openDevice || !load_track(track)) return false;
    // A track of a disc has the disc's own length; a file only the length its decoder tells.
    if (trackDisc != nullptr && platform::disc_track_length(*trackDisc, track, msf)) return true;
    const double seconds = Mix_MusicDuration(music) - musicStart;
    // A file whose length the decoder cannot tell plays to its end all the same.
    *msf = formats::pack_cd_time(seconds > 0 ? formats::cd_time_of_frames(static_cast<uint32_t>(seconds * formats::CdFramesPerSecond + 0.5))
                                              : formats::CdTime{99, 59, 74});
    return true;
}

bool cd_play(uint32_t device, uint32_t fromTmsf, uint32_t toTmsf) {
    std::lock_guard<std::mutex> guard(cdLock);
    const uint8_t track = static_cast<uint8_t>(fromTmsf);
    if (device == 0 || device != openDevice || static_cast<uint8_t>(toTmsf) != track || !load_track(track)) return false;
    // The track file is the whole track: it plays once from the start position to the file's end, which
    // is the end position the engine always asks for.
    playingDevice.store(device);
    if (Mix_PlayMusic(music, 0) != 0) {
        playingDevice.store(0);
        return false;
    }
    const double from = musicStart + formats::cd_time_seconds(formats::unpack_tmsf(fromTmsf));
    if (from > 0) Mix_SetMusicPosition(from);
    return true;
}

void cd_stop(uint32_t device, bool) {
    // Mix_HaltMusic returns once the mixer has let go of the music, so every stop waits.
    std::lock_guard<std::mutex> guard(cdLock);
    if (device != 0 && device == openDevice && music != nullptr) Mix_HaltMusic();
}

void cd_close(uint32_t device) {
    std::lock_guard<std::mutex> guard(cdLock);
    if (device == 0 || device != openDevice) return;
    release_music();
    openDevice = 0;
}

void set_cd_notice_handler(CdNoticeHandler handler) { noticeHandler.store(handler); }

void set_cd_disc(const Disc* disc) {
    std::lock_guard<std::mutex> guard(cdLock);
    release_music();
    // A folder keeps the track files of today, found by their names at every play.
    trackDisc = disc != nullptr && disc->kind != DiscKind::Folder ? disc : nullptr;
    if (disc != nullptr && disc->kind == DiscKind::Folder) std::snprintf(trackFolder, sizeof trackFolder, "%s", disc->folder);
}

bool open_audio() { return sdl_audio::open(); }
void close_audio() { sdl_audio::close(); }
void set_track_folder(const char* folder) { sdl_audio::set_track_folder(folder); }
void set_verbose(bool on) {
    sdl_audio::set_verbose(on);
    set_verbose_logging(on);
}

}  // namespace platform

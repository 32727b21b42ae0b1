// Voices and CD tracks through SDL_mixer's output, mixed by one hook of ours on the audio thread, block by
// block as the device asks: the voice converted as it plays (platform/rate_converter.h) from a copy of its
// image made at play_wave, and the track decoded as it plays (platform/track_decoder.h: track files of a
// folder or an image through libsndfile, an image's or a drive's raw tracks read from the disc). So
// starting a voice or a track allocates nothing and converts nothing up front, no track is ever held whole
// in memory, and render --audio mixes the very samples the window plays. The hook and the commands share
// one lock, held only for moments; at a track's end the hook only posts the device's end notice as an
// SDL event, which the interface thread hands to the CD notice handler.
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_desktop.h"
#include "platform/sdl/sdl_quiet.h"

#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "formats/cd_time.h"
#include "platform/disc_source.h"
#include "platform/mix_volume.h"
#include "platform/notices.h"
#include "platform/platform.h"
#include "platform/rate_converter.h"
#include "platform/show_clock.h"
#include "platform/track_decoder.h"
#include "platform/track_files.h"
#include "platform/verbose.h"

namespace {

using platform::OutputChannels;
using platform::OutputRate;
constexpr uint32_t FrameBytes = 2 * OutputChannels;
// The voice's samples: as large as the player's voice image.
constexpr size_t MaxVoiceBytes = 500000;
constexpr size_t MixBlockFrames = 1024;

std::atomic<bool> audioOpen{false};

// What the hook plays, under outputLock: held by the hook for a block, by a command for a moment.
std::mutex outputLock;

// ---- Voice ---------------------------------------------------------------------------------------------
std::mutex voiceLock;              // play_wave and stop_wave come from the playback and interface threads
uint8_t* voiceBytes = nullptr;     // MaxVoiceBytes: the samples of the voice playing
platform::RateConverter monoConverter;    // a voice of one channel, and of two
platform::RateConverter stereoConverter;
platform::VoiceStream voice;       // under outputLock
bool voicePlaying = false;         // under outputLock

// ---- CD ------------------------------------------------------------------------------------------------
std::mutex cdLock;  // the playback thread's commands and the interface thread's close after a notice
uint32_t nextDevice = 1;
uint32_t openDevice = 0;
int loadedTrack = -1;  // the track open in the decoder; -1: none
char trackFolder[platform::MaxTrackPath] = "";
std::atomic<bool> verbose{false};
std::atomic<uint32_t> playingDevice{0};  // whose notice the track's end posts
std::atomic<uint32_t> noticeEvent{0};    // the SDL event type of the end notice
std::atomic<platform::CdNoticeHandler> noticeHandler{nullptr};
const platform::Disc* trackDisc = nullptr;  // an image or a drive whose tracks play; nullptr: the folder
// The decoder is the hook's while trackPlaying is set (under outputLock), the commands' otherwise.
platform::TrackDecoder decoder;
bool decoderOpen = false;
bool trackPlaying = false;  // under outputLock

void post_notice(uint32_t device) {
    const uint32_t type = noticeEvent.load();
    if (device == 0 || type == 0) return;
    SDL_Event event{};
    event.type = type;
    event.user.code = 0;
    event.user.data1 = reinterpret_cast<void*>(static_cast<uintptr_t>(device));
    SDL_PushEvent(&event);
}

// While the show runs fast the hook plays nothing but takes the samples of as much show time as passed,
// so that voice and track carry on in step when it ends. Returns whether it was fast.
bool skip_fast(size_t frames) {
    const int speed = platform::show_speed();
    if (speed <= 1) return false;
    int16_t block[2 * MixBlockFrames];
    const size_t total = frames * static_cast<size_t>(speed);
    for (size_t done = 0; trackPlaying && done < total;) {
        const size_t want = std::min(total - done, MixBlockFrames);
        const size_t got = platform::read_track(&decoder, block, want);
        done += got;
        if (got < want) {
            trackPlaying = false;
            post_notice(playingDevice.exchange(0));
        }
    }
    for (size_t done = 0; voicePlaying && done < total;) {
        const size_t want = std::min(total - done, MixBlockFrames);
        const size_t got = platform::read_voice(&voice, block, want);
        done += got;
        if (got < want) voicePlaying = false;
    }
    return true;
}

// The hook, on the audio thread: the track's next samples over the silence the mixer starts each block
// with, at the music's volume, the voice's added to them at the voices' volume, clipped. At a track's end
// only the notice is posted, once.
void SDLCALL mix_output(void*, Uint8* stream, int length) {
    auto* out = reinterpret_cast<int16_t*>(stream);
    const size_t frames = static_cast<size_t>(length) / FrameBytes;
    std::lock_guard<std::mutex> guard(outputLock);
    if (skip_fast(frames)) return;
    const platform::Volume volume = platform::volume();
    if (trackPlaying) {
        const size_t got = platform::read_track(&decoder, out, frames);
        platform::scale_samples(out, 2 * got, platform::music_gain(volume));
        if (got < frames) {
            trackPlaying = false;
            post_notice(playingDevice.exchange(0));
        }
    }
    for (size_t done = 0; voicePlaying && done < frames;) {
        int16_t block[2 * MixBlockFrames];
        const size_t want = std::min(frames - done, MixBlockFrames);
        const size_t got = platform::read_voice(&voice, block, want);
        platform::add_samples(out + 2 * done, block, 2 * got, platform::voice_gain(volume));
        done += got;
        if (got < want) voicePlaying = false;
    }
}

// Caller holds cdLock. Stops the track; true when it was playing.
bool stop_track() {
    std::lock_guard<std::mutex> guard(outputLock);
    const bool was = trackPlaying;
    trackPlaying = false;
    return was;
}

// Caller holds cdLock. Forgets the playing device first, so that letting go posts no notice.
void release_music() {
    playingDevice.store(0);
    stop_track();
    platform::close_track(&decoder);
    loadedTrack = -1;
}

void report_tried(const char* path, void*) { std::fprintf(stderr, "pelora: no track file %s\n", path); }

// Caller holds cdLock. Opens `track` in the decoder unless it is open already.
bool load_track(uint8_t track) {
    if (loadedTrack == track) return true;
    release_music();
    if (!decoderOpen) return false;
    char message[platform::MaxTrackMessage];
    if (trackDisc != nullptr) {
        if (!platform::open_disc_track(&decoder, *trackDisc, track, message, sizeof message)) {
            if (verbose.load()) std::fprintf(stderr, "pelora: cannot play %s of %s\n", message, trackDisc->path);
            platform::notice_track_missing(track);
            return false;
        }
    } else {
        char path[platform::MaxTrackPath];
        if (trackFolder[0] == '\0' ||
            !platform::find_track_file(trackFolder, track, path, sizeof path, verbose.load() ? report_tried : nullptr,
                                       nullptr)) {
            if (trackFolder[0] != '\0') platform::notice_track_missing(track);
            return false;
        }
        if (!platform::open_track_file(&decoder, path, message, sizeof message)) {
            if (verbose.load()) std::fprintf(stderr, "pelora: cannot play %s\n", message);
            return false;
        }
    }
    loadedTrack = track;
    return true;
}

// Frees what open allocates beside the device: the voice's converted bytes, the converters, the decoder.
void release_buffers() {
    std::free(voiceBytes);
    voiceBytes = nullptr;
    platform::close_converter(&monoConverter);
    platform::close_converter(&stereoConverter);
    platform::close_track_decoder(&decoder);
    decoderOpen = false;
}

}  // namespace

namespace sdl_audio {

bool open() {
    if (audioOpen.load()) return true;
    bool started, opened = false;
    const char* missing = nullptr;
    {
        // The sound libraries' own lines (ALSA's "cannot find card") are held back for our one below.
        const sdl_quiet::Guard quiet(verbose.load());
        started = SDL_InitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS) == 0;
        if (started) {
            voiceBytes = static_cast<uint8_t*>(std::malloc(MaxVoiceBytes));
            const bool converters =
                platform::open_converter(&monoConverter, 1) && platform::open_converter(&stereoConverter, 2);
            decoderOpen = platform::open_track_decoder(&decoder);
            if (voiceBytes == nullptr) missing = "no memory for the voice";
            else if (!converters) missing = "the rate converter did not start";
            else if (!decoderOpen) missing = "the track decoder did not start";
            else opened = Mix_OpenAudioDevice(OutputRate, AUDIO_S16SYS, OutputChannels, 1024, nullptr, 0) == 0;
        }
    }
    if (!opened) {
        const char* reason = missing != nullptr ? missing
                             : SDL_GetError()[0] != '\0' ? SDL_GetError() : "none was found";
        std::fprintf(stderr, "pelora: no sound device (%s): the window plays without sound\n", reason);
        release_buffers();
        if (started) SDL_QuitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS);
        return false;
    }
    Mix_AllocateChannels(0);
    if (noticeEvent.load() == 0) {
        const uint32_t type = SDL_RegisterEvents(1);
        if (type != static_cast<uint32_t>(-1)) noticeEvent.store(type);
    }
    Mix_HookMusic(mix_output, nullptr);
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
    // Taken away under the mixer's lock: when it returns the hook runs no more.
    Mix_HookMusic(nullptr, nullptr);
    voicePlaying = false;
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS);
    release_buffers();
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
    std::lock_guard<std::mutex> voiceGuard(voiceLock);
    if (!audioOpen.load()) return;
    std::lock_guard<std::mutex> guard(outputLock);
    voicePlaying = false;
    // The image may change once this returns: its samples are kept, and converted as they play.
    WaveData wave{};
    if (!parse_wave_image(image, size, &wave)) return;
    const size_t bytes = static_cast<size_t>(wave.frames) * wave.channels * (wave.bits / 8u);
    if (bytes > MaxVoiceBytes) return;
    std::memcpy(voiceBytes, wave.samples, bytes);
    wave.samples = voiceBytes;
    voicePlaying = start_voice(&voice, wave, &monoConverter, &stereoConverter);
}

void stop_wave() {
    std::lock_guard<std::mutex> voiceGuard(voiceLock);
    if (!audioOpen.load()) return;
    std::lock_guard<std::mutex> guard(outputLock);
    voicePlaying = false;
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
    const int64_t length = platform::track_frames(decoder);
    // A file whose length the decoder cannot tell plays to its end all the same.
    const int64_t frames = (length * formats::CdFramesPerSecond + OutputRate / 2) / OutputRate;
    *msf = formats::pack_cd_time(length >= 0 ? formats::cd_time_of_frames(static_cast<uint32_t>(frames)) : formats::CdTime{99, 59, 74});
    return true;
}

bool cd_play(uint32_t device, uint32_t fromTmsf, uint32_t toTmsf) {
    std::lock_guard<std::mutex> guard(cdLock);
    const uint8_t track = static_cast<uint8_t>(fromTmsf);
    if (device == 0 || device != openDevice || static_cast<uint8_t>(toTmsf) != track || !load_track(track)) return false;
    // The track is played once from the start position to its end, which is the end position the engine
    // always asks for.
    stop_track();
    const auto from = static_cast<int64_t>(formats::cd_time_seconds(formats::unpack_tmsf(fromTmsf)) * OutputRate + 0.5);
    if (!platform::seek_track(&decoder, from)) return false;
    playingDevice.store(device);
    std::lock_guard<std::mutex> output(outputLock);
    trackPlaying = true;
    return true;
}

void cd_stop(uint32_t device, bool) {
    // The hook lets go of the track within the lock, so every stop waits; a stop of a playing track posts
    // its notice, as its end would.
    std::lock_guard<std::mutex> guard(cdLock);
    if (device == 0 || device != openDevice || loadedTrack < 0) return;
    if (stop_track()) post_notice(playingDevice.exchange(0));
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

bool open_audio() {
    // Before SDL starts any thread of its own: the application's name is set in the environment.
    sdl_desktop::name_application();
    return sdl_audio::open();
}
void close_audio() { sdl_audio::close(); }
void set_track_folder(const char* folder) { sdl_audio::set_track_folder(folder); }
void set_verbose(bool on) {
    sdl_audio::set_verbose(on);
    set_verbose_logging(on);
}

}  // namespace platform

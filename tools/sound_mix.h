// pelora-tool render --audio: what the player would play, mixed on the virtual clock from the timeline's
// sound events: the voices (their WAVE images) and the CD tracks found for the file or on the disc, at
// 44.1 kHz stereo, converted and decoded by the very calls the window plays them through.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/result.h"
#include "formats/wave.h"
#include "platform/disc_source.h"

namespace tools {

// The mix is CD audio's own form, so the tracks are mixed in as they are stored.
constexpr int MixRate = formats::CdAudioRate;

enum class MixEvent : uint8_t { VoiceStarted, VoiceStopped, TrackPlayed, TrackStopped };

struct TimedSound {
    uint32_t timeMs;
    MixEvent event;
    int value;  // VoiceStarted: the voice's position; TrackPlayed: the track
};

// The tracks the mix plays (index: track number): a folder's track files, or the audio tracks of a disc
// image or drive, each with its length in ms; `found` is false for a track that is missing or that cannot
// be read as audio.
struct TrackFiles {
    const platform::Disc* disc = nullptr;  // set: the tracks are this image's or drive's
    std::string path[100];
    bool found[100] = {};
    uint32_t lengthMs[100] = {};
};

// Finds the files of tracks 1 to 99 under `folder` as the player does, each opened by the player's
// decoder for its length; a file that cannot be read as audio is not found, with its reason in `notes`.
TrackFiles find_tracks(const std::string& folder, std::vector<std::string>& notes);
// The audio tracks of a disc image or drive, each opened by the player's decoder for its length.
TrackFiles find_disc_tracks(const platform::Disc& disc, std::vector<std::string>& notes);

// The voice of a WAVE image at the mix rate in stereo frames, converted as the window converts it.
std::vector<int16_t> voice_at_mix_rate(const uint8_t* image, size_t size);

// The mix of EVENTS from 0 to endMs, interleaved left and right. Voices are built from the loaded file in
// the edition `remix`; `voicesOff` leaves them out (PcmOff). Tracks that cannot be decoded are noted.
std::vector<int16_t> mix_sounds(const std::vector<TimedSound>& events, uint32_t endMs, const TrackFiles& tracks,
                                int remix, bool voicesOff, std::vector<std::string>& notes);

// Writes interleaved stereo samples as a 16-bit PCM WAVE file at MixRate.
formats::Result<> write_stereo_wave(const std::string& path, const std::vector<int16_t>& samples);

// Whether a program of this name can be run from PATH.
bool program_found(const char* name);

// Runs a program with ARGS (no shell in between), its output into LOG. Returns its exit status, or -1
// when it could not be run.
int run_program(const std::vector<std::string>& args, const std::string& log);

}  // namespace tools

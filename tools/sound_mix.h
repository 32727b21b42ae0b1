// pelora-tool render --audio: what the player would play, mixed on the virtual clock from the timeline's
// sound events: the voices (their WAVE images, as the player converts them) and the CD tracks found for
// the file, at 44.1 kHz stereo.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/wave.h"

namespace tools {

// The mix is CD audio's own form, so the tracks are mixed in as they are stored.
constexpr int MixRate = formats::CdAudioRate;

enum class MixEvent : uint8_t { VoiceStarted, VoiceStopped, TrackPlayed, TrackStopped };

struct TimedSound {
    uint32_t timeMs;
    MixEvent event;
    int value;  // VoiceStarted: the voice's position; TrackPlayed: the track
};

// The tracks' files found under `folder` (index: track number; "" for none), and their lengths in ms.
struct TrackFiles {
    std::string path[100];
    uint32_t lengthMs[100] = {};
};

// Finds the files of tracks 1 to 99 under `folder` as the player does, with the length each one's head
// tells (what cannot be told is noted in `notes`).
TrackFiles find_tracks(const std::string& folder, std::vector<std::string>& notes);

// The mix of EVENTS from 0 to endMs, interleaved left and right. Voices are built from the loaded file in
// the edition `remix`; `voicesOff` leaves them out (PcmOff). Tracks that cannot be decoded are noted.
std::vector<int16_t> mix_sounds(const std::vector<TimedSound>& events, uint32_t endMs, const TrackFiles& tracks,
                                int remix, bool voicesOff, std::vector<std::string>& notes);

// Writes interleaved stereo samples as a 16-bit PCM WAVE file at MixRate. Returns "" or what went wrong.
std::string write_stereo_wave(const std::string& path, const std::vector<int16_t>& samples);

// Whether a program of this name can be run from PATH.
bool program_found(const char* name);

// Runs a program with ARGS (no shell in between), its output into LOG. Returns its exit status, or -1
// when it could not be run.
int run_program(const std::vector<std::string>& args, const std::string& log);

}  // namespace tools

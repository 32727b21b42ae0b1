// The volume of the two sounds the player mixes, voices and music (the CD tracks), each 0 to 100 %, and a
// mute; applied to the samples by the window's output hook and by pelora-tool render --audio alike, so
// both give the very same samples. Platform-neutral; both builds link it. The values are our own in the
// store, beside the system's settings.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct Volume {
    int voicePercent = 100;  // 0 to 100
    int musicPercent = 100;  // 0 to 100
    bool muted = false;
};

// The store's names of the three values (32-bit numbers).
constexpr const char* VoiceVolumeValue = "VoiceVolume";
constexpr const char* MusicVolumeValue = "MusicVolume";
constexpr const char* MuteValue = "SoundMute";

// Sets the volume the output mixes at (percentages clamped to 0..100); any thread.
void set_volume(const Volume& volume);
Volume volume();
// Reads the three values from the store (a missing or out-of-range value keeps its default) and sets
// them; returns the volume set.
Volume load_volume();
// Writes the volume now set to the store.
void save_volume();

// One sample at `percent` (0..100): exactly sample * percent / 100, rounded toward zero.
inline int32_t at_percent(int32_t sample, int percent) { return sample * percent / 100; }
// The gains the mix uses now: 0 while muted.
int voice_gain(const Volume& volume);
int music_gain(const Volume& volume);
// Scales `count` samples in place to `percent`.
void scale_samples(int16_t* samples, size_t count, int percent);
// Adds `count` samples of `voice` at `percent` to `out`, clipped to 16 bits.
void add_samples(int16_t* out, const int16_t* voice, size_t count, int percent);

}  // namespace platform

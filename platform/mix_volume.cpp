// The volume: three relaxed atomics the output hook reads block by block, and their values in the store.
#include "platform/mix_volume.h"

#include <algorithm>
#include <atomic>

#include "platform/registry.h"

namespace platform {

namespace {

std::atomic<int> voicePercent{100};
std::atomic<int> musicPercent{100};
std::atomic<bool> muted{false};

bool read_number(const char* name, int lowest, int highest, int* value) {
    uint8_t bytes[4] = {0, 0, 0, 0};
    if (read_value(name, bytes, sizeof bytes) != 0) return false;
    const auto number = static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24);
    if (number < lowest || number > highest) return false;
    *value = number;
    return true;
}

void write_number(const char* name, int value) {
    const auto number = static_cast<uint32_t>(value);
    const uint8_t bytes[4] = {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
                              static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24)};
    write_value(NumberValue, name, bytes, sizeof bytes);
}

}  // namespace

void set_volume(const Volume& volume) {
    voicePercent.store(std::clamp(volume.voicePercent, 0, 100), std::memory_order_relaxed);
    musicPercent.store(std::clamp(volume.musicPercent, 0, 100), std::memory_order_relaxed);
    muted.store(volume.muted, std::memory_order_relaxed);
}

Volume volume() {
    return Volume{voicePercent.load(std::memory_order_relaxed), musicPercent.load(std::memory_order_relaxed),
                  muted.load(std::memory_order_relaxed)};
}

Volume load_volume() {
    Volume v;
    int mute = 0;
    read_number(VoiceVolumeValue, 0, 100, &v.voicePercent);
    read_number(MusicVolumeValue, 0, 100, &v.musicPercent);
    if (read_number(MuteValue, 0, 1, &mute)) v.muted = mute == 1;
    set_volume(v);
    return v;
}

void save_volume() {
    const Volume v = volume();
    write_number(VoiceVolumeValue, v.voicePercent);
    write_number(MusicVolumeValue, v.musicPercent);
    write_number(MuteValue, v.muted ? 1 : 0);
}

int voice_gain(const Volume& volume) { return volume.muted ? 0 : volume.voicePercent; }
int music_gain(const Volume& volume) { return volume.muted ? 0 : volume.musicPercent; }

void scale_samples(int16_t* samples, size_t count, int percent) {
    if (percent >= 100) return;
    for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(at_percent(samples[i], percent));
}

void add_samples(int16_t* out, const int16_t* voice, size_t count, int percent) {
    for (size_t i = 0; i < count; ++i) {
        const int32_t sum = out[i] + at_percent(voice[i], percent);
        out[i] = static_cast<int16_t>(std::clamp(sum, int32_t{-32768}, int32_t{32767}));
    }
}

}  // namespace platform

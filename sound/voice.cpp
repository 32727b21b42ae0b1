// Voice playback: one voice at a time from the WaveImage, its end estimated from the block's length word
// because the platform's play call gives no notice when a sound ends.
#include "state/setting_words.h"
#include "platform/platform.h"
#include "sound/sound.h"

namespace sound {

namespace {

constexpr uint32_t UnitMs = 17;

int16_t kind_now() { return VoiceKind.load(std::memory_order_relaxed); }

}  // namespace

int play_voice(int16_t position, int16_t kind) {
    if (kind == SecondVoice && kind_now() == MainVoice) return 0;
    stop_voice();
    if (WaveImage == nullptr) return -1;
    // One edition for the whole voice, even if the settings dialog switches it meanwhile.
    const int16_t remix = state::setting(state::Remix);
    VoiceFields voice;
    if (!voice_fields(position, remix, &voice)) return -1;
    const int32_t size = build_voice_image(position, remix, WaveImage, WaveImageSize);
    if (size < 0) return -1;

    VoiceKind.store(kind, std::memory_order_relaxed);
    const uint32_t units = static_cast<uint32_t>(voice.lengthWord) + allowance_units(voice.allowanceWord);
    VoiceEndTime.store(platform::now_ms() + UnitMs * units, std::memory_order_relaxed);
    if (state::setting(state::PcmOff) != 1) platform::play_wave(WaveImage, static_cast<size_t>(size));
    return 0;
}

int stop_voice() {
    VoiceKind.store(NoVoice, std::memory_order_relaxed);
    VoiceEndTime.store(0, std::memory_order_relaxed);
    platform::stop_wave();
    return 0;
}

int16_t voice_playing() {
    // Compared as a signed distance rather than as plain unsigned values, so that an estimate that wraps
    // past the 32-bit clock's end (every 49.7 days) still lasts its full time; estimates are at most
    // about 19 minutes long, far inside the half range.
    const uint32_t end = VoiceEndTime.load(std::memory_order_relaxed);
    if (static_cast<int32_t>(end - platform::now_ms()) > 0) return kind_now();
    VoiceKind.store(NoVoice, std::memory_order_relaxed);
    return NoVoice;
}

}  // namespace sound

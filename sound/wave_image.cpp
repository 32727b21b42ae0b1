// The WAVE image of a voice block: its fields by edition, the canonical header, and the sample conversion
// (sign and magnitude bytes of the earlier edition, scrambled big-endian words of the later one).
#include <cstring>

#include "formats/bytes.h"
#include "formats/wave.h"
#include "scene/scene.h"
#include "sound/sound.h"

namespace sound {

namespace {

// One 32-bit word, so that the store's override reaches the playback thread as a whole pair.
std::atomic<uint32_t> keyWord{static_cast<uint32_t>(DefaultVoiceKeyStart) << 16 | DefaultVoiceKeyStep};

constexpr uint32_t SampleRate = 16000;

}  // namespace

VoiceKey voice_key() {
    const uint32_t word = keyWord.load(std::memory_order_relaxed);
    return {static_cast<uint16_t>(word >> 16), static_cast<uint16_t>(word)};
}

void set_voice_key(VoiceKey key) {
    keyWord.store(static_cast<uint32_t>(key.start) << 16 | key.step, std::memory_order_relaxed);
}

uint32_t allowance_units(uint16_t allowanceWord) {
    if (allowanceWord == 0) return 0;
    return allowanceWord <= 35536 ? 6 : 25;
}

bool voice_fields(int16_t position, int16_t remix, VoiceFields* fields) {
    using scene::Load;
    // Entries past the table just read keep what an earlier file left there, so only this file's own
    // voice entries count.
    if (position < 0 || position >= scene::MaxPositions || position >= Load.entryCount) return false;
    if (Load.EntryKind[position] != scene::VoiceEntry || Load.PcmStart[position] == nullptr) return false;
    const VoiceLayout& layout = voice_layout(remix);
    const uint32_t stored = Load.pcmLength[position];
    if (stored < layout.samplesAt) return false;
    const uint8_t* block = Load.PcmStart[position];
    fields->sampleCount = formats::be32(block + layout.sampleCountAt);
    fields->lengthWord = formats::be16(block + layout.lengthWordAt);
    fields->allowanceWord = formats::be16(block + layout.allowanceWordAt);
    fields->samples = block + layout.samplesAt;
    const uint32_t held = (stored - layout.samplesAt) / layout.sampleBytes;
    fields->storedSamples = held < fields->sampleCount ? held : fields->sampleCount;
    return true;
}

int32_t build_voice_image(int16_t position, int16_t remix, uint8_t* image, size_t capacity) {
    VoiceFields voice;
    if (!voice_fields(position, remix, &voice)) return -2;
    const uint32_t sampleBytes = voice_layout(remix).sampleBytes;
    const uint64_t dataSize = static_cast<uint64_t>(voice.sampleCount) * sampleBytes;
    if (capacity < formats::WaveHeaderBytes) return -1;
    formats::write_wave_header(image, 1, SampleRate, static_cast<uint16_t>(8 * sampleBytes), static_cast<uint32_t>(dataSize));
    if (formats::WaveHeaderBytes + dataSize > capacity) return -1;

    uint8_t* out = image + formats::WaveHeaderBytes;
    const uint8_t* in = voice.samples;
    if (remix == 1) {
        const VoiceKey key = voice_key();
        uint16_t running = key.start;
        for (uint32_t i = 0; i < voice.storedSamples; ++i) {
            formats::put_le16(out + 2 * i, formats::be16(in + 2 * i) ^ running);
            running = static_cast<uint16_t>(running + key.step);
        }
        // Declared but not stored: silence, never the bytes of whatever follows the block.
        std::memset(out + 2 * static_cast<size_t>(voice.storedSamples), 0,
                    2 * static_cast<size_t>(voice.sampleCount - voice.storedSamples));
    } else {
        for (uint32_t i = 0; i < voice.storedSamples; ++i) {
            const uint8_t d = in[i];
            out[i] = d >= 128 ? d : static_cast<uint8_t>(128 - d);
        }
        std::memset(out + voice.storedSamples, 128, voice.sampleCount - voice.storedSamples);
    }
    return static_cast<int32_t>(formats::WaveHeaderBytes + dataSize);
}

}  // namespace sound

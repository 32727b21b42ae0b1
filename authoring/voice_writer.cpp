// Voice blocks: the head's fields at the edition's offsets, the unused head bytes filled with a pattern the
// player must never read as a field.
#include "authoring/voice_writer.h"

#include <algorithm>

#include "formats/bytes.h"

namespace authoring {

namespace {

constexpr uint8_t UnusedFill = 0x5A;

// The head, with room for the sample bytes after it.
std::vector<uint8_t> head(const sound::VoiceLayout& layout, uint32_t sampleCount, size_t sampleBytes,
                          const VoiceBlockSource& source) {
    std::vector<uint8_t> block(layout.samplesAt + sampleBytes, UnusedFill);
    formats::put_be32(block.data() + layout.sampleCountAt, source.sampleCountField.value_or(sampleCount));
    formats::put_be16(block.data() + layout.lengthWordAt, source.lengthWord);
    formats::put_be16(block.data() + layout.allowanceWordAt, source.allowanceWord);
    return block;
}

}  // namespace

uint8_t sign_magnitude(int level) {
    if (level > 127) level = 127;
    if (level < -127) level = -127;
    return level >= 0 ? static_cast<uint8_t>(0x80 | level) : static_cast<uint8_t>(-level);
}

std::vector<uint8_t> earlier_voice_block(const std::vector<uint8_t>& sampleBytes, const VoiceBlockSource& source) {
    std::vector<uint8_t> block =
        head(sound::EarlierVoice, static_cast<uint32_t>(sampleBytes.size()), sampleBytes.size(), source);
    std::copy(sampleBytes.begin(), sampleBytes.end(), block.begin() + sound::EarlierVoice.samplesAt);
    return block;
}

std::vector<uint8_t> later_voice_block(const std::vector<int16_t>& samples, sound::VoiceKey key,
                                       const VoiceBlockSource& source) {
    std::vector<uint8_t> block =
        head(sound::LaterVoice, static_cast<uint32_t>(samples.size()), 2 * samples.size(), source);
    uint8_t* out = block.data() + sound::LaterVoice.samplesAt;
    for (size_t i = 0; i < samples.size(); ++i) {
        formats::put_be16(out + 2 * i, sound::scramble_word(static_cast<uint16_t>(samples[i]), key, static_cast<uint32_t>(i)));
    }
    return block;
}

}  // namespace authoring

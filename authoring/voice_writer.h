// Writers of voice blocks in both editions: the inverse of the player's conversion, used by tests, the
// demo and the build command.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sound/sound.h"

namespace authoring {

struct VoiceBlockSource {
    uint16_t lengthWord = 0;                   // estimated playing time in units of 17 ms
    uint16_t allowanceWord = 0;
    std::optional<uint32_t> sampleCountField;  // written instead of the number of samples given
};

// An earlier-edition block of the given sample bytes, stored as they are (sign and magnitude).
std::vector<uint8_t> earlier_voice_block(const std::vector<uint8_t>& sampleBytes, const VoiceBlockSource& source = {});

// An earlier-edition sample byte for a level of -127 to 127 (clamped): bit 7 set above the centre.
uint8_t sign_magnitude(int level);

// A later-edition block of the given signed 16-bit samples, scrambled with `key`.
std::vector<uint8_t> later_voice_block(const std::vector<int16_t>& samples, sound::VoiceKey key,
                                       const VoiceBlockSource& source = {});

}  // namespace authoring

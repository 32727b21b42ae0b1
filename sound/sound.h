// The sound's buffers: the WAVE image of the voice last started.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sound {

constexpr size_t WaveImageSize = 500000;

inline uint8_t* WaveImage = nullptr;

}  // namespace sound

// The display's buffers: the frame buffer block and the display palette's working copy.
#pragma once

#include <cstddef>
#include <cstdint>

namespace video {

constexpr size_t FrameBufferSize = 81718;      // reserved head, bitmap header, colour table, 240 rows of 336
constexpr size_t PaletteWorkingCopySize = 260;  // 4-byte header and 64 entries of 4 bytes

inline uint8_t* FrameBuffer = nullptr;
inline uint8_t* PaletteWorkingCopy = nullptr;

}  // namespace video

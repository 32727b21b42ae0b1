// The animated GIF of a render, written frame by frame: a frame's delay is known only when the next one is
// presented. Each frame stores only the rectangle whose shown colours change, the pixels in it that keep
// their colour transparent, with a colour map cut to the entries it uses.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/picture.h"

namespace tools {

class GifWriter {
public:
    static constexpr int Width = formats::VisibleWidth;
    static constexpr int Height = formats::VisibleHeight;

    // Creates the file (with the user's usual mode) and writes its head. False when it cannot.
    bool open(const std::string& path);
    // Takes the next frame (Width x Height indices, the 256 x 4 colour table, blue first) shown from
    // timeMs, writing the one before. False when a write failed.
    bool frame(const std::vector<uint8_t>& pixels, const uint8_t* colourTable, uint32_t timeMs);
    // Writes the last frame, shown until endMs, and closes the file. False when a write failed.
    bool close(uint32_t endMs);

private:
    bool unchanged(int i) const;
    bool flush(uint32_t nextMs);
    GifFileType* gif_ = nullptr;
    std::vector<uint8_t> pixels_;
    GifColorType colours_[256];
    std::vector<uint8_t> canvas_ = std::vector<uint8_t>(3 * Width * Height);  // red, green, blue shown so far
    std::vector<uint8_t> rectangle_;  // the stored rectangle of the frame being written
    bool shown_ = false;
    uint32_t timeMs_ = 0;
    bool held_ = false;
};

}  // namespace tools

// Indexed PNG files: what pelora-tool writes of pictures (exports, rendered frames) and reads back, and
// the picture the window saves on request. Platform-neutral: plain files through libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace formats {

struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;   // width x height palette indices, row by row
    std::vector<uint8_t> palette;  // red, green, blue per entry (1 to 256 entries)
    int transparent = -1;          // the one fully transparent entry, or -1
};

// Writes the image as an 8-bit indexed PNG. Returns "" on success, else what went wrong.
std::string write_png(const std::string& path, const IndexedImage& image);

// The same file's bytes into `out`, deflated at zlib's `level` (1 to 9), or with libpng's own settings
// (the bytes write_png writes) for -1. Returns "" on success, else what went wrong.
std::string encode_png(const IndexedImage& image, std::vector<uint8_t>& out, int level = -1);

// Reads an 8-bit indexed PNG (as write_png writes them) of at most 8,192 pixels either way. Returns "" on
// success, else what went wrong.
std::string read_png(const std::string& path, IndexedImage& image);

}  // namespace formats

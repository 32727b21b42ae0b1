// The demo's drawing kit: an indexed canvas saved as PNG, and a 5 x 7 font of the letters, digits and
// marks the demo writes. Shared by the show's and the game disc's art programs.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "formats/png_file.h"

namespace demo_art {

struct Canvas {
    int width, height;
    std::vector<uint8_t> pixels;
    Canvas(int w, int h, uint8_t fill) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
    void set(int x, int y, uint8_t v) {
        if (x >= 0 && y >= 0 && x < width && y < height) pixels[static_cast<size_t>(y) * width + x] = v;
    }
    void rect(int x, int y, int w, int h, uint8_t v) {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) set(i, j, v);
    }
    bool save(const std::string& path) const {
        formats::IndexedImage image{width, height, pixels, {}, -1};
        for (int i = 0; i < 64; ++i) image.palette.insert(image.palette.end(), {uint8_t(i * 4), uint8_t(i * 4), uint8_t(i * 4)});
        const std::string error = formats::write_png(path, image);
        if (!error.empty()) std::fprintf(stderr, "demo art: %s: %s\n", path.c_str(), error.c_str());
        return error.empty();
    }
};

// Rows of five columns, top row first; unknown characters draw as blanks.
inline const char* glyph(char c) {
    // Each string must hold 35 characters, since text reads positions 0 to 34. Space, lower case
    // and J, Q, X and Z take the default.
    switch (c) {
        case 'A': return "01110100011000111111100011000110001";
        case 'B': return "11110100011000111110100011000111110";
        case 'C': return "01110100011000010000100001000101110";
        case 'D': return "11110100011000110001100011000111110";
        case 'E': return "11111100001000011110100001000011111";
        case 'F': return "11111100001000011110100001000010000";
        case 'G': return "01110100011000010111100011000101111";
        case 'H': return "10001100011000111111100011000110001";
        case 'I': return "01110001000010000100001000010001110";
        case 'K': return "10001100101010011000101001001010001";
        case 'L': return "10000100001000010000100001000011111";
        case 'M': return "10001110111010110001100011000110001";
        case 'N': return "10001110011010110011100011000110001";
        case 'O': return "01110100011000110001100011000101110";
        case 'P': return "11110100011000111110100001000010000";
        case 'R': return "11110100011000111110101001001010001";
        case 'S': return "01111100000111000001000010000111110";
        case 'T': return "11111001000010000100001000010000100";
        case 'U': return "10001100011000110001100011000101110";
        case 'V': return "10001100011000110001100010101000100";
        case 'W': return "10001100011000110101101011101110001";
        case 'Y': return "10001100010101000100001000010000100";
        case '1': return "00100011000010000100001000010001110";
        case '2': return "01110100010000100110010001000011111";
        case '?': return "01110100010000100110001000000000100";
        case '.': return "00000000000000000000000000110001100";
        case '-': return "00000000000000011111000000000000000";
        default: return "00000000000000000000000000000000000";
    }
}

inline void text(Canvas& c, int x, int y, int scale, const std::string& s, uint8_t v) {
    for (char ch : s) {
        const char* g = glyph(ch);
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (g[row * 5 + col] == '1') c.rect(x + col * scale, y + row * scale, scale, scale, v);
        // Five columns plus one of spacing, for blanks too: at scale 7 from x = 34 the second
        // letter starts at 76.
        x += 6 * scale;
    }
}

}  // namespace demo_art

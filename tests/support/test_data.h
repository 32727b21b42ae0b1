// Data the decoder and encoder tests build their cases from: bytes written in hex, counting runs, and
// seeded random data and pictures.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace test_data {

using Bytes = std::vector<uint8_t>;
using Words = std::vector<uint16_t>;

// "03 41 82" -> {0x03, 0x41, 0x82}
inline Bytes hex(const char* text) {
    Bytes out;
    unsigned v = 0;
    int used = 0;
    while (std::sscanf(text, " %x%n", &v, &used) == 1) {
        out.push_back(static_cast<uint8_t>(v));
        text += used;
    }
    return out;
}

// FIRST, FIRST + 1, ... (N words, wrapping at 16 bits).
inline Words ascending_words(uint16_t first, size_t n) {
    Words out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint16_t>(first + i);
    return out;
}

inline size_t uniform(std::mt19937& rng, size_t lo, size_t hi) { return std::uniform_int_distribution<size_t>(lo, hi)(rng); }
inline uint8_t random_byte(std::mt19937& rng) { return static_cast<uint8_t>(rng()); }
inline Bytes random_bytes(std::mt19937& rng, size_t n) {
    Bytes out(n);
    for (uint8_t& b : out) b = random_byte(rng);
    return out;
}

// A picture of CELLS cells of 8x8 4-bit pixels drawn with runs of 1 to 16 pixels, background 0 most often.
inline Bytes picture(std::mt19937& rng, size_t cells) {
    Bytes out;
    for (size_t cell = 0; cell < cells; ++cell) {
        std::vector<uint8_t> pixels;
        while (pixels.size() < 64) {
            const size_t len = std::min<size_t>(uniform(rng, 1, 16), 64 - pixels.size());
            const uint8_t colour = rng() % 3 == 0 ? 0 : static_cast<uint8_t>(rng() % 16);
            pixels.insert(pixels.end(), len, colour);
        }
        for (size_t i = 0; i < 64; i += 2) out.push_back(static_cast<uint8_t>(pixels[i] << 4 | pixels[i + 1]));
    }
    return out;
}

}  // namespace test_data

// Inputs of the benchmarks: decoded data shaped like the game's art (cells cut from drawn pictures,
// frame maps as a cell cutter lays them out) and the worst cases of each code. Everything is made from a
// seeded generator, so every run measures the same bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench {

// A small, fast generator whose sequence does not depend on the standard library's distributions.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi].
    int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1)); }
    bool chance(int percent) { return range(0, 99) < percent; }

private:
    uint64_t state_;
};

// Stops the program when a benchmark's input or result is wrong: a benchmark of a wrong decode measures
// nothing, so it must not report a time.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "pelora_bench: %s\n", what);
    std::abort();
}
inline void check(bool ok, const char* what) {
    if (!ok) fail(what);
}

constexpr int CellBytes = 32;           // 8 x 8 pixels of 4 bits
constexpr int MapWordCount = 80 * 64;   // one frame map, column-major

// `cells` cell patterns cut row by row from 320 x 200 pictures drawn with horizontal runs of 1 to 16 pixels.
std::vector<uint8_t> picture_cells(Rng& rng, size_t cells);

// One 80 x 64 frame map: a background cell everywhere, picture areas numbered down their columns from
// `firstCell` (with some cells the cutter found equal to earlier ones), and a patch of a repeated 2 x 2 tile.
std::vector<uint16_t> structured_map(Rng& rng, uint16_t firstCell);

// Pattern bytes in which every pixel differs from the one before it (every nibble run is 1 pixel long).
std::vector<uint8_t> alternating_pixels(Rng& rng, size_t bytes);

// Bytes 0x00 and 0xFF in turn: the byte-run code takes one 1-byte code per output byte.
std::vector<uint8_t> alternating_fills(size_t bytes);

// Bytes 0x01 to 0xFE, no two neighbours equal: the byte-run code takes 64-byte literals only.
std::vector<uint8_t> unequal_bytes(Rng& rng, size_t bytes);

// Map words that never repeat or ascend from one to the next (every word is a 2-byte code), all below
// 0x3FFF.
std::vector<uint16_t> unordered_words(Rng& rng, size_t words);

}  // namespace bench

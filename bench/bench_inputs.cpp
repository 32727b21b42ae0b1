// The benchmark inputs.
#include "bench/bench_inputs.h"

#include <algorithm>
#include <array>

namespace bench {

namespace {

constexpr int PictureWidth = 320;   // pixels: 40 cells
constexpr int PictureHeight = 200;  // pixels: 25 cells
constexpr int RegionPixels = 16;    // a 2 x 2-cell area shares a palette of a few colours
constexpr int ColoursPerRegion = 3;

// One picture of 4-bit pixels, row-major. A row is either drawn afresh, as runs of 1 to 16 pixels in the
// colours of the area each run starts in, or (most rows, as in real art) the row above with one or two
// spans painted over, so shapes continue downwards and their edges shift a little.
std::vector<uint8_t> draw_picture(Rng& rng) {
    constexpr int RegionColumns = PictureWidth / RegionPixels;
    constexpr int RegionRows = (PictureHeight + RegionPixels - 1) / RegionPixels;
    std::vector<std::array<uint8_t, ColoursPerRegion>> palettes(RegionColumns * RegionRows);
    for (auto& palette : palettes) {
        for (uint8_t& colour : palette) colour = static_cast<uint8_t>(rng.range(0, 15));
    }
    auto colour_at = [&](int x, int y) {
        return palettes[(y / RegionPixels) * RegionColumns + x / RegionPixels][rng.range(0, ColoursPerRegion - 1)];
    };
    std::vector<uint8_t> pixels(PictureWidth * PictureHeight);
    for (int y = 0; y < PictureHeight; ++y) {
        uint8_t* row = pixels.data() + y * PictureWidth;
        if (y == 0 || rng.chance(25)) {
            for (int x = 0; x < PictureWidth;) {
                const int length = std::min(rng.range(1, 16), PictureWidth - x);
                std::fill_n(row + x, length, colour_at(x, y));
                x += length;
            }
        } else {
            std::copy_n(row - PictureWidth, PictureWidth, row);
            for (int spans = rng.range(1, 2); spans > 0; --spans) {
                const int x = rng.range(0, PictureWidth - 1);
                const int length = std::min(rng.range(1, 16), PictureWidth - x);
                std::fill_n(row + x, length, colour_at(x, y));
            }
        }
    }
    return pixels;
}

}  // namespace

std::vector<uint8_t> picture_cells(Rng& rng, size_t cells) {
    constexpr int CellsWide = PictureWidth / 8;
    constexpr int CellsTall = PictureHeight / 8;
    std::vector<uint8_t> out;
    out.reserve(cells * CellBytes);
    while (out.size() < cells * CellBytes) {
        const std::vector<uint8_t> pixels = draw_picture(rng);
        for (int cy = 0; cy < CellsTall; ++cy) {
            for (int cx = 0; cx < CellsWide; ++cx) {
                for (int r = 0; r < 8; ++r) {
                    const uint8_t* p = pixels.data() + (cy * 8 + r) * PictureWidth + cx * 8;
                    for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(p[2 * b] << 4 | p[2 * b + 1]));
                }
            }
        }
    }
    out.resize(cells * CellBytes);
    return out;
}

std::vector<uint16_t> structured_map(Rng& rng, uint16_t firstCell) {
    const uint16_t background = firstCell;
    std::vector<uint16_t> map(MapWordCount, background);
    uint32_t next = firstCell + 1u;
    auto at = [&](int column, int row) -> uint16_t& { return map[static_cast<size_t>(column) * 64 + static_cast<size_t>(row)]; };

    // Picture areas: the cutter numbers new cells in the order it meets them, down each column; a cell it
    // has seen before (a blank one, or one equal to an earlier cell) keeps its earlier number.
    for (int areas = rng.range(1, 3); areas > 0; --areas) {
        const int width = rng.range(8, 40), height = rng.range(8, 48);
        const int column0 = rng.range(0, 80 - width), row0 = rng.range(0, 64 - height);
        const uint32_t areaFirst = next;
        for (int c = column0; c < column0 + width; ++c) {
            for (int r = row0; r < row0 + height; ++r) {
                if (next > areaFirst && rng.chance(15)) {
                    at(c, r) = rng.chance(50) ? background : static_cast<uint16_t>(rng.range(static_cast<int>(areaFirst), static_cast<int>(next - 1)));
                } else {
                    at(c, r) = static_cast<uint16_t>(next++);
                }
            }
        }
    }
    // A floor or wall of one 2 x 2 tile repeated.
    const int width = rng.range(8, 30), height = 2 * rng.range(2, 8);
    const int column0 = rng.range(0, 80 - width), row0 = rng.range(0, 64 - height);
    for (int c = column0; c < column0 + width; ++c) {
        for (int r = row0; r < row0 + height; ++r) at(c, r) = static_cast<uint16_t>(next + ((c & 1) << 1 | (r & 1)));
    }
    next += 4;
    check(next <= 0x3FFF, "structured map: a cell number above 0x3FFF cannot be coded");
    return map;
}

std::vector<uint8_t> alternating_pixels(Rng& rng, size_t bytes) {
    std::vector<uint8_t> out(bytes);
    unsigned pixel = 0;
    for (uint8_t& b : out) {
        const unsigned high = (pixel + static_cast<unsigned>(rng.range(1, 15))) & 0xF;
        pixel = (high + static_cast<unsigned>(rng.range(1, 15))) & 0xF;
        b = static_cast<uint8_t>(high << 4 | pixel);
    }
    return out;
}

std::vector<uint8_t> alternating_fills(size_t bytes) {
    std::vector<uint8_t> out(bytes);
    for (size_t i = 0; i < bytes; ++i) out[i] = (i & 1) ? 0xFF : 0x00;
    return out;
}

std::vector<uint8_t> unequal_bytes(Rng& rng, size_t bytes) {
    std::vector<uint8_t> out(bytes);
    int v = 0;  // 0 to 253, stored as 1 to 254: 0x00 and 0xFF would be coded as 1-byte fills
    for (uint8_t& b : out) {
        v = (v + rng.range(1, 253)) % 254;
        b = static_cast<uint8_t>(v + 1);
    }
    return out;
}

std::vector<uint16_t> unordered_words(Rng& rng, size_t words) {
    std::vector<uint16_t> out(words);
    int previous = -2;
    for (uint16_t& w : out) {
        int v;
        do v = rng.range(0, 0x3FFE);
        while (v == previous || v == previous + 1);
        w = static_cast<uint16_t>(v);
        previous = v;
    }
    return out;
}

}  // namespace bench

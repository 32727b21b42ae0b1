// The one place that writes pixels into the frame buffer: cells of 8 x 8 four-bit pixels under the four
// pixel rules, walked as planes, sprites and menu blocks. Cells are always drawn whole; the 8-pixel
// margin of the frame buffer takes what sticks out, so no pixel is ever clipped.
#include <cstring>

#include "video/video.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace video {

namespace {

constexpr int PlaneColumns = 41;  // cells of a plane window: 41 x 29 cover 320 x 224 at any fine offset
constexpr int PlaneRows = 29;
constexpr int PlaneWidth = scene::MapColumns * 8;  // 640
constexpr int PlaneHeight = scene::MapRows * 8;    // 512
constexpr int MapWords = scene::MapWords;

// Drawn for cell words past the last pattern of the store: blank (black on plane B, clear elsewhere).
alignas(16) constexpr uint8_t BlankPattern[scene::PatternBytes] = {};

constexpr uint8_t rule_offset(PixelRule rule) {
    switch (rule) {
        case PixelRule::PlaneA: return 0;
        case PixelRule::PlaneB: return 32;
        case PixelRule::Sprite: return 16;
        case PixelRule::Menu: return 48;
    }
    return 0;
}

#if defined(__SSE2__)

// Two rows of one cell: 16 pixels whose nibbles are split and interleaved, high nibble left.
inline __m128i low_rows(__m128i bytes) {
    const __m128i nibble = _mm_set1_epi8(0x0F);
    return _mm_unpacklo_epi8(_mm_and_si128(_mm_srli_epi16(bytes, 4), nibble), _mm_and_si128(bytes, nibble));
}
inline __m128i high_rows(__m128i bytes) {
    const __m128i nibble = _mm_set1_epi8(0x0F);
    return _mm_unpackhi_epi8(_mm_and_si128(_mm_srli_epi16(bytes, 4), nibble), _mm_and_si128(bytes, nibble));
}

inline void store_rows(uint8_t* d, int32_t stride, __m128i v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), v);
    _mm_storeh_pd(reinterpret_cast<double*>(d + stride), _mm_castsi128_pd(v));
}
inline __m128i load_rows(const uint8_t* d, int32_t stride) {
    const __m128d low = _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d)));
    return _mm_castpd_si128(_mm_loadh_pd(low, reinterpret_cast<const double*>(d + stride)));
}

// Plane B: every pixel written, 32 + v, with no test.
inline void opaque_pair(uint8_t* d, int32_t stride, __m128i pixels) {
    store_rows(d, stride, _mm_add_epi8(pixels, _mm_set1_epi8(PlaneBBlack)));
}
// The other rules: v > 0 writes offset + v, v = 0 keeps what is there.
inline void masked_pair(uint8_t* d, int32_t stride, __m128i pixels, __m128i offset) {
    const __m128i clear = _mm_cmpeq_epi8(pixels, _mm_setzero_si128());
    const __m128i coloured = _mm_andnot_si128(clear, _mm_add_epi8(pixels, offset));
    store_rows(d, stride, _mm_or_si128(coloured, _mm_and_si128(clear, load_rows(d, stride))));
}

template <PixelRule Rule>
inline void draw_cell_rule(uint8_t* d, int32_t stride, const uint8_t* pattern) {
    const __m128i top = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern));
    const __m128i bottom = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern + 16));
    const int32_t two = 2 * stride;
    if constexpr (Rule == PixelRule::PlaneB) {
        opaque_pair(d, stride, low_rows(top));
        opaque_pair(d + two, stride, high_rows(top));
        opaque_pair(d + 2 * two, stride, low_rows(bottom));
        opaque_pair(d + 3 * two, stride, high_rows(bottom));
    } else {
        const __m128i offset = _mm_set1_epi8(static_cast<char>(rule_offset(Rule)));
        masked_pair(d, stride, low_rows(top), offset);
        masked_pair(d + two, stride, high_rows(top), offset);
        masked_pair(d + 2 * two, stride, low_rows(bottom), offset);
        masked_pair(d + 3 * two, stride, high_rows(bottom), offset);
    }
}

#else

template <PixelRule Rule>
inline void draw_cell_rule(uint8_t* d, int32_t stride, const uint8_t* pattern) {
    constexpr uint8_t offset = rule_offset(Rule);
    for (int row = 0; row < 8; ++row, d += stride, pattern += 4) {
        for (int m = 0; m < 4; ++m) {
            const uint8_t left = pattern[m] >> 4, right = pattern[m] & 0x0F;
            if (Rule == PixelRule::PlaneB) {
                d[2 * m] = static_cast<uint8_t>(offset + left);
                d[2 * m + 1] = static_cast<uint8_t>(offset + right);
            } else {
                if (left) d[2 * m] = static_cast<uint8_t>(offset + left);
                if (right) d[2 * m + 1] = static_cast<uint8_t>(offset + right);
            }
        }
    }
}

#endif

inline const uint8_t* pattern_of(uint32_t word) {
    return word < Layers.PatternCount ? Layers.PatternBase + scene::PatternBytes * word : BlankPattern;
}

// One forward walk of the 41 x 29 window with the map position carried from cell to cell: a step right
// adds one column (64 words) and, off column 79, lands in column 0 of the other half; a step down adds
// one row and, off row 63, lands in row 0 of the other half.
template <PixelRule Rule>
void walk_plane(const uint16_t* map, int x, int y) {
    const int fx = x & 7, fy = y & 7;
    int column = x >> 3, row = y >> 3;
    uint8_t* rowStart = DrawOrigin - fy * RowStride - fx;
    for (int j = 0; j < PlaneRows; ++j, rowStart += 8 * RowStride) {
        int word = column * scene::MapRows + row;
        uint8_t* d = rowStart;
        for (int i = 0; i < PlaneColumns; ++i, d += 8) {
            draw_cell_rule<Rule>(d, RowStride, pattern_of(map[word]));
            word += scene::MapRows;
            if (word >= MapWords) word = (word - MapWords) ^ 32;  // column 0, row + 32 modulo 64
        }
        if (++row == scene::MapRows) {
            row = 0;
            column = (column + 40) % scene::MapColumns;
        }
    }
}

// Scroll values a directive left outside the plane are brought in the way wrap_scroll moves through the
// pages, so every value shows the picture the plane's topology gives it and no map word is read outside.
void bring_into_plane(int& x, int& y) {
    for (int guard = 0; guard < 4096 && (x < 0 || x >= PlaneWidth || y < 0 || y >= PlaneHeight); ++guard) {
        if (x >= PlaneWidth) {
            x -= PlaneWidth;
            y += PlaneHeight / 2;
        } else if (x < 0) {
            x += PlaneWidth;
            y -= PlaneHeight / 2;
        }
        if (y >= PlaneHeight) {
            y -= PlaneHeight;
            x += PlaneWidth / 2;
        } else if (y < 0) {
            y += PlaneHeight;
            x -= PlaneWidth / 2;
        }
    }
    // Not reached for 16-bit scrolls; kept so that no input can ever leave the map.
    x = ((x % PlaneWidth) + PlaneWidth) % PlaneWidth;
    y = ((y % PlaneHeight) + PlaneHeight) % PlaneHeight;
}

// The pixel `dx` columns and `dy` rows from `base` when the 8 x 8 cell there lies wholly inside the frame
// buffer's pixels, else null. Worked out in offsets, so no pointer ever leaves the buffer.
uint8_t* cell_in_frame(const uint8_t* base, long dx, long dy) {
    if (FrameBuffer == nullptr || base == nullptr) return nullptr;
    uint8_t* const pixels = frame_pixels();
    const uint8_t* const end = pixels + static_cast<long>(FrameWidth) * FrameHeight;
    if (base < pixels || base >= end) return nullptr;
    const long at = (base - pixels) + dx + dy * RowStride;
    if (at < 0) return nullptr;
    const long row = at / FrameWidth, column = at % FrameWidth;
    if (row > FrameHeight - 8 || column > FrameWidth - 8) return nullptr;
    return pixels + at;
}

// A map whose 80 x 64 words run past the end of the map store (a short last map) is drawn from a copy
// whose missing words are zero: the compositor always reads a whole map.
uint16_t TailMap[MapWords];
const uint16_t* whole_map(const uint16_t* map) {
    const uint16_t* const store = scene::stores.MapBuffer;
    if (store == nullptr) return map;
    const uint16_t* const end = store + scene::MapBufferSize / 2;
    if (map < store || map >= end || end - map >= MapWords) return map;
    const long kept = end - map;
    std::memcpy(TailMap, map, static_cast<size_t>(kept) * 2);
    std::memset(TailMap + kept, 0, static_cast<size_t>(MapWords - kept) * 2);
    return TailMap;
}

}  // namespace

void set_pattern_base(const uint8_t* base) {
    Layers.PatternBase = base;
    Layers.PatternCount = 0;
    const uint8_t* store = scene::stores.PatternBuffer;
    if (base == nullptr || store == nullptr || base < store || base > store + scene::PatternBufferSize) return;
    Layers.PatternCount = static_cast<uint32_t>((store + scene::PatternBufferSize - base) / scene::PatternBytes);
}

void draw_plane(const uint16_t* map, int x, int y, PixelRule rule) {
    if (map == nullptr || DrawOrigin == nullptr) return;
    map = whole_map(map);
    bring_into_plane(x, y);
    switch (rule) {
        case PixelRule::PlaneA: walk_plane<PixelRule::PlaneA>(map, x, y); break;
        case PixelRule::PlaneB: walk_plane<PixelRule::PlaneB>(map, x, y); break;
        case PixelRule::Sprite: walk_plane<PixelRule::Sprite>(map, x, y); break;
        case PixelRule::Menu: walk_plane<PixelRule::Menu>(map, x, y); break;
    }
}

void draw_sprite(const scene::Sprite& sprite) {
    if (DrawOrigin == nullptr) return;
    const int width = sprite.widthCells, height = sprite.heightCells;
    const uint8_t* words = sprite.cellWords();
    const int cameraX = Layers.CameraX, cameraY = Layers.CameraY;
    for (int j = 0; j < height; ++j) {
        const int16_t yj = static_cast<int16_t>(sprite.curY + 8 * j);
        // Whole cells only: a cell is drawn when any of its pixels is visible; the margin takes the rest.
        if (yj + 7 < cameraY || yj + 7 > cameraY + 230) continue;
        uint8_t* rowStart = DrawOrigin + (yj - cameraY) * RowStride;
        for (int i = 0; i < width; ++i) {
            const int16_t xi = static_cast<int16_t>(sprite.curX + 8 * i);
            if (xi + 7 < cameraX || xi + 7 > cameraX + 326) continue;
            const uint8_t* cell = words + 2 * (i * height + j);
            const uint32_t word = static_cast<uint32_t>(cell[0] << 8 | cell[1]);
            draw_cell_rule<PixelRule::Sprite>(rowStart + (xi - cameraX), RowStride, pattern_of(word));
        }
    }
}

int draw_cell_block(uint8_t* destination, const uint16_t* start, int columns, int rows) {
    if (start == nullptr) return 0;
    // No more cells than the frame buffer can hold: the rest could only be skipped one by one.
    if (columns > FrameWidth / 8) columns = FrameWidth / 8;
    if (rows > FrameHeight / 8) rows = FrameHeight / 8;
    for (int k = 0; k < columns; ++k) {
        for (int l = 0; l < rows; ++l) {
            uint8_t* d = cell_in_frame(destination, 8L * k, 8L * l);
            if (d == nullptr) continue;
            draw_cell_rule<PixelRule::Menu>(d, RowStride, pattern_of(start[k * scene::MapRows + l]));
        }
    }
    return 0;
}

int draw_cell(uint8_t* destination, const uint8_t* pattern) {
    uint8_t* d = cell_in_frame(destination, 0, 0);
    if (pattern != nullptr && d != nullptr) {
        draw_cell_rule<PixelRule::Menu>(d, RowStride, pattern);
    }
    return 0;
}

void draw_cell_into(uint8_t* destination, int32_t stride, const uint8_t* pattern, PixelRule rule) {
    switch (rule) {
        case PixelRule::PlaneA: draw_cell_rule<PixelRule::PlaneA>(destination, stride, pattern); break;
        case PixelRule::PlaneB: draw_cell_rule<PixelRule::PlaneB>(destination, stride, pattern); break;
        case PixelRule::Sprite: draw_cell_rule<PixelRule::Sprite>(destination, stride, pattern); break;
        case PixelRule::Menu: draw_cell_rule<PixelRule::Menu>(destination, stride, pattern); break;
    }
}

}  // namespace video

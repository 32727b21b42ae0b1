// The one place that writes pixels into the frame buffer: cells of 8 x 8 four-bit pixels under the four
// pixel rules, walked as planes, sprites and menu blocks. Cells are always drawn whole; the 8-pixel
// margin of the frame buffer takes what sticks out, so no pixel is ever clipped.
#include <algorithm>
#include <cstring>

#include "formats/cpu_level.h"
#include "formats/bytes.h"
#include "video/video.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
// GCC 12's AVX-512 intrinsics pass an undefined register as their unused merge operand, and its
// uninitialised-value warning reports that inside the header.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif

namespace video {

namespace {

using formats::CpuLevel;

constexpr int PlaneColumns = 41;  // cells of a plane window: 41 x 29 cover 320 x 224 at any fine offset
constexpr int PlaneRows = 29;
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

// Rows of a cell are 8 bytes at any alignment: stored and loaded as 64-bit halves through memcpy.
inline void store_rows(uint8_t* d, int32_t stride, __m128i v) {
    const uint64_t low = static_cast<uint64_t>(_mm_cvtsi128_si64(v));
    const uint64_t high = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
    std::memcpy(d, &low, 8);
    std::memcpy(d + stride, &high, 8);
}
inline __m128i load_rows(const uint8_t* d, int32_t stride) {
    uint64_t low, high;
    std::memcpy(&low, d, 8);
    std::memcpy(&high, d + stride, 8);
    return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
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

#if defined(PELORA_HAS_V3)
// With AVX-512 (byte masks on 128- and 256-bit stores), the transparent rules store only their non-zero
// pixels and never read the frame back: no blend, and no stall when a sprite is drawn over one just
// drawn. Not always inlined: the V3 bodies below call them only in their V4 forms, which the V4 walks
// flatten into themselves.
template <PixelRule Rule>
PELORA_V4 inline void put_row16_masked(uint8_t* d, __m128i pixels) {
    const __m128i coloured = _mm_add_epi8(pixels, _mm_set1_epi8(static_cast<char>(rule_offset(Rule))));
    _mm_mask_storeu_epi8(d, _mm_test_epi8_mask(pixels, pixels), coloured);
}
template <PixelRule Rule>
PELORA_V4 inline void put_row32_masked(uint8_t* d, __m256i pixels) {
    const __m256i coloured = _mm256_add_epi8(pixels, _mm256_set1_epi8(static_cast<char>(rule_offset(Rule))));
    _mm256_mask_storeu_epi8(d, _mm256_test_epi8_mask(pixels, pixels), coloured);
}
#endif

// One row of 16 pixels under the rule: plane B stores without a test, the others keep pixel 0's.
template <PixelRule Rule, formats::CpuLevel L>
inline void put_row16(uint8_t* d, __m128i pixels) {
#if defined(PELORA_HAS_V3)
    if constexpr (L == formats::CpuLevel::V4 && Rule != PixelRule::PlaneB) {
        put_row16_masked<Rule>(d, pixels);
        return;
    }
#endif
    const __m128i coloured = _mm_add_epi8(pixels, _mm_set1_epi8(static_cast<char>(rule_offset(Rule))));
    __m128i* out = reinterpret_cast<__m128i*>(d);
    if constexpr (Rule == PixelRule::PlaneB) {
        _mm_storeu_si128(out, coloured);
    } else {
        const __m128i clear = _mm_cmpeq_epi8(pixels, _mm_setzero_si128());
        _mm_storeu_si128(out, _mm_or_si128(_mm_andnot_si128(clear, coloured), _mm_and_si128(clear, _mm_loadu_si128(out))));
    }
}

// Two rows of two cells, packed 4 bytes by 4 bytes: split and interleaved, each is a row of 16 pixels.
template <PixelRule Rule, formats::CpuLevel L>
inline void put_two_rows16(uint8_t* d, int32_t stride, __m128i rows) {
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i high = _mm_and_si128(_mm_srli_epi16(rows, 4), nibble);
    const __m128i low = _mm_and_si128(rows, nibble);
    put_row16<Rule, L>(d, _mm_unpacklo_epi8(high, low));
    put_row16<Rule, L>(d + stride, _mm_unpackhi_epi8(high, low));
}

// Two cells side by side, drawn a row of 16 pixels at a time: the rows of both patterns are interleaved
// 4 bytes by 4 bytes, so every store covers both cells.
template <PixelRule Rule, formats::CpuLevel L>
inline void draw_cell_pair(uint8_t* d, int32_t stride, const uint8_t* left, const uint8_t* right) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right));
    const __m128i aLow = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + 16));
    const __m128i bLow = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + 16));
    const int32_t two = 2 * stride;
    put_two_rows16<Rule, L>(d, stride, _mm_unpacklo_epi32(a, b));
    put_two_rows16<Rule, L>(d + two, stride, _mm_unpackhi_epi32(a, b));
    put_two_rows16<Rule, L>(d + 2 * two, stride, _mm_unpacklo_epi32(aLow, bLow));
    put_two_rows16<Rule, L>(d + 3 * two, stride, _mm_unpackhi_epi32(aLow, bLow));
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

template <PixelRule Rule, CpuLevel>
inline void draw_cell_pair(uint8_t* d, int32_t stride, const uint8_t* left, const uint8_t* right) {
    draw_cell_rule<Rule>(d, stride, left);
    draw_cell_rule<Rule>(d + 8, stride, right);
}

#endif

#if defined(PELORA_HAS_V3)

// One row of 32 pixels under the rule: plane B stores without a test, the others keep pixel 0's.
template <PixelRule Rule, formats::CpuLevel L>
PELORA_V3 inline void put_row32(uint8_t* d, __m256i pixels) {
    if constexpr (L == formats::CpuLevel::V4 && Rule != PixelRule::PlaneB) {
        put_row32_masked<Rule>(d, pixels);
        return;
    }
    const __m256i coloured = _mm256_add_epi8(pixels, _mm256_set1_epi8(static_cast<char>(rule_offset(Rule))));
    __m256i* out = reinterpret_cast<__m256i*>(d);
    if constexpr (Rule == PixelRule::PlaneB) {
        _mm256_storeu_si256(out, coloured);
    } else {
        const __m256i clear = _mm256_cmpeq_epi8(pixels, _mm256_setzero_si256());
        _mm256_storeu_si256(out, _mm256_blendv_epi8(coloured, _mm256_loadu_si256(out), clear));
    }
}

// Two rows of four cells, packed byte by byte (cells 0 and 1 in the low lane, 2 and 3 in the high one):
// their nibbles split and interleaved are each row's 32 pixels in screen order.
template <PixelRule Rule, formats::CpuLevel L>
PELORA_V3 inline void put_two_rows(uint8_t* d, int32_t stride, __m256i rows) {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(rows, 4), nibble);
    const __m256i low = _mm256_and_si256(rows, nibble);
    put_row32<Rule, L>(d, _mm256_unpacklo_epi8(high, low));
    put_row32<Rule, L>(d + stride, _mm256_unpackhi_epi8(high, low));
}

// Four cells side by side. Cells 0 and 1 go to the low lane, cells 2 and 3 to the high one, so that after
// the rows are interleaved and their nibbles split, each lane already holds its half of a 32-pixel row in
// screen order: one row per 32-byte store, with no shuffle across lanes.
template <PixelRule Rule, formats::CpuLevel L>
PELORA_V3 inline void draw_cell_quad(uint8_t* d, int32_t stride, const uint8_t* const* patterns) {
    const __m256i c0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(patterns[0]));
    const __m256i c1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(patterns[1]));
    const __m256i c2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(patterns[2]));
    const __m256i c3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(patterns[3]));
    if constexpr (Rule != PixelRule::PlaneB) {
        // Four blank cells change nothing under a transparent rule: common on plane A and the extra map.
        const __m256i any = _mm256_or_si256(_mm256_or_si256(c0, c1), _mm256_or_si256(c2, c3));
        if (_mm256_testz_si256(any, any)) return;
    }
    const __m256i even = _mm256_permute2x128_si256(c0, c2, 0x20);     // rows 0 to 3 of cells 0 | 2
    const __m256i odd = _mm256_permute2x128_si256(c1, c3, 0x20);      // of cells 1 | 3
    const __m256i evenLow = _mm256_permute2x128_si256(c0, c2, 0x31);  // rows 4 to 7
    const __m256i oddLow = _mm256_permute2x128_si256(c1, c3, 0x31);
    const int32_t two = 2 * stride;
    put_two_rows<Rule, L>(d, stride, _mm256_unpacklo_epi32(even, odd));
    put_two_rows<Rule, L>(d + two, stride, _mm256_unpackhi_epi32(even, odd));
    put_two_rows<Rule, L>(d + 2 * two, stride, _mm256_unpacklo_epi32(evenLow, oddLow));
    put_two_rows<Rule, L>(d + 3 * two, stride, _mm256_unpackhi_epi32(evenLow, oddLow));
}

// One cell under a transparent rule with AVX-512: its 8 rows as 8-byte masked stores.
template <PixelRule Rule>
PELORA_V4 inline void draw_cell_masked(uint8_t* d, int32_t stride, const uint8_t* pattern) {
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i offset = _mm_set1_epi8(static_cast<char>(rule_offset(Rule)));
    for (int half = 0; half < 2; ++half) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern + 16 * half));
        const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble);
        const __m128i low = _mm_and_si128(bytes, nibble);
        const __m128i pairs[2] = {_mm_unpacklo_epi8(high, low), _mm_unpackhi_epi8(high, low)};
        for (int p = 0; p < 2; ++p) {
            const __mmask16 keep = _mm_test_epi8_mask(pairs[p], pairs[p]);
            const __m128i coloured = _mm_add_epi8(pairs[p], offset);
            uint8_t* row = d + (4 * half + 2 * p) * stride;
            _mm_mask_storeu_epi8(row, static_cast<__mmask16>(keep & 0xFF), coloured);
            _mm_mask_storeu_epi8(row + stride - 8, static_cast<__mmask16>(keep & 0xFF00), coloured);
        }
    }
}

#endif

// n cells side by side from `d`: four at a time with 32-byte rows at V3 and V4 (V4 with masked stores
// for the transparent rules), else two at a time.
template <PixelRule Rule, formats::CpuLevel L>
[[gnu::always_inline]] inline void draw_row(uint8_t* d, int32_t stride, const uint8_t* const* patterns, int n) {
    int i = 0;
#if defined(PELORA_HAS_V3)
    if constexpr (L != formats::CpuLevel::Base) {
        for (; i + 4 <= n; i += 4, d += 32) draw_cell_quad<Rule, L>(d, stride, patterns + i);
    }
#endif
    for (; i + 2 <= n; i += 2, d += 16) draw_cell_pair<Rule, L>(d, stride, patterns[i], patterns[i + 1]);
    if (i < n) {
#if defined(PELORA_HAS_V3)
        if constexpr (L == formats::CpuLevel::V4 && Rule != PixelRule::PlaneB) {
            draw_cell_masked<Rule>(d, stride, patterns[i]);
            return;
        }
#endif
        draw_cell_rule<Rule>(d, stride, patterns[i]);
    }
}

// The patterns a frame draws from, read once per plane or sprite: every pixel store may alias the layer
// state, so reading it per cell would reload it after every cell.
struct Patterns {
    const uint8_t* base = Layers.PatternBase;
    uint32_t count = Layers.PatternCount;
    const uint8_t* of(uint32_t word) const { return word < count ? base + scene::PatternBytes * word : BlankPattern; }
};


// One forward walk of the 41 x 29 window with the map position carried from cell to cell: a step right
// adds one column (64 words) and, off column 79, lands in column 0 of the other half; a step down adds
// one row and, off row 63, lands in row 0 of the other half.
template <PixelRule Rule, formats::CpuLevel L>
[[gnu::always_inline]] inline void walk_plane(const uint16_t* map, int x, int y) {
    const int fx = x & 7, fy = y & 7;
    int column = x >> 3, row = y >> 3;
    const Patterns patterns;
    const int32_t stride = RowStride;
    uint8_t* rowStart = DrawOrigin - fy * stride - fx;
    for (int j = 0; j < PlaneRows; ++j, rowStart += 8 * stride) {
        // The row runs to column 79, then on from column 0 of the other half (row + 32 modulo 64).
        const int beforeWrap = std::min(PlaneColumns, scene::MapColumns - column);
        const uint16_t* words = map + column * scene::MapRows + row;
        const uint8_t* cells[PlaneColumns];
        for (int i = 0; i < beforeWrap; ++i) cells[i] = patterns.of(words[i * scene::MapRows]);
        for (int i = beforeWrap, k = row ^ 32; i < PlaneColumns; ++i, k += scene::MapRows) cells[i] = patterns.of(map[k]);
        draw_row<Rule, L>(rowStart, stride, cells, PlaneColumns);
        if (++row == scene::MapRows) {
            row = 0;
            column = (column + 40) % scene::MapColumns;
        }
    }
}

// The plane and sprite walks compiled for each processor level; the level in use is read once per plane
// or sprite.
template <PixelRule Rule>
void walk_plane_base(const uint16_t* map, int x, int y) { walk_plane<Rule, formats::CpuLevel::Base>(map, x, y); }
#if defined(PELORA_HAS_V3)
template <PixelRule Rule>
[[gnu::flatten]] PELORA_V3 void walk_plane_v3(const uint16_t* map, int x, int y) { walk_plane<Rule, formats::CpuLevel::V3>(map, x, y); }
template <PixelRule Rule>
[[gnu::flatten]] PELORA_V4 void walk_plane_v4(const uint16_t* map, int x, int y) { walk_plane<Rule, formats::CpuLevel::V4>(map, x, y); }
#endif

template <PixelRule Rule>
void walk_plane_any(const uint16_t* map, int x, int y) {
#if defined(PELORA_HAS_V3)
    const formats::CpuLevel level = formats::cpu_level();
    if (level == formats::CpuLevel::V4) return walk_plane_v4<Rule>(map, x, y);
    if (level == formats::CpuLevel::V3) return walk_plane_v3<Rule>(map, x, y);
#endif
    walk_plane_base<Rule>(map, x, y);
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
    const uint8_t* const end = pixels + static_cast<long>(formats::FrameWidth) * formats::FrameHeight;
    if (base < pixels || base >= end) return nullptr;
    const long at = (base - pixels) + dx + dy * RowStride;
    if (at < 0) return nullptr;
    const long row = at / formats::FrameWidth, column = at % formats::FrameWidth;
    if (row > formats::FrameHeight - 8 || column > formats::FrameWidth - 8) return nullptr;
    return pixels + at;
}

}  // namespace

// A map whose 80 x 64 words run past the end of the map store (a short last map) is read from a copy
// whose missing words are zero.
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
        case PixelRule::PlaneA: walk_plane_any<PixelRule::PlaneA>(map, x, y); break;
        case PixelRule::PlaneB: walk_plane_any<PixelRule::PlaneB>(map, x, y); break;
        case PixelRule::Sprite: walk_plane_any<PixelRule::Sprite>(map, x, y); break;
        case PixelRule::Menu: walk_plane_any<PixelRule::Menu>(map, x, y); break;
    }
}

namespace {

// Of the `count` cells at start + 8n, those whose last pixel lies within [low, high]: first <= n < end.
void visible_cells(int start, int count, int low, int high, int& first, int& end) {
    auto floor_div8 = [](int v) { return v >= 0 ? v / 8 : -((-v + 7) / 8); };
    first = std::max(0, -floor_div8(start + 7 - low));  // the ceiling of (low - start - 7) / 8
    end = std::min(count, floor_div8(high - start - 7) + 1);
    if (end < first) end = first;
}

template <formats::CpuLevel L>
[[gnu::always_inline]] inline void sprite_cells(const scene::Sprite& sprite) {
    const int width = sprite.widthCells, height = sprite.heightCells;
    const uint8_t* words = sprite.cellWords();
    const int cameraX = Layers.CameraX, cameraY = Layers.CameraY;
    const int16_t curX = sprite.curX, curY = sprite.curY;
    const Patterns patterns;
    const int32_t stride = RowStride;
    uint8_t* const origin = DrawOrigin;
    const uint8_t* cells[255];
    if (curX + 8 * (width - 1) <= INT16_MAX && curY + 8 * (height - 1) <= INT16_MAX) {
        // No cell position wraps in 16 bits: the visible cells are one range of columns and one of rows.
        // The tests are on a cell's last pixel: x + 7 <= camera + 326 is its first pixel within the 320
        // visible columns (and + 230 within the 224 rows); the frame buffer's margin takes the rest.
        int firstColumn, endColumn, firstRow, endRow;
        visible_cells(curX, width, cameraX, cameraX + 326, firstColumn, endColumn);
        visible_cells(curY, height, cameraY, cameraY + 230, firstRow, endRow);
        const int count = endColumn - firstColumn;
        if (count <= 0) return;
        // All visible cells are looked up first and their patterns asked for, so that drawing a row does
        // not wait on the fetch of its patterns: a sprite's cells lie anywhere in the pattern store. At most
        // 29 rows of 41 cells are visible.
        const uint8_t* grid[PlaneRows * PlaneColumns];
        const uint8_t** next = grid;
        for (int j = firstRow; j < endRow; ++j) {
            const uint8_t* cell = words + 2 * (firstColumn * height + j);
            for (int i = 0; i < count; ++i, cell += 2 * height) {
                const uint8_t* pattern = patterns.of(formats::be16(cell));
#if defined(__SSE2__)
                _mm_prefetch(reinterpret_cast<const char*>(pattern), _MM_HINT_T0);
#endif
                *next++ = pattern;
            }
        }
        uint8_t* rowStart = origin + (curY + 8 * firstRow - cameraY) * stride + (curX + 8 * firstColumn - cameraX);
        for (const uint8_t** row = grid; row < next; row += count, rowStart += 8 * stride) {
            draw_row<PixelRule::Sprite, L>(rowStart, stride, row, count);
        }
        return;
    }
    // Positions that wrap in 16 bits: each cell is tested on its own.
    for (int j = 0; j < height; ++j) {
        const int16_t yj = static_cast<int16_t>(curY + 8 * j);
        // Whole cells only: a cell is drawn when any of its pixels is visible; the margin takes the rest.
        if (yj + 7 < cameraY || yj + 7 > cameraY + 230) continue;
        uint8_t* const rowStart = origin + (yj - cameraY) * stride;
        // Visible cells that follow each other on screen are drawn as one row; positions that wrap in
        // 16 bits break the row.
        int count = 0, runX = 0, lastX = 0;
        for (int i = 0; i < width; ++i) {
            const int16_t xi = static_cast<int16_t>(curX + 8 * i);
            if (xi + 7 < cameraX || xi + 7 > cameraX + 326) continue;
            if (count > 0 && xi != lastX + 8) {
                draw_row<PixelRule::Sprite, L>(rowStart + (runX - cameraX), stride, cells, count);
                count = 0;
            }
            if (count == 0) runX = xi;
            lastX = xi;
            const uint8_t* cell = words + 2 * (i * height + j);
            cells[count++] = patterns.of(formats::be16(cell));
        }
        if (count > 0) draw_row<PixelRule::Sprite, L>(rowStart + (runX - cameraX), stride, cells, count);
    }
}

void sprite_cells_base(const scene::Sprite& sprite) { sprite_cells<formats::CpuLevel::Base>(sprite); }
#if defined(PELORA_HAS_V3)
[[gnu::flatten]] PELORA_V3 void sprite_cells_v3(const scene::Sprite& sprite) { sprite_cells<formats::CpuLevel::V3>(sprite); }
[[gnu::flatten]] PELORA_V4 void sprite_cells_v4(const scene::Sprite& sprite) { sprite_cells<formats::CpuLevel::V4>(sprite); }
#endif

}  // namespace

void draw_sprite(const scene::Sprite& sprite) {
    if (DrawOrigin == nullptr) return;
#if defined(PELORA_HAS_V3)
    const formats::CpuLevel level = formats::cpu_level();
    if (level == formats::CpuLevel::V4) return sprite_cells_v4(sprite);
    if (level == formats::CpuLevel::V3) return sprite_cells_v3(sprite);
#endif
    sprite_cells_base(sprite);
}

const uint8_t* cell_pattern(uint32_t word) { return Patterns{}.of(word); }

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

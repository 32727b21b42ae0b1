// The map code of a frame map stream: codes of 2 or 3 bytes giving 16-bit cell words, with a run value
// R that starts at 0 in every stream.
//   FF FF                  end of the stream (tested first)
//   B0 B1, B0 = 00xxxxxx   one cell word B0 x 256 + B1
//   B0 B1, B0 = 01xxxxxx   B1 + 1 copies of R (the low 6 bits of B0 are not used)
//   B0 B1 B2, B0 = 10xxxxxx    R becomes (B0 AND 0x3F) x 256 + B1; then B2 + 1 copies of R
//   B0 B1 B2, B0 = 11xxxxxx    V = (B0 AND 0x3F) x 256 + B1: the B2 + 1 words V, V + 1, ... V + B2; R stays
#include "scene/decompress.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "scene/decoder_simd.h"

namespace scene {

using namespace detail;

namespace {

// A code writes at most 256 words.
constexpr long MapMaxOut = 256;

Unpack map_exact(const uint8_t*& in, const uint8_t* inEnd, uint16_t*& out, uint16_t* outEnd, uint16_t run) {
    for (;;) {
        if (inEnd - in < 2) return Unpack::Truncated;
        const uint8_t b0 = in[0], b1 = in[1];
        if (b0 == 0xFF && b1 == 0xFF) {
            in += 2;
            return Unpack::Ok;
        }
        const unsigned kind = b0 >> 6;
        if (kind == 0) {
            if (out >= outEnd) return Unpack::Overflow;
            *out++ = static_cast<uint16_t>(b0 << 8 | b1);
            in += 2;
            continue;
        }
        long n;
        uint16_t value;
        uint16_t step = 0;
        if (kind == 1) {
            n = b1 + 1;
            value = run;
            in += 2;
        } else {
            if (inEnd - in < 3) return Unpack::Truncated;
            value = static_cast<uint16_t>((b0 & 0x3F) << 8 | b1);
            n = in[2] + 1;
            in += 3;
            if (kind == 2) run = value;
            else step = 1;
        }
        const long room = outEnd - out;
        const long take = n < room ? n : room;
        for (long i = 0; i < take; ++i) out[i] = static_cast<uint16_t>(value + step * i);
        out += take;
        if (take < n) return Unpack::Overflow;
    }
}

#ifdef PELORA_HAS_V3

// The fast loop is built for AVX2 and BMI2 only: for the base instruction set the compiler makes its
// 32-byte vectors slower than the exact loop alone.

// A code is 2 bytes long, or 3 when the top bit of its B0 is set, so where the codes of a group of four
// start depends only on the top bits of its bytes; those of bytes 0 to 9 fix the starts of the four codes
// and of the code after them. Byte 1 never starts a code: its bit is not looked at.
constexpr int MapCodesPerGroup = 4;
constexpr int MapGroupBytes = 12;  // at most
constexpr unsigned MapGroupPatterns = 1024;

// The careful step, for a group of four codes that may hold the end code or a code that sets the run
// value: one code at a time, from its row of masks. Each kind of map code as masks: whether
// the words start at the run value or at the coded value, where in the code's first four bytes (B0 on
// top) its count is, whether the code sets the run value; and the steps of its words from the first one
// across two vectors, and from one vector to the one 32 words on.
struct alignas(128) MapKind {  // a power of two long
    Words16 ramp0;
    Words16 ramp1;
    Words16 rampStep;
    uint32_t keepRun;
    uint32_t setsRun;
    uint32_t countShift;
    uint32_t countMask;
};
const MapKind MapKinds[4] = {
    {Words16{}, Words16{}, Words16{}, 0, 0, 0, 0},                  // 0x00: one word
    {Words16{}, Words16{}, Words16{}, 0xFFFF, 0, 16, 0xFF},         // 0x40: repeat the run value, B1 + 1 times
    {Words16{}, Words16{}, Words16{}, 0, 0xFFFF, 8, 0xFF},          // 0x80: set the run value, repeat it B2 + 1 times
    {Words16{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},  // 0xC0: B2 + 1 ascending words
     Words16{16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31}, Words16{} + 32, 0, 0, 8, 0xFF},
};
static_assert(sizeof(MapKind) == 128, "a row of MapKinds is found with one shift");
constexpr uint32_t MapWordsStoredAlways = 32;

// Carries out the code at AT; false for the end code.
__attribute__((always_inline)) inline bool map_careful_code(const uint8_t* at, uint16_t*& out, uint32_t& run) {
    if (at[0] == 0xFF && at[1] == 0xFF) return false;
    uint32_t head;  // B0 B1 B2 and the byte after, B0 on top
    std::memcpy(&head, at, 4);
    head = __builtin_bswap32(head);
    const MapKind& kind = MapKinds[head >> 30];
    const uint32_t coded = (head >> 16) & 0x3FFF;
    const uint32_t value = (run & kind.keepRun) | (coded & ~kind.keepRun);
    const uint32_t more = (head >> kind.countShift) & kind.countMask;  // the count less 1
    run = (coded & kind.setsRun) | (run & ~kind.setsRun);
    // The first 32 words are stored whatever the count, so that only longer runs loop.
    const Words16 v = Words16{} + static_cast<uint16_t>(value);
    store_words16(out, v + kind.ramp0);
    store_words16(out + 16, v + kind.ramp1);
    if (__builtin_expect(more >= MapWordsStoredAlways, 0)) {
        Words16 w = v + kind.ramp0 + kind.rampStep;
        Words16 x = v + kind.ramp1 + kind.rampStep;
        for (uint32_t i = MapWordsStoredAlways; i <= more; i += 32) {
            store_words16(out + i, w);
            store_words16(out + i + 16, x);
            w += kind.rampStep;
            x += kind.rampStep;
        }
    }
    out += more + 1;
    return true;
}

// In the fast step the four codes of a group lie side by side, a 32-bit lane each, and a second group
// (the four codes after them) in the vector's upper half. A lane gathers its code's B1, B0 and last
// byte (B1 of a 2-byte code, B2 of a 3-byte one): its low half is then the coded word, and its upper half
// the count less 1 of a repeat or an ascending run.
struct MapLanes {
    // For each pattern of top bits: the gather's byte picks (a pick of 0x80 or more gives 0), and where
    // the code after the four starts.
    alignas(16) uint8_t heads[MapGroupPatterns][16];
    uint8_t advance[MapGroupPatterns];
    uint8_t careful[MapGroupPatterns][MapCodesPerGroup];  // where each code starts
    // Added to a code's first word: zeros for a repeat or a single word, 0 to 255 for an ascending run.
    alignas(64) uint16_t ramps[2][MapMaxOut];
    alignas(32) uint32_t kindBits[8], setsRun[8], single[8], repeat[8], ascends[8], value[8], rampRow[8], longer[8];
    MapLanes() {
        for (unsigned tops = 0; tops < MapGroupPatterns; ++tops) {
            unsigned at = 0;
            for (int i = 0; i < MapCodesPerGroup; ++i) {
                const unsigned next = at + 2 + ((tops >> at) & 1);
                const uint8_t pick[4] = {static_cast<uint8_t>(at + 1), static_cast<uint8_t>(at), static_cast<uint8_t>(next - 1), 0x80};
                std::memcpy(heads[tops] + 4 * i, pick, 4);
                careful[tops][i] = static_cast<uint8_t>(at);
                at = next;
            }
            advance[tops] = static_cast<uint8_t>(at);
        }
        for (int w = 0; w < MapMaxOut; ++w) {
            ramps[0][w] = 0;
            ramps[1][w] = static_cast<uint16_t>(w);
        }
        for (int l = 0; l < 8; ++l) {
            kindBits[l] = 0xC000;
            single[l] = 0x0000;
            repeat[l] = 0x4000;
            setsRun[l] = 0x8000;
            ascends[l] = 0xC000;
            value[l] = 0x3FFF;
            rampRow[l] = sizeof ramps[0];
            longer[l] = MapWordsStoredAlways - 1;
        }
    }
};
const MapLanes mapLanes;

// The careful step: the four codes of the group at IN, whose pattern of top bits is TOPS, one at a time.
// False where one of them is the end code, with IN moved to it.
__attribute__((always_inline)) inline bool map_careful_group(const uint8_t*& in, unsigned tops, uint16_t*& out,
                                                              uint32_t& run) {
    for (const uint8_t at : mapLanes.careful[tops]) {
        if (!map_careful_code(in + at, out, run)) {
            in += at;
            return false;
        }
    }
    return true;
}

PELORA_V3_INLINE __m256i lanes(const uint32_t (&b)[8]) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(b));
}

// The top bits of the group at P, in general registers: each group's start comes from the one before,
// and this chain is shorter so than through a vector.
PELORA_V3_INLINE unsigned map_tops(const uint8_t* p) {
    uint64_t later;
    std::memcpy(&later, p + 2, 8);
    return static_cast<unsigned>(_pext_u64(later, 0x8080808080808080u)) << 2 | p[0] >> 7;
}

// Words FROM to FROM + 15 of a code: its first word (twice in FIRST) plus its row of mapLanes.ramps (at
// byte RAMP) from FROM on.
PELORA_V3_INLINE __m256i map_words(uint32_t first, uint32_t ramp, uint32_t from) {
    const __m256i v = _mm256_broadcastd_epi32(_mm_cvtsi32_si128(static_cast<int>(first)));
    const uint8_t* const row = reinterpret_cast<const uint8_t*>(mapLanes.ramps) + ramp;
    return _mm256_add_epi16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 2 * from)));
}

// The fast loop, up to the end code or near either end; the exact loop finishes.
PELORA_V3 void map_fast_v3(const uint8_t*& inRef, const uint8_t* inEnd, uint16_t*& outRef, uint16_t* outEnd,
                           uint32_t& runRef) {
    constexpr int Codes = 2 * MapCodesPerGroup;
    // Local cursors: the word stores could alias the caller's cursor variables, and the compiler would
    // then keep them in memory.
    const uint8_t* in = inRef;
    uint16_t* out = outRef;
    uint32_t run = runRef;
    __m256i runs = _mm256_set1_epi32(static_cast<int>(run));
    // A step reads 16 bytes from each group's start (its codes lie in the first 12) and writes at most
    // eight codes' words.
    while (inEnd - in >= MapGroupBytes + 16 && outEnd - out >= MapMaxOut * Codes) {
        const unsigned topsA = map_tops(in);
        const uint8_t* const inB = in + mapLanes.advance[topsA];
        const unsigned topsB = map_tops(inB);
        __m128i bytesA, bytesB;
        std::memcpy(&bytesA, in, 16);
        std::memcpy(&bytesB, inB, 16);
        const __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(bytesA), bytesB, 1);
        const __m256i pick = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(mapLanes.heads[topsA]))),
            _mm_load_si128(reinterpret_cast<const __m128i*>(mapLanes.heads[topsB])), 1);
        const __m256i heads = _mm256_shuffle_epi8(bytes, pick);
        const __m256i kinds = _mm256_and_si256(heads, lanes(mapLanes.kindBits));
        // The end code is tested once for each group: no two bytes 0xFF in a row among its first 12
        // means none of its codes ends the stream. A code that sets the run value changes the value that
        // the codes after it repeat. Both are rare: the first group then takes the careful step.
        const unsigned ffs = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(-1))));
        const unsigned sets = static_cast<unsigned>(
            _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(kinds, lanes(mapLanes.setsRun)))));
        if (__builtin_expect(((ffs & ffs >> 1 & 0x07FF07FF) | sets) != 0, 0)) {
            if (!map_careful_group(in, topsA, out, run)) break;
            in = inB;
            runs = _mm256_set1_epi32(static_cast<int>(run));
            continue;
        }
        const __m256i single = _mm256_cmpeq_epi32(kinds, lanes(mapLanes.single));
        const __m256i repeat = _mm256_cmpeq_epi32(kinds, lanes(mapLanes.repeat));
        const __m256i ascend = _mm256_cmpeq_epi32(kinds, lanes(mapLanes.ascends));
        const __m256i more = _mm256_andnot_si256(single, _mm256_srli_epi32(heads, 16));  // the count less 1
        const __m256i first = _mm256_blendv_epi8(_mm256_and_si256(heads, lanes(mapLanes.value)), runs, repeat);
        // Each code's first word (twice, so that one load puts it in every word), the start of its row
        // of mapLanes.ramps and its count go through memory: a load fills a vector or feeds an address
        // without the shuffles that moving values out of lanes takes, and shuffles are what this loop
        // runs short of first.
        alignas(32) uint32_t firsts[Codes], rampAt[Codes], counts[Codes];
        _mm256_store_si256(reinterpret_cast<__m256i*>(firsts), _mm256_or_si256(first, _mm256_slli_epi32(first, 16)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(rampAt), _mm256_and_si256(ascend, lanes(mapLanes.rampRow)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(counts), _mm256_sub_epi32(more, _mm256_set1_epi32(-1)));
        // The first 32 words of each code are stored whatever its count, so that only longer runs loop;
        // each code's stores overwrite what those of the one before it stored past its end.
        uint16_t* to = out;
        for (int i = 0; i < Codes; ++i) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), map_words(firsts[i], rampAt[i], 0));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 16), map_words(firsts[i], rampAt[i], 16));
            to += counts[i];
        }
        const unsigned longer = static_cast<unsigned>(
            _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(more, lanes(mapLanes.longer)))));
        if (__builtin_expect(longer != 0, 0)) {
            // The rest of a longer run, in 16-word stores up to its last word and none past it, so that
            // they need not come before the stores of the codes after it.
            uint32_t starts[Codes];
            starts[0] = 0;
            for (int i = 1; i < Codes; ++i) starts[i] = starts[i - 1] + counts[i - 1];
            for (unsigned m = longer; m != 0; m &= m - 1) {
                const int i = __builtin_ctz(m);
                const uint32_t n = counts[i];
                uint16_t* const at = out + starts[i];
                for (uint32_t j = MapWordsStoredAlways; j + 16 < n; j += 16)
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + j), map_words(firsts[i], rampAt[i], j));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + n - 16), map_words(firsts[i], rampAt[i], n - 16));
            }
        }
        out = to;
        in = inB + mapLanes.advance[topsB];
    }
    inRef = in;
    outRef = out;
    runRef = run;
}

// The same walk with AVX-512BW, 16 codes a step in four groups (a 128-bit lane each). The top bits of a
// step's 64 bytes come in one mask, so that a group's pattern is a shift of it and the chain from one
// group's start to the next is a shift, a table load and an add. A code's first 32 words are one 64-byte
// store; the rest of a longer run are stores under masks from its count, which end at its last word and
// so need not come before the stores of the codes after it.
constexpr int MapV4Groups = 4;
constexpr int MapV4Codes = MapV4Groups * MapCodesPerGroup;
constexpr int MapV4StepBytes = 64;  // read from a step's start: its codes lie in the first 48

// At place E, the low min(max(E - 256, 0), 32) bits: the words of the 32-word store K of a run of N
// words (K counted from its first word) are the mask at 256 + N - 32 K.
struct MapMasks {
    uint32_t bits[2 * MapMaxOut];
    MapMasks() {
        for (int e = 0; e < 2 * MapMaxOut; ++e) {
            const int n = e < MapMaxOut ? 0 : e - MapMaxOut;
            bits[e] = n >= 32 ? ~0u : (1u << n) - 1;
        }
    }
};
const MapMasks mapMasks;

// The 16 bytes at each of A, B, C, D, in that order.
PELORA_V4_INLINE __m512i map_lanes_of(const uint8_t* a, const uint8_t* b,
                                                                      const uint8_t* c, const uint8_t* d) {
    __m512i v = _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)));
    v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)), 1);
    v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(c)), 2);
    return _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(d)), 3);
}

// The words of the first N codes of a step (neither the end code nor one that sets the run value), whose
// lanes are in HEADS; returns the cursor after them.
PELORA_V4_INLINE uint16_t* map_store_v4(__m512i heads, __m512i runs, int n,
                                                                        uint16_t* out) {
    const __m512i kinds = _mm512_and_si512(heads, _mm512_set1_epi32(0xC000));
    const __mmask16 single = _mm512_cmpeq_epi32_mask(kinds, _mm512_setzero_si512());
    const __mmask16 repeat = _mm512_cmpeq_epi32_mask(kinds, _mm512_set1_epi32(0x4000));
    const __mmask16 ascend = _mm512_cmpeq_epi32_mask(kinds, _mm512_set1_epi32(0xC000));
    const __m512i count = _mm512_add_epi32(_mm512_maskz_srli_epi32(static_cast<__mmask16>(~single), heads, 16),
                                           _mm512_set1_epi32(1));
    const __m512i first = _mm512_mask_mov_epi32(_mm512_and_si512(heads, _mm512_set1_epi32(0x3FFF)), repeat, runs);
    // Sixteen codes of one word each (a stretch of single words) are one store.
    if (n == MapV4Codes && __builtin_expect(_mm512_cmpeq_epi32_mask(count, _mm512_set1_epi32(1)) == 0xFFFF, 0)) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm512_maskz_cvtepi32_epi16(0xFFFF, first));
        return out + MapV4Codes;
    }
    // As in the AVX2 loop each code's first word (twice) goes through memory, and so do its count (low
    // half) and the start of its row of mapLanes.ramps (upper half).
    alignas(64) uint32_t firsts[MapV4Codes], meta[MapV4Codes];
    _mm512_store_si512(firsts, first | reinterpret_cast<__m512i>(reinterpret_cast<__v16su>(first) << 16));
    _mm512_store_si512(meta, _mm512_mask_or_epi32(count, ascend, count,
                                                  _mm512_set1_epi32(static_cast<int>(sizeof mapLanes.ramps[0]) << 16)));
    // Unknown to the compiler from here on, or it would move them out of the vectors with shuffles.
    asm("" : "+m"(firsts), "+m"(meta));
    const uint8_t* const rows = reinterpret_cast<const uint8_t*>(mapLanes.ramps);
    uint16_t* to = out;
#pragma GCC unroll 16
    for (int i = 0; i < n; ++i) {
        const uint32_t m = meta[i];
        const __m512i row = _mm512_loadu_si512(rows + (m >> 16));
        _mm512_storeu_si512(to, _mm512_add_epi16(_mm512_set1_epi32(static_cast<int>(firsts[i])), row));
        to += m & 0xFFFF;
    }
    unsigned longer = _mm512_cmpgt_epi32_mask(count, _mm512_set1_epi32(32));
    if (n < MapV4Codes) longer &= (1u << n) - 1;
    if (__builtin_expect(longer == 0, 0)) return to;  // most steps hold a longer run
    // Where each code's words start, from its count and those before it: a scan across the lanes.
    const __m512i none = _mm512_setzero_si512();
    __m512i sum = count;
    sum = _mm512_add_epi32(sum, _mm512_maskz_alignr_epi32(0xFFFF, sum, none, 15));
    sum = _mm512_add_epi32(sum, _mm512_maskz_alignr_epi32(0xFFFF, sum, none, 14));
    sum = _mm512_add_epi32(sum, _mm512_maskz_alignr_epi32(0xFFFF, sum, none, 12));
    sum = _mm512_add_epi32(sum, _mm512_maskz_alignr_epi32(0xFFFF, sum, none, 8));
    alignas(64) uint32_t starts[MapV4Codes];
    _mm512_store_si512(starts, _mm512_sub_epi32(sum, count));
    asm("" : "+m"(starts));
    // The words past the first 32 of a longer run: most steps hold one or two such runs, and most of
    // them end by word 64. Two are taken with no branch on whether there is a second (a missing one
    // stores under an empty mask); more, or words past 64, take a branch.
    for (int slot = 0; slot < 2; ++slot) {
        const int i = longer != 0 ? __builtin_ctz(longer) : MapV4Codes;
        longer &= longer - 1;
        const bool some = i < MapV4Codes;
        const uint32_t words = some ? meta[i] & 0xFFFF : 0;
        const uint8_t* const row = rows + (some ? meta[i] >> 16 : 0);
        const __m512i v = _mm512_set1_epi32(static_cast<int>(some ? firsts[i] : 0));
        uint16_t* const at = out + (some ? starts[i] : 0);
        const uint32_t* const masks = mapMasks.bits + MapMaxOut + words;
        _mm512_mask_storeu_epi16(at + 32, _cvtu32_mask32(masks[-32]),
                                 _mm512_add_epi16(v, _mm512_loadu_si512(row + 64)));
        if (words > 64) {
#pragma GCC unroll 8
            for (int k = 2; k < MapMaxOut / 32; ++k)
                _mm512_mask_storeu_epi16(at + 32 * k, _cvtu32_mask32(masks[-32 * k]),
                                         _mm512_add_epi16(v, _mm512_loadu_si512(row + 64 * k)));
        }
    }
    for (; __builtin_expect(longer != 0, 0); longer &= longer - 1) {
        const int i = __builtin_ctz(longer);
        const uint8_t* const row = rows + (meta[i] >> 16);
        const __m512i v = _mm512_set1_epi32(static_cast<int>(firsts[i]));
        uint16_t* const at = out + starts[i];
        const uint32_t* const masks = mapMasks.bits + MapMaxOut + (meta[i] & 0xFFFF);
#pragma GCC unroll 8
        for (int k = 1; k < MapMaxOut / 32; ++k)
            _mm512_mask_storeu_epi16(at + 32 * k, _cvtu32_mask32(masks[-32 * k]),
                                     _mm512_add_epi16(v, _mm512_loadu_si512(row + 64 * k)));
    }
    return to;
}

// The fast loop with AVX-512BW, up to the end code or near either end; the exact loop finishes.
PELORA_V4 void map_fast_v4(const uint8_t*& inRef, const uint8_t* inEnd, uint16_t*& outRef, uint16_t* outEnd,
                           uint32_t& runRef) {
    const uint8_t* in = inRef;
    uint16_t* out = outRef;
    uint32_t run = runRef;
    __m512i runs = _mm512_set1_epi32(static_cast<int>(run));
    while (inEnd - in >= MapV4StepBytes && outEnd - out >= MapMaxOut * MapV4Codes) {
        // The patterns of mapLanes come from the top bits as they lie; that of byte 1 is not looked at.
        const uint64_t top = _cvtmask64_u64(_mm512_movepi8_mask(_mm512_loadu_si512(in)));
        const uint8_t* at[MapV4Groups + 1];
        unsigned tops[MapV4Groups];
        unsigned from = 0;
#pragma GCC unroll 4
        for (int g = 0; g < MapV4Groups; ++g) {
            at[g] = in + from;
            tops[g] = static_cast<unsigned>(top >> from) & (MapGroupPatterns - 1);
            from += mapLanes.advance[tops[g]];
        }
        at[MapV4Groups] = in + from;
        const __m512i bytes = map_lanes_of(at[0], at[1], at[2], at[3]);
        const __m512i heads = _mm512_shuffle_epi8(
            bytes, map_lanes_of(mapLanes.heads[tops[0]], mapLanes.heads[tops[1]], mapLanes.heads[tops[2]],
                                mapLanes.heads[tops[3]]));
        // As in the AVX2 loop: two bytes 0xFF in a row among a group's first 12 may be the end code, and
        // a code that sets the run value changes what those after it repeat. The groups before the
        // first such group are stored, and it takes the careful step.
        const uint64_t ff = _cvtmask64_u64(_mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(-1)));
        const uint64_t ends = ff & ff >> 1 & 0x07FF07FF07FF07FFull;
        const unsigned sets = _mm512_cmpeq_epi32_mask(_mm512_and_si512(heads, _mm512_set1_epi32(0xC000)),
                                                      _mm512_set1_epi32(0x8000));
        if (__builtin_expect((ends | sets) != 0, 0)) {
            const int endGroup = ends != 0 ? __builtin_ctzll(ends) / 16 : MapV4Groups;
            const int setGroup = sets != 0 ? __builtin_ctz(sets) / MapCodesPerGroup : MapV4Groups;
            const int g = endGroup < setGroup ? endGroup : setGroup;
            if (g > 0) {
                out = map_store_v4(heads, runs, g * MapCodesPerGroup, out);
                in = at[g];
                continue;
            }
            if (!map_careful_group(in, tops[0], out, run)) break;
            in = at[1];
            runs = _mm512_set1_epi32(static_cast<int>(run));
            continue;
        }
        out = map_store_v4(heads, runs, MapV4Codes, out);
        in = at[MapV4Groups];
    }
    inRef = in;
    outRef = out;
    runRef = run;
}
#endif

}  // namespace

Unpack unpack_map(const uint8_t*& inRef, const uint8_t* inEnd, uint16_t*& outRef, uint16_t* outEnd) {
    const uint8_t* in = inRef;
    uint16_t* out = outRef;
    uint32_t run = 0;
#ifdef PELORA_HAS_V3
    const formats::CpuLevel level = formats::cpu_level();
    if (level == formats::CpuLevel::V4) map_fast_v4(in, inEnd, out, outEnd, run);
    else if (level == formats::CpuLevel::V3) map_fast_v3(in, inEnd, out, outEnd, run);
#endif
    // The exact loop finishes, and also takes the end code where a fast loop met it.
    const Unpack result = map_exact(in, inEnd, out, outEnd, static_cast<uint16_t>(run));
    inRef = in;
    outRef = out;
    return result;
}

}  // namespace scene

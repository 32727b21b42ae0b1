// The map code of a frame map stream.
#include "scene/decompress.h"

#include <cstring>

#include "scene/decoder_simd.h"

namespace scene {

using namespace detail;

namespace {

// A code writes at most 256 words, in whole vectors of 32.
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

#ifdef PELORA_DECODERS_V3

// The fast loop is built for AVX2 and BMI2 only: for the base instruction set the compiler makes its
// 32-byte vectors slower than the exact loop alone.

// Each kind of map code as masks: whether the words start at the run value or at the coded value, where
// in the code's first four bytes (B0 on top) its count is, whether the code sets the run value; and the
// steps of its words from the first one across two vectors, and from one vector to the one 32 words on.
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

// A code is 2 bytes long, or 3 when the top bit of its B0 is set, so where the codes of a peek start
// depends only on the top bits of its bytes; those of bytes 0 to 9 fix the starts of the next four codes.
// For each pattern of them: where codes 1, 2, 3 and the code after code 3 start (a byte each).
constexpr int MapCodesPerPeek = 4;
struct MapStarts {
    uint32_t entry[1024];
    MapStarts() {
        for (unsigned tops = 0; tops < 1024; ++tops) {
            unsigned at = 0;
            uint32_t e = 0;
            for (int c = 0; c < MapCodesPerPeek; ++c) {
                at += 2 + ((tops >> at) & 1);
                e |= at << (8 * c);
            }
            entry[tops] = e;
        }
    }
};
const MapStarts mapStarts;

// The top bits of the 16 bytes from p, byte 0's in bit 0.
__attribute__((always_inline)) inline unsigned top_bits16(const uint8_t* p) {
    using Bytes16 = char __attribute__((vector_size(16)));
    Bytes16 v;
    std::memcpy(&v, p, 16);
    return static_cast<unsigned>(__builtin_ia32_pmovmskb128(v));
}

// Bit i set where bytes i and i + 1 from p are both 0xFF, for i from 0 to 10.
__attribute__((always_inline)) inline unsigned ff_pairs12(const uint8_t* p) {
    using Bytes16 = char __attribute__((vector_size(16)));
    Bytes16 v;
    std::memcpy(&v, p, 16);
    const unsigned m = static_cast<unsigned>(__builtin_ia32_pmovmskb128(v == (Bytes16{} - 1)));
    return m & (m >> 1) & 0x7FF;
}

// The fast loop, up to the end code or near either end; the exact loop finishes.
__attribute__((always_inline)) inline void map_fast(const uint8_t*& inRef, const uint8_t* inEnd, uint16_t*& outRef,
                                                    uint16_t* outEnd, uint32_t& runRef) {
    // Local cursors: the word stores could alias the caller's cursor variables, and the compiler would
    // then keep them in memory.
    const uint8_t* in = inRef;
    uint16_t* out = outRef;
    uint32_t run = runRef;
    // A peek reads 16 bytes (its four codes lie in the first 12) and writes at most four codes' words.
    while (inEnd - in >= 16 && outEnd - out >= MapMaxOut * MapCodesPerPeek) {
        // The next four code starts come from one table lookup, so the codes of a peek do not wait on
        // one another; only the peeks form a chain.
        const uint32_t starts = mapStarts.entry[top_bits16(in) & 0x3FF];
        // Every kind is a start value, a step (0 or 1) and a count, taken from its row of masks: the
        // kinds of consecutive codes follow no pattern a branch predictor could learn.
        auto code = [&](const uint8_t* at) __attribute__((always_inline)) {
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
        };
        const uint8_t* const at1 = in + (starts & 0xFF);
        const uint8_t* const at2 = in + ((starts >> 8) & 0xFF);
        const uint8_t* const at3 = in + ((starts >> 16) & 0xFF);
        // The end code is tested once for the whole peek: no two bytes 0xFF in a row among the first
        // 12 means none of its four codes ends the stream. Otherwise (the end near, or such bytes inside
        // codes) each code is tested before it is carried out.
        if (__builtin_expect(ff_pairs12(in) != 0, 0)) {
            auto ends = [](const uint8_t* at) __attribute__((always_inline)) { return at[0] == 0xFF && at[1] == 0xFF; };
            if (ends(in)) break;
            code(in);
            if (ends(at1)) {
                in = at1;
                break;
            }
            code(at1);
            if (ends(at2)) {
                in = at2;
                break;
            }
            code(at2);
            if (ends(at3)) {
                in = at3;
                break;
            }
            code(at3);
        } else {
            code(in);
            code(at1);
            code(at2);
            code(at3);
        }
        in += starts >> 24;
    }
    inRef = in;
    outRef = out;
    runRef = run;
}

PELORA_V3 void map_fast_v3(const uint8_t*& in, const uint8_t* inEnd, uint16_t*& out, uint16_t* outEnd, uint32_t& run) {
    map_fast(in, inEnd, out, outEnd, run);
}
#endif

}  // namespace

Unpack unpack_map(const uint8_t*& inRef, const uint8_t* inEnd, uint16_t*& outRef, uint16_t* outEnd) {
    const uint8_t* in = inRef;
    uint16_t* out = outRef;
    uint32_t run = 0;
#ifdef PELORA_DECODERS_V3
    if (decoder_level() >= 1) map_fast_v3(in, inEnd, out, outEnd, run);
#endif
    // The exact loop finishes, and also takes the end code when a peek met it.
    const Unpack result = map_exact(in, inEnd, out, outEnd, static_cast<uint16_t>(run));
    inRef = in;
    outRef = out;
    return result;
}

}  // namespace scene

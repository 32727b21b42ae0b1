// Decoders of the pattern and map codes. Each has a fast loop that runs while the input and the output
// have room for the largest step (so it needs no bounds tests inside a step, carries out every code alike
// from a table row instead of branching on its kind, and writes whole vectors), and an exact loop
// for the last bytes near either end, which tests every read and write. Both loops produce the same result; the fast one may also write bytes past the final
// cursor, but only inside the store, and those bytes are never part of the result.
#include "scene/decompress.h"

#include <cstring>

#include "scene/bytes.h"

namespace scene {
namespace {

// The decoders are built twice, for the base x86-64 instruction set and for processors with AVX2 and
// BMI2 (three-operand vector forms, single-cycle variable shifts); the loader picks one at start-up.
// The sanitizer builds keep the base form only, so the tests run both forms between them.
#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define PELORA_DECODER_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
// BMI2's bit gather, where the processor has it (tested once per call: an instruction the base build may
// not name, so it is written out).
inline bool has_bmi2() { return __builtin_cpu_supports("bmi2"); }
#else
#define PELORA_DECODER_CLONES
inline bool has_bmi2() { return false; }
#endif

using Bytes32 = uint8_t __attribute__((vector_size(32)));  // one AVX2 register, or two SSE2 ones
using Words16 = uint16_t __attribute__((vector_size(32)));

// 32-byte vectors pass by reference: by value their calling convention would differ between the two
// builds of the decoders.
inline void store32(uint8_t* p, const Bytes32& v) { std::memcpy(p, &v, 32); }
inline void load32(Bytes32& v, const uint8_t* p) { std::memcpy(&v, p, 32); }
inline void store_words16(uint16_t* p, const Words16& v) { std::memcpy(p, &v, 32); }

inline uint64_t load_be64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

// ---- Byte-run code --------------------------------------------------------------------------------------

// A step reads at most 1 + 64 bytes and writes at most 64.
constexpr long ByteRunMaxIn = 65;
constexpr long ByteRunMaxOut = 64;

Unpack byte_runs_exact(const uint8_t*& in, const uint8_t* inEnd, uint8_t*& out, uint8_t* outEnd) {
    while (in < inEnd) {
        const uint8_t k = *in++;
        if (k == 0x80) return Unpack::Ok;
        const long n = (k & 0x3F) + 1;
        const long room = outEnd - out;
        switch (k >> 6) {
            case 0:
            case 1:
                if (n > room) {
                    std::memset(out, k < 0x40 ? 0x00 : 0xFF, static_cast<size_t>(room));
                    out = outEnd;
                    return Unpack::Overflow;
                }
                std::memset(out, k < 0x40 ? 0x00 : 0xFF, static_cast<size_t>(n));
                out += n;
                break;
            case 2:
                if (in >= inEnd) return Unpack::Truncated;
                if (n > room) {
                    std::memset(out, *in, static_cast<size_t>(room));
                    out = outEnd;
                    return Unpack::Overflow;
                }
                std::memset(out, *in++, static_cast<size_t>(n));
                out += n;
                break;
            default:
                if (inEnd - in < n) return Unpack::Truncated;
                if (n > room) {
                    std::memcpy(out, in, static_cast<size_t>(room));
                    out = outEnd;
                    return Unpack::Overflow;
                }
                std::memcpy(out, in, static_cast<size_t>(n));
                in += n;
                out += n;
                break;
        }
    }
    return Unpack::Truncated;
}

// What each control byte does in the fast loop: how far it moves the input and the output, whether it
// copies (literal all ones) or fills, and its fill value (0x00, 0xFF, or the byte after K: takesValue).
struct ByteRunCode {
    uint8_t advance;
    uint8_t length;
    uint8_t literal;
    uint8_t fill;
    uint8_t takesValue;
};
struct ByteRunCodes {
    ByteRunCode row[256];
    ByteRunCodes() {
        for (int k = 0; k < 256; ++k) {
            const int kind = k >> 6;
            const int n = (k & 0x3F) + 1;
            row[k] = {static_cast<uint8_t>(kind == 3 ? n + 1 : kind == 2 ? 2 : 1), static_cast<uint8_t>(n),
                      static_cast<uint8_t>(kind == 3 ? 0xFF : 0), static_cast<uint8_t>(kind == 1 ? 0xFF : 0),
                      static_cast<uint8_t>(kind == 2 ? 0xFF : 0)};
        }
    }
};
const ByteRunCodes byteRunCodes;

// ---- Nibble-run code ------------------------------------------------------------------------------------

// Exact form of the nibble-run rules. `nib` counts nibbles from `start`; `held` is the pixel waiting for
// its partner, or -1.
Unpack nibble_runs_exact(const uint8_t* start, const uint8_t* inEnd, uint64_t nib, int held, uint32_t count,
                         uint8_t* base, uint8_t*& out, uint8_t* outEnd, const uint8_t*& in) {
    const uint64_t available = static_cast<uint64_t>(inEnd - start) * 2;
    auto nibble = [&](uint64_t i) { return (start[i >> 1] >> ((i & 1) ? 0 : 4)) & 0xF; };
    auto finish = [&](Unpack result) {
        in = start + (nib + 1) / 2;
        return result;
    };
    for (;;) {
        if (nib + 2 > available) return finish(Unpack::Truncated);
        const unsigned p = nibble(nib);
        const unsigned x = nibble(nib + 1);
        nib += 2;
        long c;
        if (x & 8) {
            if (nib + 1 > available) return finish(Unpack::Truncated);
            c = static_cast<long>((x & 7) * 16 + nibble(nib) + 9);
            nib += 1;
        } else {
            c = static_cast<long>((x & 7) + 1);
        }
        if (held >= 0) {
            if (out >= outEnd) return finish(Unpack::Overflow);
            *out++ = static_cast<uint8_t>(held << 4 | p);
            held = -1;
            --c;
            if (static_cast<uint64_t>(out - base) >= count) return finish(Unpack::Ok);
            if (c == 0) continue;
        }
        if (c == 1) {
            held = static_cast<int>(p);
            continue;
        }
        const long pairs = c / 2;
        if (pairs > outEnd - out) {
            std::memset(out, static_cast<int>(p * 0x11), static_cast<size_t>(outEnd - out));
            out = outEnd;
            return finish(Unpack::Overflow);
        }
        std::memset(out, static_cast<int>(p * 0x11), static_cast<size_t>(pairs));
        out += pairs;
        held = (c & 1) ? static_cast<int>(p) : -1;
        if (static_cast<uint64_t>(out - base) >= count) return finish(Unpack::Ok);
    }
}

// The fast loop keeps the pixels as one nibble sequence: q pixels are placed, the first q / 2 bytes are
// complete, and when q is odd the waiting pixel (the latest run's value) belongs in the high nibble of the
// byte at q / 2. Every run is stored as whole vectors from byte q / 2: the first with the pair of the
// waiting pixel and the run's pixel in its first byte, all others the run's pixel doubled. One peek of
// 64 bits serves four runs (at most 12 nibbles); where in it each run starts depends only on the top bits
// of the X nibbles, which a table turns into the four starts at once, so the runs of a peek do not wait
// for one another.
constexpr int RunsPerPeek = 4;
constexpr long NibbleMaxInBytes = 8;                         // one 64-bit peek
constexpr long NibbleMaxOut = RunsPerPeek * 69 + 96;         // four runs of 136 pixels plus a long run's stores

// Vector (high, p): the byte high * 16 + p, then 31 bytes of p doubled.
struct PairFills {
    Bytes32 v[256];
    PairFills() {
        for (int i = 0; i < 256; ++i) {
            v[i] = Bytes32{} + static_cast<uint8_t>((i & 0xF) * 0x11);
            v[i][0] = static_cast<uint8_t>(i);
        }
    }
};
const PairFills pairFills;

// The top bits of the nibbles 1 to 11 of a peek (nibble 1 in bit 10): the only bits that decide where
// its four runs start. Without BMI2 the bits are folded together in steps.
template <bool Bmi2>
inline unsigned peek_flags(uint64_t w) {
    uint64_t m;
    if constexpr (Bmi2) {
        asm("pextq %2, %1, %0" : "=r"(m) : "r"(w), "r"(0x8888888888888888ull));
    } else {
        m = (w >> 3) & 0x1111111111111111ull;
        m = (m | m >> 3) & 0x0303030303030303ull;
        m = (m | m >> 6) & 0x000F000F000F000Full;
        m = (m | m >> 12) & 0x000000FF000000FFull;
        m = m | m >> 24;
    }
    return static_cast<unsigned>(m >> 4) & 0x7FF;
}

// For each value of peek_flags: the starts of runs 1, 2 and 3 as bit shifts of the peek, and the nibbles
// of all four runs.
struct RunStarts {
    uint32_t entry[2048];
    RunStarts() {
        for (unsigned flags = 0; flags < 2048; ++flags) {
            unsigned at = 0;
            uint32_t e = 0;
            for (int r = 0; r < RunsPerPeek; ++r) {
                at += 2 + ((flags >> (10 - at)) & 1);  // the run's X is nibble at + 1
                e |= (r < RunsPerPeek - 1 ? at * 4 : at) << (8 * r);
            }
            entry[flags] = e;
        }
    }
};
const RunStarts runStarts;

// The length of a run from its nibbles X and Y (Y counts only when X's top bit is set).
struct NibbleRunLengths {
    uint8_t length[256];
    NibbleRunLengths() {
        for (int xy = 0; xy < 256; ++xy) {
            const int x = xy >> 4, y = xy & 0xF;
            length[xy] = static_cast<uint8_t>((x & 8) ? ((x & 7) << 4 | y) + 9 : (x & 7) + 1);
        }
    }
};
const NibbleRunLengths nibbleRunLengths;

}  // namespace

PELORA_DECODER_CLONES
Unpack unpack_byte_runs(const uint8_t*& inRef, const uint8_t* inEnd, uint8_t*& outRef, uint8_t* outEnd) {
    const uint8_t* in = inRef;
    uint8_t* out = outRef;
    while (inEnd - in >= ByteRunMaxIn + 1 && outEnd - out >= ByteRunMaxOut) {
        const unsigned k = in[0];
        if (__builtin_expect(k == 0x80, 0)) {
            inRef = in + 1;
            outRef = out;
            return Unpack::Ok;
        }
        // The kinds of consecutive codes follow no pattern a branch predictor could learn, so every code
        // is carried out alike, from its row of the table: 64 bytes of fill or copy are stored, and the
        // cursors move on by what the code really covers.
        const ByteRunCode code = byteRunCodes.row[k];
        const Bytes32 mask = Bytes32{} + code.literal;
        const Bytes32 fill = (Bytes32{} + static_cast<uint8_t>(code.fill | (in[1] & code.takesValue))) & ~mask;
        Bytes32 low, high;
        load32(low, in + 1);
        load32(high, in + 33);
        store32(out, (low & mask) | fill);
        store32(out + 32, (high & mask) | fill);
        out += code.length;
        in += code.advance;
    }
    const Unpack result = byte_runs_exact(in, inEnd, out, outEnd);
    inRef = in;
    outRef = out;
    return result;
}

// The fast loop of the nibble-run code, up to the last runs near the count or either end; the exact loop
// finishes from where it stops.
template <bool Bmi2>
__attribute__((always_inline)) inline void nibble_runs_fast(const uint8_t* start, long inBytes, uint32_t count,
                                                            uint8_t* base, long outBytes, uint64_t& nibRef,
                                                            uint64_t& qRef, unsigned& lastRef) {
    uint64_t nib = 0;   // nibbles taken
    uint64_t q = 0;     // pixels placed
    unsigned last = 0;  // the pixel value of the latest run: the waiting pixel's, when q is odd
    // Four runs and their vector stores reach less than NibbleMaxOut bytes on, so while the count is
    // further off than that no run of the peek can reach it (the count is tested once per peek), and
    // nothing is stored at or past the count's byte.
    while (static_cast<long>(nib >> 1) + NibbleMaxInBytes <= inBytes &&
           static_cast<long>(q >> 1) + NibbleMaxOut <= outBytes && (q >> 1) + NibbleMaxOut <= count) {
        const uint64_t w = load_be64(start + (nib >> 1)) << ((nib & 1) * 4);
        const uint32_t starts = runStarts.entry[peek_flags<Bmi2>(w)];
        nib += starts >> 24;
        // Each run from its nibbles P, X, Y at the top of f; its length comes from the table on X and Y.
        auto run = [&](uint64_t f) {
            const unsigned p = static_cast<unsigned>(f >> 60);
            const unsigned c = nibbleRunLengths.length[(f >> 52) & 0xFF];
            // The run's first byte pairs the waiting pixel, when there is one, with the run's first
            // pixel: the vector for (high, p) has it in place, and p doubled in every other byte.
            uint8_t* dst = base + (q >> 1);
            const unsigned high = p ^ ((p ^ last) & (0u - static_cast<unsigned>(q & 1)));
            store32(dst, pairFills.v[high << 4 | p]);
            if (__builtin_expect(c > 62, 0)) {
                const Bytes32& fill = pairFills.v[p * 0x11];
                store32(dst + 32, fill);
                store32(dst + 64, fill);
            }
            last = p;
            q += c;
        };
        run(w);
        run(w << (starts & 0xFF));
        run(w << ((starts >> 8) & 0xFF));
        run(w << ((starts >> 16) & 0xFF));
    }
    nibRef = nib;
    qRef = q;
    lastRef = last;
}

PELORA_DECODER_CLONES
Unpack unpack_nibble_runs(const uint8_t*& in, const uint8_t* inEnd, uint32_t count, uint8_t*& out, uint8_t* outEnd) {
    if (count == 0) return Unpack::Malformed;
    const uint8_t* const start = in;
    uint8_t* const base = out;
    uint64_t nib, q;
    unsigned last;
    if (has_bmi2()) {
        nibble_runs_fast<true>(start, inEnd - start, count, base, outEnd - base, nib, q, last);
    } else {
        nibble_runs_fast<false>(start, inEnd - start, count, base, outEnd - base, nib, q, last);
    }
    out = base + (q >> 1);
    const int held = (q & 1) ? static_cast<int>(last) : -1;
    return nibble_runs_exact(start, inEnd, nib, held, count, base, out, outEnd, in);
}

Unpack unpack_patterns(const uint8_t*& in, const uint8_t* inEnd, uint8_t*& out, uint8_t* outEnd) {
    if (in >= inEnd) return Unpack::Truncated;
    if (*in != 0x80) return unpack_byte_runs(in, inEnd, out, outEnd);
    if (inEnd - in < 5) {
        in = inEnd;
        return Unpack::Truncated;
    }
    const uint32_t count = be32(in + 1);
    if (count == 0) return Unpack::Malformed;
    in += 5;
    return unpack_nibble_runs(in, inEnd, count, out, outEnd);
}

// ---- Map code -------------------------------------------------------------------------------------------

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

}  // namespace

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
inline unsigned top_bits16(const uint8_t* p) {
#if defined(__SSE2__)
    using Bytes16 = char __attribute__((vector_size(16)));
    Bytes16 v;
    std::memcpy(&v, p, 16);
    return static_cast<unsigned>(__builtin_ia32_pmovmskb128(v));
#else
    unsigned m = 0;
    for (int i = 0; i < 16; ++i) m |= static_cast<unsigned>(p[i] >> 7) << i;
    return m;
#endif
}

// Bit i set where bytes i and i + 1 from p are both 0xFF, for i from 0 to 10.
inline unsigned ff_pairs12(const uint8_t* p) {
#if defined(__SSE2__)
    using Bytes16 = char __attribute__((vector_size(16)));
    Bytes16 v;
    std::memcpy(&v, p, 16);
    const unsigned m = static_cast<unsigned>(__builtin_ia32_pmovmskb128(v == (Bytes16{} - 1)));
#else
    unsigned m = 0;
    for (int i = 0; i < 12; ++i) m |= static_cast<unsigned>(p[i] == 0xFF) << i;
#endif
    return m & (m >> 1) & 0x7FF;
}

PELORA_DECODER_CLONES
Unpack unpack_map(const uint8_t*& inRef, const uint8_t* inEnd, uint16_t*& outRef, uint16_t* outEnd) {
    // Local cursors: the word stores could alias the caller's cursor variables, and the compiler would
    // then keep them in memory.
    const uint8_t* in = inRef;
    uint16_t* out = outRef;
    uint32_t run = 0;
    // A peek reads 16 bytes (its four codes lie in the first 12) and writes at most four codes' words.
    while (inEnd - in >= 16 && outEnd - out >= MapMaxOut * MapCodesPerPeek) {
        // The next four code starts come from one table lookup, so the codes of a peek do not wait on
        // one another; only the peeks form a chain.
        const uint32_t starts = mapStarts.entry[top_bits16(in) & 0x3FF];
        // Every kind is a start value, a step (0 or 1) and a count, taken from its row of masks: the
        // kinds of consecutive codes follow no pattern a branch predictor could learn.
        auto code = [&](const uint8_t* at) {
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
            auto ends = [](const uint8_t* at) { return at[0] == 0xFF && at[1] == 0xFF; };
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
    // The exact loop finishes, and also takes the end code when a peek met it.
    const Unpack result = map_exact(in, inEnd, out, outEnd, static_cast<uint16_t>(run));
    inRef = in;
    outRef = out;
    return result;
}

}  // namespace scene

// The nibble-run code of a cell pattern section.
#include "scene/decompress.h"

#include <cstring>

#include "scene/decoder_simd.h"

namespace scene {

using namespace detail;

namespace {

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

}  // namespace scene

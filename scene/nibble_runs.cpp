// The nibble-run code of a cell pattern section: after the head (0x80, then N, the big-endian count of
// output bytes), runs of pixels, packed two a byte (the first in the high nibble), until N bytes are out:
//   nibble P       the run's pixel value, 0 to 15
//   nibble X       bit 3 clear: the run is (X AND 7) + 1 pixels (1 to 8), and no third nibble follows
//   nibble Y       only when bit 3 of X is set: the run is (X AND 7) x 16 + Y + 9 pixels (9 to 136)
// Runs follow each other across byte boundaries: a run may begin in a byte's low nibble.
#include "scene/decompress.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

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

#ifdef PELORA_HAS_V3

// The fast loop expands the runs at one byte per pixel into a small stack buffer, where a run is two
// broadcast stores (more when long) at its pixel position whatever the parity, and packs the buffer two
// pixels a byte when it fills. The nibbles are taken in windows of 8 at fixed positions: the runs that
// start in a window are known from where the first one starts (0, 1 or 2: the previous window's last run
// may reach in) and the top bits of its nibbles 1 to 8, so one table row gives them all, and the only thing
// carried from window to window is that start. The row's deposit mask spreads the window's run nibbles into
// four 16-bit slots P0XY (Y zero for a run without one). A window holds 2 to 4 runs; the empty slots, at
// the end, read as 1-pixel runs, stored past the last run and taken back from the pixel position.
constexpr long WindowBytes = 4;                       // 8 nibbles
constexpr long WindowPeekBytes = 8;                   // the nibbles a window's runs reach, and more
constexpr long WindowMaxPixels = 4 * 136;             // four runs of 136 pixels
constexpr long ChunkPixels = 4096;                    // packed when reached
constexpr long PixelSlack = 4 * WindowMaxPixels + 64; // more than four windows' stores reach past the chunk
// The top bits of nibbles 1 to 8; in memory, where the bit gather takes it without a register.
const uint64_t flagMask = 0x0888888880000000ull;

using Quads4 = uint64_t __attribute__((vector_size(32)));
using Dwords8 = uint32_t __attribute__((vector_size(32)));

// Rows by (start of the first run) * 256 + flags (nibble 1's top bit in bit 7, nibble 8's in bit 0), and
// the run lengths by XY. Apart so that each loop step loads only what it uses, with no unpacking.
struct RunWindows {
    uint64_t deposit[3 * 256];  // the slot layout of the window's runs
    uint64_t empty[3 * 256];    // the empty slots
    uint16_t next[3 * 256];     // the start of the next window's first run, times 256
    uint8_t shift[3 * 256];     // brings the end of the last run to the bottom of the peek
    uint8_t length[256];        // a run's length from X and Y (Y counts only when X's top bit is set)
    uint32_t tail[256];         // the offsets of a run's vectors 1 to 4 in a long window, a byte each
    RunWindows() {
        for (unsigned first = 0; first < 3; ++first) {
            for (unsigned flags = 0; flags < 256; ++flags) {
                const unsigned row = first * 256 + flags;
                unsigned at = first, slot = 0;
                deposit[row] = 0;
                while (at < 8) {
                    const unsigned third = (flags >> (7 - at)) & 1;  // the top bit of nibble at + 1
                    deposit[row] |= static_cast<uint64_t>(third ? 0xF0FF : 0xF0F0) << (16 * (3 - slot));
                    ++slot;
                    at += 2 + third;
                }
                empty[row] = 4 - slot;
                next[row] = static_cast<uint16_t>((at - 8) * 256);
                shift[row] = static_cast<uint8_t>(32 - 4 * (at - 8));
            }
        }
        for (int xy = 0; xy < 256; ++xy) {
            const int x = xy >> 4, y = xy & 0xF;
            length[xy] = static_cast<uint8_t>((x & 8) ? ((x & 7) << 4 | y) + 9 : (x & 7) + 1);
            const unsigned m = std::max(length[xy], uint8_t{32}) - 32u;  // the last vector's offset
            tail[xy] = std::min(32u, m) | std::min(64u, m) << 8 | std::min(96u, m) << 16 | m << 24;
        }
    }
};
const RunWindows runWindows;

__attribute__((always_inline)) inline unsigned window_flags(uint64_t w) {
    uint64_t m;
    asm("pextq %2, %1, %0" : "=r"(m) : "r"(w), "m"(flagMask));
    return static_cast<unsigned>(m);
}

// The window's four slots, slot 0 in the top 16 bits.
__attribute__((always_inline)) inline uint64_t window_slots(uint64_t w, unsigned row) {
    uint64_t r;
    asm("pdepq %2, %1, %0" : "=r"(r) : "r"(w >> runWindows.shift[row]), "r"(runWindows.deposit[row]));
    return r;
}

// Pixels held as P * 16, two to a byte, first in the high nibble: 64 pixels at a time. The output lines
// ahead are fetched for writing, which the stores alone would wait for line by line.
__attribute__((always_inline)) inline void pack_pixels(const uint8_t* pix, long pixels, uint8_t* out) {
    const uint8_t* const end = pix + pixels;
    for (; pix != end; pix += 64, out += 32) {
        __builtin_prefetch(out + 1024, 1, 3);
        Bytes32 a, b;
        load32(a, pix);
        load32(b, pix + 32);
        Words16 wa = (Words16)a, wb = (Words16)b;
        wa |= wa >> 12;
        wb |= wb >> 12;
        const Bytes32 lo = (Bytes32)wa, hi = (Bytes32)wb;
        const Bytes32 packed = __builtin_shufflevector(lo, hi, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26,
                                                       28, 30, 32, 34, 36, 38, 40, 42, 44, 46, 48, 50, 52, 54, 56,
                                                       58, 60, 62);
        store32(out, packed);
    }
}

// The four pixels of a window's slots, each as P * 16 (the high byte of its slot) in the four bytes of
// dwords 0 to 3.
// (By reference: a vector return would differ between the two builds.)
__attribute__((always_inline)) inline void window_pixels(uint64_t r, Dwords8& pixels) {
    const Quads4 rq = {r, 0, 0, 0};
    const Bytes32 rb = (Bytes32)rq;
    pixels = (Dwords8)__builtin_shufflevector(rb, rb, 7, 7, 7, 7, 5, 5, 5, 5, 3, 3, 3, 3, 1, 1, 1, 1, 16, 16, 16, 16,
                                            16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16);
}

// The slots of a run longer than 64 pixels: XY from 0xB8 on. In memory, as operands, so that they take
// no register in the loop.
const uint64_t longSlotAdd = 0x0048004800480048ull, longSlotBits = 0x0100010001000100ull;

// Nonzero when a slot holds a run longer than 64 pixels.
__attribute__((always_inline)) inline uint64_t long_slots(uint64_t r) {
    asm("addq %1, %0\n\tandq %2, %0" : "+r"(r) : "m"(longSlotAdd), "m"(longSlotBits) : "cc");
    return r;
}

// A window with a run longer than 64 pixels (one window in 60 on scene data) is stored again, run by run
// in order, five vectors a run at offsets clamped to the run from a table (a run of 32 pixels or fewer
// repeats its first one): a fixed count, so no branch on a length (a loop per long run costs a trip-count
// mispredict), and what a run's vectors leave past its end the next runs' cover.
__attribute__((always_inline)) inline void store_run5(uint8_t* s, unsigned xy, const Bytes32& fill) {
    const uint32_t o = runWindows.tail[xy];
    store32(s, fill);
    store32(s + (o & 0xFF), fill);
    store32(s + ((o >> 8) & 0xFF), fill);
    store32(s + ((o >> 16) & 0xFF), fill);
    store32(s + (o >> 24), fill);
}

// A window's table row and slots (its runs' nibbles, four 16-bit P0XY), which the loop reads a window ahead.
struct WindowSlots {
    uint64_t r;
    unsigned at;
};

__attribute__((always_inline)) inline WindowSlots read_window(const uint8_t* wp, unsigned row) {
    const uint64_t w = load_be64(wp);
    const unsigned at = row | window_flags(w);
    return {window_slots(w, at), at};
}

// One window: its runs stored from qp on, each as two vectors (64 pixels, what almost all runs need; what
// a vector leaves past its run the next run's cover); returns the pixel position after them.
__attribute__((always_inline)) inline uint8_t* store_window(const WindowSlots& s, uint8_t* qp) {
    const RunWindows& t = runWindows;
    const uint64_t r = s.r;
    Dwords8 pd;
    window_pixels(r, pd);
    const unsigned c0 = t.length[std::rotr(r, 48) & 0xFF], c1 = t.length[std::rotr(r, 32) & 0xFF];
    const unsigned c2 = t.length[std::rotr(r, 16) & 0xFF], c3 = t.length[r & 0xFF];
    uint8_t* const q1 = qp + c0;
    uint8_t* const q2 = q1 + c1;
    uint8_t* const q3 = q2 + c2;
    auto store64 = [](uint8_t* dst, const Bytes32& fill) __attribute__((always_inline)) {
        store32(dst, fill);
        store32(dst + 32, fill);
    };
    const Bytes32 f0 = (Bytes32)__builtin_shufflevector(pd, pd, 0, 0, 0, 0, 0, 0, 0, 0);
    const Bytes32 f1 = (Bytes32)__builtin_shufflevector(pd, pd, 1, 1, 1, 1, 1, 1, 1, 1);
    const Bytes32 f2 = (Bytes32)__builtin_shufflevector(pd, pd, 2, 2, 2, 2, 2, 2, 2, 2);
    const Bytes32 f3 = (Bytes32)__builtin_shufflevector(pd, pd, 3, 3, 3, 3, 3, 3, 3, 3);
    store64(qp, f0);
    store64(q1, f1);
    store64(q2, f2);
    store64(q3, f3);
    if (__builtin_expect(long_slots(r) != 0, 0)) {
        // XY again from a copy of the slots, so that the common path keeps only r for this.
        uint64_t rl = r;
        asm("" : "+r"(rl));
        store_run5(qp, std::rotr(rl, 48) & 0xFF, f0);
        store_run5(q1, std::rotr(rl, 32) & 0xFF, f1);
        store_run5(q2, std::rotr(rl, 16) & 0xFF, f2);
        store_run5(q3, rl & 0xFF, f3);
    }
    return q3 + c3 - t.empty[s.at];
}

// The fast loop of the nibble-run code, up to the last windows near the count or either end; the exact
// loop finishes from where it stops. Every byte it writes is final.
__attribute__((always_inline)) inline void nibble_runs_fast(const uint8_t* start, long inBytes, uint32_t count,
                                                            uint8_t* base, long outBytes, uint64_t& nibRef,
                                                            uint64_t& qRef, int& heldRef) {
    alignas(32) uint8_t pix[ChunkPixels + PixelSlack];
    // A window starts only while its runs can reach neither the count nor the store's end: at most
    // WindowMaxPixels more pixels, whose bytes stay under both.
    const int64_t qEnd = std::min<int64_t>(2 * static_cast<int64_t>(count) - 1, 2 * static_cast<int64_t>(outBytes));
    const int64_t qLast = qEnd - WindowMaxPixels;  // the last position at which a window may start
    const long windows = inBytes >= WindowPeekBytes ? (inBytes - WindowPeekBytes) / WindowBytes + 1 : 0;
    const uint8_t* wp = start;
    const uint8_t* const wpEnd = start + windows * WindowBytes;  // the first window whose peek passes inEnd
    unsigned row = 0;    // the start of the next window's first run, times 256
    int64_t q0 = 0;      // the pixels packed
    uint8_t* qp = pix;   // the next pixel, in the buffer
    // The windows go four at a time, each four only while a fifth window can be read after them: one test
    // of the ends for four windows. Near the ends they go two at a time, each pair while a third can.
    const uint8_t* const wpQuads = windows > 4 ? wpEnd - 4 * WindowBytes : start;  // the first that cannot start four
    const uint8_t* const wpPairs = windows > 2 ? wpEnd - 2 * WindowBytes : start;  // the first that cannot start a pair
    for (;;) {
        // Each window's slots are read while the window before it is stored, so that the run lengths, and
        // with them the stores' addresses, are known by the time its stores issue (the slots are what take
        // long: a table row, a shift and a deposit).
        // Fours start below `stop4` pixels in the buffer, so that all four windows start by qLast.
        const long stop4 = static_cast<long>(
            std::min<int64_t>(ChunkPixels, std::max<int64_t>(qLast + 1 - 3 * WindowMaxPixels - q0, 0)));
        uint8_t* const qpStop4 = pix + stop4;
        if (wp < wpQuads && qp < qpStop4) {
            WindowSlots cur = read_window(wp, row);
            for (;;) {
                const WindowSlots w1 = read_window(wp + WindowBytes, runWindows.next[cur.at]);
                qp = store_window(cur, qp);
                const WindowSlots w2 = read_window(wp + 2 * WindowBytes, runWindows.next[w1.at]);
                qp = store_window(w1, qp);
                const WindowSlots w3 = read_window(wp + 3 * WindowBytes, runWindows.next[w2.at]);
                qp = store_window(w2, qp);
                cur = read_window(wp + 4 * WindowBytes, runWindows.next[w3.at]);
                qp = store_window(w3, qp);
                wp += 4 * WindowBytes;
                if (wp >= wpQuads || qp >= qpStop4) break;
            }
            row = cur.at & ~0xFFu;  // the window at wp is read, not stored
        }
        // Pairs start below `stop` pixels in the buffer, so that both windows start by qLast.
        const long stop = static_cast<long>(
            std::min<int64_t>(ChunkPixels, std::max<int64_t>(qLast + 1 - WindowMaxPixels - q0, 0)));
        uint8_t* const qpStop = pix + stop;
        if (wp < wpPairs && qp < qpStop) {
            WindowSlots cur = read_window(wp, row);
            for (;;) {
                const WindowSlots second = read_window(wp + WindowBytes, runWindows.next[cur.at]);
                qp = store_window(cur, qp);
                cur = read_window(wp + 2 * WindowBytes, runWindows.next[second.at]);
                qp = store_window(second, qp);
                wp += 2 * WindowBytes;
                if (wp >= wpPairs || qp >= qpStop) break;
            }
            row = cur.at & ~0xFFu;  // the window at wp is read, not stored
        }
        const long filled = qp - pix;
        const long packed = filled & ~63l;
        pack_pixels(pix, packed, base + q0 / 2);
        if (wp >= wpPairs || filled < ChunkPixels) {  // stopped by an end, not by the buffer
            for (long i = packed; i + 1 < filled; i += 2) base[(q0 + i) / 2] = static_cast<uint8_t>(pix[i] | pix[i + 1] >> 4);
            nibRef = static_cast<uint64_t>(wp - start) * 2 + (row >> 8);
            qRef = static_cast<uint64_t>(q0 + filled);
            heldRef = (filled & 1) ? pix[filled - 1] >> 4 : -1;
            return;
        }
        std::memcpy(pix, pix + packed, 64);  // the last pixels, fewer than 64
        q0 += packed;
        qp -= packed;
    }
}

// Aligned, so that where its loop's branches fall does not depend on the code linked before it; with
// PRFCHW, so that the pack's prefetch asks for the lines to write.
PELORA_V3 __attribute__((aligned(64))) void nibble_runs_fast_v3(
    const uint8_t* start, long inBytes, uint32_t count, uint8_t* base, long outBytes, uint64_t& nib, uint64_t& q,
    int& held) {
    nibble_runs_fast(start, inBytes, count, base, outBytes, nib, q, held);
}
#endif

// The base fast loop (SSE2, which every x86-64 processor has): one run at a time, stored as 16-byte
// vectors from byte q / 2, the first byte pairing the waiting pixel, when there is one, with the run's
// pixel. It runs while no run can reach the count or the store's end (a run covers at most 69 bytes, and
// its last vector 15 more) and three nibbles are left; elsewhere the exact loop does all.
void nibble_runs_fast_base(const uint8_t* start, long inBytes, uint32_t count, uint8_t* base, long outBytes,
                           uint64_t& nibRef, uint64_t& qRef, int& heldRef) {
    uint64_t nib = 0, q = 0;
    unsigned last = 0;
#if defined(__x86_64__)
    constexpr uint64_t RunReach = 69 + 16;
    const uint64_t nibbles = static_cast<uint64_t>(inBytes) * 2;
    const uint64_t bytesEnd = std::min<uint64_t>(count, static_cast<uint64_t>(outBytes));
    while (nib + 4 <= nibbles && (q >> 1) + RunReach <= bytesEnd) {
        // P X Y from the top of 16 bits read at the run's first nibble (Y only used when X's top bit is set).
        const unsigned w = static_cast<unsigned>(start[nib >> 1] << 8 | start[(nib >> 1) + 1]) << (4 * (nib & 1));
        const unsigned p = (w >> 12) & 0xF, x = (w >> 8) & 0xF, y = (w >> 4) & 0xF;
        const unsigned c = (x & 8) ? ((x & 7) << 4 | y) + 9 : (x & 7) + 1;
        nib += 2 + (x >> 3);
        const unsigned high = (q & 1) ? last : p;
        const __m128i fill = _mm_set1_epi8(static_cast<char>(p * 0x11));
        uint8_t* const dst = base + (q >> 1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_insert_epi16(fill, static_cast<int>((p * 0x11) << 8 | high << 4 | p), 0));
        const uint64_t bytes = ((q & 1) + c + 1) / 2;  // the bytes the run reaches from dst
        for (uint64_t i = 16; i < bytes; i += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), fill);
        q += c;
        last = p;
    }
#else
    (void)start, (void)inBytes, (void)count, (void)base, (void)outBytes;
#endif
    nibRef = nib;
    qRef = q;
    heldRef = (q & 1) ? static_cast<int>(last) : -1;
}

}  // namespace

Unpack unpack_nibble_runs(const uint8_t*& in, const uint8_t* inEnd, uint32_t count, uint8_t*& out, uint8_t* outEnd) {
    if (count == 0) return Unpack::Malformed;
    const uint8_t* const start = in;
    uint8_t* const base = out;
    uint64_t nib, q;
    int held;
#ifdef PELORA_HAS_V3
    if (formats::cpu_level() >= formats::CpuLevel::V3) {
        nibble_runs_fast_v3(start, inEnd - start, count, base, outEnd - base, nib, q, held);
    } else {
        nibble_runs_fast_base(start, inEnd - start, count, base, outEnd - base, nib, q, held);
    }
#else
    nibble_runs_fast_base(start, inEnd - start, count, base, outEnd - base, nib, q, held);
#endif
    out = base + (q >> 1);
    return nibble_runs_exact(start, inEnd, nib, held, count, base, out, outEnd, in);
}

}  // namespace scene

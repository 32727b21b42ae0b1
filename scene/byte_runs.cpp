// The byte-run code of a cell pattern section: control bytes K, until the 0x80 that ends the section.
//   K = 0x80               end of the section
//   K AND 0xC0 = 0x00      n bytes 0x00, n = (K AND 0x3F) + 1 (1 to 64)
//   K AND 0xC0 = 0x40      n bytes 0xFF
//   K AND 0xC0 = 0x80      n copies of the byte V that follows K (n 2 to 64)
//   K AND 0xC0 = 0xC0      the n bytes that follow K, copied
#include "scene/decompress.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "scene/decoder_simd.h"

namespace scene {

using namespace detail;

namespace {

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

// What each control byte does in the base fast loop: how far it moves the input and the output, whether it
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

// The base fast loop (SSE2, which every x86-64 processor has), one code per step. The kinds of
// consecutive codes follow no pattern a branch predictor could learn, so every code is carried out alike
// from its row of the table: 64 bytes of fill or copy are stored, and the cursors move on by what the
// code really covers. Elsewhere the exact loop does all.
void byte_runs_base(const uint8_t*& inRef, const uint8_t* inEnd, uint8_t*& outRef, uint8_t* outEnd) {
#if defined(__x86_64__)
    const uint8_t* in = inRef;
    uint8_t* out = outRef;
    while (inEnd - in >= ByteRunMaxIn + 1 && outEnd - out >= ByteRunMaxOut && in[0] != 0x80) {
        const ByteRunCode code = byteRunCodes.row[in[0]];
        const __m128i keep = _mm_set1_epi8(static_cast<char>(code.literal));
        const char value = static_cast<char>(code.fill | (in[1] & code.takesValue));
        const __m128i fill = _mm_andnot_si128(keep, _mm_set1_epi8(value));
        for (int i = 0; i < ByteRunMaxOut; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 1 + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm_and_si128(v, keep), fill));
        }
        out += code.length;
        in += code.advance;
    }
    inRef = in;
    outRef = out;
#else
    (void)inRef, (void)inEnd, (void)outRef, (void)outEnd;
#endif
}

#ifdef PELORA_HAS_V3

// The AVX2 fast loop takes the input a chunk at a time. Where each code starts depends on the code
// before it, and following that chain one code at a time (load K, find its length, add) is what bounds a
// plain loop. So first, for every byte of the chunk as if a code started there, vector passes work out
// how far that code moves the input and the output, its shape, and how far two codes from there go. The
// walk then moves two codes per step along a chain of single loads, and carries out both codes with the
// same few instructions whatever their kinds.
constexpr long Chunk = 1024;
// The walk's steps start before Chunk, and a step's second code at most 65 bytes after its first.
constexpr long ChunkCodes = Chunk + 96;  // the bytes worked out as code starts: whole vectors past Chunk + 64
constexpr long ChunkReadAhead = ChunkCodes + 64;  // what the passes and the codes of a chunk read
constexpr long StepMaxOut = 128;  // a step writes at most 64 bytes from each of its two codes' starts
constexpr long ChunkMaxOut = StepMaxOut * (Chunk + 1);  // at most Chunk steps, each moving on at most 128

// One code as shuffles of the 32 bytes after K, a row for each value of K >> 5: the kind (K >> 6) and
// whether the code is longer than 32 bytes (bit 5 of K). The fill with a value moves dword 0 to every
// dword and then takes its first byte everywhere; the literal keeps the bytes of each lane; the fills
// keep none, and the row of the 0xFF fills is all 0xFF, which also marks the bytes to set.
constexpr int ShapeLong = 0x20;  // a shape is K AND 0xE0, its row's byte offset
struct alignas(32) KindShuffles {
    uint32_t dwords[8][8];  // across lanes
    uint8_t bytes[8][32];   // within each lane
    constexpr KindShuffles() : dwords{}, bytes{} {
        for (int row = 0; row < 8; ++row) {
            const int kind = row >> 1;
            for (int i = 0; i < 8; ++i) dwords[row][i] = kind == 2 ? 0 : static_cast<uint32_t>(i);
            for (int i = 0; i < 32; ++i) {
                bytes[row][i] = kind == 3 ? static_cast<uint8_t>(i & 15) : kind == 2 ? 0 : kind == 1 ? 0xFF : 0x80;
            }
        }
    }
};
constexpr KindShuffles kindShuffles;


PELORA_V3_INLINE __m256i load_any(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
PELORA_V3_INLINE __m256i load_row(const void* p) { return _mm256_load_si256(static_cast<const __m256i*>(p)); }
PELORA_V3_INLINE void store_any(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
PELORA_V3_INLINE void store_row(uint8_t* p, __m256i v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }

// A code at `at` of the given shape, written at dst: its first 32 bytes from the shuffles of its row.
// Longer codes store their second half apart, which is rare.
PELORA_V3_INLINE void byte_run_code(const uint8_t* at, unsigned shape, uint8_t* dst) {
    const __m256i dwords = load_row(&kindShuffles.dwords[0][0] + shape / 4);
    const __m256i across = _mm256_permutevar8x32_epi32(load_any(at + 1), dwords);
    const __m256i shuffle = load_row(&kindShuffles.bytes[0][0] + shape);
    const __m256i ones = _mm256_cmpeq_epi8(shuffle, _mm256_set1_epi8(-1));
    const __m256i v = _mm256_or_si256(_mm256_shuffle_epi8(across, shuffle), ones);
    store_any(dst, v);
    if (__builtin_expect(shape & ShapeLong, 0)) store_any(dst + 32, at[0] >= 0xC0 ? load_any(at + 33) : v);
}

// What the walk of a chunk reads.
struct ChunkSteps {
    const uint8_t* in;
    const uint8_t* first;
    const uint8_t* length;
    const uint8_t* shape;
    const uint8_t* stepOut;
};

// One step of the walk from pos. Its second code is carried out even when the first is a literal and the
// step covers it alone: the next step then writes the same bytes at the same place again.
PELORA_V3_INLINE void take_step(const ChunkSteps& c, long pos, uint8_t*& out) {
    // The lines the walk will write soon are fetched for writing now: a store that has to wait for its
    // line holds up every later one.
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(out) + 1024), 1, 3);
    const long second = pos + c.first[pos];
    byte_run_code(c.in + pos, c.shape[pos], out);
    byte_run_code(c.in + second, c.shape[second], out + c.length[pos]);
    out += c.stepOut[pos];
}

PELORA_V3 void byte_runs_v3(const uint8_t*& inRef, const uint8_t* inEnd,
                                                            uint8_t*& outRef, uint8_t* outEnd) {
    const uint8_t* in = inRef;
    uint8_t* out = outRef;
    // Per byte of the chunk: how far a code there moves the input (0 for the end code) and the output,
    // its shape, and what two codes from there cover. Past the chunk the step reads 0, which stops the walk.
    alignas(32) uint8_t first[ChunkCodes];
    alignas(32) uint8_t length[ChunkCodes];
    alignas(32) uint8_t shape[ChunkCodes];
    alignas(32) uint8_t step[ChunkCodes];
    alignas(32) uint8_t stepOut[Chunk];
    std::memset(step + Chunk, 0, ChunkCodes - Chunk);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi8(1);
    const __m256i two = _mm256_set1_epi8(2);
    const __m256i endCode = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i literalBase = _mm256_set1_epi8(static_cast<char>(0xBE));  // K - 0xBE: a literal's advance
    const __m256i lengthBits = _mm256_set1_epi8(0x3F);
    const __m256i shapeBits = _mm256_set1_epi8(static_cast<char>(0xE0));
    while (inEnd - in >= ChunkReadAhead) {
        for (long o = 0; o < ChunkCodes; o += 32) {
            const __m256i k = load_any(in + o);
            const __m256i isEnd = _mm256_cmpeq_epi8(k, endCode);
            const __m256i fillAdvance = _mm256_sub_epi8(one, _mm256_cmpgt_epi8(zero, k));  // 1, or 2 from 0x80
            const __m256i advance = _mm256_max_epu8(_mm256_subs_epu8(k, literalBase), fillAdvance);
            store_row(first + o, _mm256_andnot_si256(isEnd, advance));
            const __m256i n = _mm256_add_epi8(_mm256_and_si256(k, lengthBits), one);
            store_row(length + o, _mm256_andnot_si256(isEnd, n));
            store_row(shape + o, _mm256_and_si256(k, shapeBits));
        }
        for (long o = 0; o < Chunk; o += 32) {
            const __m256i a0 = load_any(first + o), a1 = load_any(first + o + 1), a2 = load_any(first + o + 2);
            const __m256i nextAt1 = _mm256_cmpeq_epi8(a0, one), nextAt2 = _mm256_cmpeq_epi8(a0, two);
            const __m256i s = _mm256_add_epi8(
                a0, _mm256_or_si256(_mm256_and_si256(nextAt1, a1), _mm256_and_si256(nextAt2, a2)));
            const __m256i l0 = load_any(length + o), l1 = load_any(length + o + 1), l2 = load_any(length + o + 2);
            const __m256i t = _mm256_add_epi8(
                l0, _mm256_or_si256(_mm256_and_si256(nextAt1, l1), _mm256_and_si256(nextAt2, l2)));
            store_row(step + o, s);
            store_row(stepOut + o, t);
        }
        const ChunkSteps steps{in, first, length, shape, stepOut};
        long pos = 0;
        if (outEnd - out >= ChunkMaxOut) {
            for (long s; (s = step[pos]) != 0; pos += s) take_step(steps, pos, out);
        } else {  // near the store's end
            for (long s; (s = step[pos]) != 0 && outEnd - out >= StepMaxOut; pos += s) take_step(steps, pos, out);
        }
        in += pos;
        if (pos < Chunk) break;  // the end code, or near the store's end: the exact loop goes on from here
    }
    inRef = in;
    outRef = out;
}

// The same walk with AVX-512BW: every code is one 64-byte store, so a long code costs no more than a short
// one and no branch; one pass takes 64 bytes at a time with mask registers, working out each byte's code
// and, with the next 64 bytes' codes moved in by register shifts, each byte's step; and a code's bytes
// come from a broadcast of its fill byte (0x00, 0xFF or the byte after K), with the bytes after K loaded
// over it under a mask that is all ones for a literal. A step is a fill and one more code (most codes are
// fills, and a fill needs no mask and no input load), or a code of any kind alone.

// The arrays the walk of a chunk reads, each a fixed distance from `step`: the walk follows a pointer into
// `step`, so the load its next step waits for has the plain address that loads soonest. Each is whole
// 64-byte vectors long: the fill bytes are worked out up to Chunk + 64, and past Chunk the walk reads
// steps of 0 up to Chunk + 67, where a step from below Chunk ends at most.
constexpr long WalkCodes512 = Chunk + 128;
static_assert(Chunk % 128 == 0, "the pass takes two blocks a turn");
struct alignas(64) ChunkWalk512 {
    uint8_t step[WalkCodes512];
    uint8_t toCode[WalkCodes512];     // from a step's start to its code of any kind: past a first fill, or 0
    uint8_t toCodeOut[WalkCodes512];  // the same for the output
    uint8_t stepOut[WalkCodes512];
    uint8_t fill[WalkCodes512];
};
constexpr long ToCodeAt = WalkCodes512, ToCodeOutAt = 2 * WalkCodes512, StepOutAt = 3 * WalkCodes512,
               FillAt = 4 * WalkCodes512;

// A step is a fill, if its first code is one, and then one code of any kind. The fill is a broadcast
// store with no mask and no input load; where the step starts with its code of any kind, that code's
// store lands on the same bytes after it. Every other step fetches the output lines ahead for writing,
// and the steps between them the next chunk's input, which the hardware would bring no nearer than L2.
// p is the step's entry in `step`, and p + toIn its first input byte.
template <bool Prefetch = true>
PELORA_V4_INLINE void take_step_512(const uint8_t* p, uintptr_t toIn, uint8_t*& out) {
    if (Prefetch) __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(out) + 1024), 1, 3);
    else __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p) + toIn + Chunk + 128), 0, 3);
    _mm512_storeu_si512(out, _mm512_set1_epi8(static_cast<char>(p[FillAt])));
    const uint8_t* code = p + p[ToCodeAt];
    const uint8_t* in = reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(code) + toIn);
    // A literal of two bytes or more: K above 0xC0.
    const __mmask64 copy = _cvtu64_mask64(static_cast<uint64_t>((0xC0L - in[0]) >> 63));
    const __m512i fill = _mm512_set1_epi8(static_cast<char>(code[FillAt]));
    _mm512_storeu_si512(out + p[ToCodeOutAt], _mm512_mask_loadu_epi8(fill, copy, in + 1));
    out += p[StepOutAt];
}

// What one 64-byte block of the chunk at `in` says of the codes that would start at each of its bytes:
// stores their fill bytes, and gives their advances and lengths (0 for the end code), which of them are
// fills (advance 1 or 2) and which are 0x80 or more.
struct CodeBlock {
    __m512i advance, length;
    __mmask64 fills, high;
};
PELORA_V4_INLINE CodeBlock code_block_512(const uint8_t* in, uint8_t* fill) {
    const __m512i one = _mm512_set1_epi8(1);
    const __m512i k = _mm512_loadu_si512(in);
    const __mmask64 live = _mm512_cmpneq_epi8_mask(k, _mm512_set1_epi8(static_cast<char>(0x80)));
    const __mmask64 high = _mm512_movepi8_mask(k);  // value fills and literals
    const __m512i fillAdvance = _mm512_mask_mov_epi8(one, high, _mm512_set1_epi8(2));
    const __m512i literalAdvance = _mm512_subs_epu8(k, _mm512_set1_epi8(static_cast<char>(0xBE)));
    CodeBlock b;
    b.advance = _mm512_maskz_max_epu8(live, literalAdvance, fillAdvance);
    b.length = _mm512_maskz_add_epi8(live, _mm512_and_si512(k, _mm512_set1_epi8(0x3F)), one);
    // A literal of one byte (0xC0) is a fill of one with the byte after K: its advance is 2 as theirs.
    b.fills = _mm512_mask_cmple_epu8_mask(live, k, _mm512_set1_epi8(static_cast<char>(0xC0)));
    b.high = high;
    // Bit 6 of K is set for the 0xFF fills below 0x80; from 0x80 on the byte after K is the fill (a
    // literal's is never used).
    const __m512i ones = _mm512_movm_epi8(_mm512_test_epi8_mask(k, _mm512_set1_epi8(0x40)));
    _mm512_store_si512(fill, _mm512_mask_loadu_epi8(ones, high, in + 1));
    return b;
}

// At each fill, v's value for the code after it, which starts one byte on below 0x80 (byOne) and two from
// 0x80 (byTwo); 0 at every other code. The bytes of `after`, the next block's, come in at the top.
PELORA_V4_INLINE __m512i at_next_code_512(__m512i v, __m512i after, __mmask64 byOne, __mmask64 byTwo) {
    const __m512i lanes = _mm512_maskz_alignr_epi32(0xFFFF, after, v, 4);  // v moved down one 16-byte lane
    return _mm512_mask_alignr_epi8(_mm512_maskz_alignr_epi8(byOne, lanes, v, 1), byTwo, lanes, v, 2);
}

// The walk's arrays for the block at o, from its codes and the next block's.
PELORA_V4_INLINE void pass_block_512(const CodeBlock& b, const CodeBlock& after, ChunkWalk512& w, long o) {
    const __mmask64 byOne = _kandn_mask64(b.high, b.fills), byTwo = _kand_mask64(b.high, b.fills);
    _mm512_store_si512(w.step + o, _mm512_add_epi8(b.advance, at_next_code_512(b.advance, after.advance, byOne, byTwo)));
    _mm512_store_si512(w.stepOut + o, _mm512_add_epi8(b.length, at_next_code_512(b.length, after.length, byOne, byTwo)));
    _mm512_store_si512(w.toCode + o, _mm512_maskz_mov_epi8(b.fills, b.advance));
    _mm512_store_si512(w.toCodeOut + o, _mm512_maskz_mov_epi8(b.fills, b.length));
}

PELORA_V4 void byte_runs_v4(const uint8_t*& inRef,
                                                                             const uint8_t* inEnd,
                                                                             uint8_t*& outRef, uint8_t* outEnd) {
    const uint8_t* in = inRef;
    uint8_t* out = outRef;
    ChunkWalk512 w;
    std::memset(w.step + Chunk, 0, WalkCodes512 - Chunk);
    while (inEnd - in >= ChunkReadAhead) {
        // Two blocks a turn, which saves most of the copies from register to register that one a turn needs.
        CodeBlock b = code_block_512(in, w.fill);
        for (long o = 0; o < Chunk; o += 128) {
            const CodeBlock c = code_block_512(in + o + 64, w.fill + o + 64);
            pass_block_512(b, c, w, o);
            b = code_block_512(in + o + 128, w.fill + o + 128);
            pass_block_512(c, b, w, o + 64);
        }
        const uintptr_t toIn = reinterpret_cast<uintptr_t>(in) - reinterpret_cast<uintptr_t>(w.step);
        const uint8_t* p = w.step;
        if (outEnd - out >= ChunkMaxOut) {
            for (long s;;) {
                if ((s = p[0]) == 0) break;
                take_step_512<true>(p, toIn, out);
                p += s;
                if ((s = p[0]) == 0) break;
                take_step_512<false>(p, toIn, out);
                p += s;
            }
        } else {  // near the store's end
            for (long s; (s = p[0]) != 0 && outEnd - out >= StepMaxOut; p += s) take_step_512(p, toIn, out);
        }
        const long pos = p - w.step;
        in += pos;
        if (pos < Chunk) break;
    }
    inRef = in;
    outRef = out;
}
#endif

}  // namespace

Unpack unpack_byte_runs(const uint8_t*& inRef, const uint8_t* inEnd, uint8_t*& outRef, uint8_t* outEnd) {
    const uint8_t* in = inRef;
    uint8_t* out = outRef;
#ifdef PELORA_HAS_V3
    const formats::CpuLevel level = formats::cpu_level();
    if (level == formats::CpuLevel::V4) byte_runs_v4(in, inEnd, out, outEnd);
    else if (level == formats::CpuLevel::V3) byte_runs_v3(in, inEnd, out, outEnd);
#endif
    byte_runs_base(in, inEnd, out, outEnd);
    const Unpack result = byte_runs_exact(in, inEnd, out, outEnd);
    inRef = in;
    outRef = out;
    return result;
}

}  // namespace scene

// The byte-run code of a cell pattern section.
#include "scene/decompress.h"

#include <cstring>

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

}  // namespace scene

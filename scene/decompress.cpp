// The cell pattern section, whose first byte tells which of the two codes it holds.
#include "scene/decompress.h"

#include "formats/bytes.h"

namespace scene {

Unpack unpack_patterns(const uint8_t*& in, const uint8_t* inEnd, uint8_t*& out, uint8_t* outEnd) {
    if (in >= inEnd) return Unpack::Truncated;
    if (*in != 0x80) return unpack_byte_runs(in, inEnd, out, outEnd);
    if (inEnd - in < 5) {
        in = inEnd;
        return Unpack::Truncated;
    }
    const uint32_t count = formats::be32(in + 1);
    if (count == 0) return Unpack::Malformed;
    in += 5;
    return unpack_nibble_runs(in, inEnd, count, out, outEnd);
}

}  // namespace scene

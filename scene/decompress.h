// The three codes of a scene block's compressed sections: the nibble-run and byte-run codes of the cell
// pattern section and the map code of a frame map. Each decoder reads forward from `in`, never at or past
// `inEnd`, writes forward from `out`, never at or past `outEnd`, and moves both past what it read and
// wrote. It makes one pass and allocates nothing.
#pragma once

#include <cstdint>

namespace scene {

enum class Unpack : uint8_t {
    Ok,         // the stream ended where its code says
    Truncated,  // the data ran out before the stream's end
    Overflow,   // the output reached the store's end; everything up to it is written
    Malformed,  // the stream cannot be decoded (a nibble-run head with a count of 0)
};

// Decodes a cell pattern section: nibble-run code when its first byte is 0x80, byte-run code otherwise.
Unpack unpack_patterns(const uint8_t*& in, const uint8_t* inEnd, uint8_t*& out, uint8_t* outEnd);

// Nibble runs from the first byte after the 5-byte head, until at least `count` bytes are written. On Ok,
// `in` is just after the last byte from which a nibble was taken.
Unpack unpack_nibble_runs(const uint8_t*& in, const uint8_t* inEnd, uint32_t count, uint8_t*& out, uint8_t* outEnd);

// Byte runs from the first control byte; on Ok, `in` is just after the ending 0x80.
Unpack unpack_byte_runs(const uint8_t*& in, const uint8_t* inEnd, uint8_t*& out, uint8_t* outEnd);

// One map stream of native 16-bit cell words; on Ok, `in` is just after the ending 0xFF 0xFF. The run value
// starts at 0 in every stream.
Unpack unpack_map(const uint8_t*& in, const uint8_t* inEnd, uint16_t*& out, uint16_t* outEnd);

}  // namespace scene

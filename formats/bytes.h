// Byte-order helpers at named offsets, never a cast struct: big-endian for the game's data files and the
// disc's volume descriptors, little-endian for the WAVE and bitmap headers, the saved games and the store's
// numbers; and appenders to byte vectors for the writers of the authoring tools.
#pragma once

#include <cstddef>
#include <cstdint>

namespace formats {

inline uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
inline int16_t be16s(const uint8_t* p) { return static_cast<int16_t>(be16(p)); }

inline void put_be16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void put_be32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

inline void put_le16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put_le32(uint8_t* p, uint32_t v) {
    put_le16(p, static_cast<uint16_t>(v));
    put_le16(p + 2, static_cast<uint16_t>(v >> 16));
}

// Appends v to the end of a byte vector (the writers of the authoring tools), in the order `put` writes.
template <size_t N, typename Bytes, typename Value>
void append_as(Bytes& out, void (*put)(uint8_t*, Value), Value v) {
    uint8_t b[N];
    put(b, v);
    out.insert(out.end(), b, b + N);
}
template <typename Bytes>
void append_be16(Bytes& out, uint16_t v) { append_as<2>(out, put_be16, v); }
template <typename Bytes>
void append_be32(Bytes& out, uint32_t v) { append_as<4>(out, put_be32, v); }
template <typename Bytes>
void append_le16(Bytes& out, uint16_t v) { append_as<2>(out, put_le16, v); }
template <typename Bytes>
void append_le32(Bytes& out, uint32_t v) { append_as<4>(out, put_le32, v); }

}  // namespace formats

// The byte-order helpers under the scene layer's name (they live in platform/bytes.h, which the disc and
// WAVE readers below share), and the appenders the authoring tools' writers use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/bytes.h"

namespace scene {

using platform::be16;
using platform::be16s;
using platform::be32;
using platform::le16;
using platform::le32;
using platform::put_be16;
using platform::put_be32;
using platform::put_le16;
using platform::put_le32;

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

}  // namespace scene

// What the three decoders share: whole-vector loads and stores. Their fast loops are built for the
// processor levels of formats/cpu_level.h (the base x86-64 set, x86-64-v3 with AVX2 and BMI2, and v4
// with AVX-512BW where a decoder has a use for it); which one runs is formats::cpu_level().
#pragma once

#include <cstdint>
#include <cstring>

#include "formats/cpu_level.h"

namespace scene::detail {

using Bytes32 = uint8_t __attribute__((vector_size(32)));  // one AVX2 register, or two SSE2 ones
using Words16 = uint16_t __attribute__((vector_size(32)));

// 32-byte vectors pass by reference: by value their calling convention would differ between the base
// and v3 builds of the decoders.
inline void store32(uint8_t* p, const Bytes32& v) { std::memcpy(p, &v, 32); }
inline void load32(Bytes32& v, const uint8_t* p) { std::memcpy(&v, p, 32); }
inline void store_words16(uint16_t* p, const Words16& v) { std::memcpy(p, &v, 32); }

inline uint64_t load_be64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

}  // namespace scene::detail

// What the three decoders share: the two builds of their fast loops, and whole-vector loads and stores.
#pragma once

#include <cstdint>
#include <cstring>

namespace scene::detail {

// The decoders' fast loops are built for the base x86-64 instruction set and for processors with AVX2
// and BMI2 (x86-64-v3: three-operand vector forms, single-cycle variable shifts, bit gather and
// deposit); which one runs is the decoder level, chosen once from the processor and lowered by tests, so
// that every build, the sanitizer ones too, runs each form. PELORA_V3 marks a function built for v3: its
// helpers are always inlined into it, so that they are built for v3 as well.
#if defined(__x86_64__)
#define PELORA_DECODERS_V3 1
#define PELORA_V3 __attribute__((target("arch=x86-64-v3")))
#else
#define PELORA_V3
#endif

// 0 the base form; 1 AVX2 and BMI2; 2 the same with AVX-512BW where a decoder has a use for it.
int decoder_level();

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

}  // namespace scene::detail

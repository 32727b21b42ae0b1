// What the three decoders share: the two builds of their fast loops, and whole-vector loads and stores.
#pragma once

#include <cstdint>
#include <cstring>

namespace scene::detail {

// The decoders are built twice, for the base x86-64 instruction set and for processors with AVX2 and
// BMI2 (three-operand vector forms, single-cycle variable shifts); the loader picks one at start-up.
// The sanitizer builds keep the base form only, so the tests run both forms between them.
#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define PELORA_DECODER_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
// BMI2's bit gather, where the processor has it (tested once per call: an instruction the base build may
// not name, so it is written out).
inline bool has_bmi2() { return __builtin_cpu_supports("bmi2"); }
#else
#define PELORA_DECODER_CLONES
inline bool has_bmi2() { return false; }
#endif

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

// The processor levels that the decoders and the compositor are built for: one detection at start-up,
// one level in use (which tests lower, so that every build runs every form), one set of target
// attributes, and one naming of the forms: name_base, name_v3 and name_v4.
#pragma once

#include <cstdint>

namespace formats {

enum class CpuLevel : uint8_t {
    Base,  // x86-64 with SSE2, which every x86-64 processor has (elsewhere plain C++)
    V3,    // x86-64-v3: AVX2, BMI1 and BMI2, FMA, LZCNT, MOVBE, F16C
    V4,    // V3 with AVX-512F, AVX-512BW and AVX-512VL
};

// The level the fast forms run at: the processor's, or lower when a test asked.
CpuLevel cpu_level();

// Tests only: runs the fast forms at `level` (0 Base, 1 V3, 2 V4) or as far as the processor allows.
// Returns the level now in use.
int limit_cpu_level_for_testing(int level);

}  // namespace formats

// PELORA_V3 and PELORA_V4 mark a function built for that level; PELORA_V3_INLINE and PELORA_V4_INLINE
// its helpers, which are always inlined, so that they are built for it too. Each level's instruction sets
// are exactly the ones cpu_level tests for (with PRFCHW, whose write prefetch older processors read as a
// plain one).
#if defined(__x86_64__)
#define PELORA_HAS_V3 1
#define PELORA_V3 __attribute__((target("arch=x86-64-v3,prfchw")))
#define PELORA_V4 __attribute__((target("arch=x86-64-v3,avx512f,avx512bw,avx512vl,prfchw")))
#else
#define PELORA_V3
#define PELORA_V4
#endif
#define PELORA_V3_INLINE PELORA_V3 __attribute__((always_inline)) inline
#define PELORA_V4_INLINE PELORA_V4 __attribute__((always_inline)) inline

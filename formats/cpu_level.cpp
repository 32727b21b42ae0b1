// The processor level, detected once at start-up.
#include "formats/cpu_level.h"

#include <atomic>

namespace formats {

namespace {

CpuLevel detected_level() {
#if defined(PELORA_HAS_V3)
    __builtin_cpu_init();
#if defined(__clang__)
    // Clang names no instruction set levels: the features the fast forms use stand for them.
    const bool v3 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                    __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("fma");
#else
    const bool v3 = __builtin_cpu_supports("x86-64-v3");
#endif
    if (!v3) return CpuLevel::Base;
    const bool v4 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                    __builtin_cpu_supports("avx512vl");
    return v4 ? CpuLevel::V4 : CpuLevel::V3;
#else
    return CpuLevel::Base;
#endif
}

const CpuLevel Detected = detected_level();
// Read by the decoders on the loading thread while a test may lower it.
std::atomic<CpuLevel> Level{Detected};

}  // namespace

CpuLevel cpu_level() { return Level.load(std::memory_order_relaxed); }

int limit_cpu_level_for_testing(int level) {
    const int most = static_cast<int>(Detected);
    const int chosen = level < 0 ? 0 : level > most ? most : level;
    Level.store(static_cast<CpuLevel>(chosen), std::memory_order_relaxed);
    return chosen;
}

}  // namespace formats

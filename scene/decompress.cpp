// The cell pattern section, whose first byte tells which of the two codes it holds; and the decoder level
// that the three decoders share.
#include "scene/decompress.h"

#include <atomic>

#include "scene/bytes.h"
#include "scene/decoder_simd.h"

namespace scene {

namespace {

int supported_level() {
#ifdef PELORA_DECODERS_V3
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("bmi2")) return 0;
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") ? 2 : 1;
#else
    return 0;
#endif
}

const int SupportedLevel = supported_level();
std::atomic<int> Level{SupportedLevel};

}  // namespace

int detail::decoder_level() { return Level.load(std::memory_order_relaxed); }

int limit_decoder_level_for_testing(int level) {
    const int chosen = level < 0 ? 0 : level > SupportedLevel ? SupportedLevel : level;
    Level.store(chosen);
    return chosen;
}

Unpack unpack_patterns(const uint8_t*& in, const uint8_t* inEnd, uint8_t*& out, uint8_t* outEnd) {
    if (in >= inEnd) return Unpack::Truncated;
    if (*in != 0x80) return unpack_byte_runs(in, inEnd, out, outEnd);
    if (inEnd - in < 5) {
        in = inEnd;
        return Unpack::Truncated;
    }
    const uint32_t count = be32(in + 1);
    if (count == 0) return Unpack::Malformed;
    in += 5;
    return unpack_nibble_runs(in, inEnd, count, out, outEnd);
}

}  // namespace scene

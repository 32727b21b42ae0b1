// The scenario's buffers: the text of the scenario script.
#pragma once

#include <cstddef>
#include <cstdint>

namespace scenario {

constexpr size_t ScriptBufferSize = 8000;

inline uint8_t* ScriptBuffer = nullptr;

}  // namespace scenario

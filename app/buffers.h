// The shared buffers of every subsystem, allocated once, in one fixed order, by the window's creation
// step, the tools and the tests alike; released together.
#pragma once

#include <cstddef>

namespace app {

// Returns zero-filled memory that free() releases, or nullptr.
using BufferAllocator = void* (*)(size_t size);

// Allocates every shared buffer in order (no-op when they exist). On the first failure shows
// "mallocエラー", releases what was allocated and returns -1; else 0.
int allocate_shared_buffers(BufferAllocator allocate = nullptr);
// Releases every allocated buffer, in the order they were allocated.
void release_shared_buffers();

}  // namespace app

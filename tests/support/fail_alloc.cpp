// Preloaded into the pelora program by the window test: the one allocation of the voice bank's size
// (2,600,000 bytes, made zero-filled at the window's creation) fails, as on a machine out of memory.
#include <cstddef>

extern "C" void* __libc_calloc(size_t count, size_t size);

extern "C" void* calloc(size_t count, size_t size) {
    if (count * size == 2600000) return nullptr;
    return __libc_calloc(count, size);
}

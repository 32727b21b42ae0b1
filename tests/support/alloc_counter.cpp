// Allocation counting. In a plain build the C library's allocator is replaced by one that counts and
// hands over to the library's own (glibc supports replacing malloc this way, and its internal calls come
// here too); under a sanitizer, whose allocator must stay, its allocation hook counts instead.
#include "tests/support/alloc_counter.h"

#include <cstddef>

namespace {
thread_local uint64_t counted = 0;
}

namespace alloc_counter {
uint64_t allocations() { return counted; }
}  // namespace alloc_counter

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

// The sanitizer runtime's hook installer (its header does not ship with every compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));

namespace {
void on_malloc(const volatile void*, size_t) { ++counted; }
void on_free(const volatile void*) {}
struct InstallHooks {
    InstallHooks() { __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free); }
} installHooks;
}  // namespace

#else

extern "C" {
void* __libc_malloc(size_t size) noexcept;
void* __libc_calloc(size_t count, size_t size) noexcept;
void* __libc_realloc(void* block, size_t size) noexcept;
void* __libc_memalign(size_t alignment, size_t size) noexcept;
void __libc_free(void* block) noexcept;

void* malloc(size_t size) noexcept {
    ++counted;
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) noexcept {
    ++counted;
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) noexcept {
    ++counted;
    return __libc_realloc(block, size);
}
void* memalign(size_t alignment, size_t size) noexcept {
    ++counted;
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) noexcept {
    ++counted;
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
    ++counted;
    void* block = __libc_memalign(alignment, size);
    if (block == nullptr) return 12;  // ENOMEM
    *out = block;
    return 0;
}
void free(void* block) noexcept { __libc_free(block); }
}

#endif

// Counts the heap allocations the test process makes, whoever makes them (operator new, malloc, the C
// library itself), so a test can show that a piece of work allocates nothing.
#pragma once

#include <cstdint>

namespace alloc_counter {

// Allocations made so far by the calling thread.
uint64_t allocations();

// Counts the allocations of the calling thread between its construction and count().
class Scope {
public:
    Scope() : start_(allocations()) {}
    uint64_t count() const { return allocations() - start_; }

private:
    uint64_t start_;
};

}  // namespace alloc_counter

#include "alloc_fail.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace {

std::atomic<long> counted{0};
std::atomic<long> failing{0};

bool this_one_fails() {
    const long n = ++counted;
    if (n != failing.load()) return false;
    errno = ENOMEM;
    return true;
}

}  // namespace

void fail_allocation(long n) {
    failing = 0;
    counted = 0;
    failing = n;
}

long allocations_counted() { return counted.load(); }

// The linker sends the program's calls of malloc, realloc and calloc here and
// the __real_ names to the C library's (or a sanitizer's) own.
extern "C" {
void* __real_malloc(size_t size);
void* __real_realloc(void* block, size_t size);
void* __real_calloc(size_t count, size_t size);

void* __wrap_malloc(size_t size) { return this_one_fails() ? nullptr : __real_malloc(size); }
void* __wrap_realloc(void* block, size_t size) {
    return this_one_fails() ? nullptr : __real_realloc(block, size);
}
void* __wrap_calloc(size_t count, size_t size) {
    return this_one_fails() ? nullptr : __real_calloc(count, size);
}
}

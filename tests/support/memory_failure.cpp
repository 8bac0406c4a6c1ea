// Replaces the program's operator new and delete. In a file of their own, so that the compiler
// never inlines them into a standard allocator, where malloc and free behind new and delete read
// to it as a mismatch.
#include "tests/support/memory_failure.h"

#include <cstdlib>
#include <new>

namespace {
int requestsBeforeFailure = -1;  // -1: never fail
bool failed = false;
}  // namespace

void failMemoryRequestAfter(int successes) {
    requestsBeforeFailure = successes;
    failed = false;
}

bool memoryRequestFailed() {
    requestsBeforeFailure = -1;
    return failed;
}

void* operator new(std::size_t size) {
    if (requestsBeforeFailure == 0) {
        requestsBeforeFailure = -1;
        failed = true;
        throw std::bad_alloc();
    }
    if (requestsBeforeFailure > 0) --requestsBeforeFailure;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

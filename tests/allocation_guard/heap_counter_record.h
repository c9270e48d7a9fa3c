// What the platform's allocation hooks call: plain stores, no allocation, no locking (the
// test program runs one thread).
#pragma once

#include <cstddef>

// Where the allocation function that uses it will return to.
#define HEAP_CALLER __builtin_extract_return_addr(__builtin_return_address(0))

namespace heap_counter::detail {
void record(const char* function, void* caller, std::size_t size);
}

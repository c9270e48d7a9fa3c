// Counts the heap allocations that a module's code makes while the count is on.
//
// Linux: the test program defines malloc and its kin, so every allocation in the process,
// the modules' included, passes through it. Windows: a module's imports of the allocation
// functions are pointed at counting wrappers, so only that module's own calls are seen.
#pragma once

#include <cstddef>

namespace heap_counter {

struct Allocation {
    const char* function;  // the allocation function called
    void* caller;          // the address it returns to
    std::size_t size;
};

// What the count sees on this platform, for the report.
extern const char* const seen;

// Windows: redirect the module's imports; Linux: nothing to do.
void watch(void* module);

void start();
void stop();

// What was allocated between the latest start and stop (at most `capacity`, the rest only
// counted).
constexpr int capacity = 64;
int count();
const Allocation& allocation(int index);

// The C runtime's buffer for a stdio stream, made at the stream's first use.
bool is_stdio_buffer(const Allocation& allocation);
// Where the caller is, for the report: library, symbol.
void describe(const Allocation& allocation, char* text, std::size_t size);

// An allocation made the way a module makes one, to show that the counter sees it.
void allocate_as_a_module(void* module);

}  // namespace heap_counter

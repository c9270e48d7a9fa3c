/*
 * Holds the count that the platform hooks share: start zeroes it and turns recording on, record
 * stores up to capacity allocations and only counts the rest, and stop turns recording off.
 */
#include "heap_counter.h"

#include "heap_counter_record.h"

namespace heap_counter {

namespace detail {
bool counting = false;
int counted = 0;
Allocation seen[capacity];

void record(const char* function, void* caller, std::size_t size) {
    if (!counting) return;
    if (counted < capacity) seen[counted] = {function, caller, size};
    ++counted;
}
}  // namespace detail

void start() {
    detail::counted = 0;
    detail::counting = true;
}
void stop() { detail::counting = false; }
int count() { return detail::counted; }
// index must be below both count() and capacity, since entries past capacity are counted but never
// stored.
const Allocation& allocation(int index) { return detail::seen[index]; }

}  // namespace heap_counter

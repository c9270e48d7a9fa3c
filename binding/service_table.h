// The service routine table as C++ sees it: one slot per host routine, and the names that
// the binding looks up, both expanded from service_table.def.
#pragma once

namespace zel {

// Numbered by position in the table, from 0.
enum : int {
#define ZEL_SERVICE(slot, NAME, name, kind, forwarder, callable, ...) service_##NAME,
#include "service_table.def"
#undef ZEL_SERVICE
    service_count
};

// The slot column is there for the reader: it must say the entry's position.
#define ZEL_SERVICE(slot, NAME, name, kind, forwarder, callable, ...) \
    static_assert(slot == service_##NAME, "the slot written for " #NAME " is not its position");
#include "service_table.def"
#undef ZEL_SERVICE

extern const char* const service_names[service_count];
extern void** const service_slots[service_count];

}  // namespace zel

// The slots keep the names that the forwarders in assembly refer to.
extern "C" {
#define ZEL_SERVICE(slot, NAME, name, kind, forwarder, callable, ...) extern void* g##name##sym;
#include "service_table.def"
#undef ZEL_SERVICE
}

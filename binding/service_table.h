// The service routine table as C++ sees it: one slot per host routine, and the names that
// the binding looks up, both expanded from service_table.def.
#pragma once

namespace zel {

enum : int {
#define ZEL_SERVICE(slot, NAME, name, kind, forwarder, callable) service_##NAME = slot,
#include "service_table.def"
#undef ZEL_SERVICE
    service_count
};

extern const char* const service_names[service_count];
extern void** const service_slots[service_count];

}  // namespace zel

// The slots keep the names that the forwarders in assembly refer to.
extern "C" {
#define ZEL_SERVICE(slot, NAME, name, kind, forwarder, callable) extern void* g##name##sym;
#include "service_table.def"
#undef ZEL_SERVICE
}

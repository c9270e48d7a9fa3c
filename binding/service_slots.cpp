#include "service_table.h"

// Zero-initialised, so every slot is empty from load until the host's first binding.
extern "C" {
#define ZEL_SERVICE(slot, NAME, name, kind, forwarder, callable, ...) void* g##name##sym = nullptr;
#include "service_table.def"
#undef ZEL_SERVICE
}

namespace zel {

const char* const service_names[service_count] = {
#define ZEL_SERVICE(slot, NAME, name, kind, forwarder, callable, ...) #NAME,
#include "service_table.def"
#undef ZEL_SERVICE
};

void** const service_slots[service_count] = {
#define ZEL_SERVICE(slot, NAME, name, kind, forwarder, callable, ...) &g##name##sym,
#include "service_table.def"
#undef ZEL_SERVICE
};

}  // namespace zel

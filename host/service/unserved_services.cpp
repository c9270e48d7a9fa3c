// The service routines that the stand-in host does not serve: each is exported under its
// name, does nothing and yields zero of its kind, expanded from the service routine table.
#include <cstdint>
#include <cstdio>

#include "export.h"
#include "service/host_services.h"

namespace zelhost {
namespace {
bool tracing = false;

void report(const char* name) {
    if (tracing) std::fprintf(stderr, "zelhost: %s called; the stand-in host does nothing for it\n", name);
}
}  // namespace

void trace_unserved_services(bool on) { tracing = on; }

}  // namespace zelhost

// The routines served for real (served_services.cpp) are marked so that the expansion
// passes over them: ZELHOST_SERVED(NAME) is 1 for these, 0 for every other name. A name
// misspelt here gets a stub as well as its real routine, and the link fails on the pair.
#define ZELHOST_SERVED_GENERICINDEX ~, 1
#define ZELHOST_SERVED_GENERIC ~, 1
#define ZELHOST_SERVED_NAMAR ~, 1
#define ZELHOST_SERVED_NAMEEXP ~, 1
#define ZELHOST_SERVED_LONGNAME_DLL ~, 1
#define ZELHOST_SECOND(first, second, ...) second
#define ZELHOST_SECOND_OF(...) ZELHOST_SECOND(__VA_ARGS__)
#define ZELHOST_SERVED(NAME) ZELHOST_SECOND_OF(ZELHOST_SERVED_##NAME, 0, ~)
#define ZELHOST_JOIN(a, b) ZELHOST_JOIN_(a, b)
#define ZELHOST_JOIN_(a, b) a##b

#define ZELHOST_ZERO_REAL float
#define ZELHOST_ZERO_INTEGER std::int32_t
#define ZELHOST_ZERO_SUBROUTINE void

// The routines take no parameters: the caller's arguments are simply left where they lie.
#define ZELHOST_STUB_0(NAME, kind)               \
    ZEL_EXPORT ZELHOST_ZERO_##kind NAME() {      \
        zelhost::report(#NAME);                  \
        return static_cast<ZELHOST_ZERO_##kind>(0); \
    }
#define ZELHOST_STUB_1(NAME, kind)

#define ZEL_SERVICE(slot, NAME, name, kind, forwarder, callable) \
    ZELHOST_JOIN(ZELHOST_STUB_, ZELHOST_SERVED(NAME))(NAME, kind)
#include "service_table.def"
#undef ZEL_SERVICE

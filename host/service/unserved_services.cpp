// What the stand-ins of the routines that the host does not serve report. The stand-ins
// themselves are written from the service routine table, beside the routines that
// served_services.cpp defines (zelhost_unserved.cpp in the build tree): each is exported
// under its name, does nothing and yields zero of its kind.
#include <cstdio>

#include "service/host_services.h"

namespace zelhost {
namespace {
bool tracing = false;
}  // namespace

void trace_unserved_services(bool on) { tracing = on; }

void report_unserved_call(const char* name) {
    if (tracing) std::fprintf(stderr, "zelhost: %s called; the stand-in host does nothing for it\n", name);
}

}  // namespace zelhost

// A library that the host process loads besides the module, exporting two routines under
// the host's service names. Binding must not take them.
#include "host_export.h"

namespace {
int calls = 0;
}

HOST_EXPORT int decoy_calls() { return calls; }
HOST_EXPORT void GENERIC() { ++calls; }
HOST_EXPORT int NOCOND() { return ++calls; }

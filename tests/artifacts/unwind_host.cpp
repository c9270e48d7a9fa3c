// A host for the debugger check of the thunks' unwind information: user code calls NAMAR
// through its thunk once before binding (the empty-slot path) and once after (the jump to
// the host's routine), each time from a function of its own that the backtrace must reach.
#include <cstdint>

#include "module.h"
#include "recording_host.h"

namespace {
void* namar = nullptr;
}

// A real call, not a tail jump, so that this function is on the stack while the thunk runs.
extern "C" __attribute__((noinline)) int user_code_calling_namar() {
    char group[8] = "HEAT   ";
    std::int32_t nodes[4] = {};
    std::int32_t count = -1;
    fake_host::call_words(namar, std::array<std::int64_t, 4>{fake_host::word(group), fake_host::word(nodes),
                                                             fake_host::word(&count), 7});
    asm volatile("" ::: "memory");
    return count;
}

int main() {
    fake_host::Library probe = fake_host::open_probe("zelopen_probe");
    namar = probe.routines.service[zel::service_NAMAR];
    const int unbound = user_code_calling_namar();
    probe.initialize();
    fake_host::set_behaviour(zel::service_NAMAR, [](const fake_host::Words& w) { *fake_host::pointer<std::int32_t>(w[2]) = 3; });
    const int bound = user_code_calling_namar();
    return unbound == -1 && bound == 3 ? 0 : 1;
}

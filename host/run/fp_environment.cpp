/*
 * Captures and installs a floating-point environment as the C fenv state plus the SSE control
 * register, and keeps the module's latest one in a process-wide optional.
 */
#include "run/fp_environment.h"

#include <optional>

#include <xmmintrin.h>

namespace zelhost {

namespace {

std::optional<FpEnvironment> module_environment;

}  // namespace

FpEnvironment FpEnvironment::current() {
    FpEnvironment e;
    std::fegetenv(&e.environment);
    e.sse_control = _mm_getcsr();
    return e;
}

void FpEnvironment::install() const {
    std::fesetenv(&environment);
    _mm_setcsr(sse_control);
}

void keep_module_environment(const FpEnvironment& environment) { module_environment = environment; }

// Does nothing until keep_module_environment has been called, so the current environment stays.
void install_module_environment() {
    if (module_environment) module_environment->install();
}

}  // namespace zelhost

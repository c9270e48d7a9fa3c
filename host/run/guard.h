// Watch over the calls into a module, which runs in zelhost's own process: a crash
// (a Linux signal, a Windows exception), a module that ends the process, a call that never
// returns, a sanitizer's stop or an interruption each conclude the run's outcome
// (run/outcome.h) with where the run was and what the outputs hold.
#pragma once

#include "run/fp_environment.h"

#include <optional>

namespace zelhost {

// Once, before the first call; a watchdog thread ends a call that takes longer than
// call_timeout seconds (--call-timeout), unless that is beyond what the clock can count.
void guard_module_calls(double call_timeout);

// Marks a call into the module at a model time for as long as it lives, named by what the
// host is doing in a user's words ("in USER1", never an exported helper's name); the call
// runs in the module's floating-point environment (run/fp_environment.h).
class GuardedCall {
public:
    GuardedCall(const char* doing, double time);
    ~GuardedCall();
    GuardedCall(const GuardedCall&) = delete;
    GuardedCall& operator=(const GuardedCall&) = delete;

private:
    // zelhost's floating-point environment, which the call gets back whatever the module
    // made of it: a rounding mode, enabled traps or subnormals flushed to zero would
    // otherwise change zelhost's arithmetic from then on, its clock of output times included.
    FpEnvironment zelhosts_;
};

}  // namespace zelhost

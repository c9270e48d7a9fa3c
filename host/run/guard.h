// Watch over the calls into a module, which runs in zelhost's own process: a crash
// (a Linux signal, a Windows exception), a module that ends the process, a call that never
// returns, or an interruption must each end zelhost with a message that says where the run
// was and what the outputs hold, and exit status 1 (an interruption ends as the signal
// does, as shells expect).
#pragma once

#include <optional>
#include <string>

namespace zelhost {

// Once, before the first call; with a timeout, a watchdog thread ends a call that takes
// longer than that many seconds.
void guard_module_calls(std::optional<double> call_timeout);

// What an abnormal end adds about the outputs, e.g. "run.csv holds the rows up to
// t = 20.000 s"; kept up to date as the run goes.
void guard_note(const std::string& note);

// Marks a call of a module's routine at a model time for as long as it lives.
class GuardedCall {
public:
    GuardedCall(const char* routine, double time);
    ~GuardedCall();
    GuardedCall(const GuardedCall&) = delete;
    GuardedCall& operator=(const GuardedCall&) = delete;
};

}  // namespace zelhost

// The run happens in a process of its own, watched by the process the user started, which
// holds no module and does nothing but wait. The run's process concludes its outcome in
// a record they share (run/outcome.h); when it ends without having concluded (a module
// that calls _exit or ExitProcess, ends the process from a thread of its own, makes the
// system call itself, or is killed), the supervisor says so with what the CSV holds and
// exits with 1. A process that concluded a failure stays a failure whatever its
// module's destructors do after, and one that concluded success but then failed (a crash
// or a nonzero status on the way out) is a failure too.
#pragma once

namespace zelhost {

// Returns in the process that is to run the model. The supervising process waits in here
// for it and ends with the status its outcome gives; it ends as the signal does when the
// run was interrupted.
void supervise_run();

}  // namespace zelhost

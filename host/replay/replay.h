// `zelhost replay TRACE [--module PATH]`: zelhost as the host of a recorded run. It binds,
// hands the module the recorded blocks, arrays and calls, answers each service call from the
// trace, and stops at the first thing the module does otherwise.
#pragma once

#include <string>

namespace zelhost {

enum class ReplayVerdict { same, different, failed };

struct ReplayResult {
    ReplayVerdict verdict = ReplayVerdict::failed;
    std::string message;  // what differs, or why the replay failed, or what was replayed
};

// module_path empty: the module the trace names if it is there, else zelhost's own.
ReplayResult replay_trace(const std::string& trace_path, const std::string& module_path);

}  // namespace zelhost

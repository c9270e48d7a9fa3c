// A program run as a process of its own, for a sweep's cases: its standard error goes to a
// file, its standard input and output to the null device, and whatever ends it (an exit, a
// signal, an exception on Windows, a kill) is told apart.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelhost {

struct ProcessEnd {
    std::optional<int> exit_status;  // none: it did not exit by itself
    std::string how;                 // otherwise: "signal 11 (Segmentation fault)", "access violation", ...
};

class Process {
public:
    // Starts arguments[0] (an absolute path) with the rest as its arguments, in the folder
    // given; nothing and why when it cannot.
    static std::unique_ptr<Process> start(const std::vector<std::string>& arguments, const std::string& error_file,
                                          const std::string& folder, std::string& error);
    virtual ~Process() = default;

    // Its end, once it has ended; nothing while it runs.
    virtual std::optional<ProcessEnd> poll() = 0;
    // Ends it at once (SIGKILL, TerminateProcess); poll() then tells it has ended.
    virtual void kill() = 0;
};

}  // namespace zelhost

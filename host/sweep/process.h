// A program run as a process of its own, for a sweep's cases and Slurm's commands: its
// standard error goes to a file, its standard input and output to the null device (or to
// the same file), and whatever ends it (an exit, a signal, an exception on Windows, a kill)
// is told apart.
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

// How a sweep starts a program: a case's zelhost, or one of Slurm's commands.
struct Command {
    std::vector<std::string> arguments;  // [0]: an absolute path, or with search a name found along PATH
    bool search = false;
    std::string folder;  // where it runs; empty: where zelhost does
    std::string output;  // the file its standard error goes to, and its standard output with both_streams
    bool both_streams = false;
    // Its own process group: Ctrl-C at the terminal reaches zelhost alone, which then decides
    // (a Slurm command interrupted that way would pass for one that failed). Once it has
    // ended, or is ended, so has every process it started (a case's zelhost runs the model
    // in a process of its own), and none writes to its output any more. On Windows, a job.
    bool own_group = false;
};

class Process {
public:
    // Starts the command; nothing and why when it cannot.
    static std::unique_ptr<Process> start(const Command& command, std::string& error);
    virtual ~Process() = default;

    // Its end, once it has ended; nothing while it runs.
    virtual std::optional<ProcessEnd> poll() = 0;
    // Ends it at once (SIGKILL, TerminateProcess), with its group; poll() then tells it has
    // ended.
    virtual void kill() = 0;
};

}  // namespace zelhost

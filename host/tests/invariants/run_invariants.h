// The invariants every zelhost run keeps, whatever the model and the module do (stated in
// docs/zelhost.md), checked on what a run left behind: its exit status, its CSV and what
// it printed. The test harness checks them after each run it makes, on both targets; a
// fuzzer of whole runs can check them after each of its runs.
#pragma once

#include <string>
#include <vector>

namespace zelhost {

struct FinishedRun {
    std::vector<std::string> arguments;  // zelhost's command line, without the program
    int status = 0;                      // its exit status
    std::string csv;                     // the CSV file's bytes, or empty when there is none
    std::string printed;                 // its standard output
};

// Each invariant the run broke, in words; none when it kept them all (or when its command
// line or model could not be used, so that it ran nothing).
std::vector<std::string> broken_invariants(const FinishedRun& run);

}  // namespace zelhost

// What the benchmarks measure, as a host sees it. A workload makes a number of calls into
// the library (or, for a baseline, does the same work without it), so that one program can
// count its instructions under callgrind and another can time it.
#pragma once

#include <vector>

namespace bench {

struct Workload {
    const char* name;
    const char* baseline;  // the workload this one is compared with, or null
    long calls;            // how many calls make one measurement
    bool needs_binding;    // false: run while every slot of the library is still empty
    void (*prepare)();     // not measured: the model's shape, for example
    void (*run)(long calls);
};

// Loads the library's modules, without binding them.
void open_library();
// Before a workload runs: binds the modules if it is the first to need them bound, then
// prepares it.
void get_ready(const Workload& workload);

// Every workload, in the order they must run: those that need empty slots come first.
const std::vector<Workload>& workloads();

}  // namespace bench

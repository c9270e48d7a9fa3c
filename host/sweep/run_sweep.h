// zelhost sweep: every case of a sweep file run by zelhost in a process of its own, on this
// machine's cores or as a Slurm job array, and their results merged into one summary.
//
// The sweep's folder holds cases/NAME/ per case (case.toml: its result and a fingerprint of
// its inputs; errors.txt: what zelhost said; NAME.csv on request), then summary.csv,
// summary.json, margins.dat and margins.gp. A case whose case.toml holds the fingerprint of
// its inputs as they are now is not run again, so an interrupted sweep goes on where it
// stopped.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zelhost {

struct SweepOptions {
    std::string sweep_file;
    std::string out;     // the sweep's folder; empty: the sweep file's name without .toml
    std::string module;  // empty: the sweep file's, or the default module
    int jobs = 0;        // cases at a time; 0: one per core
    bool quiet = false;
    bool slurm = false;
    std::string partition, account, time_limit;  // passed to sbatch
    int cases_per_task = 1;
    std::optional<long long> task;  // a Slurm array task's own cases, run by the task
};

struct ParsedSweepOptions {
    std::optional<SweepOptions> options;
    std::string error;
};

// The arguments after "sweep".
ParsedSweepOptions parse_sweep_options(const std::vector<std::string>& arguments);

extern const char sweep_usage_text[];

// Runs the sweep; the exit status: 0 every case met its requirements, 3 every case
// completed but some violated one, 1 a case failed or the sweep could not run.
int run_sweep(const SweepOptions& options);

}  // namespace zelhost

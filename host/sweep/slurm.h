// A sweep's cases as a Slurm job array. zelhost writes the cases still to run into
// DIR/slurm/pending.txt and a job script that runs "zelhost sweep --task N" in each array
// task, submits it with sbatch, follows it with squeue until it has left the queue, and the
// summary is then merged from the results the tasks wrote into the shared folder.
#pragma once

#include "sweep/case_runner.h"

#include <string>
#include <vector>

namespace zelhost {

struct SlurmOptions {
    std::string partition, account, time_limit;  // sbatch's --partition, --account, --time
    int cases_per_task = 1;
    std::string sweep_file;
    std::string module;  // as --module named it, or empty
};

// Submits the pending cases and waits for the job; missing then holds, for each case left
// without a result, why. False with error when the job could not be submitted.
bool run_on_slurm(const CaseRunner& runner, const Sweep& sweep, const std::vector<CaseJob>& pending,
                  const SlurmOptions& options, bool quiet, std::vector<std::string>& missing, bool& interrupted,
                  std::string& error);

// The cases that array task number task runs.
bool task_cases(const std::string& out, long long task, int cases_per_task, const Sweep& sweep,
                std::vector<std::size_t>& cases, std::string& error);

}  // namespace zelhost

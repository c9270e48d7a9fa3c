// The command line of zelhost sweep: one record per option, as zelhost's own
// (cli/options.h), from which come the parsing, its --help and its options table in
// docs/zelhost.md.
#pragma once

#include "cli/option_records.h"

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
    bool help = false;
    bool slurm = false;
    std::string partition, account, time_limit;  // passed to sbatch
    int cases_per_task = 1;
    std::optional<long long> task;  // a Slurm array task's own cases, run by the task
};

using SweepOptionRecord = OptionRecordOf<SweepOptions>;

extern const std::vector<SweepOptionRecord> sweep_option_records;

using ParsedSweepOptions = ParsedOf<SweepOptions>;

// The arguments after "sweep". -j takes its number attached too, as make does (-j8).
ParsedSweepOptions parse_sweep_options(const std::vector<std::string>& arguments);

// The text of zelhost sweep --help.
std::string sweep_usage_text();

// The sweep's options table of docs/zelhost.md, in Markdown.
std::string sweep_options_table();

}  // namespace zelhost

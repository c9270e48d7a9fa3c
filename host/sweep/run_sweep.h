// zelhost sweep: every case of a sweep file run by zelhost in a process of its own, on this
// machine's cores or as a Slurm job array, and their results merged into one summary.
//
// The sweep's folder holds cases/NAME/ per case (case.toml: its result and a fingerprint of
// its inputs; errors.txt: what zelhost said; NAME.csv on request), then summary.csv,
// summary.json, margins.dat and margins.gp. A case whose case.toml holds the fingerprint of
// its inputs as they are now is not run again, so an interrupted sweep goes on where it
// stopped.
#pragma once

#include "cli/sweep_options.h"
#include "run/outcome.h"

namespace zelhost {

// Runs the sweep. Its ending: done, every case met its requirements; violated, every case
// completed but some violated one; failed, a case failed; unusable, the sweep could not
// run; interrupted.
Ending run_sweep(const SweepOptions& options);

}  // namespace zelhost

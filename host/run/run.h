// A run of a model through a module, driven as the real host drives it:
//
//   bind once (InitializeZELSubroutines), then at every call time t_j, j = 0 .. J:
//     integrate to t_j (from j = 1 on) with the heat loads as the module last left them,
//       handing the observer the state at each output time before t_j on the way;
//     copy the host's six data blocks into the module (InitData_*);
//     User1Function, call flag 1, then UserfFunction, each checked for temperatures and
//       heat loads that are not finite numbers;
//     copy the module's blocks back into the host's (GetData_*);
//     hand the state to the call's observer, then to the output's if t_j is an output time.
//
// User1Function gets the temperatures (DOUBLE) in position 2, the heat loads (REAL) in 4,
// the time (DOUBLE) in 7 and the call flag (INTEGER) in 10, the arrays from node position
// 1. The stand-in host gives no meaning to the other positions, nor to any of the 18 of
// UserfFunction: each of those is the address of a 512-byte area of its own, zeroed before
// every call. The time and the flag are copies, so a module cannot move the host's clock.
#pragma once

#include "model/model.h"
#include "run/module.h"
#include "solver/solver.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zelhost {

struct DataBlocks {
    std::vector<unsigned char> bytes[block_count];
};

// Zero, but for the REAL blocks the model sets.
DataBlocks initial_blocks(const Model& model);
float block_real(const DataBlocks& blocks, Block block);

using StepObserver = std::function<void(const State& state, std::int64_t step, std::int64_t last_step)>;
using CallObserver = std::function<void(const State& state)>;
// dT/dt (K/s, by position) at the start and the end of each step the solver accepted.
using RateObserver = std::function<void(double start_time, const std::vector<double>& start_rate, double end_time,
                                        const std::vector<double>& end_rate)>;

// Serves the model to the module for the time of the run. A run that goes wrong (a
// temperature or a heat load the solver cannot take, a step that cannot converge) stops
// there and says why; the observer has then seen every output time before it. Beside the
// output times, called sees the state after each call of the module (with the loads it
// set), stepped each step the solver accepted and rated the rates of change at its ends
// (computed only for an observer that wants them).
std::optional<RunFailure> run_model(const Model& model, const Module& module, DataBlocks& blocks,
                                    const StepObserver& observe, const CallObserver& called = {},
                                    const AcceptedStepObserver& stepped = {}, const RateObserver& rated = {});

}  // namespace zelhost

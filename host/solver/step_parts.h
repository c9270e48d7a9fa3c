// What every one-step method does the same way around its own stages: the step's start (the
// boundaries set, the arithmetic nodes answering a jump, the negligible nodes settled, the
// flows there), the heat the boundaries took over the step, and the error estimate filtered
// through the stage matrix and judged node by node.
#pragma once

#include "solver/newton.h"
#include "solver/settling.h"
#include "solver/state.h"
#include "solver/step_method.h"

#include <optional>
#include <vector>

namespace zelhost {

// The step's start from state at its time: start and its flows start_flows (by position),
// with the nodes of negligible capacitance settled for the stages' coefficient d.
std::optional<RunFailure> begin_step(const Network& network, StageSolver& solver, Settling& settling, State& state,
                                     Systems systems, double d, bool from_history, std::vector<double>& start,
                                     std::vector<double>& start_flows);

// Summed over the unknowns, a method's stage equations say that the heat stored over the step
// is what the loads gave less what the boundaries took; the flows between two unknowns cancel
// from that sum. So what the boundaries took is taken from it, not from the flows into them:
// those are what Newton's iteration left them, and through a coupling that ties a node to a
// boundary, or beside a capacitance a table makes large, a small error of a temperature is a
// large one of heat. energy holds the loads' heat over the step; this sets to_boundaries.
void heat_to_boundaries(const Network& network, const std::vector<double>& start, const std::vector<double>& end,
                        EnergyFlows& energy);

// The error estimate (heat, by unknown) filtered through (C - d J)^-1, so that components the
// method damps do not count as error, and its largest over the nodes into attempt.
void judge_error(const Network& network, const LinearSystem& stage_system, std::vector<double>& error_estimate,
                 StepAttempt& attempt);

}  // namespace zelhost

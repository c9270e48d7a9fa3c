// Nodes of negligible capacitance (a film, a sensor's bead) settled at a step's start, and
// the arithmetic nodes balanced when the library's loads move: what any step method does
// before its stages, on the network's balance equations.
#pragma once

#include "solver/network.h"
#include "solver/newton.h"
#include "solver/state.h"

#include <optional>
#include <vector>

namespace zelhost {

class Settling {
public:
    Settling(Network& network, StageSolver& solver, double tolerance);

    // Settles the nodes whose time constant is negligible beside the step's coefficient d
    // at the step's start: start and its flows start_flows (at state.time, from the right)
    // and the state's temperatures of the nodes settled move; the heat they give up goes
    // on through their couplings (into the state's energy where a boundary takes it).
    std::optional<RunFailure> settle(State& state, std::vector<double>& start, std::vector<double>& start_flows,
                                     double d, LinearSystem& balance);

private:
    std::optional<RunFailure> pass_on_settled_heat(State& state, std::vector<double>& start, LinearSystem& balance);

    Network& network_;
    StageSolver& solver_;
    double tolerance_;
    // By unknown: what a balance solves for, the arithmetic nodes and the nodes of
    // negligible capacitance while they settle; and the heat's integral passed on.
    std::vector<char> balancing_;
    std::vector<double> passed_;
    std::vector<double> unsettled_;  // by position: temperatures before the nodes settled
};

}  // namespace zelhost

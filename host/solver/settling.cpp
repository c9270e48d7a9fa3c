#include "solver/settling.h"

namespace zelhost {

namespace {

// A node whose time constant, its capacitance over the slope of its flows, is below this
// fraction of the step's coefficient d settles within the step's first instants.
constexpr double negligible_time_constant = 1e-6;
// Such a node is settled when its flows are off balance by more than this fraction of the
// tolerance, in kelvin.
constexpr double settled_within = 1e-2;
// Rounds of settling at one step's start; what is left off balance after them the step's
// own error control sees.
constexpr int settling_rounds_max = 6;

}  // namespace

Settling::Settling(Network& network, StageSolver& solver, double tolerance)
    : network_(network), solver_(solver), tolerance_(tolerance), balancing_(network.arithmetic_flags()) {
    passed_.assign(network.unknowns(), 0.0);
    unsettled_.assign(network.node_count() + 1, 0.0);
}

// A node of negligible capacitance reaches the balance of its flows within a few of its
// time constants, far below the step, whatever it starts from. Left where the start or a
// jump of a load put it, a method's first stage would carry its distance from that balance
// through the step, and the error estimate would take it for error however short the step.
// So it is balanced at the step's start, in the state itself (a shorter retry starts from
// there), as an arithmetic node is; the heat it gives up doing so goes on through its
// couplings (pass_on_settled_heat). That heat moves the neighbours it reaches, and the
// node's balance with them: a node settled once stays among the balanced ones, with any
// neighbour the heat made negligible in turn, for a few rounds while one of them is off
// balance. Each round passes on less, by about the capacitance of the settled nodes over
// that of their neighbours.
std::optional<RunFailure> Settling::settle(State& state, std::vector<double>& start, std::vector<double>& start_flows,
                                           double d, LinearSystem& balance) {
    std::optional<RunFailure> failure;
    for (int round = 0; round < settling_rounds_max && !failure &&
                        network_.mark_negligible({start, state.time, false}, start_flows,
                                                 negligible_time_constant * d, settled_within * tolerance_, balancing_);
         ++round) {
        balance.factored = false;  // it balanced other nodes
        unsettled_ = start;
        failure = solver_.solve(balance, start, state.heat_load, state.time, false, 1.0, &balancing_);
        if (!failure) failure = pass_on_settled_heat(state, start, balance);
        if (!failure) {
            for (std::size_t u = 0; u < network_.unknowns(); ++u)
                if (balancing_[u] && !network_.arithmetic(u))
                    state.temperature[network_.position(u)] = start[network_.position(u)];
            network_.flows({start, state.time, false}, state.heat_load, start_flows);
        }
    }
    balancing_ = network_.arithmetic_flags();
    balance.factored = false;
    return failure;
}

// The heat the settled nodes gave up, E(unsettled) - E(start) each, leaves them as it would
// over their short transient, while the nodes around them stand still: linearised, the
// transient's integral x = integral of (T - T_settled) dt solves -J x = that heat on the
// settled nodes (arithmetic nodes pass heat through), and a coupling from a settled node
// to another carries its slope times x out of the settled ones. The heat so passed adds up
// to what was given up, whatever J is, as the column sums of -J over the settled nodes are
// the slopes of the couplings leaving them: the energy balance stays closed. A boundary
// takes its share; a node with capacitance warms by its share over its capacitance.
std::optional<RunFailure> Settling::pass_on_settled_heat(State& state, std::vector<double>& start,
                                                         LinearSystem& balance) {
    bool any = false;
    for (std::size_t u = 0; u < network_.unknowns(); ++u) {
        const std::size_t p = network_.position(u);
        passed_[u] = balancing_[u] ? network_.stored(u, {{1.0, unsettled_[p]}, {-1.0, start[p]}}) : 0.0;
        any = any || passed_[u] != 0.0;
    }
    if (!any) return std::nullopt;
    if (auto failure = solver_.refresh(balance, start, state.time, false, 1.0, &balancing_)) return failure;
    balance.lu.solve(passed_);
    const auto receive = [&](std::size_t p, double heat) {
        const std::size_t u = network_.unknown(p);
        if (u == no_unknown) {
            state.energy.to_boundaries += heat;
            return;
        }
        const double warming = network_.warming_by(u, start[p], heat);
        start[p] += warming;
        state.temperature[p] += warming;
    };
    network_.pass_on({start, state.time, false}, balancing_, passed_, receive);
    return network_.check(start, state.time);
}

}  // namespace zelhost

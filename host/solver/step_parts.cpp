#include "solver/step_parts.h"

#include <cmath>

namespace zelhost {

std::optional<RunFailure> begin_step(const Network& net, StageSolver& solver, Settling& settling, State& state,
                                     Systems systems, double d, bool from_history, std::vector<double>& start,
                                     std::vector<double>& start_flows) {
    const double t0 = state.time;
    start = state.temperature;
    net.set_boundaries(start, t0, false);
    // A boundary or a load that jumps here moves the arithmetic nodes' balance with it: they
    // answer at once, before any heat is counted over the step.
    if (net.any_arithmetic() && !from_history && net.jumps_at(t0))
        if (auto f = solver.solve(systems.balance, start, state.heat_load, t0, false, 1.0, &net.arithmetic_flags()))
            return f;
    net.flows({start, t0, false}, state.heat_load, start_flows);
    if (auto f = settling.settle(state, start, start_flows, d, systems.balance)) return f;
    // The arithmetic nodes are balanced at t0, whatever roundoff left in their flows.
    for (std::size_t u = 0; u < net.unknowns(); ++u)
        if (net.arithmetic(u)) start_flows[net.position(u)] = 0.0;
    return std::nullopt;
}

void heat_to_boundaries(const Network& net, const std::vector<double>& start, const std::vector<double>& end,
                        EnergyFlows& energy) {
    double stored_over_step = 0.0;
    for (std::size_t u = 0; u < net.unknowns(); ++u)
        if (!net.arithmetic(u))
            stored_over_step += net.stored(u, {{1.0, end[net.position(u)]}, {-1.0, start[net.position(u)]}});
    // A network without boundaries hands heat to none: what the sum leaves there is rounding.
    if (net.has_boundaries()) energy.to_boundaries = energy.model_loads + energy.module_loads - stored_over_step;
}

void judge_error(const Network& net, const LinearSystem& stage_system, std::vector<double>& error_estimate,
                 StepAttempt& attempt) {
    stage_system.lu.solve(error_estimate);
    for (std::size_t u = 0; u < net.unknowns(); ++u) {
        double e = std::fabs(error_estimate[u]);
        // The heat a step gets wrong stays in the node: where its capacitance is high (a
        // melt) it hardly moves the temperature, but once the capacitance falls back it moves
        // it as far as the lowest capacitance of the table lets it. The filter divided that
        // heat by the matrix's diagonal, the capacitance it was made at and the couplings'
        // share over the step; the error is the heat over that diagonal at the lowest.
        if (net.capacitance_varies(u)) {
            const double diagonal_value = stage_system.values[net.diagonal(u)];
            const double at_lowest = diagonal_value - stage_system.capacitance[u] + net.lowest_capacitance(u);
            if (at_lowest > 0.0 && diagonal_value > at_lowest) e *= diagonal_value / at_lowest;
        }
        if (!(e <= attempt.error)) attempt.error = e, attempt.worst = net.position(u);
    }
    attempt.ok = std::isfinite(attempt.error);
    if (!attempt.ok) attempt.failure = "the error estimate is not a finite number";
}

}  // namespace zelhost

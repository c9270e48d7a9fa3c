/*
 * Runs the transient integration: Impl holds the network, the stage solver, the step method and
 * two pairs of linear systems, one for the run's own steps and one for steps to sampled times.
 * advance_to first rebalances the arithmetic nodes if the library's loads changed since the last
 * balance. It then loops: it takes the proposed step length, clips it to the next breakpoint or
 * end_time, and asks the method for an attempt. An accepted attempt updates the state, its energy
 * and the next proposal, and a rejected one only shrinks the proposal. A sampled time inside an
 * accepted step is reached by a separate step from that step's saved start, so sampling never
 * changes the run's own steps.
 */
#include "solver/solver.h"

#include "solver/esdirk4.h"
#include "solver/step_control.h"
#include "solver/tr_bdf2.h"
#include "text/format.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelhost {

// stage_solver keeps references to network, tolerance and counts, so those members must stay
// declared before it: members are initialized in declaration order.
struct Solver::Impl {
    Network network;
    double tolerance;
    bool too_wide = false;  // the factor would be too big: nothing past the pattern is made
    SolverCounts counts;
    StageSolver stage_solver;
    LinearSystem stages, balance;
    // Those of the steps to sampled times, which the run's own steps never see.
    LinearSystem sample_stages, sample_balance;
    std::unique_ptr<StepMethod> method;
    AcceptedStepObserver step_observer;
    double proposed_step = 0.0;  // what the error control proposes next; 0 before the first
    std::vector<float> balanced_for;  // the library's loads the arithmetic nodes were last balanced with

    Impl(const ThermalNetwork& model, double tolerance, StepMethodChoice choice);
    // Balances the arithmetic nodes of t at time.
    std::optional<RunFailure> balance_arithmetic(std::vector<double>& t, const std::vector<float>& heat_load,
                                                 double time) {
        // Solves the balance system in place on t, treating only the nodes flagged arithmetic as
        // unknowns, and returns the stage solver's failure if it has one.
        return stage_solver.solve(balance, t, heat_load, time, false, 1.0, &network.arithmetic_flags());
    }
    std::optional<RunFailure> balance_arithmetic_nodes(State& state);
    std::optional<RunFailure> sample_within(const State& step_start, double time, const SampleObserver& sample);
};

Solver::Impl::Impl(const ThermalNetwork& model, double run_tolerance, StepMethodChoice choice)
    : network(model), tolerance(run_tolerance), stage_solver(network, tolerance, counts) {
    const SymmetricPattern& pattern = network.pattern();
    // When the factor would exceed factor_entries_max, nothing else is built and method stays
    // null, so every path that would step must test too_wide first, as initial_state and
    // advance_to do.
    if (!stages.lu.analyze(static_cast<int>(network.unknowns()), pattern.column_start.data(), pattern.row.data(),
                           factor_entries_max)) {
        too_wide = true;
        return;
    }
    // The balance system takes a copy of the analysis instead of analysing the same pattern a
    // second time.
    balance.lu = stages.lu;
    // The balance's values are made when a network first needs them (most never do).
    stages.values.assign(pattern.entries(), 0.0);
    // With by_tolerance, a tolerance of 1e-4 K is below fourth_order_below (1e-3) and selects
    // Esdirk4, while exactly 1e-3 K selects TrBdf2.
    const bool fourth_order = choice == StepMethodChoice::esdirk4 ||
                              (choice == StepMethodChoice::by_tolerance && tolerance < fourth_order_below);
    if (fourth_order)
        method = std::make_unique<Esdirk4>(network, stage_solver, tolerance);
    else
        method = std::make_unique<TrBdf2>(network, stage_solver, tolerance);
}

Solver::Solver(const ThermalNetwork& network, double tolerance, StepMethodChoice choice)
    : impl_(std::make_unique<Impl>(network, tolerance, choice)) {}
Solver::~Solver() = default;

const SolverCounts& Solver::counts() const { return impl_->counts; }
const Network& Solver::network() const { return impl_->network; }

void Solver::watch_steps(AcceptedStepObserver observe) { impl_->step_observer = std::move(observe); }

void Solver::step_rates(double t0, const std::vector<double>& start, double t1, const std::vector<double>& end,
                        const std::vector<float>& heat_load, std::vector<double>& start_rate,
                        std::vector<double>& end_rate) {
    Network& network = impl_->network;
    std::vector<double> flows;
    // flows is scratch shared by both calls; after the second call it holds the end's flows, which
    // mark_negligible reads.
    network.rates({start, t0, false}, heat_load, flows, start_rate);
    network.rates({end, t1, true}, heat_load, flows, end_rate);
    // Starts from the arithmetic nodes, and mark_negligible adds the nodes too fast to resolve
    // over h.
    std::vector<char> unresolved = network.arithmetic_flags();
    const double h = t1 - t0;
    network.mark_negligible({end, t1, true}, flows, h, std::numeric_limits<double>::infinity(), unresolved);
    // Position 0 is unused. A node without an unknown, such as a boundary, or an unresolved node
    // takes the slope, for example 20 to 22 degC over h = 10 s gives 0.2 K/s at both ends, and 0
    // when h is 0.
    for (std::size_t p = 1; p < start.size(); ++p) {
        const std::size_t u = network.unknown(p);
        if (u != no_unknown && !unresolved[u]) continue;
        start_rate[p] = end_rate[p] = h > 0.0 ? (end[p] - start[p]) / h : 0.0;
    }
}

std::optional<RunFailure> Solver::network_problem() const {
    if (!impl_->too_wide) return std::nullopt;
    return RunFailure{0, 0.0,
                      "its couplings join its " + std::to_string(impl_->network.unknowns()) +
                          " nodes so widely that the factor of the solver's matrix would hold more than " +
                          shortest(static_cast<double>(factor_entries_max)) +
                          " entries, the limit; networks whose couplings join near nodes, as a mesh's do, "
                          "stay far below it at any size"};
}

State Solver::initial_state() {
    Impl& s = *impl_;
    State state;
    state.temperature = s.network.initial_temperatures();
    // One slot per node plus the unused position 0, all zero: no library loads yet.
    state.heat_load.assign(s.network.node_count() + 1, 0.0f);
    s.network.set_boundaries(state.temperature, 0.0, false);
    // Balanced at once; should Newton fail here the first step says so.
    if (s.network.any_arithmetic() && !s.too_wide) {
        std::vector<double> t = state.temperature;
        if (!s.balance_arithmetic(t, state.heat_load, 0.0)) {
            state.temperature = t;
            s.balanced_for = state.heat_load;
        }
    }
    return state;
}

// A sampled time inside a step is reached by a step of its own from the step's start, with
// factorizations of its own, so that nothing of it reaches the run's next steps.
std::optional<RunFailure> Solver::Impl::sample_within(const State& step_start, double time,
                                                      const SampleObserver& sample) {
    // The first sample copies the run's systems and marks them unfactored, so they are factored on
    // their own and their factors then evolve apart from the run's.
    if (sample_stages.values.empty()) {
        sample_stages = stages;
        sample_balance = balance;
        sample_stages.factored = sample_balance.factored = false;
    }
    State state = step_start;
    // No history: the step goes straight from the start of the passing step to the sampled time.
    const StepAttempt attempt = method->attempt(state, time - state.time, time, {sample_stages, sample_balance}, false);
    if (!attempt.ok)
        return RunFailure{attempt.worst ? attempt.worst : network.position(0), state.time,
                          "the step to the output time " + shortest(time) + " s failed: " + attempt.failure};
    if (auto failure = network.check(method->end(), time)) return failure;
    state.temperature.swap(method->end());
    state.time = time;
    // Energy is added only to this copy, which goes to sample and is then dropped, so the run's
    // state is untouched.
    state.energy.model_loads += attempt.energy.model_loads;
    state.energy.module_loads += attempt.energy.module_loads;
    state.energy.to_boundaries += attempt.energy.to_boundaries;
    sample(state);
    return std::nullopt;
}

// The library's loads have changed since the last step: the arithmetic nodes answer at
// once.
std::optional<RunFailure> Solver::Impl::balance_arithmetic_nodes(State& state) {
    // Compares the float loads exactly, so any change at all triggers a new balance.
    if (!network.any_arithmetic() || state.heat_load == balanced_for) return std::nullopt;
    std::vector<double> t = state.temperature;
    network.set_boundaries(t, state.time, false);
    if (auto failure = balance_arithmetic(t, state.heat_load, state.time)) return failure;
    if (auto failure = network.check(t, state.time)) return failure;
    // The state is written only after both the balance and the check succeed, so a failure leaves
    // its temperatures as they were.
    state.temperature = t;
    balanced_for = state.heat_load;
    return std::nullopt;
}

std::optional<RunFailure> Solver::advance_to(State& state, double end_time) { return advance_to(state, end_time, {}, {}); }

std::optional<RunFailure> Solver::advance_to(State& state, double end_time, const std::vector<double>& sample_times,
                                             const SampleObserver& sample) {
    Impl& s = *impl_;
    if (s.too_wide) return network_problem();
    // Also returns when end_time is NaN, leaving the state unchanged.
    if (!(end_time > state.time)) return std::nullopt;
    if (s.network.unknowns() == 0) {
        // With no unknowns, all library heat passes straight to the boundaries: 5 W held for 10 s
        // adds 50 J to both totals.
        const double heat = library_load_power(state.heat_load) * (end_time - state.time);
        state.energy.module_loads += heat;
        state.energy.to_boundaries += heat;
        const std::vector<double> start = state.temperature;
        s.network.set_boundaries(state.temperature, end_time, true);
        if (s.step_observer) s.step_observer(state.time, start, end_time, state.temperature);
        state.time = end_time;
        return std::nullopt;
    }
    if (auto failure = s.balance_arithmetic_nodes(state)) return failure;
    StepMethod& method = *s.method;
    if (!method.continues_to(state)) method.forget();
    // A retry after the stages failed to converge starts from the step's start.
    bool from_history = method.continues_to(state);
    std::size_t next_sample = 0;
    while (next_sample < sample_times.size() && !(sample_times[next_sample] > state.time)) ++next_sample;
    State step_start;
    while (state.time < end_time) {
        const double t = state.time;
        // Far below the resolution of the clock nothing shorter can help; no step is
        // shorter, so that a run takes a bounded number of them.
        const double shortest_step = 1e-12 * std::max(std::fabs(t), end_time);
        const double breakpoint = s.network.next_breakpoint(t), stop = std::min(end_time, breakpoint);
        // The first step, with nothing proposed yet, tries the whole way to stop.
        double h = s.proposed_step > 0.0 ? s.proposed_step : stop - t;
        double t1 = t + h;
        // With 10 s left, h = 9.95 s is stretched to 10 s; h = 6 s becomes two steps of 5 s; h = 4
        // s is taken as it is.
        if (t + 1.01 * h >= stop) {
            h = stop - t;
            t1 = stop;
        } else if (t + 2.0 * h > stop) {
            h = 0.5 * (stop - t);  // two even steps rather than one long and a sliver
            t1 = t + h;
        }
        const StepAttempt attempt = method.attempt(state, h, t1, {s.stages, s.balance}, from_history);
        // A step that did not converge is shrunk by max_shrink.
        double factor = attempt.ok ? step_factor(attempt.error, s.tolerance, method.error_order()) : max_shrink;
        if (attempt.ok && attempt.error <= s.tolerance) {
            // Returning here leaves the state at the previous accepted step.
            if (auto failure = s.network.check(method.end(), t1)) return failure;
            if (s.step_observer) s.step_observer(t, method.start(), t1, method.end());
            const bool sampling = next_sample < sample_times.size() && sample_times[next_sample] <= t1;
            // The state must be saved before it is overwritten, since sample_within steps again
            // from it.
            if (sampling) step_start = state;
            // A step that ends on a breakpoint drops its history, so the next step starts fresh
            // there.
            from_history = t1 < breakpoint;
            if (from_history)
                method.accepted(state.heat_load);
            else
                method.forget();
            state.temperature.swap(method.end());
            state.time = t1;
            state.energy.model_loads += attempt.energy.model_loads;
            state.energy.module_loads += attempt.energy.module_loads;
            state.energy.to_boundaries += attempt.energy.to_boundaries;
            // A small change is not worth the new factorization it would take.
            if (factor >= 1.0 && factor <= hold_growth_max) factor = 1.0;
            // Growth and shrinkage are bounded below by shortest_step, so accepted steps never get
            // shorter than that.
            s.proposed_step = std::max(h * factor, shortest_step);
            ++s.counts.steps;
            for (; sampling && next_sample < sample_times.size() && sample_times[next_sample] <= t1; ++next_sample) {
                // A sample exactly at t1 takes the accepted state, while earlier ones get a step
                // of their own.
                if (sample_times[next_sample] == t1)
                    sample(state);
                else if (auto failure = s.sample_within(step_start, sample_times[next_sample], sample))
                    return failure;
            }
            continue;
        }
        ++s.counts.rejected;
        // An error rejection keeps the history, but a failure to converge drops it.
        from_history = from_history && attempt.ok;
        s.proposed_step = h * factor;
        // Written as a negation so that a NaN proposal also ends the run.
        if (!(s.proposed_step > shortest_step)) {
            const std::string cause =
                attempt.ok ? "the step cannot meet the tolerance of " + shortest(s.tolerance) + " K (error estimate " +
                                 shortest(attempt.error) + " K with a step of " + shortest(h) + " s)"
                           : "no step converges: " + attempt.failure;
            return RunFailure{attempt.worst ? attempt.worst : s.network.position(0), t, cause};
        }
    }
    return std::nullopt;
}

std::optional<RunFailure> check_module_writes(const State& state, const char* routine) {
    // Names the three non-finite cases: NaN, or infinity by its sign.
    const auto named = [](double v) { return std::isnan(v) ? "NaN" : v > 0 ? "+inf" : "-inf"; };
    // Both loops start at 1 because position 0 is unused.
    for (std::size_t p = 1; p < state.temperature.size(); ++p) {
        const double t = state.temperature[p];
        if (!std::isfinite(t))
            return RunFailure{p, state.time,
                              std::string("the module wrote a temperature of ") + named(t) + " degC in " + routine};
    }
    for (std::size_t p = 1; p < state.heat_load.size(); ++p) {
        const float q = state.heat_load[p];
        if (!std::isfinite(q))
            return RunFailure{p, state.time, std::string("the module wrote a heat load of ") + named(q) + " W in " + routine};
    }
    return std::nullopt;
}

// Arrays are indexed by position, hence i + 1. A constant capacitance of 100 J/K warmed from 20 to
// 25 degC stores 500 J, while a table uses the difference of its integrals.
double heat_stored(const ThermalNetwork& model, const std::vector<double>& from, const std::vector<double>& to) {
    double heat = 0.0;
    for (std::size_t i = 0; i < model.nodes.size(); ++i) {
        const Node& node = model.nodes[i];
        // Boundaries, and nodes whose capacitance is zero, negative or NaN, store nothing.
        if (node.boundary || !(node.capacitance > 0.0)) continue;
        const TemperatureTable& table = node.capacitance_table;
        heat += table.empty() ? node.capacitance * (to[i + 1] - from[i + 1])
                              : table.integral(to[i + 1]) - table.integral(from[i + 1]);
    }
    return heat;
}

}  // namespace zelhost

// The fourth-order method against exact solutions, beside TR-BDF2: its error stays within a
// few times the tolerance where TR-BDF2's grows past it, in far fewer steps; its energy
// balance closes as TR-BDF2's does, through arithmetic nodes, table jumps and a melt; and
// the solver takes it at the tolerances below the default.
#include "model/model.h"
#include "solver/solver.h"

#include "network_builders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace zelhost {
namespace {

struct Case {
    const char* what;
    Model model;
    double end_time;
    // The exact temperature of node position 1 at t; none where it is not known.
    std::function<double(double)> exact;
};

// C = 50 J/K at 100 degC through an arithmetic node (G1 = 2, G2 = 3 W/K) to a wall at
// 10 degC: an exponential of tau = C (G1 + G2) / (G1 G2).
Case series_cooling() {
    Model m;
    m.nodes = {free_node("n", 50.0, 100.0), free_node("a", 0.0, -50.0), boundary_node("wall", Profile::constant(10.0))};
    m.conductors = {conductor(0, 1, 2.0), conductor(1, 2, 3.0)};
    const double tau = 50.0 * 5.0 / 6.0;
    return {"cooling through an arithmetic node", m, 5.0 * tau,
            [tau](double t) { return 10.0 + 90.0 * std::exp(-t / tau); }};
}

// A node tied by 2 W/K to a wall at 0 degC under a load rising from 0 to 20 W over each
// minute and falling back to 0 at its end (the ends of the periods are steps' ends):
// over a period from T_s, T = b/G (t' - tau) + (T_s + b tau / G) exp(-t'/tau), b = 1/3 W/s.
Case sawtooth_load() {
    Model m;
    m.nodes = {free_node("n", 100.0, 0.0), boundary_node("wall", Profile::constant(0.0))};
    m.conductors = {conductor(0, 1, 2.0)};
    m.loads = {{0, Profile{{0.0, 60.0}, {0.0, 20.0}, 60.0}}};
    return {"a sawtooth load", m, 200.0, [](double t) {
                const double G = 2.0, tau = 50.0, b = 20.0 / 60.0;
                const auto within = [=](double start, double since) {
                    return b / G * (since - tau) + (start + b * tau / G) * std::exp(-since / tau);
                };
                double start = 0.0;
                for (; t > 60.0; t -= 60.0) start = within(start, 60.0);
                return within(start, t);
            }};
}

// A pack melting at 10 degC (100 J/K either side of 1e5 J/K) under a sink swinging from 0 to
// 20 degC: no exact solution, but the balance must close.
Case melting_pack() {
    Model m;
    Node pack = free_node("pack", 100.0, 5.0);
    pack.capacitance_table = TemperatureTable({9.0, 10.0, 11.0}, {100.0, 1e5, 100.0});
    m.nodes = {pack, boundary_node("sink", Profile{{0.0, 1800.0, 3600.0, 5400.0, 7200.0}, {0.0, 20.0, 0.0, 20.0, 0.0}})};
    m.conductors = {conductor(0, 1, 5.0)};
    return {"a pack melting under a swinging sink", m, 7200.0, {}};
}

struct Outcome {
    double max_error = 0.0;  // K, at the output times, against the exact solution
    double residual = 0.0;   // J, of the energy balance, over the largest of its terms
    std::int64_t steps = 0;
};

Outcome run(const Case& c, double tolerance, StepMethodChoice choice) {
    Model model = c.model;
    model.run.tolerance = tolerance;
    Solver solver(model, model.run.tolerance, choice);
    State state = solver.initial_state();
    const State start = state;
    Outcome out;
    // Few output times, so that the steps are the error control's own.
    for (int k = 1; k <= 5; ++k) {
        const double t = c.end_time * k / 5;
        const std::optional<RunFailure> failure = solver.advance_to(state, t);
        EXPECT_FALSE(failure) << c.what << ": " << failure->message(model);
        if (failure) return out;
        if (c.exact) out.max_error = std::max(out.max_error, std::fabs(state.temperature[1] - c.exact(t)));
    }
    const EnergyFlows& e = state.energy;
    const double stored = heat_stored(model, start.temperature, state.temperature);
    const double largest = std::max({std::fabs(e.model_loads), std::fabs(stored), std::fabs(e.to_boundaries)});
    out.residual = std::fabs(e.model_loads - stored - e.to_boundaries) / largest;
    out.steps = solver.counts().steps;
    return out;
}

TEST(FourthOrder, StaysNearTheExactSolutionInFewerStepsAndTheBalanceCloses) {
    for (const Case& c : {series_cooling(), sawtooth_load(), melting_pack()})
        for (const double tolerance : {1e-4, 1e-6}) {
            const Outcome fourth = run(c, tolerance, StepMethodChoice::esdirk4);
            const Outcome second = run(c, tolerance, StepMethodChoice::tr_bdf2);
            const std::string where = std::string(c.what) + " at " + std::to_string(tolerance) + " K";
            if (c.exact) EXPECT_LE(fourth.max_error, 3.0 * tolerance) << where;
            EXPECT_LT(fourth.steps, second.steps) << where;
            EXPECT_LE(fourth.residual, 1e-12) << where;
        }
}

// A tolerance sixteen times tighter shrinks the error about as much (17-fold here, from
// 1.0e-3 K): the steps the error control picks keep the error where the tolerance says.
TEST(FourthOrder, ItsErrorFallsWithTheTolerance) {
    const Case c = series_cooling();
    const double coarse = run(c, 1e-3, StepMethodChoice::esdirk4).max_error;
    const double fine = run(c, 1e-3 / 16, StepMethodChoice::esdirk4).max_error;
    EXPECT_GT(coarse / fine, 8.0) << coarse << " K, then " << fine << " K";
}

TEST(FourthOrder, IsTakenBelowTheDefaultTolerance) {
    const Case c = sawtooth_load();
    for (const double tolerance : {default_tolerance, 1e-2})
        EXPECT_EQ(run(c, tolerance, StepMethodChoice::by_tolerance).steps,
                  run(c, tolerance, StepMethodChoice::tr_bdf2).steps);
    EXPECT_EQ(run(c, 1e-4, StepMethodChoice::by_tolerance).steps, run(c, 1e-4, StepMethodChoice::esdirk4).steps);
}

}  // namespace
}  // namespace zelhost

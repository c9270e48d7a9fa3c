// Transient heat balance of the model's nodes: the loop of steps from one time to another,
// ending steps on every breakpoint of the network's tables, handing samples and accepted
// steps to observers, and choosing each step's length from the method's error estimate so
// that the local error of each node stays within the run's tolerance (kelvin). The network
// (network.h) holds the physics, the step method (tr_bdf2.h, esdirk4.h) the scheme; Newton's method
// on the stages (newton.h) and the settling of fast nodes (settling.h) serve any method.
//
// Only +, -, *, / and correctly rounded functions (sqrt, floor) reach the results, so
// the same model gives the same bits on every IEEE target.
#pragma once

#include "solver/network.h"
#include "solver/newton.h"
#include "solver/state.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelhost {

// The solver factors a matrix with the network's pattern. Couplings that join the nodes
// widely (far from a mesh's locality) fill its factor: past this many entries (16 to 20 bytes
// each, and as many times the work to factor) the solver refuses the network.
inline constexpr std::size_t factor_entries_max = 20000000;

using SampleObserver = std::function<void(const State& state)>;
// Each of the run's own steps as it is accepted: its start and its end, times and
// temperatures by position (the start as the step took it: boundaries and balanced nodes
// set there). Steps to sampled times are not among them.
using AcceptedStepObserver = std::function<void(double start_time, const std::vector<double>& start,
                                                double end_time, const std::vector<double>& end)>;

// Which step method integrates: TR-BDF2 (second order) at the tolerances engineers run at
// most, ESDIRK4 (fourth order) at the tight ones, where its order saves more steps than its
// stages cost; or either one alone, to compare them.
enum class StepMethodChoice { by_tolerance, tr_bdf2, esdirk4 };
// Below this tolerance (K) the fourth-order method integrates: on the benchmark's networks of
// 1e3 and 1e4 nodes it takes a sixth to a third of TR-BDF2's steps there for a fifth to a
// twentieth of its error (BENCHMARKS.md). At the default tolerance and above, TR-BDF2
// keeps its results.
inline constexpr double fourth_order_below = 1e-3;

class Solver {
public:
    // tolerance: the local error allowed per step, K.
    Solver(const ThermalNetwork& network, double tolerance,
           StepMethodChoice choice = StepMethodChoice::by_tolerance);
    // Why the solver cannot take this network (before anything else is called), or nothing.
    std::optional<RunFailure> network_problem() const;
    ~Solver();
    Solver(const Solver&) = delete;
    Solver& operator=(const Solver&) = delete;

    // Time 0: the model's initial temperatures, boundaries at their value at 0,
    // arithmetic nodes balanced, no library loads.
    State initial_state();

    // Integrates from state.time to end_time with the library's heat loads held as they
    // are, and leaves state.time equal to end_time. On failure the state is left at the
    // last good step and the failure says why.
    std::optional<RunFailure> advance_to(State& state, double end_time);
    // The same, handing sample() the state at each of sample_times (increasing) that lies
    // after state.time and up to end_time. A sampled time is not a step's end: it is
    // reached by a step of its own from the start of the step that passes it, so the
    // run's steps, and the states at their ends, are the same whatever is sampled.
    std::optional<RunFailure> advance_to(State& state, double end_time, const std::vector<double>& sample_times,
                                         const SampleObserver& sample);

    // Hands each step accepted from now on to observe.
    void watch_steps(AcceptedStepObserver observe);

    // dT/dt (K/s, by position) at the start and the end of a step from start to end with the
    // library's loads heat_load over it: the heat flowing in over the capacitance, each end
    // at its side of the step. A node whose temperature the step does not resolve (an
    // arithmetic node, a boundary, a node whose capacitance over the slope of its flows, with
    // its group of such nodes, is below the step's length) changes at the slope of its
    // temperature over the step, at both ends: its heat balance there is what Newton's
    // iteration left, not its rate.
    void step_rates(double start_time, const std::vector<double>& start, double end_time,
                    const std::vector<double>& end, const std::vector<float>& heat_load,
                    std::vector<double>& start_rate, std::vector<double>& end_rate);

    const SolverCounts& counts() const;
    // The network it integrates, for its flows and rates at any point.
    const Network& network() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A temperature or a heat load the module wrote that the solver cannot take (not a finite
// number), or nothing. Boundary nodes count too: the solver sets them again from their
// profiles, but the row of this output time would show the value. routine names the user
// subroutine that wrote it, USER1 or USERF.
std::optional<RunFailure> check_module_writes(const State& state, const char* routine);

// The heat the nodes with capacitance took between two sets of temperatures (by node
// position), J.
double heat_stored(const ThermalNetwork& model, const std::vector<double>& from, const std::vector<double>& to);


}  // namespace zelhost

// Transient heat balance of the model's nodes.
//
// Arrays are indexed by node position (model node index + 1) and have an unused slot 0,
// so temperature[p] is what the library calls T(p). The library indexes from 1, so hand
// it &temperature[1] and &heat_load[1]; nothing here resizes the arrays after
// Solver::initial_state, so those addresses hold for the whole run.
//
// Every node with capacitance obeys C dT/dt = f(T, t), the heat flowing in; a node
// without (an arithmetic node) obeys 0 = f(T, t) at every instant; boundary nodes follow
// their temperature profiles. The scheme is TR-BDF2: a trapezoidal stage to t + gamma h
// and a BDF2 stage to t + h, gamma = 2 - sqrt(2). It is L-stable, so stiffness never
// limits the step, and second order; its embedded error estimate, filtered through the
// stage matrix, picks the step so that the local error of each node stays within the
// run's tolerance (kelvin). Each stage is solved by Newton's method; its matrix
// C - d J (J the Jacobian of the flows) goes to a sparse L D U whose symbolic analysis
// is done once, and a factorization is kept across iterations, stages and steps while
// Newton's measured convergence says it still serves (as CVODE does). Steps end on
// every output time and on every corner of a boundary or load table.
//
// Only +, -, *, / and correctly rounded functions (sqrt, floor) reach the results, so
// the same model gives the same bits on every IEEE target.
#pragma once

#include "model/model.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelhost {

// Heat that crossed the network's edges from time 0 to State::time, J: the loads integrated
// by the weights each step gives its stages, and what the boundaries took as each step's
// equations, summed over the nodes, leave for them (the loads' heat less the heat stored),
// so that with the heat stored in the nodes it balances to rounding.
struct EnergyFlows {
    double model_loads = 0.0;    // in, by the model's loads
    double module_loads = 0.0;   // in, by the loads the library left on any node
    double to_boundaries = 0.0;  // out, into boundary nodes (also a library load on one)
};

struct State {
    double time = 0.0;                // s
    std::vector<double> temperature;  // degC
    std::vector<float> heat_load;     // W, written by the library; adds to the model's loads
    EnergyFlows energy;
};

// Why a run cannot go on: what happened to which node, and when.
struct RunFailure {
    std::size_t position = 0;  // node position, from 1; 0 for the network as a whole
    double time = 0.0;         // s of model time
    std::string cause;

    // "node 'x' at t = 12.5 s: cause", or "the network: cause"
    std::string message(const Model& model) const;
};

// The solver factors a matrix with the network's pattern. Couplings that join the nodes
// widely (far from a mesh's locality) fill its factor: past this many entries (16 to 20 bytes
// each, and as many times the work to factor) the solver refuses the network.
inline constexpr std::size_t factor_entries_max = 20000000;

struct SolverCounts {
    std::int64_t steps = 0;           // accepted
    std::int64_t rejected = 0;        // by the error estimate or a Newton iteration that failed
    std::int64_t factorizations = 0;  // numeric LU factorizations
    std::int64_t iterations = 0;      // Newton's: each one evaluation of the flows and one solve
};

using SampleObserver = std::function<void(const State& state)>;
// Each of the run's own steps as it is accepted: its start and its end, times and
// temperatures by position (the start as the step took it: boundaries and balanced nodes
// set there). Steps to sampled times are not among them.
using AcceptedStepObserver = std::function<void(double start_time, const std::vector<double>& start,
                                                double end_time, const std::vector<double>& end)>;

class Solver {
public:
    explicit Solver(const Model& model);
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

    const SolverCounts& counts() const;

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
double heat_stored(const Model& model, const std::vector<double>& from, const std::vector<double>& to);

// Times k * interval for k = 0 .. interval_count, the last one being end_time exactly (a
// final short interval when end_time is not a whole number of them). The run is sampled
// at its output times and calls the module at its call times, both so.
std::int64_t interval_count(double end_time, double interval);
double interval_time(double end_time, double interval, std::int64_t k);
std::int64_t output_step_count(const RunSettings& run);
double output_time(const RunSettings& run, std::int64_t k);
std::int64_t call_count(const RunSettings& run);
double call_time(const RunSettings& run, std::int64_t k);

}  // namespace zelhost

// Transient heat balance of the model's nodes.
//
// Arrays are indexed by node position (model node index + 1) and have an unused slot 0,
// so temperature[p] is what the library calls T(p). The library indexes from 1, so hand
// it &temperature[1] and &heat_load[1]; nothing here resizes the arrays after
// initial_state, so those addresses hold for the whole run.
//
// Scheme: explicit Heun (second order) with sub-steps no longer than a quarter of the
// smallest C_i / sum_j G_ij, radiation linearised at the current temperatures. Only
// +, -, *, / are used, so the same model gives the same bits on every IEEE target.
#pragma once

#include "model/model.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelhost {

struct Coupling {
    std::size_t a = 0, b = 0;  // node positions
    double conductance = 0.0;  // W/K, or W/K^4 for radiation
};

// The model reduced to what the integration needs, by node position.
struct Network {
    std::size_t node_count = 0;
    std::vector<double> capacitance;    // J/K
    std::vector<char> fixed;            // boundary nodes keep their temperature
    std::vector<double> constant_load;  // W, the model's loads summed per node
    std::vector<Coupling> linear;
    std::vector<Coupling> radiative;
};

struct State {
    double time = 0.0;                // s
    std::vector<double> temperature;  // degC
    std::vector<float> heat_load;     // W, written by the library; adds to the constant loads
};

Network make_network(const Model& model);

// Time 0, the model's initial temperatures, no library loads.
State initial_state(const Model& model);

// Integrates from state.time to end_time with the heat loads held as they are, and
// leaves state.time equal to end_time. Returns the number of sub-steps taken.
std::int64_t advance_to(const Network& network, State& state, double end_time);

// The longest sub-step the scheme takes at these temperatures; infinite when no free
// node is coupled to anything.
double stable_substep(const Network& network, const std::vector<double>& temperature);

// The run is sampled at output times k * output_step for k = 0 .. output_step_count,
// the last one being end_time exactly (a final short step when end_time is not a
// whole number of steps).
std::int64_t output_step_count(const RunSettings& run);
double output_time(const RunSettings& run, std::int64_t k);

}  // namespace zelhost

// Where a run stands: its time, the temperatures of its nodes, the library's loads and the
// heat that crossed the network's edges so far.
#pragma once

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

// Arrays are indexed by node position (model node index + 1) and have an unused slot 0,
// so temperature[p] is what the library calls T(p). The library indexes from 1, so hand
// it &temperature[1] and &heat_load[1]; nothing resizes the arrays after the solver's
// initial state, so those addresses hold for the whole run.
struct State {
    double time = 0.0;                // s
    std::vector<double> temperature;  // degC
    std::vector<float> heat_load;     // W, written by the library; adds to the model's loads
    EnergyFlows energy;
};

}  // namespace zelhost

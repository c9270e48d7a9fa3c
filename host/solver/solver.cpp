#include "solver/solver.hpp"

#include <cmath>
#include <limits>

namespace zelhost {

namespace {

// Heun is stable while h * lambda <= 2. By Gershgorin every eigenvalue of C^-1 G lies
// below 2 * max_i(sum_j G_ij / C_i), so a quarter of min_i(C_i / sum_j G_ij) keeps
// h * lambda <= 0.5: well inside, where the one-step factor stays positive (no
// overshoot) and the per-step error stays under a percent of the decay.
constexpr double substep_fraction = 0.25;

double kelvin(double celsius) { return celsius + celsius_to_kelvin; }

double fourth_power(double t) {
    const double t2 = t * t;
    return t2 * t2;
}

// dT/dt of every node; zero for boundary nodes.
void temperature_rates(const Network& net, const std::vector<double>& temperature,
                       const std::vector<float>& heat_load, std::vector<double>& rate) {
    for (std::size_t p = 1; p <= net.node_count; ++p)
        rate[p] = net.constant_load[p] + static_cast<double>(heat_load[p]);
    for (const Coupling& c : net.linear) {
        const double flow = c.conductance * (temperature[c.a] - temperature[c.b]);
        rate[c.a] -= flow;
        rate[c.b] += flow;
    }
    for (const Coupling& c : net.radiative) {
        const double flow =
            c.conductance * (fourth_power(kelvin(temperature[c.a])) - fourth_power(kelvin(temperature[c.b])));
        rate[c.a] -= flow;
        rate[c.b] += flow;
    }
    for (std::size_t p = 1; p <= net.node_count; ++p)
        rate[p] = net.fixed[p] ? 0.0 : rate[p] / net.capacitance[p];
}

}  // namespace

Network make_network(const Model& model) {
    Network net;
    const std::size_t n = model.nodes.size();
    net.node_count = n;
    net.capacitance.assign(n + 1, 0.0);
    net.fixed.assign(n + 1, 1);
    net.constant_load.assign(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        net.capacitance[i + 1] = model.nodes[i].capacitance;
        net.fixed[i + 1] = model.nodes[i].boundary ? 1 : 0;
    }
    for (const HeatLoad& load : model.loads) net.constant_load[load.node + 1] += load.power;
    for (const LinearConductor& c : model.conductors) net.linear.push_back({c.a + 1, c.b + 1, c.conductance});
    for (const RadiativeConductor& r : model.radiation) net.radiative.push_back({r.a + 1, r.b + 1, r.conductance()});
    return net;
}

State initial_state(const Model& model) {
    State state;
    state.temperature.assign(model.nodes.size() + 1, 0.0);
    state.heat_load.assign(model.nodes.size() + 1, 0.0f);
    for (std::size_t i = 0; i < model.nodes.size(); ++i) state.temperature[i + 1] = model.nodes[i].initial_temperature;
    return state;
}

double stable_substep(const Network& net, const std::vector<double>& temperature) {
    std::vector<double> coupling(net.node_count + 1, 0.0);
    for (const Coupling& c : net.linear) {
        coupling[c.a] += c.conductance;
        coupling[c.b] += c.conductance;
    }
    // d/dT of G*T^4 is 4*G*T^3; the hotter end bounds it for both rows.
    for (const Coupling& c : net.radiative) {
        double t = kelvin(temperature[c.a]);
        const double tb = kelvin(temperature[c.b]);
        if (tb > t) t = tb;
        const double g = 4.0 * c.conductance * t * t * t;
        coupling[c.a] += g;
        coupling[c.b] += g;
    }
    double h = std::numeric_limits<double>::infinity();
    for (std::size_t p = 1; p <= net.node_count; ++p) {
        if (net.fixed[p] || !(coupling[p] > 0.0)) continue;
        const double limit = substep_fraction * net.capacitance[p] / coupling[p];
        if (limit < h) h = limit;
    }
    return h;
}

std::int64_t advance_to(const Network& net, State& state, double end_time) {
    const std::size_t size = net.node_count + 1;
    std::vector<double> rate1(size, 0.0), rate2(size, 0.0), predicted(size, 0.0);
    std::int64_t substeps = 0;
    while (state.time < end_time) {
        const double remaining = end_time - state.time;
        double h = stable_substep(net, state.temperature);
        bool last = false;
        if (!(h < remaining) || state.time + h <= state.time) {
            // The second test only trips for absurd models whose limit is below the
            // resolution of the clock; finishing beats spinning forever.
            h = remaining;
            last = true;
        } else if (h > 0.5 * remaining) {
            h = 0.5 * remaining;  // two even steps rather than one long and a sliver
        }
        temperature_rates(net, state.temperature, state.heat_load, rate1);
        for (std::size_t p = 1; p < size; ++p) predicted[p] = state.temperature[p] + h * rate1[p];
        temperature_rates(net, predicted, state.heat_load, rate2);
        for (std::size_t p = 1; p < size; ++p) state.temperature[p] += 0.5 * h * (rate1[p] + rate2[p]);
        state.time = last ? end_time : state.time + h;
        ++substeps;
    }
    return substeps;
}

std::int64_t output_step_count(const RunSettings& run) {
    const double steps = run.end_time / run.output_step;
    // An end time meant as a whole number of steps may miss it by a rounding error;
    // that must not add a step a billionth long.
    const double nearest = std::floor(steps + 0.5);
    if (std::fabs(steps - nearest) <= 1e-9 * steps) return static_cast<std::int64_t>(nearest);
    return static_cast<std::int64_t>(std::ceil(steps));
}

double output_time(const RunSettings& run, std::int64_t k) {
    if (k >= output_step_count(run)) return run.end_time;
    const double t = static_cast<double>(k) * run.output_step;
    return t < run.end_time ? t : run.end_time;
}

}  // namespace zelhost

// Small networks built in code for the solver's tests: a node, an arithmetic node, a
// boundary (constant or following a table), a constant load and a conductor.
#pragma once

#include "model/thermal_network.h"

#include <cstddef>
#include <utility>

namespace zelhost {

inline Node free_node(const char* name, double capacitance, double temperature) {
    Node node;
    node.name = name;
    node.capacitance = capacitance;
    node.initial_temperature = temperature;
    return node;
}
inline Node arithmetic_node(const char* name, double guess) { return free_node(name, 0.0, guess); }
inline Node boundary_node(const char* name, Profile temperature) {
    Node node;
    node.name = name;
    node.boundary = true;
    node.initial_temperature = temperature.at(0.0);
    node.boundary_temperature = std::move(temperature);
    return node;
}
inline Node boundary_node(const char* name, double temperature) {
    return boundary_node(name, Profile::constant(temperature));
}
inline HeatLoad load(std::size_t node, double power) { return {node, Profile::constant(power)}; }
// Where a test's body is a loop, braced lists of conductors make GCC 12 fail (an internal
// compiler error); this builds them one by one.
inline LinearConductor conductor(std::size_t a, std::size_t b, double conductance) {
    LinearConductor c;
    c.a = a, c.b = b, c.conductance = conductance;
    return c;
}

}  // namespace zelhost

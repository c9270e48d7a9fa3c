#include "solver/network.h"

#include "network_builders.h"

#include <gtest/gtest.h>

namespace zelhost {
namespace {

// dT/dt from each node's heat balance at a point: the flows in over the capacitance there
// (a table's value at the node's temperature), the model's loads at that time and side of a
// jump, the library's loads; nothing for an arithmetic node or a boundary. The values are
// exact in binary, so the rates are too.
TEST(Network, RatesAreTheHeatBalanceOverTheCapacitanceAtThePoint) {
    ThermalNetwork model;
    model.nodes = {free_node("h", 4.0, 30.0), free_node("t", 1.0, 20.0), free_node("a", 0.0, 10.0), free_node("wall", 0.0, 10.0)};
    model.nodes[1].capacitance_table = TemperatureTable({0.0, 40.0}, {2.0, 6.0});  // 4 J/K at 20 degC
    model.nodes[3].boundary = true;
    model.nodes[3].boundary_temperature = Profile::constant(10.0);
    model.conductors = {conductor(0, 1, 0.5), conductor(1, 3, 0.25), conductor(2, 3, 1.0)};
    // 0 to 8 W over each 10 s, falling back to 0 at each period's end.
    model.loads = {{0, Profile{{0.0, 10.0}, {0.0, 8.0}, 10.0}}};
    const Network network(model);
    const std::vector<double> t = {0.0, 30.0, 20.0, 10.0, 10.0};
    const std::vector<float> library = {0.0f, 0.0f, 1.5f, 0.0f, 0.0f};
    std::vector<double> flows, rates;
    const struct {
        double time;
        bool from_left;
        double h;
    } cases[] = {{5.0, false, (4.0 - 5.0) / 4.0}, {10.0, true, (8.0 - 5.0) / 4.0}, {10.0, false, (0.0 - 5.0) / 4.0}};
    for (const auto& c : cases) {
        network.rates({t, c.time, c.from_left}, library, flows, rates);
        const std::vector<double> expected = {0.0, c.h, (5.0 - 2.5 + 1.5) / 4.0, 0.0, 0.0};
        EXPECT_EQ(rates, expected) << "t = " << c.time << (c.from_left ? " from the left" : "");
    }
}

}  // namespace
}  // namespace zelhost

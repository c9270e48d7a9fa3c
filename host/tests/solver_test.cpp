#include "solver/solver.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace zelhost {
namespace {

Node free_node(const char* name, double capacitance, double temperature) {
    return Node{name, capacitance, temperature, false};
}
Node boundary_node(const char* name, double temperature) { return Node{name, 0.0, temperature, true}; }

// One node of capacitance C tied by G to a boundary at T0, heated by P from T0:
// T(t) = T0 + P/G * (1 - exp(-G t / C)).
struct HeatedNode {
    const char* what;
    bool load_from_library;  // P in the library's float array instead of a model load
};

void PrintTo(const HeatedNode& c, std::ostream* out) { *out << c.what; }

class SingleNode : public testing::TestWithParam<HeatedNode> {};

TEST_P(SingleNode, FollowsTheExponentialToTheSteadyState) {
    const double C = 10.0, G = 0.5, P = 2.0, T0 = 20.0;
    Model model;
    model.nodes = {free_node("n", C, T0), boundary_node("wall", T0)};
    model.conductors = {{0, 1, G}};
    if (!GetParam().load_from_library) model.loads = {{0, P}};
    const Network net = make_network(model);
    State state = initial_state(model);
    if (GetParam().load_from_library) state.heat_load[1] = static_cast<float>(P);

    // Sampled once per time constant, so the solver picks its own sub-steps: at the
    // tau/4 it may take, second order puts the decay rate within 1.3 % and T within
    // 0.5 % of P/G of the exact curve; steps twice as long would miss by 2 %.
    const double rise = P / G, tau = C / G;
    for (int k = 1; k <= 20; ++k) {
        const double t = tau * k;
        advance_to(net, state, t);
        ASSERT_NEAR(state.temperature[1], T0 + rise * (1.0 - std::exp(-t / tau)), 0.005 * rise) << "t = " << t;
    }
    advance_to(net, state, 2000.0);
    EXPECT_NEAR(state.temperature[1], T0 + rise, 1e-9);
    EXPECT_EQ(state.temperature[2], T0);
}

INSTANTIATE_TEST_SUITE_P(Loads, SingleNode,
                         testing::Values(HeatedNode{"model load", false}, HeatedNode{"library load", true}),
                         [](const auto& test) { return test.param.load_from_library ? "LibraryLoad" : "ModelLoad"; });

// Two free nodes exchanging heat by conduction and radiation: whatever flows between
// them, their stored energy grows by exactly what the loads put in.
TEST(TwoNodes, StoreExactlyTheEnergyTheLoadsGive) {
    Model model;
    model.nodes = {free_node("hot", 40.0, 80.0), free_node("cold", 15.0, -20.0)};
    model.conductors = {{0, 1, 0.3}};
    model.radiation = {{1, 0, 0.1, 0.9, 1.0}};
    model.loads = {{0, 5.0}};
    const Network net = make_network(model);
    State state = initial_state(model);
    state.heat_load[2] = 2.5f;

    advance_to(net, state, 60.0);
    const double stored = 40.0 * (state.temperature[1] - 80.0) + 15.0 * (state.temperature[2] + 20.0);
    EXPECT_NEAR(stored, (5.0 + 2.5) * 60.0, 1e-9 * 450.0);
    // Heat went from hot to cold: the 100 K gap decays about as exp(-G (1/C1 + 1/C2) t),
    // to some 20 K, while a reversed flow would widen it.
    EXPECT_LT(state.temperature[1] - state.temperature[2], 30.0);
}

TEST(TwoNodes, SettleAtTheCapacitanceWeightedMean) {
    Model model;
    model.nodes = {free_node("hot", 40.0, 80.0), free_node("cold", 15.0, -20.0)};
    model.conductors = {{0, 1, 0.3}};
    model.radiation = {{0, 1, 0.1, 0.9, 1.0}};
    const Network net = make_network(model);
    State state = initial_state(model);

    advance_to(net, state, 5000.0);
    const double mean = (40.0 * 80.0 + 15.0 * -20.0) / 55.0;
    EXPECT_NEAR(state.temperature[1], mean, 1e-9);
    EXPECT_NEAR(state.temperature[2], mean, 1e-9);
}

// A heated node radiating to a cold sink settles where P = sigma*A*eps*F*(T^4 - Ts^4).
TEST(Radiation, SteadyStateBalancesTheLoad) {
    const double P = 10.0, area = 0.05, eps = 0.8, F = 0.5, sink = -196.0;
    Model model;
    model.nodes = {free_node("plate", 5.0, 20.0), boundary_node("sink", sink)};
    model.radiation = {{0, 1, area, eps, F}};
    model.loads = {{0, P}};
    const Network net = make_network(model);
    State state = initial_state(model);

    advance_to(net, state, 5000.0);
    const double G = 5.670374419e-8 * area * eps * F;
    const double ts = sink + 273.15;
    const double expected_kelvin = std::sqrt(std::sqrt(P / G + ts * ts * ts * ts));
    EXPECT_NEAR(state.temperature[1] + 273.15, expected_kelvin, 1e-9 * expected_kelvin);
}

TEST(Boundary, KeepsItsTemperatureWhateverTheLoads) {
    Model model;
    model.nodes = {free_node("n", 1.0, 100.0), boundary_node("sink", -40.25)};
    model.conductors = {{0, 1, 2.0}};
    model.radiation = {{0, 1, 1.0, 1.0, 1.0}};
    const Network net = make_network(model);
    State state = initial_state(model);
    state.heat_load[2] = 1000.0f;

    advance_to(net, state, 50.0);
    EXPECT_EQ(state.temperature[2], -40.25);
}

// A node with almost no capacitance coupled hard to a boundary: the sub-steps must
// follow its coupling, including the radiative one at the hot end, or it oscillates
// and blows up. It must instead rise steadily to the boundary without passing it.
struct StiffCase {
    const char* what;
    bool radiative;
};

void PrintTo(const StiffCase& c, std::ostream* out) { *out << c.what; }

class StiffNode : public testing::TestWithParam<StiffCase> {};

TEST_P(StiffNode, ApproachesTheBoundaryWithoutOvershoot) {
    const double wall = 500.0;
    Model model;
    model.nodes = {free_node("foil", 0.001, 0.0), boundary_node("wall", wall)};
    if (GetParam().radiative)
        model.radiation = {{0, 1, 1.0, 1.0, 1.0}};  // 4*sigma*T^3 is 105 W/K at 500 degC, 4.6 at 0
    else
        model.conductors = {{0, 1, 100.0}};
    const Network net = make_network(model);
    State state = initial_state(model);

    double previous = state.temperature[1];
    for (int k = 1; k <= 20; ++k) {
        advance_to(net, state, 0.0005 * k);
        ASSERT_GE(state.temperature[1], previous) << "t = " << state.time;
        ASSERT_LE(state.temperature[1], wall) << "t = " << state.time;
        previous = state.temperature[1];
    }
    advance_to(net, state, 0.1);
    EXPECT_NEAR(state.temperature[1], wall, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Couplings, StiffNode,
                         testing::Values(StiffCase{"conductor", false}, StiffCase{"radiation", true}),
                         [](const auto& test) { return std::string(test.param.what); });

TEST(Advance, EndsExactlyAtTheRequestedTimeAndNeverGoesBack) {
    Model model;
    model.nodes = {free_node("n", 3.0, 0.0), boundary_node("b", 10.0)};
    model.conductors = {{0, 1, 1.0}};
    const Network net = make_network(model);
    State state = initial_state(model);

    EXPECT_GT(advance_to(net, state, 0.7), 0);
    EXPECT_EQ(state.time, 0.7);
    const double reached = state.temperature[1];
    EXPECT_EQ(advance_to(net, state, 0.5), 0);
    EXPECT_EQ(state.time, 0.7);
    EXPECT_EQ(state.temperature[1], reached);
}

TEST(Advance, AnUncoupledNodeIntegratesItsLoadInOneStep) {
    Model model;
    model.nodes = {free_node("n", 4.0, 1.0)};
    model.loads = {{0, 2.0}};
    const Network net = make_network(model);
    State state = initial_state(model);

    EXPECT_EQ(advance_to(net, state, 10.0), 1);
    EXPECT_EQ(state.temperature[1], 1.0 + 2.0 * 10.0 / 4.0);
}

struct OutputTimesCase {
    double end_time, step;
    std::vector<double> times;
};

class OutputTimes : public testing::TestWithParam<OutputTimesCase> {};

TEST_P(OutputTimes, SampleEveryStepAndEndOnTheEndTime) {
    RunSettings run;
    run.end_time = GetParam().end_time;
    run.output_step = GetParam().step;
    const std::vector<double>& expected = GetParam().times;
    ASSERT_EQ(output_step_count(run), static_cast<std::int64_t>(expected.size()) - 1);
    for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(output_time(run, k), expected[k]) << "k = " << k;
}

INSTANTIATE_TEST_SUITE_P(Runs, OutputTimes,
                         testing::Values(OutputTimesCase{3.0, 1.0, {0.0, 1.0, 2.0, 3.0}},
                                         OutputTimesCase{10.0, 4.0, {0.0, 4.0, 8.0, 10.0}},
                                         // 0.3 / 0.1 is 2.9999999999999996: still three steps
                                         OutputTimesCase{0.3, 0.1, {0.0, 0.1, 0.2, 0.3}},
                                         OutputTimesCase{1.0, 5.0, {0.0, 1.0}}));

}  // namespace
}  // namespace zelhost

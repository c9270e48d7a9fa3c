// Runs tiny models through the real zelopen module, as zelhost does, and checks the heater
// control against values worked out by hand from the models' exact solutions.
#include "model/read_model.h"
#include "run/module.h"
#include "run/run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace zelhost {
namespace {

struct Row {
    double time;
    std::vector<double> temperature;  // by node position, from 1
    std::vector<float> load;
    EnergyFlows energy;
};

std::vector<Row> run_through_zelopen(const char* model_text, DataBlocks* blocks_after = nullptr) {
    const ReadResult read = parse_model(model_text, "tiny.toml");
    EXPECT_TRUE(read.ok()) << read.error.to_string();
    const LoadResult loaded = load_module(default_module_path());
    EXPECT_TRUE(loaded.module.has_value()) << loaded.error;
    std::vector<Row> rows;
    if (!read.ok() || !loaded.module) return rows;
    DataBlocks blocks = initial_blocks(*read.model);
    run_model(*read.model, *loaded.module, blocks, [&](const State& state, std::int64_t, std::int64_t) {
        rows.push_back({state.time, state.temperature, state.heat_load, state.energy});
    });
    if (blocks_after) *blocks_after = blocks;
    return rows;
}

// One heater node h (C = 100 J/K) tied to a 0 degC sink by G = 1 W/K, its own sensor, a
// 50 W heater with no ramp and the band 10 to 15 degC, decided every second. With
// tau = C/G = 100 s the node follows T(t) = T_inf + (T(t0) - T_inf) exp(-(t - t0)/tau),
// T_inf = 50 degC while on and 0 while off. By hand:
//   t = 0    T = 0 < 10: on.
//   heating from 0 reaches 15 at -100 ln(1 - 15/50) = 35.67 s; T(35) = 14.77, T(36) = 15.116:
//            off at 36.
//   cooling from 15.116 reaches 10 at 36 + 100 ln(1.5116) = 77.32 s; T(77) = 10.032,
//            T(78) = 9.932: on at 78.
//   heating from 9.932 reaches 15 at 78 - 100 ln(35/40.068) = 91.52 s; T(91) = 14.82,
//            T(92) = 15.166: off at 92.
//   cooling from 15.166 reaches 10 at 92 + 100 ln(1.5166) = 133.65 s: on at 134.
constexpr const char* thermostat_model = R"([run]
end_time = 140
output_step = 1
csv_loads = ["h"]
[[node]]
name = "h"
capacitance = 100
temperature = 0
[[node]]
name = "sink"
boundary = true
temperature = 0
[[conductor]]
between = ["h", "sink"]
conductance = 1
[[group]]
name = "HTR"
nodes = ["h"]
[[generic]]
description = "Time Variable Heater Control"
heater_group = "HTR"
sensor_group = "HTR"
reals = [15, 10, 50, 0]
)";

TEST(HeaterRun, SwitchesWhenTheExponentialCrossesTheBand) {
    const std::vector<Row> rows = run_through_zelopen(thermostat_model);
    ASSERT_EQ(rows.size(), 141u);

    const struct {
        double from;
        float load;
    } phases[] = {{0, 50.0f}, {36, 0.0f}, {78, 50.0f}, {92, 0.0f}, {134, 50.0f}};
    std::size_t phase = 0;
    for (const Row& row : rows) {
        if (phase + 1 < std::size(phases) && row.time >= phases[phase + 1].from) ++phase;
        EXPECT_EQ(row.load[1], phases[phase].load) << "t = " << row.time;
    }

    // Between the switchings the solver follows the exact exponential: one second-order step
    // a second, each off by about (1/100)^3/6 of the distance to go, some 2e-4 K by t = 36.
    const struct {
        double time, temperature;
    } points[] = {
        {35, 50.0 * (1.0 - std::exp(-0.35))},
        {36, 50.0 * (1.0 - std::exp(-0.36))},
        {77, 50.0 * (1.0 - std::exp(-0.36)) * std::exp(-0.41)},
    };
    for (const auto& p : points)
        EXPECT_NEAR(rows[static_cast<std::size_t>(p.time)].temperature[1], p.temperature, 1e-3) << "t = " << p.time;
}

// The module's heat is its loads as the CSV shows them, each held until the next call:
// 50 W for 36 + 14 + 6 s. With the heat node h stored, the rest went to the sink.
TEST(HeaterRun, TheModulesHeatIsItsLoadsHeldBetweenCalls) {
    const std::vector<Row> rows = run_through_zelopen(thermostat_model);
    ASSERT_EQ(rows.size(), 141u);
    double held = 0.0;
    for (std::size_t k = 0; k + 1 < rows.size(); ++k)
        held += static_cast<double>(rows[k].load[1]) * (rows[k + 1].time - rows[k].time);
    EXPECT_EQ(held, 50.0 * (36 + 14 + 6));
    const EnergyFlows& e = rows.back().energy;
    EXPECT_NEAR(e.module_loads, held, 1e-12 * held);
    EXPECT_EQ(e.model_loads, 0.0);
    const double stored = 100.0 * rows.back().temperature[1];
    EXPECT_GT(e.to_boundaries, stored) << "most of it went to the sink";
    EXPECT_NEAR(e.module_loads - stored - e.to_boundaries, 0.0, 1e-12 * held);
}

// Two heater nodes far below a band that is never reached share 40 W ramped over 20 s, so
// each gets 40 * t / 20 / 2 = t W until 20 s, then 20 W: the ramp of the heater control
// as the loads show it, decided every 2.5 s.
constexpr const char* ramp_model = R"([run]
end_time = 25
output_step = 2.5
[[node]]
name = "h1"
capacitance = 100
temperature = 0
[[node]]
name = "h2"
capacitance = 100
temperature = 0
[[group]]
name = "HTR"
nodes = ["h1", "h2"]
[[generic]]
description = "Time Variable Heater Control with a ramp"
heater_group = "HTR"
sensor_group = "HTR"
reals = [2000, 1000, 40, 20]
)";

TEST(HeaterRun, RampsThePowerSharedAmongTheHeaters) {
    const std::vector<Row> rows = run_through_zelopen(ramp_model);
    ASSERT_EQ(rows.size(), 11u);
    const float expected[] = {0, 2.5f, 5, 7.5f, 10, 12.5f, 15, 17.5f, 20, 20, 20};
    for (std::size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(rows[k].load[1], expected[k]) << "t = " << rows[k].time;
        EXPECT_EQ(rows[k].load[2], expected[k]) << "t = " << rows[k].time;
    }
    // No coupling: each node stores exactly what its heater gave, the load held over each
    // 2.5 s step: 2.5 * (0 + 2.5 + ... + 17.5 + 20 + 20) J over 100 J/K.
    EXPECT_NEAR(rows.back().temperature[1], 2.5 * (70.0 + 40.0) / 100.0, 1e-9);
}

// The host's blocks go in before each call and come back after it; the default module
// leaves them alone, so what the model sets is what the run ends with.
TEST(HeaterRun, CarriesTheModelsBlockValuesThroughTheModule) {
    const std::string model = std::string(ramp_model) + "[blocks]\nprtflg = -0.0\ntdmax = 42.5\n";
    DataBlocks blocks;
    run_through_zelopen(model.c_str(), &blocks);
    EXPECT_EQ(block_real(blocks, TDMAX), 42.5f);
    EXPECT_TRUE(std::signbit(block_real(blocks, PRTFLG)));
}

TEST(ModuleLoading, NamesWhatIsMissing) {
    const LoadResult missing = load_module("no-such-module.so");
    EXPECT_FALSE(missing.module.has_value());
    EXPECT_EQ(missing.error.rfind("cannot load module no-such-module.so: ", 0), 0u) << missing.error;
}

}  // namespace
}  // namespace zelhost

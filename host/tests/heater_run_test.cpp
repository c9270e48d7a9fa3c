// Runs models through the real zelopen module, as zelhost does, and checks the heater
// control: on tiny models against values worked out by hand from their exact solutions, on
// the example plate by what its thermostat must do.
#include "model/read_model.h"
#include "run/module.h"
#include "run/run.h"
#include "service/service_data.h"
#include "test_models.h"

#include <gtest/gtest.h>

#include <algorithm>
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

std::vector<Row> run_through_zelopen(const ReadResult& read, DataBlocks* blocks_after = nullptr) {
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

std::vector<Row> run_through_zelopen(const std::string& model_text, DataBlocks* blocks_after = nullptr) {
    return run_through_zelopen(parse_model(model_text, "tiny.toml"), blocks_after);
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
const std::string thermostat_model = test_model("thermostat.toml");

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
const std::string ramp_model = test_model("ramp.toml");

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
    const std::string model = ramp_model + "[blocks]\nprtflg = -0.0\ntdmax = 42.5\n";
    DataBlocks blocks;
    run_through_zelopen(model, &blocks);
    EXPECT_EQ(block_real(blocks, TDMAX), 42.5f);
    EXPECT_TRUE(std::signbit(block_real(blocks, PRTFLG)));
}

// The example plate over its 90 minutes: two 30 W heaters, ramped over the first ten
// minutes, hold the mean of three sensors in the band 20 to 25 degC.
class Plate : public testing::Test {
protected:
    static constexpr double low = 20.0, high = 25.0, ramp = 600.0, heater_share = 30.0;

    static void SetUpTestSuite() {
        const ReadResult read = read_model(std::string(ZELHOST_MODELS_DIR) + "/plate/model.toml");
        ASSERT_TRUE(read.ok()) << read.error.to_string();
        model_ = new Model(*read.model);
        rows_ = new std::vector<Row>(run_through_zelopen(read));
        ASSERT_EQ(rows_->size(), 541u);
        const std::vector<std::int32_t> sensors = *group_node_positions(*model_, "SENSORS");
        heaters_ = new std::vector<std::int32_t>(*group_node_positions(*model_, "HEATERS"));
        means_ = new std::vector<double>;
        for (const Row& row : *rows_) {
            double sum = 0.0;
            for (std::int32_t s : sensors) sum += row.temperature[static_cast<std::size_t>(s)];
            means_->push_back(sum / static_cast<double>(sensors.size()));
        }
    }
    static void TearDownTestSuite() {
        delete model_;
        delete rows_;
        delete heaters_;
        delete means_;
    }
    static float load(std::size_t k) { return (*rows_)[k].load[static_cast<std::size_t>(heaters_->front())]; }

    static Model* model_;
    static std::vector<Row>* rows_;
    static std::vector<std::int32_t>* heaters_;
    static std::vector<double>* means_;  // of the sensors, by row
};
Model* Plate::model_ = nullptr;
std::vector<Row>* Plate::rows_ = nullptr;
std::vector<std::int32_t>* Plate::heaters_ = nullptr;
std::vector<double>* Plate::means_ = nullptr;

TEST_F(Plate, HeatersShareThePowerRampedOverTenMinutes) {
    for (std::size_t k = 0; k < rows_->size(); ++k) {
        const Row& row = (*rows_)[k];
        const double full = heater_share * std::min(row.time / ramp, 1.0);
        for (std::int32_t h : *heaters_) {
            const float q = row.load[static_cast<std::size_t>(h)];
            EXPECT_EQ(q, load(k)) << "the heaters share alike, t = " << row.time;
            if (q != 0.0f) EXPECT_NEAR(q, full, 1e-6 * full) << "t = " << row.time;
        }
    }
}

// The heaters switch on only when the mean is below the band and off only when it is above
// (they decide on the temperatures of the output time they are called at).
TEST_F(Plate, SwitchesOnlyWhenTheMeanIsOutsideTheBand) {
    int switched_on = 0;
    for (std::size_t k = 1; k < rows_->size(); ++k) {
        const bool on = load(k) != 0.0f, was_on = load(k - 1) != 0.0f;
        if (on && !was_on) EXPECT_LT((*means_)[k], low) << "switched on at t = " << (*rows_)[k].time;
        if (!on && was_on) EXPECT_GT((*means_)[k], high) << "switched off at t = " << (*rows_)[k].time;
        switched_on += on && !was_on;
    }
    EXPECT_GE(switched_on, 5) << "the heaters should cycle several times";
}

TEST_F(Plate, HoldsTheSensorsInTheBandAfterTheRamp) {
    const auto first_in_band = static_cast<std::size_t>(
        std::find_if(means_->begin(), means_->end(), [](double mean) { return mean >= low; }) - means_->begin());
    ASSERT_LT(first_in_band, rows_->size()) << "the heaters never warm the sensors to the band";
    // Fully ramped before the sensors get there, so what follows is pure thermostat.
    EXPECT_GT((*rows_)[first_in_band].time, ramp);

    int inside = 0;
    for (std::size_t k = first_in_band; k < rows_->size(); ++k) {
        // Decisions come every output step and the sensors lag the heaters: the mean
        // overshoots each end by up to a kelvin, for a minute or so per swing.
        EXPECT_GT((*means_)[k], low - 1.0) << "t = " << (*rows_)[k].time;
        EXPECT_LT((*means_)[k], high + 1.0) << "t = " << (*rows_)[k].time;
        inside += (*means_)[k] >= low && (*means_)[k] <= high;
    }
    EXPECT_GT(inside, 0.6 * static_cast<double>(rows_->size() - first_in_band));
}

// The module's heat is the heaters' loads as the CSV shows them, each held until the next
// call, and most of what goes in leaves for the cold sink. (zelhost's report of the same run
// shows the balance closing to rounding, host.model.plate.)
TEST_F(Plate, ItsModulesHeatIsTheLoadsHeldBetweenCalls) {
    double held = 0.0;
    for (std::size_t k = 0; k + 1 < rows_->size(); ++k)
        for (float q : (*rows_)[k].load)
            held += static_cast<double>(q) * ((*rows_)[k + 1].time - (*rows_)[k].time);
    const EnergyFlows& e = rows_->back().energy;
    EXPECT_NEAR(e.module_loads, held, 1e-12 * held);
    EXPECT_GT(e.to_boundaries, 0.5 * std::max(e.model_loads + e.module_loads, e.to_boundaries));
}

TEST(ModuleLoading, NamesWhatIsMissing) {
    const LoadResult missing = load_module("no-such-module.so");
    EXPECT_FALSE(missing.module.has_value());
    EXPECT_EQ(missing.error.rfind("cannot load module no-such-module.so: ", 0), 0u) << missing.error;
}

}  // namespace
}  // namespace zelhost

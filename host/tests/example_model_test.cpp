// The example model must read, and its thermostat must work as the example promises.
// The library is not here, so its heater rule is restated from the host's side; the
// service data functions supply what the library would ask for.
#include "csv/csv.h"
#include "model/read_model.h"
#include "service/service_data.h"
#include "solver/solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zelhost {
namespace {

void heater_control(const Model& model, State& state) {
    for (std::int32_t i = 1; i <= generic_entity_count(model); ++i) {
        const GenericEntity& e = *find_generic_entity(model, *generic_identifier(model, i));
        if (e.description.compare(0, 28, "Time Variable Heater Control") != 0) continue;
        const float high = e.reals[0], low = e.reals[1], ramp = e.reals[3];
        float power = e.reals[2];
        if (state.time < ramp && ramp != 0.0f)
            power = static_cast<float>(static_cast<double>(power) * state.time / static_cast<double>(ramp));
        const std::vector<std::int32_t> heaters = *group_node_positions(model, e.heater_group);
        const std::vector<std::int32_t> sensors = *group_node_positions(model, e.sensor_group);
        double mean = 0.0;
        for (std::int32_t s : sensors) mean += state.temperature[s];
        mean /= static_cast<double>(static_cast<float>(sensors.size()));
        if (mean < low) {
            for (std::int32_t h : heaters) state.heat_load[h] = power / static_cast<float>(heaters.size());
        } else if (mean > high) {
            for (std::int32_t h : heaters) state.heat_load[h] = 0.0f;
        }
    }
}

struct Sample {
    double time;
    double sensor_mean;
    float heater_load;
};

class PlateExample : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ReadResult result = read_model(std::string(ZELHOST_MODELS_DIR) + "/plate/model.toml");
        ASSERT_TRUE(result.ok()) << result.error.to_string();
        model_ = new Model(std::move(*result.model));
        run_ = new std::vector<Sample>;
        csv_ = new std::string(csv_header(*model_));

        Solver solver(*model_);
        State state = solver.initial_state();
        start_ = new State(state);
        library_heat_ = 0.0;
        const std::vector<std::int32_t> sensors = *group_node_positions(*model_, "SENSORS");
        const std::int32_t htr1 = (*group_node_positions(*model_, "HEATERS"))[0];
        for (std::int64_t k = 0; k <= output_step_count(model_->run); ++k) {
            if (k > 0) ASSERT_FALSE(solver.advance_to(state, output_time(model_->run, k)));
            heater_control(*model_, state);
            double mean = 0.0;
            for (std::int32_t s : sensors) mean += state.temperature[s];
            run_->push_back({state.time, mean / 3.0, state.heat_load[htr1]});
            *csv_ += csv_row(*model_, state);
            // Each decision's loads hold until the next output time.
            if (k < output_step_count(model_->run))
                for (float load : state.heat_load)
                    library_heat_ += static_cast<double>(load) * (output_time(model_->run, k + 1) - state.time);
        }
        end_ = new State(state);
    }
    static void TearDownTestSuite() {
        delete model_;
        delete run_;
        delete csv_;
        delete start_;
        delete end_;
    }

    static Model* model_;
    static std::vector<Sample>* run_;
    static std::string* csv_;
    static State *start_, *end_;
    static double library_heat_;
};
State* PlateExample::start_ = nullptr;
State* PlateExample::end_ = nullptr;
double PlateExample::library_heat_ = 0.0;

Model* PlateExample::model_ = nullptr;
std::vector<Sample>* PlateExample::run_ = nullptr;
std::string* PlateExample::csv_ = nullptr;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(PlateExample, HoldsTheSensorsInTheBandAfterTheRamp) {
    const double low = 20.0, high = 25.0;
    std::size_t first_in_band = 0;
    while (first_in_band < run_->size() && (*run_)[first_in_band].sensor_mean < low) ++first_in_band;
    ASSERT_LT(first_in_band, run_->size()) << "the heaters never warm the sensors to the band";
    // Fully ramped before the sensors get there, so what follows is pure thermostat.
    EXPECT_GT((*run_)[first_in_band].time, 600.0);

    int switched_on = 0, inside = 0;
    for (std::size_t k = first_in_band; k < run_->size(); ++k) {
        const Sample& s = (*run_)[k];
        // Decisions come every output step and the sensors lag the heaters: the mean
        // overshoots each end by up to a kelvin, for a minute or so per swing.
        EXPECT_GT(s.sensor_mean, low - 1.0) << "t = " << s.time;
        EXPECT_LT(s.sensor_mean, high + 1.0) << "t = " << s.time;
        inside += s.sensor_mean >= low && s.sensor_mean <= high;
        switched_on += s.heater_load > 0.0f && (*run_)[k - 1].heater_load == 0.0f;
    }
    EXPECT_GE(switched_on, 5) << "the heaters should cycle several times";
    EXPECT_GT(inside, 0.6 * static_cast<double>(run_->size() - first_in_band));
}

// The heat the loads put in, the nodes stored and the cold sink took over the 90 minutes
// balance to rounding: radiation, heater switchings and all.
TEST_F(PlateExample, ItsEnergyBalanceCloses) {
    const EnergyFlows& e = end_->energy;
    EXPECT_NEAR(e.model_loads, 3.0 * 5400.0, 1e-12 * 3.0 * 5400.0) << "the converter's 3 W";
    EXPECT_NEAR(e.module_loads, library_heat_, 1e-12 * library_heat_) << "the heaters' loads, held between calls";
    const double stored = heat_stored(*model_, start_->temperature, end_->temperature);
    const double largest = std::max({e.model_loads, e.module_loads, std::fabs(stored), std::fabs(e.to_boundaries)});
    EXPECT_GT(e.to_boundaries, 0.5 * largest) << "most of the heat goes to the sink";
    EXPECT_LT(std::fabs(e.model_loads + e.module_loads - stored - e.to_boundaries), 1e-12 * largest);
}

// The same model and heater rule must give the same bytes on Linux and Windows: those of
// the reference beside the model, which zelhost, running the library's own heater control,
// must write too. A change to the solver or the example that moves any result
// legitimately needs a new reference.
TEST_F(PlateExample, WritesTheReferenceCsvOnEveryTarget) {
    EXPECT_TRUE(*csv_ == read_file(std::string(ZELHOST_MODELS_DIR) + "/plate/reference.csv"))
        << "the run differs from models/plate/reference.csv";
}

}  // namespace
}  // namespace zelhost

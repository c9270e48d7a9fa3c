// What a run did with each controlled entity, for the summary zelhost prints: every generic
// entity that names both a heater group and a sensor group counts as one, whatever module
// does the controlling. The loads a call leaves hold until the next call, as the solver
// holds them: the heaters' figures come from every call, not from the output times, so
// that their heat is the energy balance's "in from the module".
// A thermostat (the library's heater control with a band) is told by its time on, its
// switchings and its band; any other controller by the mean and the extremes of its load,
// since on and off mean nothing for a load that varies.
//
// The run's energy balance sets the heat the loads put in against the heat the nodes
// stored and the boundaries took; what is left over is the solver's error.
#pragma once

#include "model/model.h"
#include "solver/solver.h"

#include <optional>
#include <string>
#include <vector>

namespace zelhost {

struct ControlRecord {
    const GenericEntity* entity = nullptr;
    std::vector<std::int32_t> heaters;  // node positions, each once
    std::vector<std::int32_t> sensors;  // node positions, repeats kept as in the mean
    // A "Time Variable Heater Control" entity with its band (reals 2 and 1).
    bool thermostat = false;
    float lower = 0.0f, upper = 0.0f;

    double on_time = 0.0;  // s with the heater power above 0
    double energy = 0.0;   // J the heaters gave
    std::optional<double> power_min, power_max;  // W, of the loads that held for some time
    int switch_ons = 0, switch_offs = 0;
    std::optional<double> mean_min, mean_max;      // of the sensor mean over the run
    std::optional<double> band_reached;            // first time the mean was at or above the lower temperature
    std::optional<double> held_min, held_max;      // of the mean from then on
    bool loaded = false;  // a call left a load other than 0 on one of the heaters
    // Where the previous call left things.
    bool on = false;
    double power = 0.0;
};

class RunSummary {
public:
    explicit RunSummary(const Model& model);

    // Once per output time: the sensors' mean and the energy balance.
    void record(const State& state);
    // Once per call of the module, with the loads it left; and up to where each step went.
    void call(const State& state);
    void hold_until(double time);

    const std::vector<ControlRecord>& controls() const { return controls_; }
    double duration() const { return last_time_.value_or(0.0); }

    // The lines zelhost prints, one paragraph per controlled entity.
    std::string text() const;
    // The energy balance from time 0 to the last output time recorded.
    std::string energy_text() const;
    // A warning line for each controlled entity on whose heaters no call left a load: a
    // module that does not know the entity (or the wrong module) leaves it uncontrolled.
    std::string unanswered_text(const std::string& module) const;

private:
    const Model* model_;
    std::vector<ControlRecord> controls_;
    std::optional<double> last_time_;
    std::optional<double> held_since_;  // s: the heaters' loads were counted up to then
    std::vector<double> first_temperature_, last_temperature_;
    EnergyFlows energy_;
};

}  // namespace zelhost

// Whether a run met the model's requirements, and by how much.
//
// Each requirement is checked at every output time of its window (the times of the CSV's
// rows). A temperature range gives one check: its worst value is the one with the smallest
// margin (to min, to max, whichever is nearer), the first one when several tie. A heater
// control's limits give one check each, over the window: the share of its time the heaters
// were on (duty), their mean power, and how often they switched on or off. The loads a call
// leaves hold until the next call, as the run's report counts them.
#pragma once

#include "model/model.h"
#include "solver/solver.h"

#include <optional>
#include <string>
#include <vector>

namespace zelhost {

enum class Quantity { temperature, duty, mean_power, switchings };

struct Check {
    const Requirement* requirement = nullptr;
    Quantity quantity = Quantity::temperature;
    std::optional<double> worst;  // none: no output time fell in the window
    double time = 0.0;            // s, when the worst temperature was seen
    std::size_t node = 0;         // index of the node it was seen on (a group's mean: none)
    double margin = 0.0;          // how far inside the limits; below 0: violated

    bool met() const { return worst && margin >= 0.0; }
    // The requirement's name, with the quantity for a control: "heaters.duty".
    std::string label() const;
};

class RequirementChecks {
public:
    explicit RequirementChecks(const Model& model);

    // Once per output time, with the loads the user subroutines just left.
    void record(const State& state);

    // Each requirement's checks, in the model's order.
    std::vector<Check> results() const;

private:
    struct ControlState {
        std::vector<std::size_t> heaters;  // node positions, each once
        double on_time = 0.0, energy = 0.0, covered = 0.0;
        std::int64_t switchings = 0;
        bool on = false;
        double power = 0.0;
    };
    const Model* model_;
    std::vector<Check> temperature_checks_;  // one per temperature requirement
    std::vector<ControlState> controls_;      // one per control requirement
    std::optional<double> last_time_;
};

// What the report says: a line of counts, then one line per check.
std::string requirements_text(const Model& model, const std::vector<Check>& checks);

// The worst value and the margin as the report, the result file and a sweep's summary
// write them: decimals that suit the quantity, the same bytes on every target. The time of
// the worst temperature as the CSV writes its times.
std::string worst_text(const Check& check);
std::string margin_text(const Check& check);
std::string time_text(const Check& check);

}  // namespace zelhost

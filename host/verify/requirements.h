// Whether a run met the model's requirements, and by how much.
//
// Requirements see the run's own solution, never the CSV's rows: the temperatures at the
// start and the end of every step the solver accepts, and at every call of the module
// with the loads it set there. A window that begins or ends inside a step sees the step's
// line between its two ends there. A temperature range gives one check: its worst value is
// the one with the smallest margin (to min, to max, whichever is nearer), the first one
// when several tie. A heater control's limits give one check each, over the part of the
// window the run covered: the share of that time the heaters were on (duty), their mean
// power, and how often they switched on or off; the loads a call sets hold until the next
// call, so that the mean power times that time is the heat the module gave there.
#pragma once

#include "model/model.h"
#include "solver/solver.h"
#include "model/quantities.h"

#include <optional>
#include <string>
#include <vector>

namespace zelhost {

struct Check {
    const Requirement* requirement = nullptr;
    Quantity quantity = Quantity::temperature;
    std::optional<double> worst;  // none: the run spent no time in the window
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

    // Each step the solver accepted, from its start to its end (temperatures by position).
    void step(double start_time, const std::vector<double>& start, double end_time, const std::vector<double>& end);
    // The rates of change of the temperatures (K/s, by position) at the start and the end of
    // the same step.
    void rates(double start_time, const std::vector<double>& start, double end_time, const std::vector<double>& end);
    // Whether any requirement limits a rate of change (else no rates need be made).
    bool judges_rates() const;
    // Each call of the module, with the temperatures and the loads it left.
    void call(const State& state);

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
    // The loads of the last call, held from where the run was to time.
    void hold_until(double time);
    // The temperatures (or their rates) at time, for the requirements whose window holds it.
    void judge(double time, const std::vector<double>& value, Quantity quantity);
    // The same, at both ends of a step and at any edge of a window that falls inside it.
    void judge_step(double t0, const std::vector<double>& start, double t1, const std::vector<double>& end,
                    Quantity quantity);

    const Model* model_;
    std::vector<Check> temperature_checks_, rate_checks_;  // one each per temperature requirement
    std::vector<ControlState> controls_;      // one per control requirement
    std::vector<std::size_t> slot_;           // by requirement: its index in one of those two
    std::optional<double> held_since_;        // s: the loads were counted up to then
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

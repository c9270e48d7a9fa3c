// zelhost --steps: the run's own solution as the requirements see it, one CSV line per
// event, so that a verdict can be checked by hand (or by pandas) against what it was
// judged on. Columns: kind, time, T(every node), Q(every node).
//
//   call   after each call of the module: the temperatures, and the loads it left
//   start  where a step begins from other values than the line before it holds (a
//          boundary's table jumps there, a balanced node is set): its temperatures
//   step   the end of each step the solver accepted: its temperatures
//
// The loads are empty on start and step lines: a call's loads hold until the next call.
// Numbers are written as the CSV writes them, the shortest text that reads back as the
// same value.
#pragma once

#include "model/model.h"
#include "solver/solver.h"

#include <string>
#include <vector>

namespace zelhost {

class StepRecord {
public:
    explicit StepRecord(const Model& model) : model_(&model) {}

    std::string header() const;
    // The lines of one accepted step (a start line only where it is needed).
    std::string step(double start_time, const std::vector<double>& start, double end_time,
                     const std::vector<double>& end);
    std::string call(const State& state);

private:
    std::string temperatures(const std::vector<double>& temperature) const;

    const Model* model_;
    double last_time_ = 0.0;
    std::vector<double> last_;  // the temperatures of the line before, by position
};

}  // namespace zelhost

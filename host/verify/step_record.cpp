/*
 * Writes the --steps CSV: a header, then lines for accepted steps and module calls, each built
 * from positions 1 to n of the solver's vectors. last_time_ and last_ remember the previous line,
 * so a step writes a start line only when its start differs from it. Both step and call update
 * them, so lines must be fed in the run's order.
 */
#include "verify/step_record.h"

#include "csv/csv.h"

#include <cstring>

namespace zelhost {

namespace {

// The same bits at positions 1 to n, so that -0 against 0 still gets its line.
bool same(const std::vector<double>& a, const std::vector<double>& b, std::size_t n) {
    // Bytes are compared, not values. A vector too short for n nodes counts as different, so the
    // first step, with last_ still empty, always writes its start.
    return a.size() > n && b.size() > n && std::memcmp(a.data() + 1, b.data() + 1, n * sizeof(double)) == 0;
}

}  // namespace

std::string StepRecord::header() const {
    std::string line = "kind,time";
    for (const Node& node : model_->nodes) line += ",T(" + node.name + ")";
    for (const Node& node : model_->nodes) line += ",Q(" + node.name + ")";
    return line + "\n";
}

std::string StepRecord::temperatures(const std::vector<double>& temperature) const {
    std::string line;
    for (std::size_t p = 1; p <= model_->nodes.size(); ++p) line += "," + csv_number(temperature[p]);
    return line;
}

std::string StepRecord::step(double start_time, const std::vector<double>& start, double end_time,
                             const std::vector<double>& end) {
    std::string lines;
    // n commas leave the n load columns empty.
    const std::string no_loads(model_->nodes.size(), ',');
    if (!(start_time == last_time_) || !same(start, last_, model_->nodes.size()))
        lines += "start," + csv_number(start_time) + temperatures(start) + no_loads + "\n";
    lines += "step," + csv_number(end_time) + temperatures(end) + no_loads + "\n";
    last_time_ = end_time;
    last_ = end;
    return lines;
}

std::string StepRecord::call(const State& state) {
    std::string line = "call," + csv_number(state.time) + temperatures(state.temperature);
    for (std::size_t p = 1; p <= model_->nodes.size(); ++p) line += "," + csv_number(state.heat_load[p]);
    last_time_ = state.time;
    last_ = state.temperature;
    return line + "\n";
}

}  // namespace zelhost

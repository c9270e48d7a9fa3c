#include "csv/csv.h"

#include <charconv>
#include <cmath>

namespace zelhost {

namespace {

// Without a precision, to_chars writes the shortest text that reads back as the same
// value of the argument's own type, in the notation asked for.
template <typename Real>
std::string shortest_text(Real value) {
    if (value == 0) return "0";
    const Real size = std::fabs(value);
    const bool plain = size >= Real(1e-4) && size < Real(1e16);
    // Plain decimals stop at 1e16, so 17 digits, a sign and a point; scientific needs 24.
    char buffer[48];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      plain ? std::chars_format::fixed : std::chars_format::scientific);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::string csv_number(double value) { return shortest_text(value); }
std::string csv_number(float value) { return shortest_text(value); }

std::string csv_header(const Model& model) {
    std::string line = "time";
    for (std::size_t i : model.run.csv_temperatures) line += ",T(" + model.nodes[i].name + ")";
    for (std::size_t i : model.run.csv_loads) line += ",Q(" + model.nodes[i].name + ")";
    return line + "\n";
}

std::string csv_row(const Model& model, const State& state) {
    std::string line = csv_number(state.time);
    for (std::size_t i : model.run.csv_temperatures) line += "," + csv_number(state.temperature[i + 1]);
    for (std::size_t i : model.run.csv_loads) line += "," + csv_number(state.heat_load[i + 1]);
    return line + "\n";
}

}  // namespace zelhost

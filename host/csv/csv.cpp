#include "csv/csv.hpp"

#include <charconv>

namespace zelhost {

std::string fixed(double value, int decimals) {
    // Fixed notation can need ~310 digits before the point for the largest doubles.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

std::string format_number(double value) {
    std::string text = fixed(value, 6);
    if (text.size() > 1 && text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos) text.erase(0, 1);
    return text;
}

std::string csv_header(const Model& model) {
    std::string line = "time";
    for (std::size_t i : model.run.csv_temperatures) line += ",T(" + model.nodes[i].name + ")";
    for (std::size_t i : model.run.csv_loads) line += ",Q(" + model.nodes[i].name + ")";
    return line + "\n";
}

std::string csv_row(const Model& model, const State& state) {
    std::string line = format_number(state.time);
    for (std::size_t i : model.run.csv_temperatures) line += "," + format_number(state.temperature[i + 1]);
    for (std::size_t i : model.run.csv_loads) line += "," + format_number(static_cast<double>(state.heat_load[i + 1]));
    return line + "\n";
}

}  // namespace zelhost

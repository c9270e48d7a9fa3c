#include "csv/csv.h"

namespace zelhost {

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

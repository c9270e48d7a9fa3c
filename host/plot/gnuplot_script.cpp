#include "plot/gnuplot_script.hpp"

#include "csv/csv.hpp"
#include "service/service_data.hpp"

#include <algorithm>
#include <optional>

namespace zelhost {

namespace {

// The CSV column, from 1, of a node's temperature.
std::optional<std::size_t> temperature_column(const Model& model, std::size_t node) {
    const auto& columns = model.run.csv_temperatures;
    const auto found = std::find(columns.begin(), columns.end(), node);
    if (found == columns.end()) return std::nullopt;
    return static_cast<std::size_t>(found - columns.begin()) + 2;
}

// "(($2+$3+$4)/3)" for the mean of a heater control's sensors, empty when one of them is
// not written to the CSV.
std::string sensor_mean_expression(const Model& model, const GenericEntity& entity) {
    const NodeGroup* group = model.find_group(entity.sensor_group);
    if (group == nullptr || group->nodes.empty()) return {};
    std::string sum;
    for (std::size_t node : group->nodes) {
        const auto column = temperature_column(model, node);
        if (!column) return {};
        sum += (sum.empty() ? "$" : "+$") + std::to_string(*column);
    }
    return "((" + sum + ")/" + std::to_string(group->nodes.size()) + ".0)";
}

}  // namespace

std::string gnuplot_quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

std::string gnuplot_script(const Model& model, const std::string& model_name, const std::string& csv_path,
                           const std::string& image_path) {
    const std::string csv = gnuplot_quoted(csv_path);
    const bool has_loads = !model.run.csv_loads.empty();
    std::string s;
    s += "# Draws the run of " + model_name + " that zelhost wrote; run it as: gnuplot <this file>\n";
    s += "set terminal svg size 1000," + std::string(has_loads ? "760" : "480") +
         " noenhanced font 'sans,13' background rgb 'white'\n";
    s += "set output " + gnuplot_quoted(image_path) + "\n";
    s += "set datafile separator ','\n";
    s += "set key outside right top\n";
    s += "set grid\n";
    s += "set lmargin 10\nset rmargin 26\n";
    s += "set xrange [0:" + fixed(model.run.end_time, 6) + "]\n";
    // Distinct colours for up to eight curves a panel; gnuplot's own repeat after a few.
    const char* colours[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#9467bd", "#8c564b", "#e377c2", "#17becf", "#bcbd22"};
    for (int i = 0; i < 8; ++i) s += "set linetype " + std::to_string(i + 1) + " lc rgb '" + colours[i] + "'\n";
    s += "set linetype cycle 8\n";
    if (has_loads) s += "set multiplot layout 2,1 title " + gnuplot_quoted(model_name) + "\n";
    else s += "set title " + gnuplot_quoted(model_name) + "\n";

    s += "set ylabel 'temperature (degC)'\n";
    if (!has_loads) s += "set xlabel 'time (s)'\n";
    std::string plots;
    for (std::size_t i = 0; i < model.run.csv_temperatures.size(); ++i) {
        const std::string& name = model.nodes[model.run.csv_temperatures[i]].name;
        plots += (plots.empty() ? "" : ", \\\n     ") + csv + " using 1:" + std::to_string(i + 2) +
                 " skip 1 with lines lw 1 title " + gnuplot_quoted("T(" + name + ")");
    }
    for (const GenericEntity& entity : model.generics) {
        if (!entity.is_thermostat_with_band()) continue;
        const std::string mean = sensor_mean_expression(model, entity);
        if (mean.empty()) continue;
        const std::string band = fixed(entity.reals[1], 2) + " to " + fixed(entity.reals[0], 2);
        plots += ", \\\n     " + csv + " using 1:" + mean + " skip 1 with lines lw 3 lc rgb 'black' title " +
                 gnuplot_quoted("mean of " + entity.sensor_group);
        plots += ", \\\n     " + fixed(entity.reals[1], 6) + " with lines dt 2 lw 2 lc rgb 'red' title " +
                 gnuplot_quoted("band " + band);
        plots += ", \\\n     " + fixed(entity.reals[0], 6) + " with lines dt 2 lw 2 lc rgb 'red' notitle";
    }
    s += "plot " + plots + "\n";

    if (has_loads) {
        s += "set title ''\nset ylabel 'heater load (W)'\nset xlabel 'time (s)'\n";
        std::string loads;
        const std::size_t first = model.run.csv_temperatures.size() + 2;
        for (std::size_t i = 0; i < model.run.csv_loads.size(); ++i) {
            const std::string& name = model.nodes[model.run.csv_loads[i]].name;
            loads += (loads.empty() ? "" : ", \\\n     ") + csv + " using 1:" + std::to_string(first + i) +
                     " skip 1 with steps lw 2 title " + gnuplot_quoted("Q(" + name + ")");
        }
        s += "plot " + loads + "\n";
        s += "unset multiplot\n";
    }
    return s;
}

}  // namespace zelhost

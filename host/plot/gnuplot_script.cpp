#include "plot/gnuplot_script.h"

#include "run/thermostat.h"
#include "text/format.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace zelhost {

namespace {

// The CSV column, from 1, of a node's temperature.
std::optional<std::size_t> temperature_column(const Model& model, std::size_t node) {
    const auto& columns = model.run.csv_temperatures;
    const auto found = std::find(columns.begin(), columns.end(), node);
    if (found == columns.end()) return std::nullopt;
    return static_cast<std::size_t>(found - columns.begin()) + 2;
}

// "(($2+$3+$4)/3.0)" for the mean of a heater control's sensors, empty when one of them is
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

// Curve i of a panel: eight colours, then the same eight dashed in turn.
std::string curve_style(std::size_t i) {
    return "lt " + std::to_string(i % 8 + 1) + " dt " + std::to_string(i / 8 % 5 + 1);
}

const char* const colours[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#9467bd",
                               "#8c564b", "#e377c2", "#17becf", "#bcbd22"};

}  // namespace

const char gnuplot_to_script_folder[] =
    "if (exists('ARG0') && strlen(ARG0) > 0) {\n"
    "  zelhost_i = strlen(ARG0)\n"
    "  while (zelhost_i > 0 && ARG0[zelhost_i:zelhost_i] ne '/' && ARG0[zelhost_i:zelhost_i] ne '\\') {\n"
    "    zelhost_i = zelhost_i - 1\n"
    "  }\n"
    "  if (zelhost_i > 0) { cd ARG0[1:zelhost_i] }\n"
    "}\n";

std::string gnuplot_quoted(const std::string& text) {
    std::string quoted = "'";
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8_sequence_length(text, i);
        const std::string piece = text.substr(i, length == 0 ? 1 : length);
        i += piece.size();
        if (piece == "'") quoted += "''";
        else if (length == 0 || has_control_characters(piece)) quoted += '?';
        else quoted += piece;
    }
    return quoted + "'";
}

std::string gnuplot_script(const Model& model, const std::string& model_name, const std::string& csv_path,
                           const std::string& image_path, ImageFormat format) {
    const std::string csv = gnuplot_quoted(csv_path);
    const bool has_loads = !model.run.csv_loads.empty();
    const std::string time = "($1/zelhost_unit)";
    const std::string height = has_loads ? "760" : "480";
    std::string s;
    s += "# Draws the run of " + gnuplot_quoted(model_name) + " that zelhost wrote: gnuplot <this file>\n";
    // Names below are relative to this file's folder, wherever gnuplot is started.
    s += gnuplot_to_script_folder;
    if (format == ImageFormat::png)
        s += "set terminal pngcairo size 1200," + std::string(has_loads ? "900" : "580") +
             " noenhanced font 'sans,11' background rgb 'white'\n";
    else
        s += "set terminal svg size 1000," + height + " noenhanced font 'sans,13' background rgb 'white'\n";
    const std::string output = "set output " + gnuplot_quoted(image_path) + "\n";
    s += output;
    s += "set datafile separator ','\n";
    s += "set key outside right top\n";
    s += "set grid\n";
    s += "set rmargin 26\n";
    for (int i = 0; i < 8; ++i) s += "set linetype " + std::to_string(i + 1) + " lc rgb '" + colours[i] + "'\n";
    s += "set linetype cycle 8\n";
    // A run that ended early (failed, interrupted, its module crashed) is drawn over the
    // time it has rows for, not the time it was meant to run.
    s += "# The time axis fits the rows written: up to end_time, or as far as the run got.\n"
         "undefine STATS_*\n"
         "stats " + csv + " using 1 skip 1 nooutput\n"
         "zelhost_end = exists('STATS_max') && STATS_max > 0 ? STATS_max : " + shortest(model.run.end_time) + "\n"
         "zelhost_unit = zelhost_end >= 7200 ? 3600.0 : zelhost_end >= 600 ? 60.0 : 1.0\n"
         "set xrange [0:zelhost_end / zelhost_unit]\n";
    const std::string xlabel =
        "set xlabel 'time (' . (zelhost_unit == 3600 ? 'h' : zelhost_unit == 60 ? 'min' : 's') . ')'\n";

    // Each control's sensor mean lies under the sensors, wide and pale, so it hides none.
    std::string plots;
    const auto add = [](std::string& list, const std::string& curve) {
        list += (list.empty() ? "" : ", \\\n     ") + curve;
    };
    for (const GenericEntity& entity : model.generics) {
        if (!is_thermostat_with_band(entity)) continue;
        const std::string mean = sensor_mean_expression(model, entity);
        if (mean.empty()) continue;
        const std::string band = fixed(entity.reals[1], 2) + " to " + fixed(entity.reals[0], 2);
        add(plots, csv + " using " + time + ":" + mean + " skip 1 with lines lw 6 lc rgb '#A0000000' title " +
                       gnuplot_quoted("mean of " + entity.sensor_group));
        add(plots, fixed(entity.reals[1], 6) + " with lines dt 2 lw 2 lc rgb 'red' title " +
                       gnuplot_quoted("band " + band));
        add(plots, fixed(entity.reals[0], 6) + " with lines dt 2 lw 2 lc rgb 'red' notitle");
    }
    std::string note;
    const std::size_t temperatures = std::min(model.run.csv_temperatures.size(), plotted_curves_max);
    if (temperatures < model.run.csv_temperatures.size())
        note = "# The first " + std::to_string(temperatures) + " of the CSV's " +
               std::to_string(model.run.csv_temperatures.size()) + " temperatures; more would be unreadable.\n";
    for (std::size_t i = 0; i < temperatures; ++i) {
        const std::string& name = model.nodes[model.run.csv_temperatures[i]].name;
        add(plots, csv + " using " + time + ":" + std::to_string(i + 2) + " skip 1 with lines lw 1.5 " +
                       curve_style(i) + " title " + gnuplot_quoted("T(" + name + ")"));
    }
    struct Panel {
        std::string ylabel, plot;
    };
    std::vector<Panel> panels = {{"set ylabel 'temperature (degC)'\n", note + "plot " + plots + "\n"}};
    if (has_loads) {
        std::string loads;
        const std::size_t first = model.run.csv_temperatures.size() + 2;
        const std::size_t count = std::min(model.run.csv_loads.size(), plotted_curves_max);
        for (std::size_t i = 0; i < count; ++i) {
            const std::string& name = model.nodes[model.run.csv_loads[i]].name;
            add(loads, csv + " using " + time + ":" + std::to_string(first + i) + " skip 1 with steps lw 2 " +
                           curve_style(i) + " title " + gnuplot_quoted("Q(" + name + ")"));
        }
        panels.push_back({"set ylabel 'heater load (W)'\n", "plot " + loads + "\n"});
    }

    // A fixed margin would hide the label behind wide tick labels ("-1.5e+06"), and margins
    // of their own would shift the panels' time axes apart.
    s += "# Each panel drawn once into the image that the next line starts afresh, to learn the\n"
         "# left margin its tick labels and label need; all panels then take the widest.\n";
    s += "zelhost_left = 0\n";
    if (has_loads) s += "set size 1, 0.5\n";
    for (const Panel& panel : panels)
        s += panel.ylabel + panel.plot + "zelhost_left = GPVAL_TERM_XMIN > zelhost_left ? GPVAL_TERM_XMIN : zelhost_left\n";
    s += "set size 1, 1\n" + output;
    s += "set lmargin at screen zelhost_left / (GPVAL_TERM_XSIZE / GPVAL_TERM_SCALE)\n";
    const std::string title = gnuplot_quoted("zelhost run of " + model_name);
    if (has_loads) s += "set multiplot layout 2,1 title " + title + "\n";
    else s += "set title " + title + "\n";
    for (std::size_t i = 0; i < panels.size(); ++i) {
        if (i > 0) s += "set title ''\n";
        s += panels[i].ylabel;
        if (i + 1 == panels.size()) s += xlabel;
        s += panels[i].plot;
    }
    if (has_loads) s += "unset multiplot\n";
    return s;
}

}  // namespace zelhost

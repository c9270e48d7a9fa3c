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

// "(($2+$3+$4)/3.0)" for the mean of a group's temperatures, empty when one of them is not
// written to the CSV.
std::string mean_expression(const Model& model, const std::string& group_name) {
    const NodeGroup* group = model.find_group(group_name);
    if (group == nullptr || group->nodes.empty()) return {};
    std::string sum;
    for (std::size_t node : group->nodes) {
        const auto column = temperature_column(model, node);
        if (!column) return {};
        sum += (sum.empty() ? "$" : "+$") + std::to_string(*column);
    }
    return "((" + sum + ")/" + std::to_string(group->nodes.size()) + ".0)";
}

// How much a node matters to the engineer, least first: a requirement names it alone (0), a
// heater control senses it or a requirement judges its group's mean (1), a heater control
// heats it (2), a requirement judges each node of its group (3: such a group is often the
// whole structure), or nothing names it (4).
std::vector<int> relevance(const Model& model) {
    std::vector<int> rank(model.nodes.size(), 4);
    const auto mark = [&](const std::vector<std::size_t>& nodes, int r) {
        for (std::size_t node : nodes)
            if (node < rank.size()) rank[node] = std::min(rank[node], r);
    };
    for (const Requirement& requirement : model.requirements) {
        using Subject = Requirement::Subject;
        if (requirement.subject == Subject::node) mark(requirement.nodes, 0);
        if (requirement.subject == Subject::group_mean) mark(requirement.nodes, 1);
        if (requirement.subject == Subject::each_node_of_group) mark(requirement.nodes, 3);
    }
    for (const GenericEntity& entity : model.generics) {
        if (const NodeGroup* sensors = model.find_group(entity.sensor_group)) mark(sensors->nodes, 1);
        if (const NodeGroup* heaters = model.find_group(entity.heater_group)) mark(heaters->nodes, 2);
    }
    return rank;
}

// The first `plotted_curves_max` of the columns, the most relevant first, file order among
// equals.
std::vector<std::size_t> most_relevant(std::vector<std::size_t> columns, const std::vector<std::size_t>& nodes,
                                       const std::vector<int>& rank) {
    std::stable_sort(columns.begin(), columns.end(),
                     [&](std::size_t a, std::size_t b) { return rank[nodes[a]] < rank[nodes[b]]; });
    if (columns.size() > plotted_curves_max) columns.resize(plotted_curves_max);
    return columns;
}

// Curve i of a panel: eight colours, then the same eight dashed in turn.
std::string curve_style(std::size_t i) {
    return "lt " + std::to_string(i % 8 + 1) + " dt " + std::to_string(i / 8 % 5 + 1);
}

const char* const colours[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#9467bd",
                               "#8c564b", "#e377c2", "#17becf", "#bcbd22"};

struct Panel {
    std::string ylabel;
    std::vector<std::string> curves;  // "plot" items, in the order drawn
    std::size_t legend_rows = 0;
    int least_height = 0;  // px

    void add(const std::string& curve, bool titled) {
        curves.push_back(curve);
        legend_rows += titled;
    }
    // Tall enough for its legend beside it, whose rows would otherwise wrap into columns.
    int height() const { return std::max(least_height, static_cast<int>(legend_rows) * 19 + 90); }
    std::string plot() const {
        std::string s = "plot ";
        for (std::size_t i = 0; i < curves.size(); ++i) s += (i == 0 ? "" : ", \\\n     ") + curves[i];
        return s + "\n";
    }
};

// A limit drawn as a line over a requirement's window only.
std::string limit_line(double value, double from, const std::optional<double>& to, const std::string& style,
                       const std::string& title) {
    const std::string end = to ? shortest(*to) : "zelhost_end";
    return "(x >= " + shortest(from) + "/zelhost_unit && x <= " + end + "/zelhost_unit ? " + shortest(value) +
           " : 1/0) with lines " + style + " " + (title.empty() ? "notitle" : "title " + gnuplot_quoted(title));
}

std::string limits_title(const Requirement& r) {
    std::string limits = r.min && r.max ? shortest(*r.min) + " to " + shortest(*r.max)
                         : r.min        ? "min " + shortest(*r.min)
                                        : "max " + shortest(*r.max);
    return r.name + ": " + limits + " degC";
}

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

PlotChoice plot_choice(const Model& model) {
    const std::vector<int> rank = relevance(model);
    const auto& csv = model.run.csv_temperatures;
    std::vector<std::size_t> temperatures, boundaries, loads;
    for (std::size_t i = 0; i < csv.size(); ++i) (model.nodes[csv[i]].boundary ? boundaries : temperatures).push_back(i);
    for (std::size_t i = 0; i < model.run.csv_loads.size(); ++i) loads.push_back(i);
    PlotChoice choice;
    choice.temperatures_written = temperatures.size();
    choice.boundaries_written = boundaries.size();
    choice.loads_written = loads.size();
    choice.temperatures = most_relevant(temperatures, csv, rank);
    choice.boundaries = most_relevant(boundaries, csv, rank);
    choice.loads = most_relevant(loads, model.run.csv_loads, rank);
    return choice;
}

std::string plot_choice_note(const Model& model) {
    const PlotChoice choice = plot_choice(model);
    std::string parts;
    const auto count = [&](std::size_t drawn, std::size_t written, const char* what) {
        if (drawn == written) return;
        parts += (parts.empty() ? "" : ", ") + std::to_string(drawn) + " of the " + std::to_string(written) + " " + what;
    };
    count(choice.temperatures.size(), choice.temperatures_written, "temperatures");
    count(choice.boundaries.size(), choice.boundaries_written, "boundary temperatures");
    count(choice.loads.size(), choice.loads_written, "heater loads");
    if (parts.empty()) return {};
    return "the plot draws " + parts + ", those the requirements and controls name first; [run] csv_temperatures "
           "and csv_loads choose";
}

std::string gnuplot_script(const Model& model, const std::string& model_name, const std::string& csv_path,
                           const std::string& image_path, ImageFormat format) {
    const std::string csv = gnuplot_quoted(csv_path);
    const std::string time = "($1/zelhost_unit)";
    const PlotChoice choice = plot_choice(model);
    const std::string note = plot_choice_note(model);

    Panel temperatures{"temperature (degC)", {}, 0, 380};
    std::vector<std::string> means, bands;  // the groups whose mean is drawn, and the bands: each once
    const auto add_mean = [&](const std::string& group) {
        const std::string mean = mean_expression(model, group);
        if (mean.empty()) return false;
        if (std::find(means.begin(), means.end(), group) != means.end()) return true;
        means.push_back(group);
        temperatures.add(csv + " using " + time + ":" + mean + " skip 1 with lines lw 6 lc rgb '#A0000000' title " +
                             gnuplot_quoted("mean of " + group),
                         true);
        return true;
    };
    // Each control's sensor mean lies under the sensors, wide and pale, so it hides none.
    for (const GenericEntity& entity : model.generics) {
        if (!is_thermostat_with_band(entity)) continue;
        if (!add_mean(entity.sensor_group)) continue;
        const std::string band = fixed(entity.reals[1], 2) + " to " + fixed(entity.reals[0], 2);
        if (std::find(bands.begin(), bands.end(), band) != bands.end()) continue;
        bands.push_back(band);
        temperatures.add(fixed(entity.reals[1], 6) + " with lines dt 2 lw 2 lc rgb 'red' title " +
                             gnuplot_quoted("band " + band),
                         true);
        temperatures.add(fixed(entity.reals[0], 6) + " with lines dt 2 lw 2 lc rgb 'red' notitle", false);
    }
    Panel boundaries{"boundary (degC)", {}, 0, 200};
    const auto temperature_curves = [&](Panel& panel, const std::vector<std::size_t>& columns) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const std::string& name = model.nodes[model.run.csv_temperatures[columns[i]]].name;
            panel.add(csv + " using " + time + ":" + std::to_string(columns[i] + 2) + " skip 1 with lines lw 1.5 " +
                          curve_style(i) + " title " + gnuplot_quoted("T(" + name + ")"),
                      true);
        }
    };
    temperature_curves(temperatures, choice.temperatures);
    temperature_curves(boundaries, choice.boundaries);

    // Each requirement's limits over its window, in the panel that draws its nodes (or the
    // mean it judges), black and dashed a way of their own.
    const auto drawn_in = [&](const std::vector<std::size_t>& columns, const Requirement& r) {
        return std::any_of(columns.begin(), columns.end(), [&](std::size_t c) {
            return std::find(r.nodes.begin(), r.nodes.end(), model.run.csv_temperatures[c]) != r.nodes.end();
        });
    };
    std::size_t limits_drawn = 0;
    for (const Requirement& r : model.requirements) {
        if (r.subject == Requirement::Subject::control || (!r.min && !r.max)) continue;
        Panel* panel = nullptr;
        if (r.subject == Requirement::Subject::group_mean) {
            if (!add_mean(r.target)) continue;
            panel = &temperatures;
        } else if (drawn_in(choice.temperatures, r)) {
            panel = &temperatures;
        } else if (drawn_in(choice.boundaries, r)) {
            panel = &boundaries;
        } else {
            continue;
        }
        const std::string style = "lw 2 dt " + std::to_string(limits_drawn++ % 4 + 2) + " lc rgb 'black'";
        std::string title = limits_title(r);
        if (r.min) panel->add(limit_line(*r.min, r.from, r.to, style, title), true), title.clear();
        if (r.max) panel->add(limit_line(*r.max, r.from, r.to, style, title), !title.empty());
    }

    Panel loads{"heater load (W)", {}, 0, 240};
    for (std::size_t i = 0; i < choice.loads.size(); ++i) {
        const std::size_t column = model.run.csv_temperatures.size() + 2 + choice.loads[i];
        const std::string& name = model.nodes[model.run.csv_loads[choice.loads[i]]].name;
        loads.add(csv + " using " + time + ":" + std::to_string(column) + " skip 1 with steps lw 2 " +
                      curve_style(i) + " title " + gnuplot_quoted("Q(" + name + ")"),
                  true);
    }
    std::vector<const Panel*> panels;
    for (const Panel* panel : {&temperatures, &loads, &boundaries})
        if (!panel->curves.empty()) panels.push_back(panel);
    if (panels.empty()) panels.push_back(&temperatures), temperatures.add("1/0 notitle", false);

    // The image's height is the panels', a title above them and the note below.
    const int title_px = 40, note_px = note.empty() ? 0 : 34;
    int height = title_px + note_px;
    for (const Panel* panel : panels) height += panel->height();
    const bool png = format == ImageFormat::png;
    const int width = png ? 1200 : 1000;

    std::string s;
    s += "# Draws the run of " + gnuplot_quoted(model_name) + " that zelhost wrote: gnuplot <this file>\n";
    // Names below are relative to this file's folder, wherever gnuplot is started.
    s += gnuplot_to_script_folder;
    if (png)
        s += "set terminal pngcairo size " + std::to_string(width) + "," + std::to_string(height) +
             " noenhanced font 'sans,11' background rgb 'white'\n";
    else
        s += "set terminal svg size " + std::to_string(width) + "," + std::to_string(height) +
             " noenhanced font 'sans,13' background rgb 'white'\n";
    const std::string output = "set output " + gnuplot_quoted(image_path) + "\n";
    s += output;
    s += "set datafile separator ','\n";
    // Beside the panel, outside its frame: the legend covers no curve. The right margin is
    // the same for all panels, so their time axes line up.
    s += "set key outside right top vertical Left reverse samplen 3\n";
    s += "set rmargin at screen 0.72\n";
    s += "set grid\n";
    s += "set samples 2001\n";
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
    if (!note.empty()) s += "# The " + note + ".\n";

    // A fixed margin would hide the label behind wide tick labels ("-1.5e+06"), and margins
    // of their own would shift the panels' time axes apart.
    s += "# Each panel drawn once into the image that the next line starts afresh, to learn the\n"
         "# left margin its tick labels and label need; all panels then take the widest.\n";
    s += "zelhost_left = 0\n";
    const auto fraction = [&](int px) { return fixed(static_cast<double>(px) / height, 6); };
    for (const Panel* panel : panels)
        s += "set size 1, " + fraction(panel->height()) + "\nset ylabel " + gnuplot_quoted(panel->ylabel) + "\n" +
             panel->plot() + "zelhost_left = GPVAL_TERM_XMIN > zelhost_left ? GPVAL_TERM_XMIN : zelhost_left\n";
    s += "set size 1, 1\n" + output;
    s += "set lmargin at screen zelhost_left / (GPVAL_TERM_XSIZE / GPVAL_TERM_SCALE)\n";
    s += "set multiplot title " + gnuplot_quoted("zelhost run of " + model_name) + "\n";
    if (!note.empty())
        s += "set label 1 " + gnuplot_quoted("T" + note.substr(1) + ".") +
             " at screen 0.01, " + fraction(note_px / 2) + " left font ',10'\n";
    int top = height - title_px;
    for (std::size_t i = 0; i < panels.size(); ++i) {
        top -= panels[i]->height();
        s += "set origin 0, " + fraction(top) + "\nset size 1, " + fraction(panels[i]->height()) + "\n";
        s += "set ylabel " + gnuplot_quoted(panels[i]->ylabel) + "\n";
        s += i + 1 == panels.size()
                 ? "set xlabel 'time (' . (zelhost_unit == 3600 ? 'h' : zelhost_unit == 60 ? 'min' : 's') . ')'\n"
                 : "unset xlabel\n";
        s += panels[i]->plot();
        if (i == 0 && !note.empty()) s += "unset label 1\n";
    }
    s += "unset multiplot\n";
    return s;
}

}  // namespace zelhost

// A gnuplot script that draws a run's CSV as the model tells what matters in it: the
// temperatures of the nodes its requirements and heater controls name first, with the
// requirements' limits over their windows and each thermostat's sensor mean and band; the
// heater loads in a panel of their own; the boundary nodes, whose temperatures are often
// far from the rest, in a panel of their own too, so that they set no scale. The legends
// stand beside the panels, never over a curve.
//
// Nothing from outside changes what the script does: file names are string literals, and
// text with control characters (which would end a line of the script) has them replaced.
#pragma once

#include "cli/options.h"
#include "model/model.h"

#include <cstddef>
#include <string>
#include <vector>

namespace zelhost {

// At most this many curves a panel: past it the curves cannot be told apart.
inline constexpr std::size_t plotted_curves_max = 12;

// What the plot draws of the CSV's columns: indexes into the model's csv_temperatures and
// csv_loads, the most relevant first.
struct PlotChoice {
    std::vector<std::size_t> temperatures;  // nodes that are not boundaries
    std::vector<std::size_t> boundaries;
    std::vector<std::size_t> loads;
    // How many of each the CSV holds: more than drawn means a choice was made.
    std::size_t temperatures_written = 0, boundaries_written = 0, loads_written = 0;
};
PlotChoice plot_choice(const Model& model);

// What the plot leaves out and how to choose otherwise, in one line; empty when it draws
// every column.
std::string plot_choice_note(const Model& model);

// The CSV and the image are named as seen from the script's folder, which the script makes
// gnuplot's current folder first.
std::string gnuplot_script(const Model& model, const std::string& model_name, const std::string& csv_path,
                           const std::string& image_path, ImageFormat format);

// A gnuplot string literal holding text as it is: single quotes, the inner ones doubled, so
// that nothing in a path is read as an escape or ends the string; control characters
// become '?'.
std::string gnuplot_quoted(const std::string& text);

// Script lines that change to the script's own folder, so that the names in it are taken
// from there wherever gnuplot is started.
extern const char gnuplot_to_script_folder[];

}  // namespace zelhost

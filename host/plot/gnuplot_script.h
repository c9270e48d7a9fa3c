// A gnuplot script that draws a run's CSV: the temperatures above (with the sensor mean and
// the band of each heater control whose sensors are all among the CSV's columns), the
// heater loads below, against time in s, min or h as the run's length suits.
//
// Nothing from outside changes what the script does: file names are string literals, and
// text with control characters (which would end a line of the script) has them replaced.
#pragma once

#include "cli/options.h"
#include "model/model.h"

#include <cstddef>
#include <string>

namespace zelhost {

// At most this many curves a panel: past it a legend is unreadable.
inline constexpr std::size_t plotted_curves_max = 24;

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

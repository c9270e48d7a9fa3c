// A gnuplot script that draws a run's CSV: the temperatures above (with the sensor mean and
// the band of each heater control whose sensors are all among the CSV's columns), the
// heater loads below, against time.
#pragma once

#include "model/model.hpp"

#include <string>

namespace zelhost {

// The CSV and the image are named by their paths as gnuplot should open them.
std::string gnuplot_script(const Model& model, const std::string& model_name, const std::string& csv_path,
                           const std::string& image_path);

// A gnuplot string literal holding text as it is: single quotes, the inner ones doubled,
// so that nothing in a path is read as an escape or ends the string.
std::string gnuplot_quoted(const std::string& text);

}  // namespace zelhost

// Runs gnuplot on a script, as the sweep does to draw each case's plot and the margins for
// its report. gnuplot is ZELHOST_GNUPLOT when that is set, else "gnuplot" along PATH.
#pragma once

#include <filesystem>
#include <string>

namespace zelhost {

// Runs it in the script's folder, at most two minutes; false, and why, when it did not draw.
bool draw_with_gnuplot(const std::filesystem::path& script, std::string& error);

}  // namespace zelhost

// CSV output of a run: one row per output time with the chosen node temperatures
// (degC) and the heat loads the library left on the chosen nodes (W), numbers as
// format_number writes them.
#pragma once

#include "model/model.h"
#include "solver/solver.h"
#include "text/format.h"

#include <string>

namespace zelhost {

// "time,T(a),T(b),Q(h1)" followed by "\n".
std::string csv_header(const Model& model);

// One line, ending in "\n", in the column order of csv_header.
std::string csv_row(const Model& model, const State& state);

}  // namespace zelhost

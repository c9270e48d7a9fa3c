// CSV output of a run: one row per output time with the chosen node temperatures
// (degC) and the heat loads the library left on the chosen nodes (W).
//
// Numbers have six decimals, formatted by std::to_chars rather than the C runtime, so
// Linux and Windows builds write the same bytes for the same values.
#pragma once

#include "model/model.hpp"
#include "solver/solver.hpp"

#include <string>

namespace zelhost {

// Fixed notation with this many decimals, '.' whatever the locale.
std::string fixed(double value, int decimals);

// Fixed notation, six decimals; a value that rounds to zero is written without a minus sign.
std::string format_number(double value);

// "time,T(a),T(b),Q(h1)" followed by "\n".
std::string csv_header(const Model& model);

// One line, ending in "\n", in the column order of csv_header.
std::string csv_row(const Model& model, const State& state);

}  // namespace zelhost

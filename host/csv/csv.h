// CSV output of a run: one row per output time with the chosen node temperatures
// (degC) and the heat loads the library left on the chosen nodes (W).
//
// Every number is written in the fewest digits that read back as the same value: a
// temperature or a time as the double it is, a load as the float the library left. So
// outputs a microsecond apart keep distinct times, a load of 1e-9 W is not written as 0,
// and --compare sees every difference the run made. std::to_chars writes them, not the C
// runtime, so the bytes are the same on every target and in every locale.
#pragma once

#include "model/model.h"
#include "solver/solver.h"

#include <string>

namespace zelhost {

// Plain decimals from 1e-4 up to 1e16 ("600", "0.25", "-10.161535"), scientific
// notation outside ("5e-07", "1.5e+20"); zero, also -0, as "0".
std::string csv_number(double value);
std::string csv_number(float value);

// "time,T(a),T(b),Q(h1)" followed by "\n".
std::string csv_header(const Model& model);

// One line, ending in "\n", in the column order of csv_header.
std::string csv_row(const Model& model, const State& state);

}  // namespace zelhost

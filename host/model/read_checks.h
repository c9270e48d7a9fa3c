// The checks a model's values get, and the wording of their messages, whichever form
// the model gives them in: its TOML entries or the CSV tables it names. Each returns what
// is wrong with the value, or nothing; the caller says where, and which entry it is.
//
// Both readers raise the first problem as a ModelError (read_model.h), whose file is
// empty where the problem is in the model file itself.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zelhost {

std::string in_quotes(std::string_view s);
std::string too_long(std::size_t length, std::size_t max_length);

using Problem = std::optional<std::string>;

// label is how the value is named in the message, e.g. "'conductance'".
Problem positive_problem(std::string_view label, double v);
Problem fraction_problem(std::string_view label, double v);  // > 0 and <= 1: emissivity, view factor
Problem temperature_problem(std::string_view label, double v);
Problem capacitance_problem(double v);
// kind is "node" or "group".
Problem name_problem(std::string_view name, std::string_view kind, std::size_t max_length);
// Messages of faults that need no value to be checked.
std::string self_coupling_message(std::string_view node);
std::string boundary_load_message(std::string_view node);

}  // namespace zelhost

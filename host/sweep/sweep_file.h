// A sweep file: one model, one module, and the cases to run it in (docs/zelhost.md).
//
//   model = "model.toml"          # relative to the sweep file
//   module = "zelopen.so"         # optional; zelhost sweep --module names another
//   case_csv = true               # keep each case's CSV (default false)
//   call_timeout = 10             # s, zelhost's --call-timeout in each case
//   case_timeout = 600            # s a case may take before it is ended (default 3600)
//   [[case]]                      # a list of named cases
//   name = "hot"
//   set = { "node.sink.temperature" = -20 }
//   [grid]                        # every combination of these values
//   "generic.101.reals.3" = [42, 48, 54, 60]
//   [sample]                      # a Latin hypercube over these ranges
//   count = 20
//   seed = 1
//   ranges = { "node.p11.capacitance" = [130, 160] }
//
// Each of [[case]], [grid] and [sample] that is there is one dimension, and the cases are
// every combination of them: a list of 3 with a grid of 4 is 12 cases. The expansion is
// the same on every machine, the sample's numbers included.
#pragma once

#include "model/overrides.h"

#include <optional>
#include <string>
#include <vector>

namespace zelhost {

struct SweepCase {
    std::string name;  // also its folder's name
    std::vector<Override> set;
};

struct Sweep {
    std::string model;   // path, as the sweep file names it joined to the sweep file's folder
    std::string module;  // the same, or empty: the default module
    bool case_csv = false;
    std::optional<double> call_timeout, case_timeout;  // s
    std::vector<SweepCase> cases;
    std::vector<std::string> keys;  // every key any case sets, in the file's order
    std::vector<std::string> key_dimensions;  // the one that sets each: "[[case]]", "[grid]" or "[sample]"
};

struct SweepRead {
    std::optional<Sweep> sweep;
    std::string error;  // "file:line:column: message" when sweep is empty
};

inline constexpr std::size_t sweep_cases_max = 1000000;

// A case that runs an hour is hung or belongs on a cluster with a case_timeout of its own.
inline constexpr double default_case_timeout = 3600.0;  // s

SweepRead read_sweep(const std::string& path);
SweepRead parse_sweep(const std::string& text, const std::string& path);

}  // namespace zelhost

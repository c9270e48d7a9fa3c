// Overrides of a model's values from the command line (--set) and from sweep cases: a key
// in the model file's own names, table.name.key, and a value written as in the file.
//
//   node.p11.capacitance=150          a [[node]] by its name (boundary.NAME.KEY: a boundary node)
//   conductor.p11-p12.conductance=2   a [[conductor]] or [[radiation]] by its two nodes, or
//                                     by its place among them from 1 (conductor.3.conductance)
//   load.dcdc.power=[[0,3],[600,5]]   a [[load]] by its node, or by its place
//   group.HEATERS.nodes=["htr1"]      a [[group]] or [[requirement]] by its name
//   generic.101.reals.3=45            a [[generic]] by its id; an array's element, from 1
//   run.end_time=600                  [run] and [blocks] have no name
//
// A value that is not a TOML value is taken as a string (generic.101.text2=hot case).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelhost {

struct Override {
    std::string key;
    std::string value;

    std::string text() const { return key + "=" + value; }
    // How errors name it, in place of a file.
    std::string source() const { return "--set " + text(); }
};

// "KEY=VALUE" as --set takes it, or nothing and why ("takes KEY=VALUE, ...", after the option's name).
std::optional<Override> parse_override(std::string_view argument, std::string& error);

// The pairs of keys (i < j) that reach one value of the model whose file holds model_text:
// node.X and boundary.X, conductor.a-b and conductor.b-a, an array and one of its elements.
// A key that reaches nothing is in no pair; reading the model with it says why.
std::vector<std::pair<std::size_t, std::size_t>> keys_of_one_value(std::string_view model_text,
                                                                   const std::vector<std::string>& keys);

}  // namespace zelhost

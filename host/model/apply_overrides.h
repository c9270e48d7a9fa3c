// How the model reader applies overrides to the parsed file before it checks it.
#pragma once

#include "model/read_model.h"
#include "model/toml.h"

#include <optional>
#include <string>
#include <vector>

namespace zelhost {

// Sets each override's value in the file's tables. The values carry "--set KEY=VALUE" as
// their source, so a problem the reader finds in one names the override, not the file. A
// key that names no table, entry or array element is an error here, with the nearest
// valid one suggested, a node of the tables the model file (model_file) names included.
std::optional<ModelError> apply_overrides(toml::table& root, const std::vector<Override>& overrides,
                                          const std::string& model_file);

}  // namespace zelhost

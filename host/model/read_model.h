// Reading a hand-written TOML model file. The format is described in model-format.md.
//
// A bad file never yields a partial model: the result holds either a complete model or
// the first error found, located by file, line and column (both from 1; 0 when the
// error has no place in the file, e.g. the file cannot be opened).
#pragma once

#include "model/model.h"
#include "model/overrides.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelhost {

struct ModelError {
    std::string file;
    int line = 0;
    int column = 0;
    std::string message;
    bool from_override = false;  // a --set is at fault (file names it), not the model file

    // "file:line:column: message", the form compilers use, so editors can jump to it.
    std::string to_string() const;
};

struct ReadResult {
    std::optional<Model> model;
    ModelError error;  // meaningful only when model is empty
    // The CSV tables the model read, named as the model file names them, joined to its folder:
    // inputs of a run, as much as the model file.
    std::vector<std::string> tables;

    bool ok() const { return model.has_value(); }
};

// Reads and checks the model file at path (UTF-8), with the overrides applied to what the
// file says before it is checked: a value an override gives is checked as the file's are.
ReadResult read_model(const std::string& path, const std::vector<Override>& overrides = {});

// Same checks on text already in memory; file_name is only used in errors.
ReadResult parse_model(std::string_view text, std::string_view file_name, const std::vector<Override>& overrides = {});

}  // namespace zelhost

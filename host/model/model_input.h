// What the model reader refuses before the TOML parser sees it: a file that is not a
// regular file or is larger than any sane model, bytes that are not UTF-8 or that TOML
// allows nowhere, non-ASCII text outside strings and comments, and keys or tables nested
// deeper than any model goes. The parser recurses once per level of nesting and handles
// stray bytes in ways that are not its tested paths; a model never needs either.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zelhost {

inline constexpr std::size_t model_file_max = 64u << 20;  // bytes
inline constexpr int model_nesting_max = 32;               // levels of tables, arrays and dotted keys

struct InputProblem {
    int line = 0, column = 0;  // from 1; 0: the file as a whole
    std::string message;
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

// The file at path (UTF-8 on both targets) open for reading in binary, or null with errno set.
InputFile open_model_input(const std::string& path);

// The whole file at path (UTF-8), or the reason it cannot be a model; too_large_why ends the
// message about a file larger than model_file_max.
std::optional<InputProblem> read_model_file(const std::string& path, std::string& text, std::string_view too_large_why);

// The first place in text that the parser must not see.
std::optional<InputProblem> model_text_problem(std::string_view text);

}  // namespace zelhost

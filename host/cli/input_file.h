// Inputs that zelhost reads whole or hands to the system's loader (the reference of
// --compare, the module) must be regular files: a device such as /dev/zero is read
// without end, and a FIFO blocks the run before it starts. What is read whole is bounded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zelhost {

// Why the file at path (UTF-8, links followed) cannot serve as what ("the module"): a
// folder, or not a regular file. Nothing when it is one, or when it does not exist: opening
// it says so then.
std::optional<std::string> regular_file_problem(const std::string& path, const std::string& what);

// The whole regular file at path, at most limit bytes; false with the reason in error.
bool read_regular_file(const std::string& path, const std::string& what, std::uintmax_t limit, std::string& text,
                       std::string& error);

}  // namespace zelhost

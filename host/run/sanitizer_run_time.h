// A module built with AddressSanitizer (a checked build of user subroutines) needs the
// sanitizer's run time to be the first library of the process, before zelhost's own.
#pragma once

#include <string>

namespace zelhost {

// When the module at module_path needs AddressSanitizer's run time and the process has
// none, starts zelhost again, with the same arguments, with that run time preloaded.
// Returns only when there is nothing to do or the new start failed.
void restart_with_sanitizer_run_time(const std::string& module_path, char** argv);

}  // namespace zelhost

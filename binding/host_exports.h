// Looks a routine up by name among the exports of the process's main executable, and
// nowhere else: not in this module, not in any other loaded library. Null when absent.
#pragma once

namespace zel {
void* find_main_program_export(const char* name);
}

#if defined(_WIN32)
#include <windows.h>

#include "host_exports.h"

namespace zel {

void* find_main_program_export(const char* name) {
    // The null module name designates the executable the process was started from.
    return reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(nullptr), name));
}

}  // namespace zel
#endif

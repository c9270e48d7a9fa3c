#if !defined(_WIN32)
#include <dlfcn.h>
#include <link.h>

#include "host_exports.h"

namespace zel {

void* find_main_program_export(const char* name) {
    void* const program = dlopen(nullptr, RTLD_LAZY);
    if (program == nullptr) return nullptr;
    link_map* program_map = nullptr;
    void* address = nullptr;
    if (dlinfo(program, RTLD_DI_LINKMAP, &program_map) == 0) address = dlsym(program, name);
    dlclose(program);
    if (address == nullptr) return nullptr;

    // dlsym on the program's handle searches the whole global scope, so a name that the
    // program lacks may come back from a library: only an address that the loader places
    // in the main program itself counts.
    Dl_info info;
    link_map* owner = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0) {
        return nullptr;
    }
    return owner == program_map ? address : nullptr;
}

}  // namespace zel
#endif

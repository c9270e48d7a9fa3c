#include <cstdio>

#include "export.h"
#include "host_exports.h"
#include "service_table.h"

// Every call rebinds all slots, in table order, and warns again about each missing name.
ZEL_EXPORT void InitializeZELSubroutines() {
    for (int slot = 0; slot < zel::service_count; ++slot) {
        const char* const name = zel::service_names[slot];
        void* const address = zel::find_main_program_export(name);
        if (address == nullptr) {
            std::printf("   ** Warning: Func/Sub \"%s\" symbol could not be found\n", name);
            std::fflush(stdout);
        }
        *zel::service_slots[slot] = address;
    }
}

// The modules that the in-process tests share, each loaded once per process, with what
// could only be seen before anything else touched it.
#pragma once

#include "module.h"

namespace fake_host {

struct ProbeLibrary {
    Library library;
    bool blocks_were_zero_at_load;
};

// The probe module, bound to this host.
ProbeLibrary& probe_library();

struct HeaterLibrary {
    void* module;
    void (*initialize)();
    decltype(Library::user1) user1;
    bool call_before_binding_touched_anything;
};

// The default zelopen module, bound to this host.
HeaterLibrary& heater_library();

// The block functions of a module, by block name.
void (*get_data(void* module, const std::string& block))(void*);

}  // namespace fake_host

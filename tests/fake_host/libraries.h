// The modules that the in-process tests share, each loaded and bound once per process. What
// a module holds before binding is seen in the scenario hosts, each a fresh process.
#pragma once

#include "module.h"

namespace fake_host {

// The probe module, bound to this host.
Library& probe_library();

// The default zelopen module, bound to this host.
Library& heater_library();

// The block functions of a module, by block name.
void (*get_data(void* module, const std::string& block))(void*);

}  // namespace fake_host

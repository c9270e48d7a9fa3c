#include "libraries.h"

namespace fake_host {

void (*get_data(void* module, const std::string& block))(void*) {
    return reinterpret_cast<void (*)(void*)>(module_function(module, ("GetData_" + block).c_str()));
}

Library& probe_library() {
    static Library probe = [] {
        Library opened = open_probe("zelopen_probe");
        opened.initialize();
        return opened;
    }();
    return probe;
}

Library& heater_library() {
    static Library heater = [] {
        Library opened = open_module("zelopen");
        opened.initialize();
        return opened;
    }();
    return heater;
}

}  // namespace fake_host

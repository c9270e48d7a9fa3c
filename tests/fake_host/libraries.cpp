/*
 * Gives the tests modules shared across the process: a function-local static opens and binds each
 * one on its first request, and every later call returns that same Library.
 */
#include "libraries.h"

namespace fake_host {

void (*get_data(void* module, const std::string& block))(void*) {
    return reinterpret_cast<void (*)(void*)>(module_function(module, ("GetData_" + block).c_str()));
}

namespace {
Library bound(Library library) {
    library.initialize();
    return library;
}
}  // namespace

Library& probe_library() {
    static Library probe = bound(open_probe("zelopen_probe"));
    return probe;
}

Library& heater_library() {
    static Library heater = bound(open_module("zelopen"));
    return heater;
}

}  // namespace fake_host

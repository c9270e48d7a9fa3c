#include "libraries.h"

#include <algorithm>
#include <vector>

#include "recording_host.h"

namespace fake_host {

namespace {
const struct {
    const char* name;
    std::size_t size;
} blocks[] = {{"GRAV", 36}, {"MAXNOQ", 12}, {"IRUN", 40004}, {"PARAMS", 800000}, {"PRTFLG", 4}, {"TDMAX", 4}};

bool all_blocks_zero(void* module) {
    for (const auto& block : blocks) {
        std::vector<unsigned char> area(block.size, 0xa5);
        get_data(module, block.name)(area.data());
        if (std::any_of(area.begin(), area.end(), [](unsigned char byte) { return byte != 0; })) return false;
    }
    return true;
}
}  // namespace

void (*get_data(void* module, const std::string& block))(void*) {
    return reinterpret_cast<void (*)(void*)>(module_function(module, ("GetData_" + block).c_str()));
}

ProbeLibrary& probe_library() {
    static ProbeLibrary probe = [] {
        ProbeLibrary opened{open_probe("zelopen_probe"), false};
        opened.blocks_were_zero_at_load = all_blocks_zero(opened.library.module);
        opened.library.initialize();
        return opened;
    }();
    return probe;
}

HeaterLibrary& heater_library() {
    static HeaterLibrary heater = [] {
        HeaterLibrary opened{};
        opened.module = load_module("zelopen");
        opened.initialize = reinterpret_cast<void (*)()>(module_function(opened.module, "InitializeZELSubroutines"));
        opened.user1 = reinterpret_cast<decltype(opened.user1)>(module_function(opened.module, "User1Function"));

        // A host that calls before binding: the call flag says work, but no service is bound.
        reset();
        double t[3] = {0, 0, 0};
        float q[3] = {7, 7, 7};
        double time = 1;
        int flag = 1;
        opened.user1(nullptr, t, nullptr, q, nullptr, nullptr, &time, nullptr, nullptr, &flag,
                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        opened.call_before_binding_touched_anything = !calls().empty() || q[0] != 7 || q[1] != 7 || q[2] != 7;

        opened.initialize();
        return opened;
    }();
    return heater;
}

}  // namespace fake_host

// A host that exports every service routine under its name in lower case: binding finds
// none of them, warns about every one in the table's upper case at every binding, and the
// heater control then reaches none of them. A fresh process, so the warnings are exactly
// those of two bindings.
#include <cstdio>
#include <vector>

#include "host_export.h"
#include "module.h"
#include "scenario_check.h"

namespace {
int miscased_calls = 0;
}

// Among them a lower-case iconv, which in this program stands in for the C library's; the
// program converts no characters.
#define ZEL_SERVICE(slot, NAME, name, kind, forwarder, callable, ...) \
    HOST_EXPORT void name() { ++miscased_calls; }
#include "service_table.def"
#undef ZEL_SERVICE

int main() {
    const fake_host::Library module = fake_host::open_module("zelopen");

    module.initialize();
    std::vector<double> t(4, 20.0);
    std::vector<float> q(4, -999.0f);
    double time = 1.0;
    std::int32_t flag = 1;
    module.user1(nullptr, t.data(), nullptr, q.data(), nullptr, nullptr, &time, nullptr, nullptr, &flag, nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr);
    module.initialize();
    std::fflush(stdout);

    scenario::check(miscased_calls == 0, "a routine exported in the wrong case was called");
    scenario::check(q == std::vector<float>(4, -999.0f), "a heat load was written");
    return scenario::exit_status();
}

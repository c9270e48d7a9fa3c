// A whole host run in a fresh process, for what only a fresh process shows: the state at
// load, the lines that binding writes, and the bytes of the trace records. Its standard
// output is compared byte for byte with the expected file; anything it finds wrong besides
// goes to standard error and fails the run.
//
// Built twice: EXPORTS_SERVICES=1 exports every service routine of the table (recording fakes);
// EXPORTS_SERVICES=0 exports none of them, only one under a name that differs in letter
// case, and loads a library that exports two of them.
#include <cstdio>
#include <cstring>
#include <string>

#include "host_export.h"
#include "module.h"
#include "scenario_check.h"
#include "service_signatures.h"
#if EXPORTS_SERVICES
#include "recording_host.h"
#endif

using fake_host::call_words;
using fake_host::word;

namespace {

using scenario::check;

// With no host routine bound, every routine yields zero and leaves its arguments alone.
void check_nothing_is_bound(const probe::Routines& routines, const char* when) {
    std::fprintf(stderr, "checking unbound routines %s\n", when);
    std::int64_t variables[3] = {11, 22, 33};
    const std::array<std::int64_t, 3> arguments{word(&variables[0]), word(&variables[1]), word(&variables[2])};
    std::array<std::int64_t, 17> words{};
    for (auto& w : words) w = word(&variables[0]);
    for (int slot = 0; slot < zel::service_count; ++slot) {
        const auto& entry = zel::signature::services[slot];
        // NAMEEXP's result below, LONGNAME's names and TUNITS's trace lines in main.
        if (slot == zel::service_NAMEEXP || slot == zel::service_TUNITS || std::strcmp(entry.name, entry.user_name) != 0) continue;
        const std::string name = entry.name;
        switch (entry.result) {
        case zel::signature::Result::real:
            check(call_words<float>(routines.service[slot], words) == 0.0f, (name + " yields 0.0").c_str());
            break;
        case zel::signature::Result::integer:
            check(call_words<std::int32_t>(routines.service[slot], words) == 0, (name + " yields 0").c_str());
            break;
        case zel::signature::Result::subroutine:
            call_words(routines.service[slot], words);
            break;
        }
    }
    check(variables[0] == 11 && variables[1] == 22 && variables[2] == 33, "arguments untouched");

    for (int call = 0; call < 2; ++call) {
        char result[8];
        std::memset(result, '#', sizeof result);
        call_words(routines.service[zel::service_NAMEEXP], std::array<std::int64_t, 3>{word(result), 7, word(&variables[0])});
        check(std::memcmp(result, "\0\0\0\0\0\0\0#", 8) == 0, "unbound NAMEEXP gives seven zero bytes");
    }
}

}  // namespace

#if !EXPORTS_SERVICES
// Not the table's spelling: binding must still miss NOCOND.
HOST_EXPORT int nocond() { return 99; }
#endif

int main() {
#if !EXPORTS_SERVICES
    // Another library of the process exports GENERIC and NOCOND; they are not the host's.
    auto decoy_calls = reinterpret_cast<int (*)()>(
        fake_host::module_function(fake_host::load_global_library("zelopen_decoy"), "decoy_calls"));
#endif
    fake_host::Library library = fake_host::open_probe("zelopen_probe");
    const probe::Routines& routines = library.routines;
    void* const tunits = routines.service[zel::service_TUNITS];
    const std::array<std::int64_t, 6> six{1, 2, 3, 4, 5, 6};

    check_nothing_is_bound(routines, "before binding");
    library.initialize();
#if EXPORTS_SERVICES
    fake_host::reset();
    call_words(tunits, six);
    call_words(tunits, six);
    check(fake_host::calls().size() == 2 && fake_host::calls()[1].slot == zel::service_TUNITS, "TUNITS reaches the host");
    std::fflush(stdout);
#else
    library.initialize();
    check_nothing_is_bound(routines, "after binding");
    check(decoy_calls() == 0, "another library's routines are never bound");
    {
        // No host to write names back: the short name becomes its own first s characters, s
        // being the short length no host has set (zero at load), and the long one its first l.
        char short_name[9] = "SHORTNAM";
        char long_name[13] = "LONG NAME 12";
        std::int32_t long_length = 4, mode = 3;
        int argument = 0;
        using Longname = void (*)(char*, char*, void*, std::int32_t*, std::int32_t*, std::int64_t, std::int64_t);
        reinterpret_cast<Longname>(routines.longname)(short_name, long_name, &argument, &long_length, &mode, 8, 12);
        check(std::memcmp(short_name, "        ", 8) == 0, "unbound LONGNAME blanks the short name");
        check(std::memcmp(long_name, "LONG        ", 12) == 0, "unbound LONGNAME keeps the long name's first l characters");
    }
    call_words(tunits, six);
    std::fflush(stdout);
    reinterpret_cast<void (*)()>(routines.dummy)();
#endif
    return scenario::exit_status();
}

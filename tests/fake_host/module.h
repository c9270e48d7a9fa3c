// Loading a zelopen module the way a host does, and calling what it exports or hands out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "probe_protocol.h"
#include "zelopen_entries.h"

namespace fake_host {

// The host's six shared data blocks, as the module's GetData_ and InitData_ functions name them.
struct SharedBlock {
    const char* name;
    std::size_t size;
    bool in_register;  // InitData_ takes one REAL's bits in a register, not an image's address
};
inline constexpr SharedBlock shared_blocks[] = {
#define ZEL_DATA_BLOCK(NAME, name, size, passing) {#NAME, size, std::string_view(#passing) == "IN_REGISTER"},
#include "zelopen_blocks.def"
#undef ZEL_DATA_BLOCK
};

// Loads <name>.dll or <name>.so from the test program's own folder; never returns null
// (a module that cannot be loaded ends the program with a message).
void* load_module(const std::string& name);
void* module_function(void* module, const char* name);
// Loads a plain shared library with its symbols made global, as another library of the
// host process would be.
void* load_global_library(const std::string& name);

// Calls a routine with the given argument words, all passed as 8-byte integers, as a
// Fortran caller passes addresses and hidden lengths.
template <typename Result, std::size_t N, std::size_t... I>
Result call_words(void* routine, const std::array<std::int64_t, N>& words, std::index_sequence<I...>) {
    using Function = Result (*)(decltype(static_cast<std::int64_t>(words[I]))...);
    return reinterpret_cast<Function>(routine)(words[I]...);
}
template <typename Result = void, std::size_t N>
Result call_words(void* routine, const std::array<std::int64_t, N>& words) {
    return call_words<Result>(routine, words, std::make_index_sequence<N>{});
}

template <typename T>
std::int64_t word(T* address) {
    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(address));
}

// A module as a test host sees it: its entry points, and for the probe module the routines
// its USER1 hands out.
struct Library {
    void* module;
    void (*initialize)();
    zel_user1_entry* user1;
    zel_userf_entry* userf;
    probe::Routines routines;
};

// Loads the module and finds its binding function and entry points; does not bind.
Library open_module(const std::string& module_name);
// The same for a probe module, whose USER1 is then asked for the routines.
Library open_probe(const std::string& module_name);

}  // namespace fake_host

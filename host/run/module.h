// A zelopen module loaded the way the real host loads it, with the functions it exports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "zelopen_entries.h"

namespace zelhost {

using User1 = zel_user1_entry*;
using Userf = zel_userf_entry*;

// The six shared data blocks, in the library's order.
enum Block : std::size_t {
#define ZEL_DATA_BLOCK(NAME, name, size, passing) NAME,
#include "zelopen_blocks.def"
#undef ZEL_DATA_BLOCK
    block_count
};
struct BlockShape {
    const char* name;
    std::size_t size;
    bool real;  // one REAL, handed over by value in an integer register
};
extern const BlockShape block_shapes[block_count];

struct Module {
    void (*initialize)() = nullptr;
    User1 user1 = nullptr;
    Userf userf = nullptr;
    void (*get_data[block_count])(void* area) = {};
    // InitData_ of a large block takes the address of its image, that of a REAL block the
    // REAL's four bytes as a 32-bit integer; each block uses one of the two.
    void (*init_image[block_count])(const void* image) = {};
    void (*init_bits[block_count])(std::uint32_t bits) = {};
};

struct LoadResult {
    std::optional<Module> module;
    std::string error;  // when module is empty
};

// Loads the module at path (UTF-8; a relative path is taken from the current folder, never
// from the system's library search path). It stays loaded until the process ends.
LoadResult load_module(const std::string& path);

// Where the host looks when no module is named: zelopen.so or zelopen.dll in the folder of
// the running program, or else (not on Windows) zelopen.so in ../lib/zelopen, where the
// package puts it.
std::string default_module_path();

// The running program's own file.
std::string program_path();

}  // namespace zelhost

#include "run/module.h"

#include "run/fp_environment.h"

#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace zelhost {

#define ZEL_BLOCK_IS_REAL_BY_ADDRESS false
#define ZEL_BLOCK_IS_REAL_IN_REGISTER true
const BlockShape block_shapes[block_count] = {
#define ZEL_DATA_BLOCK(NAME, name, size, passing) {#NAME, size, ZEL_BLOCK_IS_REAL_##passing},
#include "zelopen_blocks.def"
#undef ZEL_DATA_BLOCK
};

namespace {

namespace fs = std::filesystem;

#if defined(_WIN32)
using Handle = HMODULE;
constexpr const char* module_suffix = ".dll";

// The reasons a user can act on, in words; the system's own texts depend on its language.
std::string load_failure(DWORD code) {
    switch (code) {
        case ERROR_MOD_NOT_FOUND: return "a DLL it needs was not found (Windows error 126)";
        case ERROR_BAD_EXE_FORMAT: return "not a 64-bit Windows DLL (Windows error 193)";
        case ERROR_ACCESS_DENIED: return "permission denied (Windows error 5)";
        case ERROR_DLL_INIT_FAILED: return "its initialisation failed (Windows error 1114)";
        case ERROR_PROC_NOT_FOUND: return "a DLL it needs lacks a function it imports (Windows error 127)";
        default: return "Windows error " + std::to_string(code);
    }
}

Handle open_library(const fs::path& path, std::string& error) {
    // The altered search order looks for the module's own dependencies beside it first.
    // A module that cannot load must not make the system show a dialog box.
    const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    Handle handle = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD code = GetLastError();
    SetErrorMode(previous);
    if (handle == nullptr) error = load_failure(code);
    return handle;
}
void* find(Handle handle, const char* name) { return reinterpret_cast<void*>(GetProcAddress(handle, name)); }

fs::path program_file() {
    wchar_t buffer[32768];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, sizeof buffer / sizeof buffer[0]);
    return fs::path(std::wstring(buffer, length));
}
#else
using Handle = void*;
constexpr const char* module_suffix = ".so";

Handle open_library(const fs::path& path, std::string& error) {
    // Local scope: the module's symbols must not become candidates for anything else.
    Handle handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) error = dlerror();
    return handle;
}
void* find(Handle handle, const char* name) { return dlsym(handle, name); }

fs::path program_file() {
    std::error_code ignored;
    return fs::read_symlink("/proc/self/exe", ignored);
}
#endif

template <typename Function>
bool bind(Handle handle, const std::string& name, Function& function, std::string& missing) {
    function = reinterpret_cast<Function>(find(handle, name.c_str()));
    if (function == nullptr && missing.empty()) missing = name;
    return function != nullptr;
}

}  // namespace

std::string program_path() { return program_file().u8string(); }

std::string default_module_path() {
    const fs::path folder = program_file().parent_path();
    const fs::path beside = folder / (std::string("zelopen") + module_suffix);
#if !defined(_WIN32)
    // An installed zelhost's module is in the library folder of its prefix
    // (cmake/ZelopenInstall.cmake); a built one's is beside it.
    const fs::path installed = folder.parent_path() / "lib" / "zelopen" / beside.filename();
    std::error_code failure;
    if (!fs::exists(beside, failure) && fs::exists(installed, failure)) return installed.u8string();
#endif
    return beside.u8string();
}

LoadResult load_module(const std::string& path) {
    LoadResult result;
    std::error_code failure;
    // An absolute path: a bare file name would otherwise be looked for along the system's
    // library path instead of in the current folder.
    const fs::path absolute = fs::absolute(fs::u8path(path), failure);
    if (failure) {
        result.error = "cannot load module " + path + ": " + failure.message();
        return result;
    }
    // The loader's own words for a missing file are vague under Wine ("error 126").
    const fs::file_status status = fs::status(absolute, failure);
    if (!fs::exists(status)) {
        result.error = "cannot load module " + path + ": no such file";
        return result;
    }
    if (fs::is_directory(status)) {
        result.error = "cannot load module " + path + ": it is a folder";
        return result;
    }
    std::string why;
    // The module's initialisers may set up floating-point arithmetic their own way: that
    // is the module's environment, for its calls, and zelhost goes on in its own.
    const FpEnvironment zelhosts = FpEnvironment::current();
    const Handle handle = open_library(absolute, why);
    keep_module_environment(FpEnvironment::current());
    zelhosts.install();
    if (handle == nullptr) {
        result.error = "cannot load module " + path + ": " + why;
        return result;
    }

    Module module;
    std::string missing;
    bind(handle, "InitializeZELSubroutines", module.initialize, missing);
    bind(handle, "User1Function", module.user1, missing);
    bind(handle, "UserfFunction", module.userf, missing);
    for (std::size_t b = 0; b < block_count; ++b) {
        const std::string name = block_shapes[b].name;
        bind(handle, "GetData_" + name, module.get_data[b], missing);
        if (block_shapes[b].real)
            bind(handle, "InitData_" + name, module.init_bits[b], missing);
        else
            bind(handle, "InitData_" + name, module.init_image[b], missing);
    }
    if (!missing.empty()) {
        result.error = "module " + path + " does not export " + missing + ": is it a zelopen module?";
        return result;
    }
    result.module = module;
    return result;
}

}  // namespace zelhost

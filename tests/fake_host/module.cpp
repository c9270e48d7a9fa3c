/*
 * Lets a test host find and open zelopen modules and their exported entry points. When a library
 * or symbol cannot be had, it ends the test program with exit code 2 and a message on stderr, so
 * no caller ever gets null back. load picks the platform loader: LoadLibraryA on Windows, or
 * dlopen of <name>.so from the running executable's folder. open_module looks up the binding
 * function and the USER1 and USERF entry points. open_probe also calls USER1 once in hand-out mode
 * so the Library's routines get filled.
 */
#include "module.h"

#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace fake_host {

namespace {

// Ending the whole program here is what lets every loader function below return its result
// unchecked.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "test host: %s\n", what.c_str());
    std::exit(2);
}

// Loads a module, or with `global` a library whose symbols later loads may bind to.
void* load(const std::string& name, bool global) {
#if defined(_WIN32)
    (void)global;  // every DLL's exports are its own
    // The application's folder comes first in the search order.
    HMODULE module = LoadLibraryA((name + ".dll").c_str());
    if (module == nullptr) fail("cannot load " + name + ".dll");
    return reinterpret_cast<void*>(module);
#else
    char program[4096];
    // readlink writes no terminating null and returns -1 on failure, so the string is built from
    // the returned length.
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0) fail("cannot find the test program's folder");
    std::string path(program, static_cast<std::size_t>(length));
    // Keeps everything up to the last slash: a program at /a/tests/run loading probe gives
    // /a/tests/probe.so.
    path = path.substr(0, path.rfind('/')) + "/" + name + ".so";
    // RTLD_NOW resolves every undefined symbol at load time, so a module needing a service nobody
    // exports fails here with dlerror's message. RTLD_GLOBAL lets later loads bind to this
    // library's symbols.
    void* module = dlopen(path.c_str(), RTLD_NOW | (global ? RTLD_GLOBAL : RTLD_LOCAL));
    if (module == nullptr) fail(std::string("cannot load ") + path + ": " + dlerror());
    return module;
#endif
}

}  // namespace

void* load_module(const std::string& name) { return load(name, false); }

void* load_global_library(const std::string& name) { return load(name, true); }

void* module_function(void* module, const char* name) {
#if defined(_WIN32)
    void* function = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
#else
    void* function = dlsym(module, name);
#endif
    if (function == nullptr) fail(std::string("the module does not export ") + name);
    return function;
}

Library open_module(const std::string& module_name) {
    Library library{};
    library.module = load_module(module_name);
    // The binding function is only looked up here; the caller runs it, as probe() in the Fortran
    // tests does.
    library.initialize = reinterpret_cast<decltype(library.initialize)>(
        module_function(library.module, "InitializeZELSubroutines"));
    library.user1 = reinterpret_cast<decltype(library.user1)>(module_function(library.module, "User1Function"));
    library.userf = reinterpret_cast<decltype(library.userf)>(module_function(library.module, "UserfFunction"));
    return library;
}

Library open_probe(const std::string& module_name) {
    Library library = open_module(module_name);
    int flag = probe::hand_out_routines;
    // In this mode the probe's USER1 gets the routines structure in its first argument's place and
    // the flag in the tenth; all other arguments are null.
    library.user1(&library.routines, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, &flag, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return library;
}

}  // namespace fake_host

#include "run/sanitizer_run_time.h"

#if defined(_WIN32)

namespace zelhost {
// MinGW-w64 has no AddressSanitizer: a Windows module never needs its run time.
void restart_with_sanitizer_run_time(const std::string&, char**) {}
}  // namespace zelhost

#else

#include <dlfcn.h>
#include <elf.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace zelhost {

namespace {

template <typename T>
bool read_at(const std::vector<char>& file, std::size_t offset, T& value) {
    if (offset > file.size() || file.size() - offset < sizeof value) return false;
    std::memcpy(&value, file.data() + offset, sizeof value);
    return true;
}

// The libraries an ELF64 module names as needed, from its dynamic section.
std::vector<std::string> needed_libraries(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> needed;
    Elf64_Ehdr header;
    if (!read_at(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr))
        return needed;
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr dynamic, strings;
        if (!read_at(file, header.e_shoff + i * sizeof dynamic, dynamic) || dynamic.sh_type != SHT_DYNAMIC ||
            !read_at(file, header.e_shoff + dynamic.sh_link * sizeof strings, strings))
            continue;
        for (std::size_t at = dynamic.sh_offset; at + sizeof(Elf64_Dyn) <= dynamic.sh_offset + dynamic.sh_size;
             at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry;
            if (!read_at(file, at, entry) || entry.d_tag == DT_NULL) break;
            const std::size_t name = strings.sh_offset + entry.d_un.d_val;
            if (entry.d_tag != DT_NEEDED || name >= file.size()) continue;
            needed.emplace_back(file.data() + name, strnlen(file.data() + name, file.size() - name));
        }
    }
    return needed;
}

}  // namespace

void restart_with_sanitizer_run_time(const std::string& module_path, char** argv) {
    // "<process id>", or "<process id>:<LD_PRELOAD as it was>": set for this very process
    // (execv keeps its id), so that a mark inherited from elsewhere is never taken for it.
    constexpr const char* mark = "ZELHOST_SANITIZER_PRELOADED";
    if (const char* value = std::getenv(mark)) {
        const std::string text = value;
        unsetenv(mark);
        char* end = nullptr;
        const long long process = std::strtoll(text.c_str(), &end, 10);
        if (end != text.c_str() && process == static_cast<long long>(getpid())) {
            // The run time is in; processes the module starts get the environment zelhost
            // was given, not a run time they were not built for.
            if (*end == ':') setenv("LD_PRELOAD", end + 1, 1);
            else unsetenv("LD_PRELOAD");
            return;
        }
    }
    if (dlsym(RTLD_DEFAULT, "__asan_init") != nullptr) return;
    for (const std::string& library : needed_libraries(module_path)) {
        if (library.rfind("libasan.so", 0) != 0) continue;
        const char* preloaded = std::getenv("LD_PRELOAD");
        std::string restart_mark = std::to_string(getpid());
        std::string preload = library;
        if (preloaded != nullptr) {
            restart_mark += std::string(":") + preloaded;
            if (*preloaded != '\0') preload += std::string(":") + preloaded;
        }
        setenv("LD_PRELOAD", preload.c_str(), 1);
        setenv(mark, restart_mark.c_str(), 1);
        execv("/proc/self/exe", argv);
        return;
    }
}

}  // namespace zelhost

#endif

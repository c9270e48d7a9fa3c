/*
 * Defines malloc and its kin in the test executable, so every allocation in the process, the
 * loaded modules' included, passes through here and is then served by glibc's internal entry
 * points. record stores nothing unless counting is on, so outside start and stop these definitions
 * only forward. The caller each one records is the hooked function's return address, which dladdr
 * later turns into a symbol and library name.
 */
#if !defined(_WIN32)
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "heap_counter.h"
#include "heap_counter_record.h"

// glibc's own allocator under its internal names: the definitions below stand in front of
// it for the whole process, the dynamically loaded modules included.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void* __libc_valloc(std::size_t);
void* __libc_pvalloc(std::size_t);
void __libc_free(void*);
}

extern "C" {
void* malloc(std::size_t size) {
    heap_counter::detail::record("malloc", HEAP_CALLER, size);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    // The recorded size is the product of the two arguments: calloc(4, 8) records 32 bytes.
    heap_counter::detail::record("calloc", HEAP_CALLER, count * size);
    return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size) {
    heap_counter::detail::record("realloc", HEAP_CALLER, size);
    return __libc_realloc(block, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    heap_counter::detail::record("memalign", HEAP_CALLER, size);
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    heap_counter::detail::record("aligned_alloc", HEAP_CALLER, size);
    // aligned_alloc is served by memalign, which takes the alignment and size in the same order.
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
    heap_counter::detail::record("posix_memalign", HEAP_CALLER, size);
    *block = __libc_memalign(alignment, size);
    // posix_memalign reports failure by its return value, not by errno: it returns 12 only when
    // nothing came back for a nonzero size, so a zero-size request that returns null still reports
    // 0.
    return *block == nullptr && size != 0 ? 12 /* ENOMEM */ : 0;
}
void* valloc(std::size_t size) {
    heap_counter::detail::record("valloc", HEAP_CALLER, size);
    return __libc_valloc(size);
}
void* pvalloc(std::size_t size) {
    heap_counter::detail::record("pvalloc", HEAP_CALLER, size);
    return __libc_pvalloc(size);
}
// Releases are not recorded; only allocations count.
void free(void* block) { __libc_free(block); }
}

namespace heap_counter {

const char* const seen = "every allocation in the process";

void watch(void*) {}

bool is_stdio_buffer(const Allocation& allocation) {
    Dl_info info;
    // A stdio buffer is recognised by the caller's symbol: the allocation counts as one only when
    // its return address lies in _IO_file_doallocate.
    return dladdr(allocation.caller, &info) != 0 && info.dli_sname != nullptr &&
           std::strcmp(info.dli_sname, "_IO_file_doallocate") == 0;
}

void describe(const Allocation& allocation, char* text, std::size_t size) {
    Dl_info info{};
    // info is zeroed first, so if dladdr finds nothing both names stay null and the text shows "?"
    // for them.
    dladdr(allocation.caller, &info);
    std::snprintf(text, size, "%s of %zu bytes from %s in %s", allocation.function, allocation.size,
                  info.dli_sname ? info.dli_sname : "?", info.dli_fname ? info.dli_fname : "?");
}

// strdup makes its allocation inside the C library, so the recorded caller lies in that shared
// object rather than in the test program.
void allocate_as_a_module(void*) {
    // The C library's strdup allocates from inside a shared object, as a module would.
    std::free(strdup("counted"));
}

}  // namespace heap_counter
#endif

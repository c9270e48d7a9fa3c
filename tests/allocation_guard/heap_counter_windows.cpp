/*
 * Counts one module's allocations by rewriting its import address table. For each import named in
 * hooks, watch saves the slot's old target in the real pointer and points the slot at a counting
 * wrapper. Each wrapper records the call with its own return address and then forwards the same
 * arguments to the saved function. Only calls made after watch are seen, and only those going
 * through the module's imports; allocations the C runtime makes inside its own DLL never pass
 * through them. describe and allocate_as_a_module use the same import walk and the same module
 * list.
 */
#if defined(_WIN32)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "heap_counter.h"
#include "heap_counter_record.h"

namespace {

// The C runtime's and the system's allocation functions that a module may import. Each
// wrapper counts, then calls what the module's import pointed at before.
void* (*real_malloc)(std::size_t);
void* (*real_calloc)(std::size_t, std::size_t);
void* (*real_realloc)(void*, std::size_t);
void* (*real_recalloc)(void*, std::size_t, std::size_t);
void* (*real_aligned_malloc)(std::size_t, std::size_t);
char* (*real_strdup)(const char*);
decltype(&HeapAlloc) real_heap_alloc;
decltype(&HeapReAlloc) real_heap_realloc;
decltype(&LocalAlloc) real_local_alloc;
decltype(&GlobalAlloc) real_global_alloc;
void* (WINAPI* real_rtl_allocate_heap)(void*, ULONG, SIZE_T);

void* counting_malloc(std::size_t size) {
    heap_counter::detail::record("malloc", HEAP_CALLER, size);
    return real_malloc(size);
}
void* counting_calloc(std::size_t count, std::size_t size) {
    // The recorded size is the product of the two arguments: calloc(3, 10) records 30 bytes.
    heap_counter::detail::record("calloc", HEAP_CALLER, count * size);
    return real_calloc(count, size);
}
void* counting_realloc(void* block, std::size_t size) {
    heap_counter::detail::record("realloc", HEAP_CALLER, size);
    return real_realloc(block, size);
}
void* counting_recalloc(void* block, std::size_t count, std::size_t size) {
    heap_counter::detail::record("_recalloc", HEAP_CALLER, count * size);
    return real_recalloc(block, count, size);
}
void* counting_aligned_malloc(std::size_t size, std::size_t alignment) {
    heap_counter::detail::record("_aligned_malloc", HEAP_CALLER, size);
    return real_aligned_malloc(size, alignment);
}
char* counting_strdup(const char* text) {
    // The recorded size is the string's length plus its terminator, so "abc" records 4; text must
    // not be null, because strlen reads it before the real function runs.
    heap_counter::detail::record("strdup", HEAP_CALLER, std::strlen(text) + 1);
    return real_strdup(text);
}
LPVOID WINAPI counting_heap_alloc(HANDLE heap, DWORD flags, SIZE_T size) {
    heap_counter::detail::record("HeapAlloc", HEAP_CALLER, size);
    return real_heap_alloc(heap, flags, size);
}
LPVOID WINAPI counting_heap_realloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T size) {
    heap_counter::detail::record("HeapReAlloc", HEAP_CALLER, size);
    return real_heap_realloc(heap, flags, block, size);
}
HLOCAL WINAPI counting_local_alloc(UINT flags, SIZE_T size) {
    heap_counter::detail::record("LocalAlloc", HEAP_CALLER, size);
    return real_local_alloc(flags, size);
}
HGLOBAL WINAPI counting_global_alloc(UINT flags, SIZE_T size) {
    heap_counter::detail::record("GlobalAlloc", HEAP_CALLER, size);
    return real_global_alloc(flags, size);
}
void* WINAPI counting_rtl_allocate_heap(void* heap, ULONG flags, SIZE_T size) {
    heap_counter::detail::record("RtlAllocateHeap", HEAP_CALLER, size);
    return real_rtl_allocate_heap(heap, flags, size);
}

// One table entry: the import name to match, the wrapper to put in its slot, and where that
// wrapper finds the function it forwards to.
struct Hook {
    const char* name;
    void* wrapper;
    void** real;
};
// The wrapper and the pointer to what it calls must have the same type.
template <typename Function>
Hook hook(const char* name, Function* wrapper, Function** real) {
    // Function is deduced from both arguments, so a wrapper and a real pointer of different types
    // fail to compile before they are stored untyped.
    return {name, reinterpret_cast<void*>(wrapper), reinterpret_cast<void**>(real)};
}
// _strdup and strdup share one wrapper and one real pointer, so whichever slot is hooked first
// supplies the function that both forward to.
const Hook hooks[] = {
    hook("malloc", counting_malloc, &real_malloc),
    hook("calloc", counting_calloc, &real_calloc),
    hook("realloc", counting_realloc, &real_realloc),
    hook("_recalloc", counting_recalloc, &real_recalloc),
    hook("_aligned_malloc", counting_aligned_malloc, &real_aligned_malloc),
    hook("_strdup", counting_strdup, &real_strdup),
    hook("strdup", counting_strdup, &real_strdup),
    hook("HeapAlloc", counting_heap_alloc, &real_heap_alloc),
    hook("HeapReAlloc", counting_heap_realloc, &real_heap_realloc),
    hook("LocalAlloc", counting_local_alloc, &real_local_alloc),
    hook("GlobalAlloc", counting_global_alloc, &real_global_alloc),
    hook("RtlAllocateHeap", counting_rtl_allocate_heap, &real_rtl_allocate_heap),
};

// Calls `visit(name, import slot)` for each import of the module that is made by name.
template <typename Visit>
void for_each_import(void* module, Visit visit) {
    // module is the base address the image is loaded at, and every relative address in its headers
    // is added to it.
    auto* const base = static_cast<unsigned char*>(module);
    const auto* const dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* const nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // A module with no import directory has nothing to visit.
    if (directory.VirtualAddress == 0) return;
    // The descriptor list ends with an entry whose Name is zero.
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress); d->Name != 0; ++d) {
        // OriginalFirstThunk holds the names and FirstThunk the bound addresses, in step, so names
        // and slots advance together until the zero that ends the names.
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // Imports by ordinal carry no name; they are skipped, so their slots are never hooked.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            visit(reinterpret_cast<const char*>(by_name->Name), reinterpret_cast<void**>(&slots->u1.Function));
        }
    }
}

}  // namespace

namespace heap_counter {

const char* const seen =
    "the modules' calls of the allocation functions they import (the C runtime's own, such as "
    "its stdio buffers, are made inside its DLL and not seen)";

void watch(void* module) {
    for_each_import(module, [](const char* name, void** slot) {
        for (const Hook& hook : hooks) {
            // A slot that already holds the wrapper is left alone, so watching a module twice does
            // not save the wrapper as its own real function.
            if (std::strcmp(name, hook.name) != 0 || *slot == hook.wrapper) continue;
            // Only the first slot hooked fills the real pointer, so every watched module forwards
            // to the target found first for that name.
            if (*hook.real == nullptr) *hook.real = *slot;
            DWORD protection;
            // The import table's page may be read-only after loading, so it is made writable for
            // the one store and its old protection is then restored.
            VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
            *slot = hook.wrapper;
            VirtualProtect(slot, sizeof *slot, protection, &protection);
        }
    });
}

// The C runtime makes its stdio buffers inside its own DLL, through no import of a module.
bool is_stdio_buffer(const Allocation&) { return false; }

void describe(const Allocation& allocation, char* text, std::size_t size) {
    HMODULE owner = nullptr;
    char path[MAX_PATH] = "?";
    // FROM_ADDRESS finds the module that contains the caller's address, and UNCHANGED_REFCOUNT
    // leaves that module's reference count as it was; if no module is found, path stays "?".
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(allocation.caller), &owner)) {
        GetModuleFileNameA(owner, path, sizeof path);
    }
    std::snprintf(text, size, "%s of %zu bytes from %p in %s", allocation.function, allocation.size,
                  allocation.caller, path);
}

void allocate_as_a_module(void* module) {
    void* (*module_malloc)(std::size_t) = nullptr;
    for_each_import(module, [&](const char* name, void** slot) {
        // After watch the slot holds the wrapper, so calling through it records a malloc just as
        // the module's own call would.
        if (std::strcmp(name, "malloc") == 0) module_malloc = reinterpret_cast<void* (*)(std::size_t)>(*slot);
    });
    // A module that does not import malloc by name makes no allocation here.
    if (module_malloc != nullptr) std::free(module_malloc(16));
}

}  // namespace heap_counter
#endif

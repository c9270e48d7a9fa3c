// The library's own code allocates nothing on the heap: not at binding, not on any call a
// host or a user subroutine makes, not on a block copy. A fresh process loads the modules,
// then counts every allocation made while each of those runs. The C runtime's buffer for
// stdout, which the first trace text of TUNITSC makes the runtime allocate, is the
// runtime's own and is reported apart.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "every_routine.h"
#include "heap_counter.h"
#include "model_host.h"
#include "module.h"

namespace {

int failures = 0;

void fail(const char* what) {
    std::fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
}

// Runs `calls` with the count on and reports what it allocated.
template <typename Calls>
void expect_no_allocation(const char* what, Calls calls) {
    heap_counter::start();
    calls();
    heap_counter::stop();
    int runtime = 0;
    std::size_t runtime_bytes = 0;
    for (int i = 0; i < heap_counter::count() && i < heap_counter::capacity; ++i) {
        const heap_counter::Allocation& allocation = heap_counter::allocation(i);
        if (heap_counter::is_stdio_buffer(allocation)) {
            ++runtime;
            runtime_bytes += allocation.size;
            continue;
        }
        char text[512];
        heap_counter::describe(allocation, text, sizeof text);
        std::fprintf(stderr, "%s: %s\n", what, text);
    }
    const int own = heap_counter::count() - runtime;
    std::fprintf(stderr, "%s: %d allocations; the C runtime's stdio buffers apart: %d (%zu bytes)\n", what,
                 own, runtime, runtime_bytes);
    if (own != 0) fail(what);
}

struct Block {
    fake_host::SharedBlock shape;
    void* get;
    void* init;
};

}  // namespace

int main() {
    // Everything the host needs is made before counting starts: only the library may run
    // while the count is on.
    fake_host::Library probe = fake_host::open_probe("zelopen_probe");
    const fake_host::Library zelopen = fake_host::open_module("zelopen");
    void* const module = zelopen.module;
    std::vector<Block> blocks;
    std::size_t largest = 0;
    for (const fake_host::SharedBlock& shared : fake_host::shared_blocks) {
        blocks.push_back({shared,
                          fake_host::module_function(module, ("GetData_" + std::string(shared.name)).c_str()),
                          fake_host::module_function(module, ("InitData_" + std::string(shared.name)).c_str())});
        largest = std::max(largest, shared.size);
    }
    std::vector<unsigned char> area(largest);
    model_host::set_shape({3, 4, 2, 32});
    const double time = 2.5;

    std::fprintf(stderr, "counting %s\n", heap_counter::seen);
    heap_counter::watch(probe.module);
    heap_counter::watch(module);

    const auto user_calls = [&] {
        model_host::call_user1(zelopen.user1, time);
        zelopen.userf(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        fake_host::call_every_routine(probe.routines, fake_host::Output::written);
    };
    expect_no_allocation("calls before binding", user_calls);
    expect_no_allocation("binding", [&] {
        probe.initialize();
        zelopen.initialize();
    });
    expect_no_allocation("calls after binding", user_calls);
    const std::vector<float>& loads = model_host::loads();
    if (std::count(loads.begin(), loads.end(), model_host::switched_on_load(time)) != 3 * 2) {
        fail("the heater control switched every heater on");
    }
    expect_no_allocation("block copies", [&] {
        for (const Block& block : blocks) {
            reinterpret_cast<void (*)(void*)>(block.get)(area.data());
            if (block.shape.in_register) {
                reinterpret_cast<void (*)(std::uint32_t)>(block.init)(0x3f800000u);
            } else {
                reinterpret_cast<void (*)(const void*)>(block.init)(area.data());
            }
        }
    });

    // The count must see what a module allocates, or its zeros prove nothing.
    heap_counter::start();
    heap_counter::allocate_as_a_module(module);
    heap_counter::stop();
    if (heap_counter::count() != 1) fail("an allocation made inside a module is counted");

    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}

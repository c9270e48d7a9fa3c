#include "workloads.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "every_routine.h"
#include "model_host.h"
#include "module.h"
#include "service_table.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

using fake_host::word;
using Words = std::array<std::int64_t, 17>;

namespace bench {

namespace {

struct Library {
    fake_host::Library probe;   // the user-callable routines, as user code reaches them
    fake_host::Library heater;  // the default module: the heater control and the blocks
    void (*init_params)(const void*);
    void (*get_params)(void*);
};

Library& library() {
    static Library opened = [] {
        Library l{};
        l.probe = fake_host::open_probe("zelopen_probe");
        l.heater = fake_host::open_module("zelopen");
        const auto find = [&](const char* name) { return fake_host::module_function(l.heater.module, name); };
        l.init_params = reinterpret_cast<void (*)(const void*)>(find("InitData_PARAMS"));
        l.get_params = reinterpret_cast<void (*)(void*)>(find("GetData_PARAMS"));
        return l;
    }();
    return opened;
}

void* user_callable(int slot) { return library().probe.routines.service[slot]; }

// Arguments that every routine may write through: each word is the address of a buffer
// large enough for what the model host writes there, lengths where GENERIC takes them.
Words argument_words(int lengths_from, std::initializer_list<std::int64_t> lengths) {
    static std::int64_t buffers[17][16];
    Words words{};
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = word(buffers[i]);
    std::int64_t* length = &words[static_cast<std::size_t>(lengths_from)];
    for (std::int64_t value : lengths) *length++ = value;
    return words;
}

// One loop for the library and the direct call alike, so that only the routine differs.
template <std::size_t N>
void call_repeatedly(void* routine, const std::array<std::int64_t, N>& words, long calls) {
    for (long i = 0; i < calls; ++i) fake_host::call_words(routine, words);
}
template <std::size_t N>
std::array<std::int64_t, N> first(const Words& words) {
    std::array<std::int64_t, N> some{};
    for (std::size_t i = 0; i < N; ++i) some[i] = words[i];
    return some;
}

// A pass-through routine whose host routine does nothing, so that what the call costs is
// the forwarding alone.
const auto addcond_words = first<3>(argument_words(3, {}));
void addcond_direct(long calls) { call_repeatedly(model_host::routine(zel::service_ADDCOND), addcond_words, calls); }
void addcond_library(long calls) { call_repeatedly(user_callable(zel::service_ADDCOND), addcond_words, calls); }

// GENERIC as USER1 calls it: eight addresses and four lengths.
const auto generic_words = first<12>(argument_words(8, {80, 80, 7, 7}));
void generic_direct(long calls) { call_repeatedly(model_host::routine(zel::service_GENERIC), generic_words, calls); }
void generic_library(long calls) { call_repeatedly(user_callable(zel::service_GENERIC), generic_words, calls); }

// GENERIC from a caller whose variables are longer than the host is told (they are handed
// on as they are, in a call with the host's lengths), or shorter (the host works on scratch
// copies, assigned back after the call).
const auto generic_longer_words = first<12>(argument_words(8, {100, 100, 9, 9}));
void generic_longer(long calls) { call_repeatedly(user_callable(zel::service_GENERIC), generic_longer_words, calls); }
const auto generic_shorter_words = first<12>(argument_words(8, {20, 20, 2, 2}));
void generic_shorter(long calls) { call_repeatedly(user_callable(zel::service_GENERIC), generic_shorter_words, calls); }

const auto descrip_words = argument_words(11, {40, 8, 8, 7, 7, 7});
void descrip_direct(long calls) { call_repeatedly(model_host::routine(zel::service_DESCRIP), descrip_words, calls); }
void descrip_library(long calls) { call_repeatedly(user_callable(zel::service_DESCRIP), descrip_words, calls); }

// What the binding costs beyond its lookups themselves, made here the simplest way the
// platform offers.
void lookups_direct(long calls) {
    static const char* const names[] = {
#define ZEL_SERVICE(slot, NAME, name, kind, forwarder, callable, ...) #NAME,
#include "service_table.def"
#undef ZEL_SERVICE
    };
    for (long i = 0; i < calls; ++i) {
        for (const char* name : names) {
#if defined(_WIN32)
            volatile FARPROC found = GetProcAddress(GetModuleHandleW(nullptr), name);
#else
            void* volatile found = dlsym(RTLD_DEFAULT, name);
#endif
            (void)found;
        }
    }
}
void bind_repeatedly(long calls) {
    for (long i = 0; i < calls; ++i) library().heater.initialize();
}

// PARAMS, the largest block, in and out, against the same two copies made by the host.
constexpr std::size_t params_size = 800000;
alignas(64) unsigned char host_params[params_size];
alignas(64) unsigned char returned_params[params_size];
alignas(64) unsigned char copied_params[params_size];
void* (*volatile copy_bytes)(void*, const void*, std::size_t) = std::memcpy;
void params_memcpy(long calls) {
    for (long i = 0; i < calls; ++i) {
        copy_bytes(copied_params, host_params, params_size);
        copy_bytes(returned_params, copied_params, params_size);
    }
}
void params_library(long calls) {
    for (long i = 0; i < calls; ++i) {
        library().init_params(host_params);
        library().get_params(returned_params);
    }
}

// The heater control over the model host's entities.
constexpr double step_time = 5.0;  // halfway up the ramp
template <int entities, int sensors, int heaters, int nodes>
void shape() {
    model_host::set_shape({entities, sensors, heaters, nodes});
}
void user1(long calls) {
    for (long i = 0; i < calls; ++i) model_host::call_user1(library().heater.user1, step_time);
}

// The same mean and switch over one entity's node lists, written in the host itself: what
// a node costs without the library.
std::vector<std::int32_t> plain_sensors, plain_heaters;
template <int sensors, int heaters>
void plain_shape() {
    shape<1, sensors, heaters, 10000>();
    plain_sensors.resize(sensors);
    plain_heaters.resize(heaters);
    for (int j = 0; j < sensors; ++j) plain_sensors[j] = 1 + j % 10000;
    for (int j = 0; j < heaters; ++j) plain_heaters[j] = 1 + (sensors + j) % 10000;
}
void plain_nodes(long calls) {
    const double* const t = model_host::temperatures().data();
    float* const q = model_host::loads().data();
    for (long i = 0; i < calls; ++i) {
        double sum = 0.0;
        for (std::int32_t position : plain_sensors) sum += t[position - 1];
        const double mean = sum / static_cast<double>(plain_sensors.size());
        if (mean < 25.0) {
            const float load = model_host::switched_on_load(step_time);
            for (std::int32_t position : plain_heaters) q[position - 1] = load;
        }
    }
}

// A host's time step over the model's nodes: its own update of every node, then USER1.
void host_update() {
    std::vector<double>& t = model_host::temperatures();
    const std::vector<float>& q = model_host::loads();
    for (std::size_t i = 0; i < t.size(); ++i) t[i] += 1e-9 * (q[i] - (t[i] - 20.0));
}
void step_host_only(long calls) {
    for (long i = 0; i < calls; ++i) host_update();
}
void step_with_library(long calls) {
    for (long i = 0; i < calls; ++i) {
        host_update();
        model_host::call_user1(library().heater.user1, step_time);
    }
}

// Each user-callable routine once, bound: what the heap profile is to see.
void every_routine(long calls) {
    for (long i = 0; i < calls; ++i) fake_host::call_every_routine(library().probe.routines, fake_host::Output::left_out);
}

void nothing() {}

#define USER1_SHAPE(E, S, H) \
    {"user1/E" #E "/S" #S "/H" #H, nullptr, 1, true, shape<E, S, H, 10000>, user1}

}  // namespace

void open_library() { library(); }

void get_ready(const Workload& workload) {
    static bool bound = false;
    if (workload.needs_binding && !bound) {
        library().probe.initialize();
        library().heater.initialize();
        bound = true;
    }
    workload.prepare();
}

const std::vector<Workload>& workloads() {
    static const std::vector<Workload> all = {
        {"forward/direct", nullptr, 1000, false, nothing, addcond_direct},
        {"forward/unbound", "forward/direct", 1000, false, nothing, addcond_library},
        {"generic/unbound", "generic/direct", 1000, false, nothing, generic_library},
        {"descrip/unbound", "descrip/direct", 1000, false, nothing, descrip_library},
        {"forward/bound", "forward/direct", 1000, true, nothing, addcond_library},
        {"generic/direct", nullptr, 1000, true, nothing, generic_direct},
        {"generic/bound", "generic/direct", 1000, true, nothing, generic_library},
        {"generic/longer", "generic/direct", 1000, true, nothing, generic_longer},
        {"generic/shorter", "generic/direct", 1000, true, nothing, generic_shorter},
        {"descrip/direct", nullptr, 1000, true, nothing, descrip_direct},
        {"descrip/bound", "descrip/direct", 1000, true, nothing, descrip_library},
        {"calls/every-routine", nullptr, 1, true, nothing, every_routine},
        {"bind/lookups", nullptr, 10, true, nothing, lookups_direct},
        {"bind/library", "bind/lookups", 10, true, nothing, bind_repeatedly},
        {"params/memcpy", nullptr, 10, true, nothing, params_memcpy},
        {"params/library", "params/memcpy", 10, true, nothing, params_library},
        USER1_SHAPE(1, 1, 1),
        USER1_SHAPE(10, 1, 1),
        USER1_SHAPE(100, 1, 1),
        USER1_SHAPE(1000, 1, 1),
        USER1_SHAPE(10000, 1, 1),
        USER1_SHAPE(1, 100, 1),
        USER1_SHAPE(1, 10000, 1),
        USER1_SHAPE(1, 1, 100),
        USER1_SHAPE(1, 1, 10000),
        USER1_SHAPE(100, 100, 100),
        USER1_SHAPE(10000, 10, 10),
        USER1_SHAPE(10, 10000, 10000),
        {"plain/S1/H1", nullptr, 1, true, plain_shape<1, 1>, plain_nodes},
        {"plain/S10000/H1", nullptr, 1, true, plain_shape<10000, 1>, plain_nodes},
        {"plain/S1/H10000", nullptr, 1, true, plain_shape<1, 10000>, plain_nodes},
        {"step/host", nullptr, 1, true, shape<1000, 10, 10, 10000>, step_host_only},
        {"step/library", "step/host", 1, true, shape<1000, 10, 10, 10000>, step_with_library},
    };
    return all;
}

}  // namespace bench

// A host that does what a careful one would not, in a fresh process: it calls the block and
// entry functions before it binds, reports node groups larger than the lists USER1 hands
// it and writes past their end, runs with floating-point traps enabled, and binds again
// between user calls, thousands of times. It exports every service
// routine, so nothing may appear on its standard output; what it finds wrong goes to
// standard error and fails the run.
#include <xmmintrin.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "module.h"
#include "recording_host.h"
#include "scenario_check.h"

using fake_host::pointer;
using scenario::check;

namespace {

using Module = fake_host::Library;

// One heater control entity over the groups "HEAT" and "SENSE", as GENERICINDEX, GENERIC
// and NAMAR report them.
struct Thermostat {
    float upper, lower, power;
    std::vector<std::int32_t> heaters, sensors;
    std::int32_t heaters_reported, sensors_reported;

    void serve() const {
        fake_host::set_behaviour(zel::service_GENERICINDEX, [](const fake_host::Words& w) {
            *pointer<std::int32_t>(w[w[0] == w[1] ? 2 : 1]) = 1;
        });
        fake_host::set_behaviour(zel::service_GENERIC, [this](const fake_host::Words& w) {
            std::memcpy(pointer<char>(w[1]), "Time Variable Heater Control", 28);
            std::memset(pointer<char>(w[1]) + 28, ' ', 52);
            std::memcpy(pointer<char>(w[3]), "HEAT   ", 7);
            std::memcpy(pointer<char>(w[4]), "SENSE  ", 7);
            const float reals[4] = {upper, lower, power, 0.0f};
            std::memcpy(pointer<float>(w[5]), reals, sizeof reals);
        });
        fake_host::set_behaviour(zel::service_NAMAR, [this](const fake_host::Words& w) {
            const bool heating = std::memcmp(pointer<char>(w[0]), "HEAT   ", 7) == 0;
            const auto& list = heating ? heaters : sensors;
            std::copy(list.begin(), list.end(), pointer<std::int32_t>(w[1]));
            *pointer<std::int32_t>(w[2]) = heating ? heaters_reported : sensors_reported;
        });
    }
};

std::vector<std::int32_t> positions(std::int32_t first, std::int32_t count) {
    std::vector<std::int32_t> list(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) list[i] = first + i;
    return list;
}

constexpr float untouched = -999.0f;

// The host's node arrays are t and q, or q from q_from on.
void call_user1(const Module& module, std::vector<double>& t, std::vector<float>& q, std::int32_t flag,
                std::size_t q_from = 0) {
    double time = 1.0;
    module.user1(nullptr, t.data(), nullptr, q.data() + q_from, nullptr, nullptr, &time, nullptr, nullptr, &flag, nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

std::vector<unsigned char> get_block(const Module& module, const fake_host::SharedBlock& block) {
    std::vector<unsigned char> area(block.size + 1, 0xa5);  // one byte past: must stay the host's
    reinterpret_cast<void (*)(void*)>(
        fake_host::module_function(module.module, ("GetData_" + std::string(block.name)).c_str()))(area.data());
    check(area.back() == 0xa5, "GetData_ wrote past the block");
    area.pop_back();
    return area;
}

void init_block(const Module& module, const fake_host::SharedBlock& block, const std::vector<unsigned char>& image) {
    void* const init = fake_host::module_function(module.module, ("InitData_" + std::string(block.name)).c_str());
    if (block.size > 8) {
        reinterpret_cast<void (*)(const void*)>(init)(image.data());
    } else {
        std::uint32_t bits;
        std::memcpy(&bits, image.data(), sizeof bits);
        reinterpret_cast<void (*)(std::uint64_t)>(init)(0xfeedface00000000ull | bits);
    }
}

std::vector<unsigned char> pattern(const fake_host::SharedBlock& block) {
    std::vector<unsigned char> bytes(block.size);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7 + block.size);
    return bytes;
}

// Before any binding: the blocks are zero and move both ways, and the entry points work
// without reaching the host, whatever the call flag says.
void before_binding(const Module& module) {
    for (const auto& block : fake_host::shared_blocks) {
        check(get_block(module, block) == std::vector<unsigned char>(block.size, 0), block.name);
        init_block(module, block, pattern(block));
        check(get_block(module, block) == pattern(block), block.name);
    }
    std::vector<double> t(4, 0.0);
    std::vector<float> q(4, untouched);
    call_user1(module, t, q, 1);
    module.userf(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    check(fake_host::calls().empty(), "a call before binding reached the host");
    check(q == std::vector<float>(4, untouched), "a call before binding wrote a heat load");
}

// NAMAR says a group has more nodes than the 10000 a list holds (having written 10000):
// USER1 takes the first 10000, for the mean as for the share, and touches nothing else.
void oversized_groups(const Module& module) {
    const struct {
        std::int32_t reported;
        double temperature;  // of every sensor
        float expected_load;
    } cases[] = {
        {10001, 20.0, 1.0f},
        {12000, 20.0, 1.0f},
        {std::numeric_limits<std::int32_t>::max(), 20.0, 1.0f},
        // A mean of 25 lies in the band [24, 30]; dividing by the reported count would not.
        {12000, 25.0, untouched},
    };
    for (const auto& c : cases) {
        const Thermostat thermostat{30.0f, 24.0f, 10000.0f, positions(1, 10000), positions(10001, 10000),
                                    c.reported, c.reported};
        fake_host::reset();
        thermostat.serve();
        std::vector<double> t(20001, c.temperature);
        t[20000] = -1e6;  // past both lists: it would pull the mean below the band
        std::vector<float> q(20001, untouched);
        call_user1(module, t, q, 1);
        std::size_t wrong = 0;
        while (wrong < q.size() && q[wrong] == (wrong < 10000 ? c.expected_load : untouched)) ++wrong;
        check(wrong == q.size(), ("group reported with " + std::to_string(c.reported) + " nodes: wrong load at position " +
                                  std::to_string(wrong + 1)).c_str());
    }
}

// NAMAR writes 2000 positions past the end of each list, with the count before the positions
// or after them. Every position past the list is 0, which would put a load before the host's
// array if it were taken for a heater, and would empty a group if it landed on a count.
void overrunning_lists(const Module& module) {
    for (const bool count_first : {true, false}) {
        fake_host::reset();
        const Thermostat thermostat{30.0f, 24.0f, 10000.0f, positions(1, 10000), positions(10001, 10000), 10000, 10000};
        thermostat.serve();
        fake_host::set_behaviour(zel::service_NAMAR, [&thermostat, count_first](const fake_host::Words& w) {
            const bool heating = std::memcmp(pointer<char>(w[0]), "HEAT   ", 7) == 0;
            std::int32_t* const list = pointer<std::int32_t>(w[1]);
            std::int32_t* const count = pointer<std::int32_t>(w[2]);
            if (count_first) *count = 10000;
            std::copy_n((heating ? thermostat.heaters : thermostat.sensors).begin(), 10000, list);
            std::fill_n(list + 10000, 2000, 0);
            if (!count_first) *count = 10000;
        });
        std::vector<double> t(20001, 20.0);
        std::vector<float> q(20002, untouched);  // q[0] stands before the host's array
        call_user1(module, t, q, 1, 1);
        bool ok = q[0] == untouched;
        for (std::size_t i = 1; i < q.size(); ++i) ok = ok && q[i] == (i <= 10000 ? 1.0f : untouched);
        check(ok, count_first ? "lists overrun, count written first" : "lists overrun, count written last");
    }
}

// A host that traps invalid operations and division by zero: groups with no usable sensor
// work out no 0/0, and NaN temperatures are compared quietly, so USER1 raises neither.
void trapping_host(const Module& module) {
    const struct {
        const char* what;
        std::vector<std::int32_t> sensors;
        std::int32_t sensors_reported;
        double temperature;
    } cases[] = {
        {"an empty sensor group", {}, 0, 20.0},
        {"a negative sensor count", {5, 6}, -2, 20.0},
        {"sensor positions below 1 only", {0, -4}, 2, 20.0},
        {"NaN temperatures", {5, 6}, 2, std::numeric_limits<double>::quiet_NaN()},
    };
    const unsigned int saved = _mm_getcsr();
    for (const auto& c : cases) {
        fake_host::reset();
        const Thermostat thermostat{30.0f, 24.0f, 100.0f, {1, 2, 3, 4}, c.sensors, 4, c.sensors_reported};
        thermostat.serve();
        std::vector<double> t(7, c.temperature);
        std::vector<float> q(7, untouched);
        _mm_setcsr(saved & ~static_cast<unsigned int>(_MM_MASK_INVALID | _MM_MASK_DIV_ZERO));
        call_user1(module, t, q, 1);
        _mm_setcsr(saved);
        check(q == std::vector<float>(7, untouched), c.what);
    }
}

// Binding between every user call: each call sees the routines bound, nothing is written
// to standard output, and the loads follow the temperatures as if bound once.
void rebinding(const Module& module) {
    const Thermostat thermostat{30.0f, 24.0f, 100.0f, {1, 2, 3, 4}, {5, 6}, 4, 2};
    fake_host::reset();
    thermostat.serve();
    std::vector<double> t(6, 20.0);
    std::vector<float> q(6, untouched);
    int wrong = 0;
    for (int round = 0; round < 3000; ++round) {
        module.initialize();
        fake_host::calls().clear();
        const bool cold = round % 3 != 2;
        t[4] = t[5] = cold ? 20.0 : 35.0;
        call_user1(module, t, q, 1);
        const float load = cold ? 25.0f : 0.0f;
        if (fake_host::calls().size() != 5 || q[0] != load || q[3] != load || q[4] != untouched) ++wrong;
    }
    check(wrong == 0, "a call after binding again went wrong");
}

}  // namespace

int main() {
    const Module module = fake_host::open_module("zelopen");

    before_binding(module);
    module.initialize();
    for (const auto& block : fake_host::shared_blocks) {
        check(get_block(module, block) == pattern(block), "binding changed a block");
    }
    trapping_host(module);
    oversized_groups(module);
    overrunning_lists(module);
    rebinding(module);
    std::fflush(stdout);
    return scenario::exit_status();
}

// USER1 of the default module against a host whose generic entities, node groups and node
// arrays are all drawn from the input: entity counts that are 0, negative or large,
// descriptions near and far from the heater control's, reals and temperatures with NaNs
// and infinities, negative times and ramp times, groups that are empty, that repeat nodes,
// that list positions below 1, or that report more nodes than a list holds. An oracle written from the heater control's
// rules gives every heat load; the host's node arrays are exactly as large as the nodes,
// so a load written anywhere else is an out-of-bounds write.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "fuzz_support.h"
#include "host_export.h"
#include "module.h"

namespace {

constexpr std::int32_t list_capacity = 10000;
constexpr std::int32_t defined_entities = 64;  // entities past these never match: work stays bounded
const std::string heater_control = "Time Variable Heater Control";

struct Group {
    std::string name;  // 7 characters
    std::vector<std::int32_t> positions;  // what the host writes: never more than a list holds
    std::int32_t reported;                // more than positions.size() only for a full list
};

struct Entity {
    std::string description;  // 80 characters
    int heaters, sensors;     // group numbers
    std::array<float, 4> reals;
    std::int32_t identifier;
};

struct World {
    std::vector<double> t;
    std::vector<Group> groups;
    std::vector<Entity> kinds;
    std::int32_t count;
    double time;
    std::int32_t flag;

    const Entity& entity(std::int32_t sequence) const {
        static const Entity other{fuzz::assigned("Some other entity", 80), 0, 0, {}, 0};
        return sequence <= defined_entities ? kinds[(sequence - 1) % kinds.size()] : other;
    }
    std::int32_t identifier(std::int32_t sequence) const { return entity(sequence).identifier ^ sequence; }
};

// What the host has seen of the call in progress.
struct HostState {
    const World* world;
    bool counted;
    std::int32_t* count_variable;
    std::int32_t sequence;  // of the entity in hand
    std::int32_t identifier;
    int namar_calls;  // for the entity in hand
    long calls;
};
HostState host;

// User1Function hands its arguments to USER1 unchanged, so it is called as USER1 is.
using User1 = zel_user1_subroutine*;
User1 user1;

// Mostly whole numbers from one narrow range, so that means fall on band limits and ramp
// times on times; else fractions, the special values, or any bits at all.
float real_from(FuzzedDataProvider& data) {
    constexpr float special[] = {0.0f, -0.0f, std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min()};
    switch (data.ConsumeIntegralInRange(0, 4)) {
    case 0:
    case 1: return static_cast<float>(data.ConsumeIntegralInRange(16, 31));
    case 2: return static_cast<float>(data.ConsumeIntegralInRange(-1000, 1000)) / 8.0f;
    case 3: return data.PickValueInArray(special);
    default: return fuzz::float_from(data.ConsumeIntegral<std::uint32_t>());
    }
}

double double_from(FuzzedDataProvider& data) {
    constexpr double special[] = {0.0, -0.0, std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::max(), 1e300};
    switch (data.ConsumeIntegralInRange(0, 4)) {
    case 0:
    case 1: return data.ConsumeIntegralInRange(16, 31);
    case 2: return data.ConsumeIntegralInRange(-1000, 1000) / 8.0;
    case 3: return data.PickValueInArray(special);
    default: return fuzz::double_from(data.ConsumeIntegral<std::uint64_t>());
    }
}

std::string description_from(FuzzedDataProvider& data) {
    std::string text = heater_control + data.ConsumeRandomLengthString(60);
    switch (data.ConsumeIntegralInRange(0, 4)) {
    case 0: break;
    case 1: text[data.ConsumeIntegralInRange<std::size_t>(0, 27)] = static_cast<char>(data.ConsumeIntegral<std::uint8_t>()); break;
    case 2: text = text.substr(0, data.ConsumeIntegralInRange<std::size_t>(0, 27)); break;
    case 3: text = " " + text; break;
    default: text = data.ConsumeRandomLengthString(80);
    }
    return fuzz::assigned(text, 80);
}

// A position that indexes before the host's arrays: USER1 must leave it out.
std::int32_t below_one(FuzzedDataProvider& data) {
    switch (data.ConsumeIntegralInRange(0, 2)) {
    case 0: return 0;
    case 1: return std::numeric_limits<std::int32_t>::min();
    default: return data.ConsumeIntegralInRange<std::int32_t>(std::numeric_limits<std::int32_t>::min(), 0);
    }
}

Group group_from(FuzzedDataProvider& data, int number, std::int32_t nodes) {
    Group group{fuzz::assigned("G" + std::to_string(number), 7), {}, 0};
    const auto node = [nodes](std::uint32_t value) { return static_cast<std::int32_t>(value % nodes) + 1; };
    switch (data.ConsumeIntegralInRange(0, 7)) {
    case 0: break;  // empty
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:  // a few nodes, often the same ones
        for (std::size_t n = data.ConsumeIntegralInRange<std::size_t>(1, 24); n > 0; --n) {
            group.positions.push_back(data.ConsumeIntegralInRange(0, 15) != 0 ? node(data.ConsumeIntegral<std::uint16_t>())
                                                                               : below_one(data));
        }
        break;
    default: {  // a full list
        std::uint32_t state = data.ConsumeIntegral<std::uint32_t>() | 1u;
        group.positions.resize(list_capacity);
        for (auto& position : group.positions) {
            state ^= state << 13, state ^= state >> 17, state ^= state << 5;
            position = node(state);
        }
        if (data.ConsumeBool()) group.positions[data.ConsumeIntegralInRange<std::size_t>(0, list_capacity - 1)] = below_one(data);
    }
    }
    const auto size = static_cast<std::int32_t>(group.positions.size());
    switch (data.ConsumeIntegralInRange(0, 3)) {
    case 0: group.reported = data.ConsumeIntegralInRange<std::int32_t>(std::numeric_limits<std::int32_t>::min(), 0); break;
    case 1: group.reported = data.ConsumeIntegralInRange<std::int32_t>(0, size); break;
    default:
        group.reported = size < list_capacity ? size
                                              : data.ConsumeIntegralInRange<std::int32_t>(size, std::numeric_limits<std::int32_t>::max());
    }
    return group;
}

World world_from(FuzzedDataProvider& data) {
    World world;
    const auto nodes = data.ConsumeIntegralInRange(0, 7) != 0 ? data.ConsumeIntegralInRange<std::int32_t>(1, 16)
                                                              : data.ConsumeIntegralInRange<std::int32_t>(1, 20000);
    world.t.resize(static_cast<std::size_t>(nodes));
    for (auto& temperature : world.t) temperature = data.remaining_bytes() > 0 ? double_from(data) : 20.0;
    for (int number = 0; number < 4; ++number) world.groups.push_back(group_from(data, number, nodes));
    for (std::size_t n = data.ConsumeIntegralInRange<std::size_t>(1, 6); n > 0; --n) {
        Entity entity{description_from(data), data.ConsumeIntegralInRange(0, 3), data.ConsumeIntegralInRange(0, 3),
                      {real_from(data), real_from(data), real_from(data), real_from(data)},
                      data.ConsumeIntegral<std::int32_t>()};
        world.kinds.push_back(entity);
    }
    // A large count is kept to some ten thousand entities: each costs the host calls of a
    // whole entity, and fast runs find more.
    switch (data.ConsumeIntegralInRange(0, 7)) {
    case 0: world.count = data.ConsumeIntegralInRange<std::int32_t>(std::numeric_limits<std::int32_t>::min(), 0); break;
    case 1: world.count = data.ConsumeIntegralInRange<std::int32_t>(0, 30000); break;
    default: world.count = data.ConsumeIntegralInRange<std::int32_t>(0, 8);
    }
    world.time = double_from(data);
    world.flag = data.ConsumeIntegralInRange(0, 15) != 0 ? 1 : data.ConsumeIntegral<std::int32_t>();
    return world;
}

const Group& group_named(const char* name) {
    for (const Group& group : host.world->groups) {
        if (group.name.compare(0, 7, name, 7) == 0) return group;
    }
    FUZZ_CHECK(false, "NAMAR asked for a group the entity does not name: \"%.7s\"", name);
    std::abort();
}

// The heat loads after one call, from the heater control's rules.
std::vector<float> expected_loads(const World& world, std::vector<float> q) {
    if (world.flag != 1) return q;
    for (std::int32_t i = 1; i <= world.count; ++i) {
        const Entity& entity = world.entity(i);
        if (entity.description.compare(0, heater_control.size(), heater_control) != 0) continue;
        const float thigh = entity.reals[0], tlow = entity.reals[1], tramp = entity.reals[3];
        float power = entity.reals[2];
        if (world.time < static_cast<double>(tramp) && tramp != 0.0f) {
            power = static_cast<float>(static_cast<double>(power) * world.time / static_cast<double>(tramp));
        }
        // A group reported with more nodes than a list holds counts as its first 10000; a
        // negative count lists none; positions below 1 are left out. A group left empty
        // switches nothing.
        const auto usable = [](const Group& group) {
            std::vector<std::int32_t> positions;
            for (std::int32_t j = 0; j < std::min(group.reported, list_capacity); ++j) {
                if (group.positions[j] >= 1) positions.push_back(group.positions[j]);
            }
            return positions;
        };
        const std::vector<std::int32_t> heaters = usable(world.groups[entity.heaters]);
        const std::vector<std::int32_t> sensors = usable(world.groups[entity.sensors]);
        if (heaters.empty() || sensors.empty()) continue;
        double mean = 0.0;
        for (std::int32_t position : sensors) mean += world.t[position - 1];
        mean /= static_cast<double>(static_cast<float>(sensors.size()));
        const auto nh = static_cast<float>(heaters.size());
        if (mean < static_cast<double>(tlow)) {
            for (std::int32_t position : heaters) q[position - 1] = power / nh;
        } else if (mean > static_cast<double>(thigh)) {
            for (std::int32_t position : heaters) q[position - 1] = 0.0f;
        }
    }
    return q;
}

}  // namespace

HOST_EXPORT void GENERICINDEX(std::int32_t* first, std::int32_t* second, std::int32_t* third) {
    ++host.calls;
    if (!host.counted) {
        FUZZ_CHECK(first == second && *first == 0, "the counting call must pass one INTEGER 0 twice");
        host.counted = true;
        host.count_variable = third;
        *third = host.world->count;
        return;
    }
    FUZZ_CHECK(*first == host.sequence + 1, "asked for entity %d after %d", *first, host.sequence);
    FUZZ_CHECK(host.namar_calls == 0 || host.namar_calls == 2, "the previous entity's groups half asked for");
    host.sequence = *first;
    host.identifier = host.world->identifier(host.sequence);
    host.namar_calls = 0;
    *second = host.identifier;
    *third = -77;
}

HOST_EXPORT void GENERIC(std::int32_t* identifier, char* description, char* text2, char* heaters, char* sensors,
                         float* reals, std::int32_t* integers, std::int32_t* n, std::int64_t description_length,
                         std::int64_t text2_length, std::int64_t heaters_length, std::int64_t sensors_length) {
    ++host.calls;
    FUZZ_CHECK(*identifier == host.identifier, "GENERIC for %d, GENERICINDEX gave %d", *identifier, host.identifier);
    FUZZ_CHECK(description_length == 80 && text2_length == 80 && heaters_length == 7 && sensors_length == 7,
               "lengths %lld %lld %lld %lld", static_cast<long long>(description_length),
               static_cast<long long>(text2_length), static_cast<long long>(heaters_length),
               static_cast<long long>(sensors_length));
    FUZZ_CHECK(n == host.count_variable, "GENERIC's last argument is not the count variable");
    const Entity& entity = host.world->entity(host.sequence);
    std::memcpy(description, entity.description.data(), 80);
    std::memset(text2, '?', 80);
    std::memcpy(heaters, host.world->groups[entity.heaters].name.data(), 7);
    std::memcpy(sensors, host.world->groups[entity.sensors].name.data(), 7);
    std::memcpy(reals, entity.reals.data(), sizeof entity.reals);
    std::fill(reals + entity.reals.size(), reals + 104, fuzz::float_from(0x7fc0dead));
    std::fill(integers, integers + 104, -1);
    *n = host.sequence * 3 - 1;  // the loop must keep the count it began with
}

HOST_EXPORT void NAMAR(char* name, std::int32_t* list, std::int32_t* count, std::int64_t name_length) {
    ++host.calls;
    FUZZ_CHECK(name_length == 7, "NAMAR told length %lld", static_cast<long long>(name_length));
    const Entity& entity = host.world->entity(host.sequence);
    const int expected = host.namar_calls++ == 0 ? entity.heaters : entity.sensors;
    const Group& group = group_named(name);
    FUZZ_CHECK(&group == &host.world->groups[expected], "NAMAR call %d of entity %d for the wrong group",
               host.namar_calls, host.sequence);
    std::copy(group.positions.begin(), group.positions.end(), list);
    *count = group.reported;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    void* module = fake_host::load_module("zelopen");
    user1 = reinterpret_cast<User1>(fake_host::module_function(module, "User1Function"));
    reinterpret_cast<void (*)()>(fake_host::module_function(module, "InitializeZELSubroutines"))();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    World world = world_from(data);
    const std::size_t nodes = world.t.size();
    fuzz::Exact<double> t(nodes);
    fuzz::Exact<float> q(nodes);
    std::vector<float> loads(nodes);
    for (std::size_t i = 0; i < nodes; ++i) {
        t[i] = world.t[i];
        loads[i] = q[i] = -1000.0f - static_cast<float>(i);
    }
    const std::string temperatures = t.bytes();
    double time = world.time;
    std::int32_t flag = world.flag;
    host = HostState{&world, false, nullptr, 0, 0, 0, 0};

    user1(nullptr, t.data(), nullptr, q.data(), nullptr, nullptr, &time, nullptr, nullptr, &flag, nullptr, nullptr,
          nullptr, nullptr, nullptr, nullptr, nullptr);

    if (world.flag != 1) {
        FUZZ_CHECK(host.calls == 0, "call flag %d, yet the host was called", world.flag);
    } else {
        FUZZ_CHECK(host.counted && host.sequence == std::max(world.count, 0),
                   "%d entities, the last asked for was %d", world.count, host.sequence);
    }
    FUZZ_CHECK(t.bytes() == temperatures && std::memcmp(&time, &world.time, sizeof time) == 0,
               "the temperatures or the time were changed");
    const std::vector<float> expected = expected_loads(world, loads);
    for (std::size_t i = 0; i < nodes; ++i) {
        FUZZ_CHECK(fuzz::bits_of(q[i]) == fuzz::bits_of(expected[i]), "node %zu: load %08x, expected %08x", i + 1,
                   fuzz::bits_of(q[i]), fuzz::bits_of(expected[i]));
    }
    return 0;
}

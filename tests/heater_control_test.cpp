// The time-variable heater control of the default module, driven through User1Function by
// a host whose generic entities, node groups and node arrays each test scripts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "libraries.h"
#include "recording_host.h"

using fake_host::calls;
using fake_host::pointer;

namespace {

constexpr float untouched = -999.0f;
const double nan = std::numeric_limits<double>::quiet_NaN();

struct Entity {
    std::string description;
    std::string heaters;
    std::string sensors;
    std::vector<float> reals;  // upper, lower, power, ramp time
};

std::string padded(const std::string& text, std::size_t length) {
    std::string result = text.substr(0, length);
    result.resize(length, ' ');
    return result;
}

std::string trimmed(const char* text, std::size_t length) {
    std::string result(text, length);
    return result.substr(0, result.find_last_not_of(' ') + 1);
}

// A host model: generic entities with identifiers 1001, 1002, ..., and node groups whose
// positions (from 1) index the node arrays.
class HostModel {
public:
    std::vector<Entity> entities;
    std::map<std::string, std::vector<std::int32_t>> groups;
    std::map<std::string, std::int32_t> reported_counts;  // a count other than the list's size
    std::vector<std::int32_t> sequence_numbers;            // as GENERICINDEX was asked for them

    void serve() {
        fake_host::reset();
        fake_host::set_behaviour(zel::service_GENERICINDEX, [this](const fake_host::Words& w) {
            if (w[0] == w[1]) {
                EXPECT_EQ(*pointer<std::int32_t>(w[0]), 0);
                *pointer<std::int32_t>(w[2]) = static_cast<std::int32_t>(entities.size());
            } else {
                sequence_numbers.push_back(*pointer<std::int32_t>(w[0]));
                *pointer<std::int32_t>(w[1]) = 1000 + *pointer<std::int32_t>(w[0]);
                *pointer<std::int32_t>(w[2]) = -5;
            }
        });
        fake_host::set_behaviour(zel::service_GENERIC, [this](const fake_host::Words& w) {
            EXPECT_EQ(w[8], 80);
            EXPECT_EQ(w[9], 80);
            EXPECT_EQ(w[10], 7);
            EXPECT_EQ(w[11], 7);
            const Entity& entity = entities.at(*pointer<std::int32_t>(w[0]) - 1001);
            std::memcpy(pointer<char>(w[1]), padded(entity.description, 80).data(), 80);
            std::memcpy(pointer<char>(w[2]), padded("second text", 80).data(), 80);
            std::memcpy(pointer<char>(w[3]), padded(entity.heaters, 7).data(), 7);
            std::memcpy(pointer<char>(w[4]), padded(entity.sensors, 7).data(), 7);
            float* reals = pointer<float>(w[5]);
            for (int i = 0; i < 104; ++i) reals[i] = i < static_cast<int>(entity.reals.size()) ? entity.reals[i] : 1e30f;
            std::int32_t* integers = pointer<std::int32_t>(w[6]);
            for (int i = 0; i < 104; ++i) integers[i] = -1;
            *pointer<std::int32_t>(w[7]) = 77777;  // the loop must keep the count it started with
        });
        fake_host::set_behaviour(zel::service_NAMAR, [this](const fake_host::Words& w) {
            EXPECT_EQ(w[3], 7);
            const std::string name = trimmed(pointer<char>(w[0]), 7);
            const auto& list = groups.at(name);
            std::memcpy(pointer<std::int32_t>(w[1]), list.data(), list.size() * sizeof(std::int32_t));
            const auto reported = reported_counts.find(name);
            *pointer<std::int32_t>(w[2]) = reported != reported_counts.end() ? reported->second : static_cast<std::int32_t>(list.size());
        });
    }
};

struct NodeArrays {
    std::vector<double> t;
    std::vector<float> q;
    explicit NodeArrays(std::size_t nodes) : t(nodes, 20.0), q(nodes, untouched) {}
};

void call_user1(int flag, double* t, float* q, double* time) {
    auto& library = fake_host::heater_library();
    library.user1(nullptr, t, nullptr, q, nullptr, nullptr, time, nullptr, nullptr, &flag, nullptr,
                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void call_user1(NodeArrays& nodes, double time) { call_user1(1, nodes.t.data(), nodes.q.data(), &time); }

std::uint32_t bits(float value) {
    std::uint32_t result;
    std::memcpy(&result, &value, sizeof result);
    return result;
}

const std::string control = "Time Variable Heater Control";

// Heaters at positions 1 to 4, sensors at 5 to 7.
HostModel one_thermostat(std::vector<float> reals) {
    HostModel model;
    model.entities = {{control, "HEAT", "SENSE", std::move(reals)}};
    model.groups = {{"HEAT", {1, 2, 3, 4}}, {"SENSE", {5, 6, 7}}};
    return model;
}

TEST(HeaterControl, CallFlagsOtherThanOneTouchNothing) {
    HostModel model = one_thermostat({30, 24, 100, 0});
    for (int flag : {0, 2, -1}) {
        model.serve();
        call_user1(flag, nullptr, nullptr, nullptr);  // any access would fault
        EXPECT_TRUE(calls().empty()) << "flag " << flag;
    }
}

TEST(HeaterControl, NoEntitiesMakesOnlyTheCountingCall) {
    HostModel model;
    model.serve();
    call_user1(1, nullptr, nullptr, nullptr);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].slot, zel::service_GENERICINDEX);
}

TEST(HeaterControl, HostSeesTheCallsInOrderWithTheSameVariables) {
    HostModel model = one_thermostat({30, 24, 100, 0});
    model.entities.push_back({"Some other entity", "HEAT", "SENSE", {}});
    model.serve();
    NodeArrays nodes(8);
    call_user1(nodes, 1.0);

    const std::vector<int> expected_slots = {zel::service_GENERICINDEX, zel::service_GENERICINDEX, zel::service_GENERIC,
                                             zel::service_NAMAR, zel::service_NAMAR,
                                             zel::service_GENERICINDEX, zel::service_GENERIC};
    ASSERT_EQ(calls().size(), expected_slots.size());
    for (std::size_t i = 0; i < calls().size(); ++i) EXPECT_EQ(calls()[i].slot, expected_slots[i]) << "call " << i;

    const auto& counting = calls()[0].words;
    const auto& first_index = calls()[1].words;
    const auto& first_generic = calls()[2].words;
    EXPECT_EQ(model.sequence_numbers, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(calls()[5].words[0], first_index[0]) << "the sequence number is the loop's own variable";
    EXPECT_EQ(first_generic[0], first_index[1]) << "GENERIC gets the identifier GENERICINDEX wrote";
    EXPECT_EQ(first_generic[7], counting[2]) << "GENERIC's last argument is the count variable";
    EXPECT_EQ(trimmed(pointer<char>(calls()[3].words[0]), 7), "HEAT") << "heaters first";
    EXPECT_EQ(trimmed(pointer<char>(calls()[4].words[0]), 7), "SENSE");
}

TEST(HeaterControl, OnlyDescriptionsThatBeginWithTheExactWordsMatch) {
    const struct {
        std::string description;
        bool matches;
    } cases[] = {
        {control, true},
        {control + " #2, ramped slowly", true},
        {control + "ler", true},
        {" " + control, false},
        {"TIME VARIABLE HEATER CONTROL", false},
        {"Time Variable Heater Contro", false},
    };
    for (const auto& c : cases) {
        HostModel model = one_thermostat({30, 24, 100, 0});
        model.entities[0].description = c.description;
        model.serve();
        NodeArrays nodes(8);
        call_user1(nodes, 1.0);
        EXPECT_EQ(nodes.q[0] == 25.0f, c.matches) << '"' << c.description << '"';
    }
}

TEST(HeaterControl, PowerRampsLinearlyUntilTheRampTime) {
    const struct {
        double time;
        float ramp_time;
        float power;
        float each_heater;
    } cases[] = {
        {2.5, 10, 100, 6.25f},
        {10, 10, 100, 25},
        {20, 10, 100, 25},
        {2.5, 0, 100, 25},            // no ramp
        {-2.5, 10, 100, -6.25f},      // negative time: negative power
        {-20, -10, 100, 50},          // time/ramp above 1
        {nan, 10, 100, 25},
        {2.5, std::nanf(""), 100, 25},
        // Worked in DOUBLE and narrowed once: 12 x 0.1 / 0.3 is 3.9999998f, and a share of
        // 0.99999994f; in REAL throughout it would come to exactly 1.
        {0.1, 0.3f, 12, 0.99999994f},
    };
    for (const auto& c : cases) {
        HostModel model = one_thermostat({30, 24, c.power, c.ramp_time});
        model.serve();
        NodeArrays nodes(8);
        call_user1(nodes, c.time);
        for (int heater = 0; heater < 4; ++heater) {
            EXPECT_EQ(bits(nodes.q[heater]), bits(c.each_heater)) << "time " << c.time << ", ramp " << c.ramp_time;
        }
    }
}

TEST(HeaterControl, TheSensorMeanAgainstTheBand) {
    const float on = 25.0f;
    const struct {
        std::vector<double> sensors;
        float lower, upper;
        float each_heater;
    } cases[] = {
        {{20, 22, 27}, 24, 30, on},
        {{20, 22, 27}, 23, 23, untouched},  // the band includes both ends
        {{20, 22, 27}, 21, 22.5f, 0.0f},
        {{20, 22, 27}, 25, 20, on},         // switching on is tested first
        {{20, 22, 27}, 22, 20, 0.0f},
        {{20, 22, nan}, 24, 30, untouched},
        {{20, 22, INFINITY}, 24, 30, 0.0f},
        // Summed in DOUBLE: in REAL the sum would lose the two 1s and the mean fall below.
        {{16777216, 1, 1}, 5592406, 1e7f, untouched},
    };
    for (const auto& c : cases) {
        HostModel model = one_thermostat({c.upper, c.lower, 100, 0});
        model.serve();
        NodeArrays nodes(8);
        for (int i = 0; i < 3; ++i) nodes.t[4 + i] = c.sensors[i];
        call_user1(nodes, 1.0);
        for (int heater = 0; heater < 4; ++heater) {
            EXPECT_EQ(bits(nodes.q[heater]), bits(c.each_heater))
                << "sensors " << c.sensors[0] << ' ' << c.sensors[1] << ' ' << c.sensors[2] << ", band " << c.lower << ".." << c.upper;
        }
        for (int other = 4; other < 8; ++other) EXPECT_EQ(nodes.q[other], untouched);
    }
}

// A group with no nodes, listed so or with a negative count (which lists no position), has
// no mean or no heater to share the power among: no load changes.
TEST(HeaterControl, EmptyGroupsWriteNoLoad) {
    const struct {
        const char* group;
        std::vector<std::int32_t> nodes;
        std::int32_t reported;
    } cases[] = {
        {"SENSE", {}, 0},
        {"HEAT", {}, 0},
        {"SENSE", {5, 6, 7}, -3},
        {"HEAT", {1, 2, 3, 4}, -3},
    };
    for (const auto& c : cases) {
        HostModel model = one_thermostat({30, 24, 100, 0});
        model.groups[c.group] = c.nodes;
        model.reported_counts = {{c.group, c.reported}};
        model.serve();
        NodeArrays nodes(8);
        call_user1(nodes, 1.0);
        for (float load : nodes.q) EXPECT_EQ(load, untouched) << c.group << " with count " << c.reported;
    }
}

TEST(HeaterControl, RepeatedNodesCountTwice) {
    HostModel model = one_thermostat({30, 24, 100, 0});
    model.groups = {{"HEAT", {1, 1, 2}}, {"SENSE", {5, 5, 6}}};
    model.serve();
    NodeArrays nodes(8);
    nodes.t[4] = 23.0;  // mean (23 + 23 + 26) / 3 = 24: inside the band
    nodes.t[5] = 26.0;
    call_user1(nodes, 1.0);
    EXPECT_EQ(nodes.q[0], untouched);
    nodes.t[5] = 25.0;  // mean 23.67: on, a third of the power per list entry
    call_user1(nodes, 1.0);
    EXPECT_EQ(nodes.q[0], 100.0f / 3.0f);
    EXPECT_EQ(nodes.q[1], 100.0f / 3.0f);
}

TEST(HeaterControl, TheLaterOfTwoEntitiesOnOneNodeStandsUnlessItIsInItsBand) {
    HostModel model;
    model.groups = {{"PAIR", {1, 2}}, {"ONE", {2}}, {"SENSE", {5, 6, 7}}};
    model.entities = {{control, "PAIR", "SENSE", {30, 24, 40, 0}},   // mean 20: on, 20 each
                      {control, "ONE", "SENSE", {19, 18, 40, 0}}};  // mean 20: off
    model.serve();
    NodeArrays nodes(8);
    call_user1(nodes, 1.0);
    EXPECT_EQ(nodes.q[0], 20.0f);
    EXPECT_EQ(nodes.q[1], 0.0f);

    model.entities[1].reals = {21, 18, 40, 0};  // mean 20: inside its band
    model.serve();
    call_user1(nodes, 2.0);
    EXPECT_EQ(nodes.q[0], 20.0f);
    EXPECT_EQ(nodes.q[1], 20.0f);
}

TEST(HeaterControl, InsideTheBandTheEarlierShareStands) {
    HostModel model = one_thermostat({30, 24, 100, 10});
    model.serve();
    NodeArrays nodes(8);
    call_user1(nodes, 2.5);  // mean 20: on, ramped to a quarter
    EXPECT_EQ(nodes.q[0], 6.25f);
    for (int sensor = 4; sensor < 7; ++sensor) nodes.t[sensor] = 27.0;
    call_user1(nodes, 5.0);
    for (int heater = 0; heater < 4; ++heater) EXPECT_EQ(nodes.q[heater], 6.25f);
}

// Node positions below 1 would index before the host's arrays: they are left out as if NAMAR
// had not listed them. Position 0 of both arrays is a guard here: a NaN temperature that would
// spoil the mean, a load that must stay as it is.
TEST(HeaterControl, PositionsBelowOneAreNeitherReadNorWritten) {
    constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    std::vector<std::int32_t> long_heaters, long_sensors;  // more than one step of the node loops
    for (int i = 0; i < 40; ++i) long_heaters.push_back(i == 20 || i == 35 ? 0 : 1 + i % 4);
    for (int i = 0; i < 40; ++i) long_sensors.push_back(i == 3 || i == 33 ? -1 : 5 + i % 3);
    const struct {
        const char* what;
        std::vector<std::int32_t> heaters, sensors;
        float each_heater;  // at positions 1 to 4
    } cases[] = {
        {"mixed", {0, 1, -3, 2, lowest, 3, 4}, {5, 0, 6, -1, 7, lowest}, 25.0f},
        {"first and last", {-1, 1, 2, 3, 4, 0}, {0, 5, 6, 7, -7}, 25.0f},
        {"longer than a step", long_heaters, long_sensors, 100.0f / 38.0f},  // 38 entries, each counts
        {"no sensor left", {1, 2, 3, 4}, {0, -1, lowest}, untouched},
        {"no heater left", {0, lowest}, {5, 6, 7}, untouched},
    };
    for (const auto& c : cases) {
        HostModel model = one_thermostat({30, 24, 100, 0});  // sensors at 20, 22, 27: on
        model.groups = {{"HEAT", c.heaters}, {"SENSE", c.sensors}};
        model.serve();
        std::vector<double> t = {nan, 20, 20, 20, 20, 20, 22, 27, 20};
        std::vector<float> q(9, untouched);
        double time = 1.0;
        call_user1(1, t.data() + 1, q.data() + 1, &time);
        EXPECT_EQ(q[0], untouched) << c.what;
        for (int heater = 1; heater <= 4; ++heater) EXPECT_EQ(q[heater], c.each_heater) << c.what << ", heater " << heater;
        for (int other = 5; other < 9; ++other) EXPECT_EQ(q[other], untouched) << c.what;
    }
}

}  // namespace

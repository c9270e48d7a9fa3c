#include "model/read_model.h"
#include "verify/requirements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace zelhost {
namespace {

constexpr const char* model_text = R"([run]
end_time = 40
output_step = 10
[[node]]
name = "a"
capacitance = 1
temperature = 0
[[node]]
name = "b"
capacitance = 1
temperature = 0
[[node]]
name = "h"
capacitance = 1
temperature = 0
[[group]]
name = "G"
nodes = ["a", "b"]
[[group]]
name = "H"
nodes = ["h", "h"]
[[generic]]
id = 5
description = "a controller"
heater_group = "H"
[[requirement]]
name = "a_max"
node = "a"
max = 30
[[requirement]]
name = "each"
group = "G"
min = 0
max = 40
from = 10
[[requirement]]
name = "mean"
group_mean = "G"
min = 10
to = 20
[[requirement]]
name = "ctl"
control = 5
max_duty = 0.5
max_mean_power = 4
max_switchings = 1
from = 10
[[requirement]]
name = "late"
node = "b"
min = -5
from = 100
)";

State state(double time, double a, double b, float heater) {
    State s;
    s.time = time;
    s.temperature = {0.0, a, b, 0.0};
    s.heat_load = {0.0f, 0.0f, 0.0f, heater};
    return s;
}

class Requirements : public testing::Test {
protected:
    void SetUp() override {
        ReadResult read = parse_model(model_text, "m.toml");
        ASSERT_TRUE(read.ok()) << read.error.to_string();
        model_ = *read.model;
        RequirementChecks checks(model_);
        for (const State& s : {state(0, 0, 0, 0), state(10, 35, 5, 10), state(20, 20, -1, 10), state(30, 25, 12, 0),
                               state(40, 26, 13, 0)})
            checks.call(s);
        results_ = checks.results();
    }
    Model model_;
    std::vector<Check> results_;
};

TEST_F(Requirements, ReadsEachKindOfSubject) {
    ASSERT_EQ(model_.requirements.size(), 5u);
    EXPECT_EQ(model_.requirements[0].subject, Requirement::Subject::node);
    EXPECT_EQ(model_.requirements[0].nodes, (std::vector<std::size_t>{0}));
    EXPECT_EQ(model_.requirements[1].subject, Requirement::Subject::each_node_of_group);
    EXPECT_EQ(model_.requirements[1].from, 10.0);
    EXPECT_EQ(model_.requirements[2].subject, Requirement::Subject::group_mean);
    EXPECT_EQ(model_.requirements[2].to, 20.0);
    EXPECT_EQ(model_.requirements[3].control, 5);
    EXPECT_EQ(model_.requirements[3].max_switchings, 1);
}

TEST_F(Requirements, FindsTheWorstValueWhenAndWhereWithItsMargin) {
    const struct {
        const char* label;
        std::string worst, time, margin;
        bool met;
    } expected[] = {
        {"a_max", "35.000", "10", "-5.000", false},
        // From 10 s on: b's -1 at 20 s is nearer a limit than a's 35 at 10 s.
        {"each", "-1.000", "20", "-1.000", false},
        {"mean", "0.000", "0", "-10.000", false},
        // Over 10..40 s: on from 10 to 30 s at 10 W; switched on at 10 s and off at 30 s.
        {"ctl.duty", "0.6667", "", "-0.1667", false},
        {"ctl.mean_power", "6.667", "", "-2.667", false},
        {"ctl.switchings", "2", "", "-1", false},
        {"late", "", "", "", false},
    };
    ASSERT_EQ(results_.size(), std::size(expected));
    for (std::size_t i = 0; i < results_.size(); ++i) {
        const Check& c = results_[i];
        EXPECT_EQ(c.label(), expected[i].label);
        EXPECT_EQ(worst_text(c), expected[i].worst) << c.label();
        EXPECT_EQ(time_text(c), expected[i].time) << c.label();
        EXPECT_EQ(margin_text(c), expected[i].margin) << c.label();
        EXPECT_EQ(c.met(), expected[i].met) << c.label();
    }
    EXPECT_EQ(model_.nodes[results_[1].node].name, "b");
}

TEST_F(Requirements, ReportListsEachCheckWithItsWorstValueAndMargin) {
    EXPECT_EQ(requirements_text(model_, results_),
              "requirements: 0 met, 7 violated\n"
              "  VIOLATED a_max: node a, at most 30.00 degC: worst 35.000 degC at 10.0 s, margin -5.000 K\n"
              "  VIOLATED each: each node of G from 10.0 s, from 0.00 to 40.00 degC: worst -1.000 degC (b) at 20.0 s, "
              "margin -1.000 K\n"
              "  VIOLATED mean: mean of G from 0.0 s to 20.0 s, at least 10.00 degC: worst 0.000 degC at 0.0 s, "
              "margin -10.000 K\n"
              "  VIOLATED ctl.duty: control 5 from 10.0 s, duty at most 0.5000: worst 0.6667, margin -0.1667\n"
              "  VIOLATED ctl.mean_power: control 5 from 10.0 s, mean power at most 4.000 W: worst 6.667 W, "
              "margin -2.667 W\n"
              "  VIOLATED ctl.switchings: control 5 from 10.0 s, switchings at most 1: worst 2, margin -1\n"
              "  VIOLATED late: node b from 100.0 s, at least -5.00 degC: the run spent no time in its window\n");
}

// One node "a" and a heater "h" under a controller, over a run of 40 s; requirements added.
Model small_model(const std::string& requirements) {
    ReadResult read = parse_model(
        "[run]\nend_time = 40\noutput_step = 40\n[[node]]\nname = \"a\"\ncapacitance = 1\ntemperature = 0\n"
        "[[node]]\nname = \"h\"\ncapacitance = 1\ntemperature = 0\n[[group]]\nname = \"H\"\nnodes = [\"h\"]\n"
        "[[generic]]\nid = 5\ndescription = \"a controller\"\nheater_group = \"H\"\n" +
            requirements,
        "m.toml");
    EXPECT_TRUE(read.ok()) << read.error.to_string();
    return read.ok() ? *read.model : Model{};
}

State called(double time, double a, float heater) {
    State s;
    s.time = time;
    s.temperature = {0.0, a, 0.0};
    s.heat_load = {0.0f, 0.0f, heater};
    return s;
}

// The steps between two calls show what the calls do not: a peak at 25 s, the edge of a
// window inside a step (on the step's line), a window that lies between two calls.
TEST(RequirementChecksAlone, JudgesEveryStepAndWindowEdgeBetweenTheCalls) {
    const Model model = small_model(
        "[[requirement]]\nname = \"peak\"\nnode = \"a\"\nmax = 80\n"
        "[[requirement]]\nname = \"edge\"\nnode = \"a\"\nmax = 80\nto = 22\n"
        "[[requirement]]\nname = \"between\"\ncontrol = 5\nmax_duty = 0.5\nmax_mean_power = 1\n"
        "max_switchings = 0\nfrom = 12\nto = 18\n");
    RequirementChecks checks(model);
    const auto step = [&](double t0, double a0, double t1, double a1) {
        checks.step(t0, {0.0, a0, 0.0}, t1, {0.0, a1, 0.0});
    };
    checks.call(called(0, 20, 0));
    step(0, 20, 20, 70);
    checks.call(called(20, 70, 0));
    step(20, 70, 25, 85.9);
    step(25, 85.9, 40, 60);
    checks.call(called(40, 60, 0));
    const std::vector<Check> results = checks.results();
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(worst_text(results[0]), "85.900");
    EXPECT_EQ(time_text(results[0]), "25");
    EXPECT_FALSE(results[0].met());
    // At 22 s, 2/5 of the way from 70 to 85.9 degC.
    EXPECT_EQ(worst_text(results[1]), "76.360");
    EXPECT_EQ(time_text(results[1]), "22");
    // Off from 0 to 40 s: nothing on, nothing given, no switching, over the 6 s between calls.
    for (std::size_t i = 2; i < 5; ++i) EXPECT_TRUE(results[i].met()) << results[i].label();
    EXPECT_EQ(worst_text(results[2]), "0.0000");
}

// Each call's loads hold until the next call, whatever the rows: duty and mean power over
// the window from the calls, and a window after the run's end is not met in any limit.
TEST(RequirementChecksAlone, ControlsCountTheLoadsEachCallSetUntilTheNext) {
    const Model model = small_model(
        "[[requirement]]\nname = \"all\"\ncontrol = 5\nmax_duty = 0.5\nmax_mean_power = 30\nmax_switchings = 3\n"
        "[[requirement]]\nname = \"inside\"\ncontrol = 5\nmax_duty = 0.5\nmax_mean_power = 30\n"
        "max_switchings = 3\nfrom = 12\nto = 18\n"
        "[[requirement]]\nname = \"late\"\ncontrol = 5\nmax_duty = 0.5\nmax_mean_power = 30\n"
        "max_switchings = 3\nfrom = 50\n");
    RequirementChecks checks(model);
    // On at 60 W from 0 to 10 s, off from 10 to 30 s, on at 20 W from 30 to 40 s.
    checks.call(called(0, 0, 60));
    checks.step(0, {0, 0, 0}, 10, {0, 0, 0});
    checks.call(called(10, 0, 0));
    checks.step(10, {0, 0, 0}, 30, {0, 0, 0});
    checks.call(called(30, 0, 20));
    checks.step(30, {0, 0, 0}, 40, {0, 0, 0});
    checks.call(called(40, 0, 20));
    const std::vector<Check> results = checks.results();
    const std::vector<std::string> expected = {"0.5000", "20.000", "3", "0.0000", "0.000", "0", "", "", ""};
    ASSERT_EQ(results.size(), expected.size());
    for (std::size_t i = 0; i < results.size(); ++i) EXPECT_EQ(worst_text(results[i]), expected[i]) << results[i].label();
    for (std::size_t i = 0; i < 6; ++i) EXPECT_TRUE(results[i].met()) << results[i].label();
    for (std::size_t i = 6; i < 9; ++i) EXPECT_FALSE(results[i].met()) << results[i].label();
    EXPECT_NE(requirements_text(model, results).find(
                  "VIOLATED late.switchings: control 5 from 50.0 s, switchings at most 3: the run spent no time in its "
                  "window\n"),
              std::string::npos);
}

// A rate limit holds either way: the fastest change is the worst, cooling as much as heating,
// a window edge inside a step sees the rates' line there, and a requirement with a range and a
// rate gives a check of each.
TEST(RequirementChecksAlone, RatesAreJudgedEitherWayAtBothEndsOfEachStep) {
    const Model model = small_model(
        "[[group]]\nname = \"B\"\nnodes = [\"a\", \"h\"]\n"
        "[[requirement]]\nname = \"a\"\nnode = \"a\"\nmax = 80\nmax_rate = 0.5\n"
        "[[requirement]]\nname = \"each\"\ngroup = \"B\"\nmax_rate = 0.5\nto = 15\n"
        "[[requirement]]\nname = \"mean\"\ngroup_mean = \"B\"\nmax_rate = 0.5\n");
    RequirementChecks checks(model);
    checks.call(called(0, 0, 0));
    checks.rates(0, {0, 0.2, 0.1}, 10, {0, 0.3, 0.4});
    checks.rates(10, {0, 0.3, -0.4}, 20, {0, -0.6, -0.5});
    checks.call(called(40, 0, 0));
    const std::vector<Check> results = checks.results();
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].quantity, Quantity::temperature);
    EXPECT_EQ(results[1].label(), "a.rate");
    EXPECT_EQ(worst_text(results[1]), "-0.60000");
    EXPECT_EQ(margin_text(results[1]), "-0.10000");
    EXPECT_EQ(time_text(results[1]), "20");
    EXPECT_FALSE(results[1].met());
    // At 15 s, half way from -0.4 to -0.5 on h.
    EXPECT_EQ(worst_text(results[2]), "-0.45000");
    EXPECT_EQ(model.nodes[results[2].node].name, "h");
    EXPECT_TRUE(results[2].met());
    // The mean of the two at 20 s.
    EXPECT_EQ(worst_text(results[3]), "-0.55000");
    EXPECT_NE(requirements_text(model, results).find(
                  "VIOLATED a.rate: node a, rate at most 0.50000 K/s: worst -0.60000 K/s at 20.0 s, margin -0.10000 K/s\n"),
              std::string::npos)
        << requirements_text(model, results);
}

TEST(RequirementChecksAlone, ANumberThatIsNoNumberIsTheWorstAndViolates) {
    ReadResult read = parse_model("[run]\nend_time = 2\noutput_step = 1\n[[node]]\nname = \"a\"\ncapacitance = 1\n"
                                  "temperature = 0\n[[requirement]]\nname = \"r\"\nnode = \"a\"\nmax = 10\n",
                                  "m.toml");
    ASSERT_TRUE(read.ok()) << read.error.to_string();
    RequirementChecks checks(*read.model);
    for (double t : {0.0, 1.0, 2.0}) {
        State s;
        s.time = t;
        s.temperature = {0.0, t == 1.0 ? std::nan("") : 5.0};
        s.heat_load = {0.0f, 0.0f};
        checks.call(s);
    }
    const Check c = checks.results()[0];
    EXPECT_FALSE(c.met());
    EXPECT_TRUE(std::isnan(*c.worst));
    EXPECT_EQ(c.time, 1.0);
}

}  // namespace
}  // namespace zelhost

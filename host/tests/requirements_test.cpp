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
            checks.record(s);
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
              "  VIOLATED late: node b from 100.0 s, at least -5.00 degC: no output time in its window\n");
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
        checks.record(s);
    }
    const Check c = checks.results()[0];
    EXPECT_FALSE(c.met());
    EXPECT_TRUE(std::isnan(*c.worst));
    EXPECT_EQ(c.time, 1.0);
}

}  // namespace
}  // namespace zelhost

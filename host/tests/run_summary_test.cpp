#include "model/read_model.h"
#include "run/summary.h"
#include "test_models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace zelhost {
namespace {

// Heaters a and b, sensors s1 and s2 (positions 1, 2, 3, 4), a band of 20 to 25.
const std::string model_text = test_model("summary.toml");

State at(double time, float load_a, float load_b, double s1, double s2) {
    State state;
    state.time = time;
    state.heat_load = {0, load_a, load_b, 0, 0};
    state.temperature = {0, 0, 0, s1, s2};
    return state;
}

// A call of the module at an output time: what the run does when the two coincide.
void called_at_output(RunSummary& summary, const State& state) {
    summary.call(state);
    summary.record(state);
}

TEST(RunSummary, CountsTheTimeOnTheEnergyAndTheSwitchings) {
    const ReadResult read = parse_model(model_text, "summary.toml");
    ASSERT_TRUE(read.ok()) << read.error.to_string();
    RunSummary summary(*read.model);
    // Each call's loads hold until the next call; the last call's hold for no time.
    called_at_output(summary, at(0, 5, 5, 10, 12));    // on: 10 W for 10 s; mean 11
    called_at_output(summary, at(10, 5, 0, 19, 23));   // on: 5 W for 10 s; mean 21, the band reached
    called_at_output(summary, at(20, 0, 0, 25, 27));   // off for 10 s; mean 26
    called_at_output(summary, at(30, 0, 2, 18, 20));   // on again: 2 W for 10 s; mean 19
    called_at_output(summary, at(40, 0, 0, 20, 20));   // off; mean 20

    ASSERT_EQ(summary.controls().size(), 1u);
    const ControlRecord& c = summary.controls()[0];
    EXPECT_EQ(c.heaters, (std::vector<std::int32_t>{1, 2})) << "a heater named twice counts once";
    EXPECT_DOUBLE_EQ(c.on_time, 30.0);
    EXPECT_DOUBLE_EQ(c.energy, 100.0 + 50.0 + 20.0);
    EXPECT_EQ(c.switch_ons, 2);
    EXPECT_EQ(c.switch_offs, 2);
    EXPECT_EQ(c.mean_min, 11.0);
    EXPECT_EQ(c.mean_max, 26.0);
    EXPECT_EQ(c.band_reached, 10.0);
    EXPECT_EQ(c.held_min, 19.0);
    EXPECT_EQ(c.held_max, 26.0);

    EXPECT_EQ(summary.text(),
              "generic 7 \"Time Variable Heater Control\"\n"
              "  heaters HTR (2 nodes): on 75.0 % of the time, mean power 4.25 W, 4 switchings (2 on, 2 off)\n"
              "  sensor mean of SNS (2 nodes): min 11.00 degC, max 26.00 degC\n"
              "  band 20.00 to 25.00 degC: reached at 10.0 s, then min 19.00 degC, max 26.00 degC\n");
}

// Another controller is told by its loads: the mean over the time they held, and the
// extremes of every row, the last one too (a diverging control's largest); figures that
// no time or no row backs are not given.
TEST(RunSummary, ReportsTheLoadsOfEveryRowAndNoFigureWithoutOne) {
    std::string text = model_text;
    text.replace(text.find("Time Variable Heater Control"), 28, "proportional control");
    const ReadResult read = parse_model(text, "summary.toml");
    ASSERT_TRUE(read.ok()) << read.error.to_string();
    const auto summary_of = [&](std::vector<State> states) {
        RunSummary summary(*read.model);
        for (const State& state : states) called_at_output(summary, state);
        return summary.text();
    };
    const std::string title = "generic 7 \"proportional control\"\n";
    EXPECT_EQ(summary_of({at(0, 5, 5, 10, 12), at(10, 1, 0, 19, 23), at(20, 50, 50, 25, 27)}),
              title + "  loads on HTR (2 nodes): mean 5.50 W, min 1.00 W, max 100.00 W\n"
                      "  sensor mean of SNS (2 nodes): min 11.00 degC, max 26.00 degC\n");
    EXPECT_EQ(summary_of({at(0, 5, 5, 10, 12)}),
              title + "  loads on HTR (2 nodes): mean not available (no time passed), min 10.00 W, max 10.00 W\n"
                      "  sensor mean of SNS (2 nodes): min 11.00 degC, max 11.00 degC\n");
    // The module's first loads were not numbers: the run failed before its first row.
    EXPECT_EQ(summary_of({}), title + "  not available, the run reached no output time\n");

    const ReadResult original = parse_model(model_text, "summary.toml");
    RunSummary thermostat(*original.model);
    called_at_output(thermostat, at(0, 5, 5, 10, 12));
    EXPECT_NE(thermostat.text().find("\n  heaters HTR (2 nodes): time on and mean power not available, no time "
                                     "passed; 1 switching (1 on, 0 off)\n"),
              std::string::npos)
        << thermostat.text();
}

// Calls between the output times count as the solver held their loads: rows at 0 and 20 s
// only, with a call at 10 s that switched the heaters off, give 10 s on, not 20.
TEST(RunSummary, TheHeatersFiguresComeFromEveryCallNotFromTheRows) {
    const ReadResult read = parse_model(model_text, "summary.toml");
    ASSERT_TRUE(read.ok()) << read.error.to_string();
    RunSummary summary(*read.model);
    called_at_output(summary, at(0, 5, 5, 10, 12));
    summary.hold_until(4.0);
    summary.call(at(10, 0, 0, 19, 23));
    summary.hold_until(15.0);
    called_at_output(summary, at(20, 0, 0, 25, 27));
    const ControlRecord& c = summary.controls()[0];
    EXPECT_DOUBLE_EQ(c.on_time, 10.0);
    EXPECT_DOUBLE_EQ(c.energy, 100.0);
    EXPECT_EQ(c.switch_offs, 1);
    EXPECT_NE(summary.text().find("on 50.0 % of the time, mean power 5.00 W, 2 switchings (1 on, 1 off)\n"),
              std::string::npos)
        << summary.text();
}

// A sensor mean that is not a number shows as one: a range that passed over it would
// report a run that never happened.
TEST(RunSummary, AMeanThatIsNotANumberIsNotSkipped) {
    const ReadResult read = parse_model(model_text, "summary.toml");
    ASSERT_TRUE(read.ok()) << read.error.to_string();
    RunSummary summary(*read.model);
    called_at_output(summary, at(0, 5, 5, 10, 12));
    called_at_output(summary, at(10, 5, 5, std::nan(""), 23));
    called_at_output(summary, at(20, 5, 5, 21, 23));
    EXPECT_NE(summary.text().find("  sensor mean of SNS (2 nodes): min nan degC, max nan degC\n"), std::string::npos)
        << summary.text();
}

// The balance from the first recorded state to the last: the flows as the solver summed
// them, the heat stored from the temperatures (C = 1 J/K each: s1 and s2 rise by 10 and
// 8 K), and what is left over in two significant digits. A term that is not a number, or
// a run with no output time, gives no figures at all.
TEST(RunSummary, BalancesTheEnergyFromTheFirstOutputTimeToTheLast) {
    const ReadResult read = parse_model(model_text, "summary.toml");
    ASSERT_TRUE(read.ok()) << read.error.to_string();
    const auto balance = [&](EnergyFlows energy) {
        RunSummary summary(*read.model);
        summary.record(at(0, 5, 5, 10, 12));
        State last = at(40, 0, 0, 20, 20);
        last.energy = energy;
        summary.record(last);
        return summary.energy_text();
    };
    EXPECT_EQ(balance({100.5, 250.0, 332.49}),
              "energy balance from 0 to 40.0 s:\n"
              "  in from the model's loads   100.50 J\n"
              "  in from the module          250.00 J\n"
              "  stored in the nodes          18.00 J\n"
              "  out to the boundaries       332.49 J\n"
              "  residual                   1.0e-02 J (3.0e-05 of the largest term)\n");
    EXPECT_EQ(balance({0.0, std::nan(""), 0.0}),
              "energy balance from 0 to 40.0 s: not available, the heat in from the module is not a finite number\n");
    EXPECT_EQ(RunSummary(*read.model).energy_text(), "energy balance: not available, the run reached no output time\n");
}

// An entity on whose heaters no call left a load in the whole run is one the module did
// not answer: a warning names it and the module; a load on any heater at any call, or a run
// that reached no call, gives none.
TEST(RunSummary, WarnsOfAnEntityTheModuleLeftWithoutLoad) {
    const ReadResult read = parse_model(model_text, "summary.toml");
    ASSERT_TRUE(read.ok()) << read.error.to_string();
    const auto warnings_of = [&](std::vector<State> states) {
        RunSummary summary(*read.model);
        for (const State& state : states) called_at_output(summary, state);
        return summary.unanswered_text("own.so");
    };
    EXPECT_EQ(warnings_of({at(0, 0, 0, 10, 12), at(10, 0, 0, 19, 23)}),
              "zelhost: warning: generic 7 \"Time Variable Heater Control\": the module left no load on its heaters "
              "(HTR) in the whole run; is own.so the module that controls it?\n");
    EXPECT_EQ(warnings_of({at(0, 0, 0, 10, 12), at(10, 0, -1, 19, 23), at(20, 0, 0, 19, 23)}), "");
    EXPECT_EQ(warnings_of({}), "");
}

}  // namespace
}  // namespace zelhost

// What the default plot draws of a model: tested on the script's text, which is what gnuplot
// obeys (the tests that run gnuplot itself are in zelhost_cases.cmake).
#include "model/read_model.h"
#include "plot/gnuplot_script.h"
#include "test_models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zelhost {
namespace {

Model read(const std::string& text) {
    ReadResult read = parse_model(text, "m.toml");
    EXPECT_TRUE(read.ok()) << read.error.to_string();
    return read.ok() ? *read.model : Model{};
}

// The panels of the drawn image (after the margins are learnt), each from its "set origin".
std::vector<std::string> panels(const std::string& script) {
    std::vector<std::string> found;
    const std::size_t multiplot = script.find("set multiplot");
    for (std::size_t at = script.find("set origin", multiplot); at != std::string::npos;) {
        const std::size_t next = script.find("set origin", at + 1);
        found.push_back(script.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    return found;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// 32 nodes: 30 of them structure, sensors and heaters, two boundaries 100 and 200 K below the
// rest; requirements on a node, a group's mean and each node of the board.
TEST(DefaultPlot, ShowsWhatTheModelSaysMatters) {
    const Model model = read(test_model("box.toml"));
    const std::string script = gnuplot_script(model, "box.toml", "box.csv", "box.svg", ImageFormat::svg);
    const std::vector<std::string> drawn = panels(script);
    ASSERT_EQ(drawn.size(), 3u) << script;
    const std::string &temperatures = drawn[0], &loads = drawn[1], &boundaries = drawn[2];
    EXPECT_NE(temperatures.find("set ylabel 'temperature (degC)'"), std::string::npos);
    EXPECT_NE(loads.find("set ylabel 'heater load (W)'"), std::string::npos);
    EXPECT_NE(boundaries.find("set ylabel 'boundary (degC)'"), std::string::npos);

    // The boundaries set no scale of the others: a panel of their own, and only there.
    EXPECT_EQ(count(boundaries, "title 'T("), 2u);
    for (const char* boundary : {"title 'T(deck)'", "title 'T(space)'"}) {
        EXPECT_NE(boundaries.find(boundary), std::string::npos) << boundary;
        EXPECT_EQ(temperatures.find(boundary), std::string::npos) << boundary;
    }
    // Twelve of the other 30, those the requirements name alone, the sensors and the heaters
    // first, then the board in file order.
    EXPECT_EQ(count(temperatures, "title 'T("), plotted_curves_max);
    std::string order;
    for (std::size_t at = temperatures.find("title 'T("); at != std::string::npos;
         at = temperatures.find("title 'T(", at + 1))
        order += temperatures.substr(at + 9, temperatures.find(')', at) - at - 9) + " ";
    EXPECT_EQ(order, "batt dcdc s1 s2 htr1 htr2 b11 b12 b13 b14 b15 b16 ");
    EXPECT_NE(script.find("set label 1 'The plot draws 12 of the 30 temperatures, those the requirements and "
                          "controls name first; [run] csv_temperatures and csv_loads choose.' at screen"),
              std::string::npos);

    // Each requirement's limits over its window; the mean judged drawn once, though a
    // thermostat senses the same group; the control's limit is not a temperature.
    const struct {
        const char* line;
    } limits[] = {
        {"(x >= 0/zelhost_unit && x <= zelhost_end/zelhost_unit ? 0 : 1/0) with lines lw 2 dt 2 lc rgb 'black' "
         "title 'batt_op: 0 to 40 degC'"},
        {"(x >= 0/zelhost_unit && x <= zelhost_end/zelhost_unit ? 40 : 1/0) with lines lw 2 dt 2 lc rgb 'black' "
         "notitle"},
        {"(x >= 3600/zelhost_unit && x <= zelhost_end/zelhost_unit ? 15 : 1/0) with lines lw 2 dt 3 lc rgb "
         "'black' title 'sensors: 15 to 30 degC'"},
        {"? 60 : 1/0) with lines lw 2 dt 4 lc rgb 'black' title 'board_max: max 60 degC'"},
        {"? -20 : 1/0) with lines lw 2 dt 5 lc rgb 'black' title 'dcdc_min: min -20 degC'"},
        {"title 'band 18.00 to 22.00'"},
    };
    for (const auto& limit : limits) EXPECT_NE(temperatures.find(limit.line), std::string::npos) << limit.line;
    EXPECT_EQ(count(temperatures, "title 'mean of SENSORS'"), 1u);
    EXPECT_EQ(script.find("heaters"), std::string::npos);
    EXPECT_EQ(count(loads, "title 'Q("), 2u);

    // The legends stand beside the panels, whose right edge is one for all.
    EXPECT_NE(script.find("set key outside right top"), std::string::npos);
    EXPECT_NE(script.find("set rmargin at screen 0.72\n"), std::string::npos);
}

// A model of N nodes "n1".."nN" written to the CSV, B of them boundaries, L heater loads.
Model nodes(int n, int b, int l) {
    std::string text = "[run]\nend_time = 10\noutput_step = 1\ncsv_loads = [";
    for (int i = 1; i <= l; ++i) text += (i > 1 ? ", \"n" : "\"n") + std::to_string(i) + "\"";
    text += "]\n";
    for (int i = 1; i <= n; ++i)
        text += "[[node]]\nname = \"n" + std::to_string(i) + "\"\n" +
                (i > n - b ? "boundary = true\n" : "capacitance = 1\n") + "temperature = 0\n";
    return read(text);
}

TEST(DefaultPlot, SaysWhatItLeavesOutAndHowToChoose) {
    const struct {
        int nodes, boundaries, loads;
        const char* note;
    } cases[] = {
        {12, 0, 12, ""},
        {13, 1, 12, ""},
        {13, 0, 0, "the plot draws 12 of the 13 temperatures, "},
        {27, 15, 0, "the plot draws 12 of the 15 boundary temperatures, "},
        {14, 0, 13, "the plot draws 12 of the 14 temperatures, 12 of the 13 heater loads, "},
    };
    for (const auto& c : cases) {
        const Model model = nodes(c.nodes, c.boundaries, c.loads);
        const std::string note = plot_choice_note(model);
        EXPECT_EQ(note.substr(0, std::string(c.note).size()), c.note) << c.nodes << " " << c.boundaries;
        EXPECT_EQ(note.empty(), std::string(c.note).empty());
        const std::string script = gnuplot_script(model, "m.toml", "m.csv", "m.svg", ImageFormat::svg);
        EXPECT_EQ(script.find("set label 1 ") != std::string::npos, !note.empty());
        for (const std::string& panel : panels(script)) EXPECT_LE(count(panel, "title '"), plotted_curves_max);
    }
    // Only boundaries: their panel alone, no empty one above it.
    const std::vector<std::string> only = panels(gnuplot_script(nodes(2, 2, 0), "m", "m.csv", "m.svg", ImageFormat::svg));
    ASSERT_EQ(only.size(), 1u);
    EXPECT_NE(only[0].find("set ylabel 'boundary (degC)'"), std::string::npos);
}

}  // namespace
}  // namespace zelhost

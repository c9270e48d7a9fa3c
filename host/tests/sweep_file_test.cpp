/*
 * Tests parse_sweep, which takes a sweep's TOML text and the path of the file it came from, and
 * returns either a Sweep or an error naming the file and, where it has one, the line and column.
 * The tests check that paths are read from the sweep file's own folder and that the cases are
 * every combination of the [[case]] list, the [grid] and the [sample]. They also check how cases
 * are named, that the sample falls into each stratum of each range once, and that each kind of bad
 * input is refused with its own message.
 */
#include "sweep/sweep_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace zelhost {
namespace {

// Joins each override's text with one space between them; the first goes into an empty string with
// no separator, so there is no leading space.
std::string texts(const SweepCase& c) {
    std::string out;
    for (const Override& o : c.set) out += (out.empty() ? "" : " ") + o.text();
    return out;
}

TEST(SweepFile, EveryCombinationOfTheListTheGridAndTheSample) {
    const SweepRead read = parse_sweep(R"(model = "plate/model.toml"
module = "m.so"
case_csv = true
call_timeout = 5
[[case]]
name = "hot"
set = { "node.sink.temperature" = -20, "run.end_time" = 600 }
[[case]]
name = "cold"
set = { "node.sink.temperature" = -100.5 }
[grid]
"generic.101.reals.3" = [42, 60]
"group.HEATERS.nodes" = [["htr1"], ["htr1", "htr2"]]
[sample]
count = 2
seed = 7
ranges = { "node.p11.capacitance" = [100, 200] }
)",
                                       "sweeps/s.toml");
    ASSERT_TRUE(read.sweep) << read.error;
    const Sweep& s = *read.sweep;
    // The relative paths are joined to the folder of "sweeps/s.toml", not to the working folder.
    EXPECT_EQ(s.model, "sweeps/plate/model.toml");
    EXPECT_EQ(s.module, "sweeps/m.so");
    EXPECT_TRUE(s.case_csv);
    EXPECT_EQ(s.call_timeout, 5.0);
    // Left unset by the file, so it stays empty while call_timeout holds 5.
    EXPECT_FALSE(s.case_timeout);
    // The keys come in the order they first appear: the case list's, then the grid's, then the
    // sample's.
    EXPECT_EQ(s.keys, (std::vector<std::string>{"node.sink.temperature", "run.end_time", "generic.101.reals.3",
                                                "group.HEATERS.nodes", "node.p11.capacitance"}));
    ASSERT_EQ(s.cases.size(), 16u);  // 2 x 4 x 2, the first dimension slowest
    // A name is the case's name, the grid combination's number and the sample's number, both
    // counted from 1; the sample varies fastest, so the second case is hot-g1-s2.
    EXPECT_EQ(s.cases[0].name, "hot-g1-s1");
    EXPECT_EQ(s.cases[1].name, "hot-g1-s2");
    EXPECT_EQ(s.cases[2].name, "hot-g2-s1");
    EXPECT_EQ(s.cases[15].name, "cold-g4-s2");
    // The sampled value is not fixed here, so it is taken from the case's own last override.
    EXPECT_EQ(texts(s.cases[0]),
              "node.sink.temperature=-20 run.end_time=600 generic.101.reals.3=42 group.HEATERS.nodes=[\"htr1\"] "
              "node.p11.capacitance=" + s.cases[0].set.back().value);
    // "cold" sets no run.end_time, so its set lacks that key: a case holds only the keys its
    // dimensions give it.
    EXPECT_EQ(texts(s.cases[15]),
              "node.sink.temperature=-100.5 generic.101.reals.3=60 group.HEATERS.nodes=[\"htr1\", \"htr2\"] "
              "node.p11.capacitance=" + s.cases[15].set.back().value);
}

// A grid of plain values names its cases by them, so that a summary's row and a plot's axis say
// what the case is; a list among them (above) numbers them instead.
TEST(SweepFile, NamesAGridsCasesByTheirValues) {
    const SweepRead read = parse_sweep(R"(model = "m.toml"
[[case]]
name = "cold"
[grid]
"generic.101.reals.3" = [42, 54.5]
"node.sink.temperature" = [-20, 1e2]
)",
                                       "s.toml");
    ASSERT_TRUE(read.sweep) << read.error;
    std::vector<std::string> names;
    for (const SweepCase& c : read.sweep->cases) names.push_back(c.name);
    // Each value is written in the name and joined by '_'; 1e2 is a TOML float and comes out as
    // "100.0", while the integer -20 stays "-20". Without a [sample] there is no "-s" suffix.
    EXPECT_EQ(names, (std::vector<std::string>{"cold-42_-20", "cold-42_100.0", "cold-54.5_-20", "cold-54.5_100.0"}));
}

TEST(SweepFile, TheSampleIsALatinHypercubeTheSameOnEveryMachine) {
    const SweepRead read = parse_sweep(R"(model = "m.toml"
[sample]
count = 5
seed = 42
ranges = { "a.x.y" = [0, 10], "b.x.y" = [-1, 1] }
)",
                                       "s.toml");
    ASSERT_TRUE(read.sweep) << read.error;
    std::vector<int> strata_a, strata_b;
    std::string values;
    for (const SweepCase& c : read.sweep->cases) {
        ASSERT_EQ(c.set.size(), 2u);
        // The range [0, 10] in five strata is 2 wide, so value / 2 truncated is the stratum: 5.736
        // gives 2.
        strata_a.push_back(static_cast<int>(std::strtod(c.set[0].value.c_str(), nullptr) / 2.0));
        // The range [-1, 1] in five strata is 0.4 wide after shifting by 1: -0.7339 gives 0.266 /
        // 0.4, stratum 0.
        strata_b.push_back(static_cast<int>((std::strtod(c.set[1].value.c_str(), nullptr) + 1.0) / 0.4));
        values += c.set[0].value + " " + c.set[1].value + "\n";
    }
    // The strata come in a shuffled order, so they are sorted before being compared with 0 to 4.
    std::sort(strata_a.begin(), strata_a.end());
    std::sort(strata_b.begin(), strata_b.end());
    EXPECT_EQ(strata_a, (std::vector<int>{0, 1, 2, 3, 4}));  // each fifth of each range once
    EXPECT_EQ(strata_b, (std::vector<int>{0, 1, 2, 3, 4}));
    // The numbers themselves: a change here changes every sweep that samples.
    EXPECT_EQ(values,
              "2.0760603370804924 0.008005319841295933\n5.736456153093065 -0.7339362356801196\n"
              "0.43681038742436873 -0.5186259562799077\n9.601263753427007 0.24142969427170824\n"
              "6.679862077834041 0.7981994632596972\n");
}

TEST(SweepFile, ASweepOfOneCaseWithoutDimensions) {
    const SweepRead read = parse_sweep("model = \"m.toml\"\n", "s.toml");
    ASSERT_TRUE(read.sweep) << read.error;
    // With no cases, grid or sample, the sweep still has one case, named "base".
    ASSERT_EQ(read.sweep->cases.size(), 1u);
    EXPECT_EQ(read.sweep->cases[0].name, "base");
}

TEST(SweepFile, ABadFileSaysWhereAndWhy) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"module = \"m.so\"\n", "s.toml: the sweep names no 'model'"},
        {"model = \"m.toml\"\nmodle = 1\n", "s.toml:2:1: top level: unknown key 'modle' (did you mean 'model'?)"},
        {"model = \"m.toml\"\n[[case]]\nname = \"a\"\nset = { \"run.end_time\" = 5 }\n[grid]\n\"run.end_time\" = [1, 2]\n",
         "s.toml:6:18: 'run.end_time' is set by [[case]] and by [grid]; a key belongs to one of them"},
        {"model = \"m.toml\"\n[[case]]\nname = \"a/b\"\n", "s.toml:3:8: [[case]]: 'name' must be a string of letters, "
                                                         "digits, '_', '-' and '.', at most 100, that names a folder on "
                                                         "every system"},
        {"model = \"m.toml\"\n[[case]]\nname = \"nul\"\n", "s.toml:3:8: [[case]]: 'name' must be a string of letters, "
                                                         "digits, '_', '-' and '.', at most 100, that names a folder on "
                                                         "every system"},
        {"model = \"m.toml\"\n[[case]]\nname = \"a\"\n[[case]]\nname = \"a\"\n",
         "s.toml:5:8: [[case]]: a second case named 'a'"},
        {"model = \"m.toml\"\n[[case]]\nname = \"Cold\"\n[[case]]\nname = \"cOLD\"\n",
         "s.toml:5:8: [[case]]: a second case named 'cOLD' (as 'Cold' is, but for letter case: one folder on Windows)"},
        {"model = \"m.toml\"\n[[case]]\nset = {}\n", "s.toml:2:1: [[case]]: missing 'name'"},
        {"model = \"m.toml\"\n[grid]\n\"run.end_time\" = 5\n", "s.toml:3:18: grid 'run.end_time' must be a list of values"},
        {"model = \"m.toml\"\n[sample]\ncount = 3\nseed = 1\nranges = { \"run.end_time\" = [5, 1] }\n",
         "s.toml:5:29: [sample]: the range of 'run.end_time' must be [low, high], two numbers, low < high"},
        {"model = \"m.toml\"\n[sample]\ncount = 0\nseed = 1\nranges = { \"run.end_time\" = [1, 5] }\n",
         "s.toml:3:9: [sample]: 'count' must be an integer from 1 to 1000000"},
        {"model = \"m.toml\"\ncase_timeout = -1\n", "s.toml:2:16: 'case_timeout' must be a number of seconds > 0"},
        {"model = \"m.toml\"\n[grid]\n\"a.b.c\" = [1, 2]\n\"a.b.d\" = [{ x = 1 }]\n",
         "s.toml:4:12: a value must be a number, a string, a boolean or an array of them"},
        {"model = \"m.toml\"\n[grid\n", "s.toml:2:6: TOML syntax: Error while parsing table header: expected ']', saw '\\n'"},
    };
    // Each text must give no sweep and exactly this error. A position points at the offending
    // value: in "s.toml:6:18" the column is the '[' of the grid's array. An error without a
    // position, such as the missing model, names the file alone.
    for (const auto& c : cases) {
        const SweepRead read = parse_sweep(c.text, "s.toml");
        EXPECT_FALSE(read.sweep) << c.text;
        EXPECT_EQ(read.error, c.error);
    }
}

}  // namespace
}  // namespace zelhost

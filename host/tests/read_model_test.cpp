/*
 * Checks the model reader from both ends. parse_model takes TOML text and a file name and returns
 * a ReadResult, which holds either a Model (when ok()) or a ModelError carrying file, line, column
 * and message. read_model does the same starting from a path on disk. The good-input tests check
 * that node names become indices in file order, that absent keys get their defaults, and that
 * tables over time or temperature are kept beside the value they give where the run starts. Two
 * parameterized suites compare exact messages and positions for bad input: one appends snippets to
 * a shared valid base, the other gives whole files, and a fixture writes temporary files for
 * read_model.
 */
#include "model/model_input.h"
#include "model/read_model.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace zelhost {
namespace {

// One model that uses each kind of entry at once. Its nodes come in the order a, b, sink, so the
// test expects a = 0, b = 1 and sink = 2; reordering the [[node]] tables changes every index
// checked below. The second [[generic]] has no id, the second [[radiation]] no view_factor and the
// second [[group]] no nodes, so each of those defaults is exercised.
constexpr const char* every_feature = R"([run]
end_time = 100
output_step = 10
csv_temperatures = ["b", "a"]
csv_loads = ["a"]

[[node]]
name = "a"
capacitance = 50
temperature = 20.5
long_name = "Heater plate, left half"

[[node]]
name = "b"
capacitance = 12.5
temperature = -3

[[node]]
name = "sink"
boundary = true
temperature = -100

[[conductor]]
between = ["a", "b"]
conductance = 0.5

[[radiation]]
between = ["b", "sink"]
area = 0.02
emissivity = 0.8
view_factor = 0.5

[[radiation]]
between = ["sink", "a"]
area = 0.01
emissivity = 0.9

[[load]]
node = "a"
power = 3

[[load]]
node = "a"
power = -1.25

[[group]]
name = "HTR"
nodes = ["b", "a", "b"]

[[group]]
name = "EMPTY"
nodes = []

[[generic]]
id = 101
description = "Time Variable Heater Control one"
text2 = "second text"
heater_group = "HTR"
sensor_group = "EMPTY"
reals = [30, 25.5, 0.1, 60]
integers = [7, -2]

[[generic]]
description = "anything else"

[blocks]
tdmax = -273.15
)";

// Parses text expected to be valid. A failure is reported through a non-fatal EXPECT with the
// reader's own error string, and an empty Model is returned in its place. The caller's ASSERT_EQ
// on sizes then stops the test instead of letting it read from a failed result.
Model read_good(const char* text) {
    ReadResult result = parse_model(text, "good.toml");
    EXPECT_TRUE(result.ok()) << result.error.to_string();
    // The model is dereferenced only when the result is ok.
    return result.ok() ? *result.model : Model{};
}

TEST(ReadModel, ReadsEveryKindOfEntry) {
    const Model m = read_good(every_feature);

    // Exactly three nodes are expected, and the boundary node counts among them.
    ASSERT_EQ(m.nodes.size(), 3u);
    EXPECT_EQ(m.nodes[0].name, "a");
    EXPECT_EQ(m.nodes[0].capacitance, 50.0);
    EXPECT_EQ(m.nodes[0].initial_temperature, 20.5);
    EXPECT_FALSE(m.nodes[0].boundary);
    // The quoted long_name is kept whole, comma included.
    EXPECT_EQ(m.nodes[0].long_name, "Heater plate, left half");
    // A node with no long_name reads back an empty string.
    EXPECT_EQ(m.nodes[1].long_name, "");
    EXPECT_EQ(m.nodes[1].initial_temperature, -3.0);
    EXPECT_TRUE(m.nodes[2].boundary);
    EXPECT_EQ(m.nodes[2].initial_temperature, -100.0);

    ASSERT_EQ(m.conductors.size(), 1u);
    // between = ["a", "b"] resolves to the indices 0 and 1, in the order written.
    EXPECT_EQ(m.conductors[0].a, 0u);
    EXPECT_EQ(m.conductors[0].b, 1u);
    EXPECT_EQ(m.conductors[0].conductance, 0.5);

    ASSERT_EQ(m.radiation.size(), 2u);
    EXPECT_EQ(m.radiation[0].a, 1u);
    EXPECT_EQ(m.radiation[0].b, 2u);
    // conductance() is a fixed factor times area, emissivity and view factor; here that is 0.02 ×
    // 0.8 × 0.5 = 0.008 times the factor. DOUBLE_EQ allows the few units of rounding that a
    // different order of multiplication could leave.
    EXPECT_DOUBLE_EQ(m.radiation[0].conductance(), 5.670374419e-8 * 0.02 * 0.8 * 0.5);
    // The pair is written ["sink", "a"] and keeps that order, so a is the sink's index 2.
    EXPECT_EQ(m.radiation[1].a, 2u);
    EXPECT_EQ(m.radiation[1].view_factor, 1.0);  // the default

    ASSERT_EQ(m.loads.size(), 2u);
    // Two loads on the same node stay two entries. The second, on 'a' (index 0), keeps its own
    // -1.25 rather than being summed with the first's 3.
    EXPECT_EQ(m.loads[1].node, 0u);
    // A single number for power becomes a constant profile, so its value at time 0 is the number
    // itself.
    EXPECT_TRUE(m.loads[1].power.is_constant());
    EXPECT_EQ(m.loads[1].power.at(0.0), -1.25);

    ASSERT_EQ(m.groups.size(), 2u);
    EXPECT_EQ(m.groups[0].name, "HTR");
    EXPECT_EQ(m.groups[0].nodes, (std::vector<std::size_t>{1, 0, 1}));  // order and repeats kept
    // A group with nodes = [] is accepted and stays empty.
    EXPECT_TRUE(m.groups[1].nodes.empty());

    ASSERT_EQ(m.generics.size(), 2u);
    const GenericEntity& g = m.generics[0];
    // An id given in the file is used as it stands.
    EXPECT_EQ(g.identifier, 101);
    EXPECT_EQ(g.description, "Time Variable Heater Control one");
    EXPECT_EQ(g.text2, "second text");
    EXPECT_EQ(g.heater_group, "HTR");
    EXPECT_EQ(g.sensor_group, "EMPTY");
    // Reals are stored as float, so 0.1 must equal 0.1f: the value is held at single precision.
    EXPECT_EQ(g.reals, (std::vector<float>{30.0f, 25.5f, 0.1f, 60.0f}));
    EXPECT_EQ(g.integers, (std::vector<std::int32_t>{7, -2}));
    // Unset fields of an entity are empty, and its id is its place among the entities.
    EXPECT_EQ(m.generics[1].identifier, 2);
    EXPECT_EQ(m.generics[1].text2, "");
    EXPECT_EQ(m.generics[1].heater_group, "");
    EXPECT_TRUE(m.generics[1].reals.empty());

    EXPECT_EQ(m.run.end_time, 100.0);
    EXPECT_EQ(m.run.output_step, 10.0);
    // csv_temperatures lists b, then a, giving {1, 0}, so column order follows the list and not
    // the node order.
    EXPECT_EQ(m.run.csv_temperatures, (std::vector<std::size_t>{1, 0}));
    EXPECT_EQ(m.run.csv_loads, (std::vector<std::size_t>{0}));

    // tdmax is held as float, so -273.15 is compared with the float literal -273.15f.
    EXPECT_EQ(m.blocks.tdmax, -273.15f);
    // [blocks] names only tdmax, and prtflg, which is not given, reads back 0.
    EXPECT_EQ(m.blocks.prtflg, 0.0f);  // the default
}

// Without csv_temperatures, both nodes here get a temperature column in node order, boundary node
// y included, giving {0, 1}. Without csv_loads, no load gets a column.
TEST(ReadModel, CsvColumnsDefaultToEveryTemperatureAndNoLoad) {
    const Model m = read_good(R"(
[[node]]
name = "x"
capacitance = 1
temperature = 0
[[node]]
name = "y"
boundary = true
temperature = 0
[run]
end_time = 1
output_step = 1
)");
    EXPECT_EQ(m.run.csv_temperatures, (std::vector<std::size_t>{0, 1}));
    EXPECT_TRUE(m.run.csv_loads.empty());
}

TEST(ReadModel, ReadsTablesArithmeticNodesAndTheTolerance) {
    const Model m = read_good(R"(
[run]
end_time = 100
output_step = 10
tolerance = 0.05
[[node]]
name = "film"
capacitance = 0
temperature = 15
[[node]]
name = "orbit"
boundary = true
temperature = [[0, -20], [2000, 40.5], [5400, -20]]
period = 5400
[[conductor]]
between = ["film", "orbit"]
conductance = 2
[[load]]
node = "film"
power = [[-10, 5], [10, 0]]
)");
    // A tolerance given under [run] is read back as written.
    EXPECT_EQ(m.run.tolerance, 0.05);
    // capacitance = 0 makes the node arithmetic, while its temperature is still read as its
    // initial value.
    EXPECT_TRUE(m.nodes[0].arithmetic());
    EXPECT_EQ(m.nodes[0].initial_temperature, 15.0);
    // The boundary temperature table is kept as separate lists of times and values, with its
    // period beside them.
    const Profile& orbit = m.nodes[1].boundary_temperature;
    EXPECT_EQ(orbit.times, (std::vector<double>{0, 2000, 5400}));
    EXPECT_EQ(orbit.values, (std::vector<double>{-20, 40.5, -20}));
    EXPECT_EQ(orbit.period, 5400.0);
    // The first point lies at time 0 with -20, so the initial temperature is that point's value.
    EXPECT_EQ(m.nodes[1].initial_temperature, -20.0);  // its value at 0
    // The power table runs from (-10 s, 5) to (10 s, 0), and time 0 lies midway between them, so
    // the value read is 2.5.
    EXPECT_EQ(m.loads[0].power.at(0.0), 2.5);
    // A table given without 'period' reads back period 0.
    EXPECT_EQ(m.loads[0].power.period, 0.0);
    // A [run] that gives no tolerance gets default_tolerance.
    EXPECT_EQ(read_good("[run]\nend_time = 1\noutput_step = 1\n[[node]]\nname = \"a\"\ncapacitance = 1\ntemperature = 0\n")
                  .run.tolerance,
              default_tolerance);
}

// A property over temperature keeps its table, and its value where the run starts beside it:
// a node's at its initial temperature, a conductor's at the mean of its nodes'.
TEST(ReadModel, ReadsPropertiesOverTemperature) {
    const Model m = read_good(R"(
[run]
end_time = 1
output_step = 1
[[node]]
name = "a"
capacitance = [[0, 100], [100, 300]]
temperature = 50
[[node]]
name = "b"
capacitance = 7
temperature = 10
[[conductor]]
between = ["a", "b"]
conductance = [[-20, 1], [80, 2]]
)");
    EXPECT_EQ(m.nodes[0].capacitance_table.temperatures(), (std::vector<double>{0, 100}));
    EXPECT_EQ(m.nodes[0].capacitance_table.values(), (std::vector<double>{100, 300}));
    // At the initial temperature of 50 degC, midway between the points (0, 100) and (100, 300),
    // the capacitance comes to 200.
    EXPECT_EQ(m.nodes[0].capacitance, 200.0);
    // A node whose capacitance is a table of values above 0 is not arithmetic.
    EXPECT_FALSE(m.nodes[0].arithmetic());
    // A constant capacitance leaves capacitance_table empty.
    EXPECT_TRUE(m.nodes[1].capacitance_table.empty());
    // The conductor's nodes start at 50 and 10 degC, with a mean of 30. That is halfway from -20
    // to 80, so the conductance is halfway from 1 to 2, giving 1.5.
    EXPECT_EQ(m.conductors[0].conductance, 1.5);
}

// A conductance over time keeps its table and period, with its value at time 0 beside it;
// "temperature" is what a table runs over when 'over' is not given.
TEST(ReadModel, ReadsAConductanceOverTime) {
    const Model m = read_good(R"(
[run]
end_time = 1
output_step = 1
[[node]]
name = "a"
capacitance = 1
temperature = 0
[[node]]
name = "b"
capacitance = 1
temperature = 10
[[conductor]]
between = ["a", "b"]
conductance = [[0, 2], [30, 4], [60, 2]]
over = "time"
period = 90
[[conductor]]
between = ["a", "b"]
conductance = [[-20, 1], [80, 2]]
over = "temperature"
)");
    // over = "time" fills conductance_over_time instead of the temperature table.
    ASSERT_TRUE(m.conductors[0].conductance_over_time);
    const Profile& g = *m.conductors[0].conductance_over_time;
    EXPECT_EQ(g.times, (std::vector<double>{0, 30, 60}));
    EXPECT_EQ(g.values, (std::vector<double>{2, 4, 2}));
    EXPECT_EQ(g.period, 90.0);
    // The value beside the time table is the one at time 0, the first point's 2.
    EXPECT_EQ(m.conductors[0].conductance, 2.0);
    // A table over time leaves conductance_table empty.
    EXPECT_TRUE(m.conductors[0].conductance_table.empty());
    // Writing over = "temperature" out in full behaves like leaving 'over' out: there is no time
    // profile, and the points land in conductance_table.
    EXPECT_FALSE(m.conductors[1].conductance_over_time);
    EXPECT_EQ(m.conductors[1].conductance_table.values(), (std::vector<double>{1, 2}));
}

// A valid start that each bad case below extends; its last line is line 12, so a
// snippet's first line is line 13 of the file.
constexpr const char* base = R"([run]
end_time = 10
output_step = 1
[[node]]
name = "a"
capacitance = 1
temperature = 0
[[node]]
name = "sink"
boundary = true
temperature = -270
[[group]]
)";
// This must equal the number of lines in base. Every bad case's expected file line is this count
// plus the case's own line, so adding or removing a line of base means changing it.
constexpr int base_lines = 12;

// One bad snippet, with the exact error the reader must report for it.
struct BadCase {
    // A short label; PrintTo below shows it as the parameter's name in test output.
    const char* what;
    std::string snippet;  // appended to base
    int line;             // within the snippet, from 1
    // The column counts from 1 within that line, as the reader reports it. "[[node]" is 7
    // characters, so the first case's missing ']' is reported at column 8, where the line ends.
    int column;
    // The message is compared in full, so any change of wording in the reader must be mirrored
    // here.
    const char* message;
};

// Makes a string of n letters x, used to go one character past a length limit, such as 81 against
// the 80 that fit.
std::string long_text(std::size_t n) { return std::string(n, 'x'); }

// Concatenates n copies of text. "x" followed by 40 copies of ".x" gives 41 nested key parts, past
// the 32 levels allowed.
std::string repeated(const char* text, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += text;
    return out;
}

// Builds a TOML array of n copies of each, such as "[1, 1, 1]" for n = 3; here it is called with
// 105 to pass the 104 values that fit.
std::string numbers(std::size_t n, const char* each) {
    std::string list = "[";
    // The separator goes only before elements after the first, so n = 0 gives "[]".
    for (std::size_t i = 0; i < n; ++i) list += std::string(i ? ", " : "") + each;
    return list + "]";
}

// The base ends inside a [[group]] so that every snippet starts by finishing it.
const std::string htr = "name = \"HTR\"\nnodes = [\"a\"]\n";

const BadCase bad_cases[] = {
    {"syntax error", htr + "[[node]\n", 3, 8, "TOML syntax: Error while parsing table header: expected ']', saw '\\n'"},
    // Trips an internal assertion of the TOML parser in debug builds.
    {"malformed table header", htr + "[=x]\n", 3, 2,
     "TOML syntax: Error while parsing key: expected bare key starting character or string delimiter, saw '='"},
    {"key given twice", htr + "nodes = []\n", 3, 9,
     "TOML syntax: Error while parsing key-value pair: cannot redefine existing array 'nodes'"},
    // Read as 0 it would make an arithmetic node of one that holds heat.
    {"number below the smallest double", htr + "[[node]]\nname = \"c\"\ncapacitance = 1e-400\ntemperature = 0\n", 5, 21,
     "TOML syntax: Error while parsing floating-point: '1e-400' is not representable in 64 bits"},
    {"unknown node", htr + "[[conductor]]\nbetween = [\"a\", \"b\"]\nconductance = 1\n", 4, 17,
     "[[conductor]]: unknown node 'b'"},
    {"unknown node in a group", "name = \"G\"\nnodes = [\"a\", \"A\"]\n", 2, 15, "group 'G': unknown node 'A'"},
    {"unknown group", htr + "[[generic]]\ndescription = \"d\"\nsensor_group = \"HTR \"\n", 5, 16,
     "generic 1: unknown group 'HTR '"},
    {"group name longer than 7", "name = \"HEATERS\"\nnodes = []\n[[group]]\nname = \"HEATERS1\"\nnodes = []\n", 4, 8,
     "[[group]]: group name 'HEATERS1' has 8 characters; at most 7 fit"},
    {"group name with a blank", "name = \"H T\"\nnodes = []\n", 1, 8,
     "[[group]]: group name 'H T' must be non-empty and hold only letters, digits, '_', '-' and '.'"},
    {"duplicate node", htr + "[[node]]\nname = \"a\"\ncapacitance = 1\ntemperature = 0\n", 4, 8,
     "[[node]]: duplicate node name 'a' (first defined on line 5)"},
    {"duplicate group", htr + "[[group]]\nname = \"HTR\"\nnodes = []\n", 4, 8,
     "[[group]]: duplicate group name 'HTR' (first defined on line 13)"},
    {"arithmetic node on its own", htr + "[[node]]\nname = \"c\"\ncapacitance = 0\ntemperature = 0\n", 5, 15,
     "node 'c' holds no heat (capacitance 0) and is coupled to no node that holds heat, nor to a boundary node, so "
     "its temperature is undefined"},
    {"cluster of arithmetic nodes", htr + "[[node]]\nname = \"c\"\ncapacitance = 0.0\ntemperature = 0\n"
     "[[node]]\nname = \"d\"\ncapacitance = 0\ntemperature = 0\n[[radiation]]\nbetween = [\"d\", \"c\"]\narea = 1\n"
     "emissivity = 1\n", 5, 15,
     "node 'c' holds no heat (capacitance 0) and is coupled only to 1 other such node, none of them to a node that "
     "holds heat or a boundary node, so their temperatures are undefined"},
    {"negative capacitance", htr + "[[node]]\nname = \"c\"\ncapacitance = -2.5\ntemperature = 0\n", 5, 15,
     "node 'c': 'capacitance' must be >= 0 (0 for a node that holds no heat), got -2.5"},
    {"table on a node that is not a boundary", htr + "[[node]]\nname = \"c\"\ncapacitance = 1\ntemperature = [[0, 1]]\n",
     6, 15, "node 'c': 'temperature' takes a table only on a boundary node"},
    {"table point that is not a pair", htr + "[[load]]\nnode = \"a\"\npower = [[0, 1], [1, 2, 3]]\n", 5, 18,
     "[[load]]: point 2 of 'power' must be a pair [time, value]"},
    {"table going back in time", htr + "[[load]]\nnode = \"a\"\npower = [[0, 1], [5, 2], [5, 3]]\n", 5, 27,
     "[[load]]: the time of point 3 of 'power', 5 s, must be after the previous point's 5 s"},
    {"table below absolute zero", htr + "[[node]]\nname = \"c\"\nboundary = true\ntemperature = [[0, 1], [9, -300]]\n",
     6, 28, "node 'c': 'temperature' -300 degC is not above absolute zero"},
    {"empty table", htr + "[[load]]\nnode = \"a\"\npower = []\n", 5, 9,
     "[[load]]: 'power' is an empty table; give at least one [time, value] point"},
    {"conductance table of one point", htr + "[[conductor]]\nbetween = [\"a\", \"sink\"]\nconductance = [[0, 1]]\n", 5, 15,
     "conductor 'a'-'sink': 'conductance' is a table of 1 point; a table over temperature takes at least two "
     "[temperature, value] points, and a constant is written as a number"},
    {"capacitance table with a repeated temperature", htr + "[[node]]\nname = \"c\"\ncapacitance = [[10, 1], [10, 2]]\ntemperature = 0\n",
     5, 26, "node 'c': the temperature of point 2 of 'capacitance', 10 degC, must be above the previous point's 10 degC"},
    {"capacitance table reaching zero", htr + "[[node]]\nname = \"c\"\ncapacitance = [[0, 1], [50, 0]]\ntemperature = 0\n",
     5, 29, "node 'c': 'capacitance' must be > 0 at every point of its table, got 0"},
    {"negative conductance in a table", htr + "[[conductor]]\nbetween = [\"a\", \"sink\"]\nconductance = [[0, 1], [9, -1]]\n",
     5, 28, "conductor 'a'-'sink': 'conductance' must be > 0 at every point of its table, got -1"},
    {"conductance table value not finite", htr + "[[conductor]]\nbetween = [\"a\", \"sink\"]\nconductance = [[0, 1], [9, nan]]\n",
     5, 28, "conductor 'a'-'sink': the value of point 2 of 'conductance' must be a finite number"},
    {"conductance table below absolute zero", htr + "[[conductor]]\nbetween = [\"a\", \"sink\"]\nconductance = [[-300, 1], [9, 2]]\n",
     5, 17, "conductor 'a'-'sink': 'conductance' -300 degC is not above absolute zero"},
    {"capacitance table point that is not a pair", htr + "[[node]]\nname = \"c\"\ncapacitance = [[0, 1], 5]\ntemperature = 0\n",
     5, 24, "node 'c': point 2 of 'capacitance' must be a pair [temperature, value]"},
    {"conductance over what is not a quantity",
     htr + "[[conductor]]\nbetween = [\"a\", \"sink\"]\nconductance = [[0, 1], [9, 2]]\nover = \"times\"\n", 6, 8,
     "conductor 'a'-'sink': 'over' must be \"temperature\" (the default) or \"time\", not \"times\""},
    {"conductance over a number", htr + "[[conductor]]\nbetween = [\"a\", \"sink\"]\nconductance = 1\nover = 1\n", 6, 8,
     "conductor 'a'-'sink': 'over' must be a string, not an integer"},
    {"over beside a single conductance",
     htr + "[[conductor]]\nbetween = [\"a\", \"sink\"]\nconductance = 1\nover = \"time\"\n", 6, 8,
     "conductor 'a'-'sink': 'over' names what the table of 'conductance' runs over, but 'conductance' is a single "
     "number"},
    {"period of a conductance over temperature",
     htr + "[[conductor]]\nbetween = [\"a\", \"sink\"]\nconductance = [[0, 1], [9, 2]]\nperiod = 10\n", 6, 10,
     "conductor 'a'-'sink': 'period' repeats a table over time; a table of 'conductance' runs over temperature "
     "unless over = \"time\" is given"},
    {"conductance over time not positive",
     htr + "[[conductor]]\nbetween = [\"a\", \"sink\"]\nconductance = [[0, 1], [9, 0]]\nover = \"time\"\n", 5, 28,
     "conductor 'a'-'sink': 'conductance' must be > 0 at every point of its table, got 0"},
    {"conductance over time beyond its period",
     htr + "[[conductor]]\nbetween = [\"a\", \"sink\"]\nconductance = [[0, 1], [12, 2]]\nover = \"time\"\n"
           "period = 10\n",
     7, 10, "conductor 'a'-'sink': the times of a repeated 'conductance' must lie from 0 to the period 10 s"},
    {"conductance over time going back",
     htr + "[[conductor]]\nbetween = [\"a\", \"sink\"]\nconductance = [[5, 1], [2, 2]]\nover = \"time\"\n", 5, 25,
     "conductor 'a'-'sink': the time of point 2 of 'conductance', 2 s, must be after the previous point's 5 s"},
    {"period of a number", htr + "[[load]]\nnode = \"a\"\npower = 3\nperiod = 10\n", 6, 10,
     "[[load]]: 'period' repeats a table, but 'power' is a single number"},
    {"table beyond its period", htr + "[[load]]\nnode = \"a\"\npower = [[0, 1], [12, 2]]\nperiod = 10\n", 6, 10,
     "[[load]]: the times of a repeated 'power' must lie from 0 to the period 10 s"},
    {"period of zero", htr + "[[load]]\nnode = \"a\"\npower = [[0, 1]]\nperiod = 0\n", 6, 10,
     "[[load]]: 'period' must be > 0, got 0"},
    {"missing capacitance", htr + "[[node]]\nname = \"c\"\ntemperature = 0\n", 3, 1, "node 'c': missing 'capacitance'"},
    {"missing temperature", htr + "[[node]]\nname = \"c\"\ncapacitance = 1\n", 3, 1, "node 'c': missing 'temperature'"},
    {"missing name", htr + "[[node]]\ncapacitance = 1\n", 3, 1, "[[node]]: missing 'name'"},
    {"number given as text", htr + "[[node]]\nname = \"c\"\ncapacitance = \"10\"\ntemperature = 0\n", 5, 15,
     "node 'c': 'capacitance' must be a number, not a string"},
    {"flag given as number", htr + "[[node]]\nname = \"c\"\nboundary = 1\ntemperature = 0\n", 5, 12,
     "node 'c': 'boundary' must be true or false, not an integer"},
    {"not a finite number", htr + "[[node]]\nname = \"c\"\ncapacitance = inf\ntemperature = 0\n", 5, 15,
     "node 'c': 'capacitance' must be a finite number"},
    {"below absolute zero", htr + "[[node]]\nname = \"c\"\ncapacitance = 1\ntemperature = -273.15\n", 6, 15,
     "node 'c': 'temperature' -273.15 degC is not above absolute zero"},
    {"misspelt key", htr + "[[node]]\nname = \"c\"\ncapacitence = 1\ntemperature = 0\n", 5, 1,
     "[[node]]: unknown key 'capacitence' (did you mean 'capacitance'?)"},
    {"conductor to itself", htr + "[[conductor]]\nbetween = [\"a\", \"a\"]\nconductance = 1\n", 4, 11,
     "[[conductor]]: connects node 'a' to itself"},
    {"conductor with three ends", htr + "[[conductor]]\nbetween = [\"a\", \"sink\", \"a\"]\nconductance = 1\n", 4, 11,
     "[[conductor]]: 'between' must name exactly two nodes, not 3"},
    {"zero conductance", htr + "[[conductor]]\nbetween = [\"a\", \"sink\"]\nconductance = 0.0\n", 5, 15,
     "conductor 'a'-'sink': 'conductance' must be > 0, got 0"},
    {"emissivity above 1", htr + "[[radiation]]\nbetween = [\"sink\", \"a\"]\narea = 1\nemissivity = 1.5\n", 6, 14,
     "radiation 'sink'-'a': 'emissivity' must be > 0 and <= 1, got 1.5"},
    {"missing area", htr + "[[radiation]]\nbetween = [\"sink\", \"a\"]\nemissivity = 0.5\n", 3, 1,
     "radiation 'sink'-'a': missing 'area'"},
    {"load on a boundary", htr + "[[load]]\nnode = \"sink\"\npower = 5\n", 4, 8,
     "[[load]]: boundary node 'sink' holds its temperature, so a load on it has no effect"},
    {"description too long", htr + "[[generic]]\ndescription = \"" + long_text(81) + "\"\n", 4, 15,
     "generic 1: 'description' has 81 characters; at most 80 fit"},
    {"second text too long", htr + "[[generic]]\ndescription = \"\"\ntext2 = \"" + long_text(100) + "\"\n", 5, 9,
     "generic 1: 'text2' has 100 characters; at most 80 fit"},
    {"too many reals", htr + "[[generic]]\ndescription = \"d\"\nreals = " + numbers(105, "1.0") + "\n", 5, 9,
     "generic 1: 'reals' has 105 values; at most 104 fit"},
    {"too many integers", htr + "[[generic]]\ndescription = \"d\"\nintegers = " + numbers(105, "1") + "\n", 5, 12,
     "generic 1: 'integers' has 105 values; at most 104 fit"},
    {"real beyond single precision", htr + "[[generic]]\ndescription = \"d\"\nreals = [1, 1e39]\n", 5, 13,
     "generic 1: element 2 of 'reals' does not fit a 4-byte REAL: 1e+39"},
    {"float among integers", htr + "[[generic]]\ndescription = \"d\"\nintegers = [1, 2.0]\n", 5, 16,
     "generic 1: element 2 of 'integers' must be an integer, not a float"},
    {"integer beyond 4 bytes", htr + "[[generic]]\nid = 3000000000\ndescription = \"d\"\n", 4, 6,
     "[[generic]]: 'id' does not fit a 4-byte INTEGER: 3000000000"},
    {"duplicate generic id", htr + "[[generic]]\nid = 2\ndescription = \"d\"\n[[generic]]\ndescription = \"e\"\n", 7, 15,
     "[[generic]]: duplicate generic id 2 (first used on line 16)"},
    {"missing description", htr + "[[generic]]\nid = 5\n", 3, 1, "generic 5: missing 'description'"},
    {"single table where many are meant", htr + "[load]\nnode = \"a\"\npower = 1\n", 3, 1,
     "top level: 'load' must be an array of tables, written [[load]]"},
    {"long name too long", htr + "[[node]]\nname = \"c\"\ncapacitance = 1\ntemperature = 0\nlong_name = \"" + long_text(81) + "\"\n",
     7, 13, "node 'c': 'long_name' has 81 characters; at most 80 fit"},
    {"block value beyond single precision", htr + "[blocks]\ntdmax = -1e39\n", 4, 9,
     "[blocks]: 'tdmax' does not fit a 4-byte REAL: -1e+39"},
    {"block the model cannot set", htr + "[blocks]\ngrav = 1\n", 4, 1, "[blocks]: unknown key 'grav'"},
    {"blocks as an array", htr + "[[blocks]]\ntdmax = 1\n", 3, 1, "top level: 'blocks' must be a table, written [blocks]"},
    {"unknown top-level table", htr + "[[nodes]]\nname = \"b\"\n", 3, 3,
     "top level: unknown key 'nodes' (did you mean 'node'?)"},
    // A requirement names one subject and the limits that belong to it.
    {"requirement with two subjects", htr + "[[requirement]]\nname = \"r\"\nnode = \"a\"\ngroup = \"HTR\"\nmax = 1\n", 6, 9,
     "requirement 'r': names more than one of 'node', 'group', 'group_mean' and 'control'"},
    {"requirement without a subject", htr + "[[requirement]]\nname = \"r\"\nmax = 1\n", 3, 1,
     "requirement 'r': names none of 'node', 'group', 'group_mean' and 'control'"},
    {"requirement without limits", htr + "[[requirement]]\nname = \"r\"\ngroup_mean = \"HTR\"\n", 3, 1,
     "requirement 'r': gives none of 'min', 'max' and 'max_rate'"},
    {"requirement on an unknown group", htr + "[[requirement]]\nname = \"r\"\ngroup = \"HOT\"\nmax = 1\n", 5, 9,
     "requirement 'r': unknown group 'HOT'"},
    {"requirement range upside down", htr + "[[requirement]]\nname = \"r\"\nnode = \"a\"\nmin = 30\nmax = 20\n", 7, 7,
     "requirement 'r': 'max' 20 degC is below 'min' 30 degC"},
    {"requirement window upside down", htr + "[[requirement]]\nname = \"r\"\nnode = \"a\"\nmax = 1\nfrom = 9\nto = 3\n", 8,
     6, "requirement 'r': 'to' 3 s is before 'from' 9 s"},
    {"requirement of a control that is no generic", htr + "[[requirement]]\nname = \"r\"\ncontrol = 7\nmax_duty = 1\n", 5,
     11, "requirement 'r': no [[generic]] has the id 7"},
    {"requirement of a control without heaters",
     htr + "[[generic]]\ndescription = \"d\"\n[[requirement]]\nname = \"r\"\ncontrol = 1\nmax_duty = 1\n", 7, 11,
     "requirement 'r': generic 1 names no 'heater_group', so it controls no heaters"},
    {"temperature limit on a control",
     htr + "[[generic]]\ndescription = \"d\"\nheater_group = \"HTR\"\n[[requirement]]\nname = \"r\"\ncontrol = 1\nmax = 1\n",
     9, 7, "requirement 'r': 'max' limits a node, a group or a group's mean; a control takes 'max_duty', 'max_mean_power' and 'max_switchings'"},
    {"duty beyond 1",
     htr + "[[generic]]\ndescription = \"d\"\nheater_group = \"HTR\"\n[[requirement]]\nname = \"r\"\ncontrol = 1\n"
           "max_duty = 1.5\n",
     9, 12, "requirement 'r': 'max_duty' is a share of the time, from 0 to 1, not 1.5"},
    {"control limit on a node", htr + "[[requirement]]\nname = \"r\"\nnode = \"a\"\nmax_switchings = 3\n", 6, 18,
     "requirement 'r': 'max_switchings' limits a heater control, named by 'control'"},
    {"rate limit below zero", htr + "[[requirement]]\nname = \"r\"\nnode = \"a\"\nmax_rate = -0.1\n", 6, 12,
     "requirement 'r': 'max_rate' must be >= 0 K/s, got -0.1"},
    {"rate limit on a control",
     htr + "[[generic]]\ndescription = \"d\"\nheater_group = \"HTR\"\n[[requirement]]\nname = \"r\"\ncontrol = 1\n"
           "max_rate = 1\n",
     9, 12, "requirement 'r': 'max_rate' limits a node, a group or a group's mean; a control takes 'max_duty', "
            "'max_mean_power' and 'max_switchings'"},
    {"misspelt requirement key", htr + "[[requirement]]\nname = \"r\"\nnode = \"a\"\nmaxx = 3\n", 6, 1,
     "[[requirement]]: unknown key 'maxx' (did you mean 'max'?)"},
    {"requirement name given twice", htr + "[[requirement]]\nname = \"r\"\nnode = \"a\"\nmax = 1\n[[requirement]]\nname = \"r\"\n",
     8, 8, "[[requirement]]: duplicate requirement name 'r' (first defined on line 16)"},
    // What the TOML parser must never see: it recurses once a level, and stray bytes take
    // paths of it that no valid file takes.
    {"dotted key nested too deep", htr + "x" + repeated(".x", 40) + " = 1\n", 3, 66,
     "keys, tables or arrays nested more than 32 levels deep"},
    {"table header nested too deep", htr + "[x" + repeated(".x", 40) + "]\n", 3, 65,
     "keys, tables or arrays nested more than 32 levels deep"},
    {"arrays nested too deep", htr + "x = " + repeated("[", 40) + "\n", 3, 37,
     "keys, tables or arrays nested more than 32 levels deep"},
    {"bytes that are not UTF-8", htr + "# caf\xe9\n", 3, 6, "the file is not UTF-8 text: byte \\xe9"},
    {"control character", htr + "x = 1\x01\n", 3, 6, "control character \\x01 is not allowed in TOML"},
    {"non-ASCII outside strings", htr + "T\xc2\xb0 = 1\n", 3, 2, "a non-ASCII character outside a string or a comment: \xc2\xb0"},
    {"a quote that opens no string", htr + "x = 2\"caf\xc3\xa9\"\n", 3, 10,
     "a non-ASCII character outside a string or a comment: \xc3\xa9"},
    {"non-ASCII after a line-ending backslash", htr + "x = \"\"\"a\\  \n\xc3\xa9\"\"\"\n", 3, 9,
     "a non-ASCII character after a backslash in a string"},
};

// Google Test finds this PrintTo by argument-dependent lookup and prints the label instead of a
// byte dump when it names a parameter.
void PrintTo(const BadCase& c, std::ostream* out) { *out << c.what; }

class ReadBadModel : public testing::TestWithParam<BadCase> {};

// Each case is read as base followed by its snippet, under the file name bad.toml.
TEST_P(ReadBadModel, ReportsWhereAndWhatAndNoModel) {
    const BadCase& c = GetParam();
    // The file name given here is the one the error must carry back.
    const ReadResult result = parse_model(std::string(base) + c.snippet, "bad.toml");
    // The ASSERT stops the case before the error fields of a successful result would be compared.
    ASSERT_FALSE(result.ok()) << c.what;
    EXPECT_EQ(result.error.file, "bad.toml");
    EXPECT_EQ(result.error.message, c.message) << c.what;
    // Snippet lines count from 1 after base, so the file line is base_lines plus the case's line.
    EXPECT_EQ(result.error.line, base_lines + c.line) << c.what;
    EXPECT_EQ(result.error.column, c.column) << c.what;
}

// Runs the test once for each entry of bad_cases.
INSTANTIATE_TEST_SUITE_P(Cases, ReadBadModel, testing::ValuesIn(bad_cases));

// Faults of the file as a whole, and of [run], which the base already holds.
struct WholeFileCase {
    const char* what;
    const char* text;
    // 0, with column 0, when the fault has no place in the file, as for a file with no [[node]] or
    // no [run].
    int line;
    int column;
    const char* message;
};

// Here 1e19 / 1 makes 1e19 output steps and 1e3 / 1e-7 makes 1e10 calls, both past 1e9. In the
// period cases, the step count in the message is three times the repeat count: 6.00e+08 repeats
// give 1.80e+09 steps. In the boundary case, node b repeats only 600 times, so node c is the one
// named. An empty file lacks both [[node]] and [run], and the [[node]] error is the one expected.
const WholeFileCase whole_file_cases[] = {
    {"no nodes", "[run]\nend_time = 1\noutput_step = 1\n", 0, 0, "the model has no [[node]]"},
    {"no run", "[[node]]\nname = \"a\"\ncapacitance = 1\ntemperature = 0\n", 0, 0, "the model has no [run]"},
    {"run as an array", "run = []\n[[node]]\nname = \"a\"\ncapacitance = 1\ntemperature = 0\n", 1, 7,
     "top level: 'run' must be a table, written [run]"},
    {"missing end time", "[[node]]\nname = \"a\"\ncapacitance = 1\ntemperature = 0\n[run]\noutput_step = 1\n", 5, 1,
     "[run]: missing 'end_time'"},
    {"negative output step", "[[node]]\nname = \"a\"\ncapacitance = 1\ntemperature = 0\n[run]\nend_time = 1\noutput_step = -1\n",
     7, 15, "[run]: 'output_step' must be > 0, got -1"},
    {"unknown CSV node",
     "[[node]]\nname = \"a\"\ncapacitance = 1\ntemperature = 0\n[run]\nend_time = 1\noutput_step = 1\ncsv_loads = [\"a\", \"q\"]\n",
     8, 19, "[run]: unknown node 'q'"},
    {"empty file", "", 0, 0, "the model has no [[node]]"},
    {"more output steps than a run takes",
     "[[node]]\nname = \"a\"\ncapacitance = 1\ntemperature = 0\n[run]\nend_time = 1e19\noutput_step = 1\n", 7, 15,
     "[run]: end_time / output_step makes 1.00e+19 output steps; a run takes at most 1e9"},
    // A step ends on every corner of every table, so a period far below the run's length
    // forces more steps than any run can take; the one that forces the most is named.
    {"load repeated every 1e-300 s",
     "[[node]]\nname = \"a\"\ncapacitance = 1\ntemperature = 0\n[[load]]\nnode = \"a\"\npower = 1\n"
     "[[load]]\nnode = \"a\"\npower = [[0, 0], [5e-301, 1]]\nperiod = 1e-300\n[run]\nend_time = 600\noutput_step = 10\n",
     11, 10,
     "a load on node 'a' repeats every 1e-300 s, 6.00e+302 times by end_time 600 s; a step ends on each corner of "
     "its table, so with the output and call times the run would take 1.80e+303 steps, and a run takes at most 1e9"},
    {"boundary repeated every microsecond for ten minutes",
     "[run]\nend_time = 600\noutput_step = 10\n[[node]]\nname = \"a\"\ncapacitance = 1\ntemperature = 0\n"
     "[[node]]\nname = \"b\"\nboundary = true\ntemperature = [[0, 0], [1e-3, 1]]\nperiod = 1\n"
     "[[node]]\nname = \"c\"\nboundary = true\ntemperature = [[0, 0], [1e-7, 1]]\nperiod = 1e-6\n",
     17, 10,
     "the temperature of node 'c' repeats every 1e-06 s, 6.00e+08 times by end_time 600 s; a step ends on each "
     "corner of its table, so with the output and call times the run would take 1.80e+09 steps, and a run takes at most 1e9"},
    {"conductance repeated every nanosecond for ten minutes",
     "[run]\nend_time = 600\noutput_step = 10\n[[node]]\nname = \"a\"\ncapacitance = 1\ntemperature = 0\n"
     "[[node]]\nname = \"b\"\nboundary = true\ntemperature = 0\n"
     "[[conductor]]\nbetween = [\"a\", \"b\"]\nconductance = [[0, 1], [1e-10, 2]]\nover = \"time\"\nperiod = 1e-9\n",
     16, 10,
     "the conductance of conductor 'a'-'b' repeats every 1e-09 s, 6.00e+11 times by end_time 600 s; a step ends on "
     "each corner of its table, so with the output and call times the run would take 1.80e+12 steps, and a run takes "
     "at most 1e9"},
    {"call interval of zero", "[[node]]\nname = \"a\"\ncapacitance = 1\ntemperature = 0\n[run]\nend_time = 1\noutput_step = 1\n"
     "call_interval = 0\n", 8, 17, "[run]: 'call_interval' must be > 0, got 0"},
    {"more calls than a run takes",
     "[[node]]\nname = \"a\"\ncapacitance = 1\ntemperature = 0\n[run]\nend_time = 1e3\noutput_step = 1\n"
     "call_interval = 1e-7\n", 8, 17, "[run]: end_time / call_interval makes 1.00e+10 calls of the module; a run takes at most 1e9"},
    {"tolerance of zero", "[[node]]\nname = \"a\"\ncapacitance = 1\ntemperature = 0\n[run]\nend_time = 1\noutput_step = 1\n"
     "tolerance = 0\n", 8, 13, "[run]: 'tolerance' must be > 0, got 0"},
};

// As for BadCase, each whole-file case is named by its label in test output.
void PrintTo(const WholeFileCase& c, std::ostream* out) { *out << c.what; }

class ReadBadFile : public testing::TestWithParam<WholeFileCase> {};

TEST_P(ReadBadFile, ReportsWhereAndWhatAndNoModel) {
    const WholeFileCase& c = GetParam();
    // The text is parsed on its own, with no base before it, so lines count from the file's first
    // line.
    const ReadResult result = parse_model(c.text, "bad.toml");
    ASSERT_FALSE(result.ok()) << c.what;
    EXPECT_EQ(result.error.message, c.message) << c.what;
    EXPECT_EQ(result.error.line, c.line) << c.what;
    EXPECT_EQ(result.error.column, c.column) << c.what;
}

// Runs the test once for each entry of whole_file_cases.
INSTANTIATE_TEST_SUITE_P(Cases, ReadBadFile, testing::ValuesIn(whole_file_cases));

TEST(ModelError, ReadsLikeACompilerMessage) {
    // With a place, the error reads file:line:column: message.
    EXPECT_EQ((ModelError{"m.toml", 4, 2, "boom"}).to_string(), "m.toml:4:2: boom");
    // With line and column 0, the place is left out and only the file precedes the message.
    EXPECT_EQ((ModelError{"m.toml", 0, 0, "boom"}).to_string(), "m.toml: boom");
}

// Gives each test its own file in the temporary folder, named after the test, and removes that
// file afterwards.
class ReadModelFile : public testing::Test {
protected:
    void SetUp() override {
        // Building the name from the current test's name keeps two tests of this fixture from
        // writing to the same file.
        path_ = (std::filesystem::temp_directory_path() /
                 ("zelhost-read-model-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) +
                  ".toml"))
                    .string();
    }
    // The result of remove is not checked, so a test that never wrote its file does not fail here.
    void TearDown() override { std::remove(path_.c_str()); }
    // Binary mode writes "\r\n" as it stands, without the text-mode translation some platforms
    // apply. The temporary stream is closed at the end of the statement, so the file is complete
    // before it is read.
    void write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
    std::string path_;
};

// The file uses "\r\n" line ends throughout; reading must still succeed and give capacitance 2.
TEST_F(ReadModelFile, ReadsAFileWithWindowsLineEnds) {
    write("[run]\r\nend_time = 5\r\noutput_step = 1\r\n[[node]]\r\nname = \"a\"\r\ncapacitance = 2\r\ntemperature = 1\r\n");
    const ReadResult result = read_model(path_);
    ASSERT_TRUE(result.ok()) << result.error.to_string();
    EXPECT_EQ(result.model->nodes[0].capacitance, 2.0);
}

TEST_F(ReadModelFile, NamesTheFileInItsErrors) {
    write("[run]\nend_time = 5\noutput_step = 1\n[[node]]\nname = \"a\"\ncapacitance = -2\ntemperature = 1\n");
    const ReadResult result = read_model(path_);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error.to_string(),
              path_ + ":6:15: node 'a': 'capacitance' must be >= 0 (0 for a node that holds no heat), got -2");
}

TEST_F(ReadModelFile, RefusesWhatIsNoModelFileWithTheReason) {
    namespace fs = std::filesystem;
    // Creates the file empty so that resize_file has a file to extend.
    write("");
    // The size is one byte past model_file_max, the limit the reader refuses.
    fs::resize_file(path_, model_file_max + 1);  // sparse: costs no disk
    // The temporary folder itself: a path that exists but is a directory.
    const fs::path folder = fs::path(path_).parent_path();
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {path_ + ".missing", "cannot open the file: No such file or directory"},
        {folder.string(), "is a folder, not a model file"},
        {path_,
         "the file is larger than 64 MiB, more than a model file holds: a large network gives its nodes and "
         "couplings in CSV tables that the model file names under [tables]"},
    };
    // None of these errors has a line or column, so to_string gives the path, then ": ", then the
    // message.
    for (const auto& c : cases) {
        const ReadResult result = read_model(c.path);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error.to_string(), c.path + ": " + c.message);
    }
}

}  // namespace
}  // namespace zelhost

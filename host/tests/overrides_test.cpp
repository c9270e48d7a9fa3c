/*
 * Tests that --set overrides, each written KEY=VALUE, reach every kind of value in a model by the
 * model's own names, and that bad, doubled or malformed ones are refused with a message naming the
 * override. Each case parses one fixed model text through parse_model with its overrides applied.
 * The overrides helper turns argument strings into Override values through parse_override and
 * records a test failure for any that does not parse. Cases then check the parsed model's fields,
 * or the exact error text and that the error is marked as coming from an override.
 */
#include "model/read_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zelhost {
namespace {

// In file order the conductors are 1: a.1-b, 2: b-sink and 3: b-sink, so the pair b-sink names two
// entries and must be reached by place. The name a.1 holds a dot, which keys such as
// node.a.1.capacitance must tell apart from the key that follows it. Generic 101 has four reals.
constexpr const char* model_text = R"([run]
end_time = 100
output_step = 10
[[node]]
name = "a.1"
capacitance = 50
temperature = 20
[[node]]
name = "b"
capacitance = 10
temperature = 0
[[node]]
name = "sink"
boundary = true
temperature = -60
[[conductor]]
between = ["a.1", "b"]
conductance = 1
[[conductor]]
between = ["b", "sink"]
conductance = 2
[[conductor]]
between = ["b", "sink"]
conductance = 3
[[radiation]]
between = ["a.1", "sink"]
area = 0.1
emissivity = 0.5
[[load]]
node = "b"
power = 3
[[group]]
name = "G"
nodes = ["a.1"]
[[generic]]
id = 101
description = "Time Variable Heater Control: t"
heater_group = "G"
sensor_group = "G"
reals = [25, 20, 60, 600]
[[requirement]]
name = "warm"
node = "b"
min = -10
)";

// A failed parse is reported with its error and dropped, so the list returned can be shorter than
// the arguments given.
std::vector<Override> overrides(std::initializer_list<const char*> arguments) {
    std::vector<Override> out;
    for (const char* argument : arguments) {
        std::string error;
        const auto o = parse_override(argument, error);
        EXPECT_TRUE(o.has_value()) << error;
        if (o) out.push_back(*o);
    }
    return out;
}

// Each case pairs the overrides it sets with a check on the model that results.
TEST(Overrides, ReachEveryKindOfValueByTheModelsOwnNames) {
    const struct {
        std::initializer_list<const char*> set;
        std::function<void(const Model&)> check;
    } cases[] = {
        {{"node.a.1.capacitance=75", "node.b.temperature=-5.5"},
         [](const Model& m) {
             // nodes[0] is a.1: the whole dotted name is taken as the node before the final key.
             EXPECT_EQ(m.nodes[0].capacitance, 75.0);
             EXPECT_EQ(m.nodes[1].initial_temperature, -5.5);
         }},
        {{"boundary.sink.temperature=[[0, -60], [50, 10]]"},
         [](const Model& m) { EXPECT_EQ(m.nodes[2].boundary_temperature.at(25.0), -25.0); }},
        // A pair in either order, or the place when one pair has two conductors.
        {{"conductor.b-a.1.conductance=4", "conductor.3.conductance=7"},
         [](const Model& m) {
             // conductor.b-a.1 names the pair a.1-b written the other way round and so reaches
             // conductors[0]. conductor.3 counts places from 1 among all conductors and reaches
             // conductors[2], the second of the two b-sink entries.
             EXPECT_EQ(m.conductors[0].conductance, 4.0);
             EXPECT_EQ(m.conductors[2].conductance, 7.0);
         }},
        {{"radiation.a.1-sink.view_factor=0.25"}, [](const Model& m) { EXPECT_EQ(m.radiation[0].view_factor, 0.25); }},
        {{"load.b.power=4"}, [](const Model& m) { EXPECT_EQ(m.loads[0].power.at(0.0), 4.0); }},
        {{"group.G.nodes=[\"a.1\", \"b\"]"}, [](const Model& m) { EXPECT_EQ(m.groups[0].nodes.size(), 2u); }},
        {{"generic.101.reals.3=45", "generic.101.text2=hot case"},
         [](const Model& m) {
             // reals.3 counts from 1, so it replaces the third element: 60 becomes 45 and the
             // other three stay.
             EXPECT_EQ(m.generics[0].reals, (std::vector<float>{25, 20, 45, 600}));
             EXPECT_EQ(m.generics[0].text2, "hot case");
         }},
        {{"run.end_time=50", "run.csv_loads=[\"b\"]", "blocks.tdmax=2"},
         [](const Model& m) {
             // Keys of run and blocks have no entry name between the table and the key.
             EXPECT_EQ(m.run.end_time, 50.0);
             EXPECT_EQ(m.run.csv_loads.size(), 1u);
             EXPECT_EQ(m.blocks.tdmax, 2.0f);
         }},
        {{"requirement.warm.max=40"}, [](const Model& m) { EXPECT_EQ(m.requirements[0].max, 40.0); }},
    };
    // Each case parses the text afresh, so no case's overrides reach another's model.
    for (const auto& c : cases) {
        const ReadResult read = parse_model(model_text, "m.toml", overrides(c.set));
        ASSERT_TRUE(read.ok()) << read.error.to_string();
        c.check(*read.model);
    }
}

// Each bad override must fail the parse with exactly the given text, which begins with the
// override as typed and offers the nearest valid key where one is close.
TEST(Overrides, ABadKeyOrValueNamesTheOverrideAndSuggestsTheNearestKey) {
    const struct {
        const char* set;
        const char* error;
    } cases[] = {
        {"node.b.capacitanse=3",
         "--set node.b.capacitanse=3: [[node]]: unknown key 'capacitanse' (did you mean 'capacitance'?)"},
        {"node.bb.capacitance=3", "--set node.bb.capacitance=3: the model has no node 'bb' (did you mean node.b.capacitance?)"},
        {"nodes.b.capacitance=3", "--set nodes.b.capacitance=3: no table 'nodes' in a model (did you mean node.b.capacitance?)"},
        {"xyzzy.b.capacitance=3", "--set xyzzy.b.capacitance=3: no table 'xyzzy' in a model; keys begin with node, "
                                  "boundary, conductor, radiation, load, group, generic, requirement, run or blocks"},
        {"node.b.capacitance=-3", "--set node.b.capacitance=-3: node 'b': 'capacitance' must be >= 0 (0 for a node that "
                                  "holds no heat), got -3"},
        {"node.b.capacitance=warm", "--set node.b.capacitance=warm: node 'b': 'capacitance' must be a number, not a string"},
        {"run.output_step=0", "--set run.output_step=0: [run]: 'output_step' must be > 0, got 0"},
        {"boundary.b.temperature=3", "--set boundary.b.temperature=3: node 'b' is not a boundary node (node.b.temperature "
                                     "reaches it)"},
        {"conductor.b-sink.conductance=3", "--set conductor.b-sink.conductance=3: 2 [[conductor]] entries are conductor "
                                           "'b-sink'; name one by its place among them, from 1 (conductor.N.conductance)"},
        {"generic.101.reals.5=1", "--set generic.101.reals.5=1: generic 101's 'reals' has 4 elements, not 5"},
        {"node.b=3", "--set node.b=3: a key of [[node]] is written node.NAME.KEY"},
        {"run.x.end_time=3", "--set run.x.end_time=3: a key of [run] is written run.KEY"},
    };
    // ASSERT_FALSE ends the test at the first case that parses, since the later checks need an
    // error.
    for (const auto& c : cases) {
        const ReadResult read = parse_model(model_text, "m.toml", overrides({c.set}));
        ASSERT_FALSE(read.ok()) << c.set;
        EXPECT_TRUE(read.error.from_override) << c.set;
        EXPECT_EQ(read.error.to_string(), c.error);
    }
    // The rows of CSV tables are not the file's text, which overrides change.
    const ReadResult tabled =
        parse_model(std::string(model_text) + "[tables]\nnode = \"n.csv\"\n", "m.toml", overrides({"node.n1.capacitance=3"}));
    // The appended [tables] section names a CSV of nodes; n1 is not in the text, so the error says
    // its rows cannot be set instead of suggesting a key.
    EXPECT_EQ(tabled.error.to_string(),
              "--set node.n1.capacitance=3: the model has no node 'n1'; the rows of its [tables] cannot be set");
}

// Giving a value twice is refused whether the same key is repeated or two different names reach
// one value; an override with no value, or no key, is refused by parse_override itself.
TEST(Overrides, AValueSetTwiceUnderAnyNamesOrWithoutAValueIsRefused) {
    const ReadResult twice = parse_model(model_text, "m.toml", overrides({"run.end_time=5", "run.end_time=6"}));
    ASSERT_FALSE(twice.ok());
    // The second of the two settings is the one named in the error.
    EXPECT_EQ(twice.error.to_string(), "--set run.end_time=6: the key run.end_time is set twice");
    // Two names of one value are the value given twice; neighbouring values are not.
    const struct {
        std::vector<const char*> set;
        const char* error;  // nullptr: the overrides are taken
    } names[] = {
        {{"node.sink.temperature=-20", "boundary.sink.temperature=-100"},
         "--set boundary.sink.temperature=-100: boundary.sink.temperature sets the value that node.sink.temperature "
         "sets already; give each value once, under one name"},
        {{"conductor.a.1-b.conductance=2", "conductor.b-a.1.conductance=3"},
         "--set conductor.b-a.1.conductance=3: conductor.b-a.1.conductance sets the value that "
         "conductor.a.1-b.conductance sets already; give each value once, under one name"},
        {{"conductor.1.conductance=2", "conductor.a.1-b.conductance=3"},
         "--set conductor.a.1-b.conductance=3: conductor.a.1-b.conductance sets the value that "
         "conductor.1.conductance sets already; give each value once, under one name"},
        {{"generic.101.reals.3=45", "generic.101.reals=[1, 2, 3, 4]"},
         "--set generic.101.reals=[1, 2, 3, 4]: generic.101.reals sets the value that generic.101.reals.3 sets "
         "already; give each value once, under one name"},
        {{"generic.101.reals=[1, 2, 3, 4]", "generic.101.reals.3=45"},
         "--set generic.101.reals.3=45: generic.101.reals.3 sets the value that generic.101.reals sets already; "
         "give each value once, under one name"},
        {{"load.b.power=4", "load.1.power=5"},
         "--set load.1.power=5: load.1.power sets the value that load.b.power sets already; give each value once, "
         "under one name"},
        {{"boundary.sink.temperature=-20", "node.b.temperature=5", "node.b.capacitance=4"}, nullptr},
        {{"generic.101.reals.3=45", "generic.101.reals.4=500"}, nullptr},
        {{"conductor.2.conductance=5", "conductor.3.conductance=6", "radiation.a.1-sink.area=0.2"}, nullptr},
    };
    // Each row either must be accepted, or must fail with its exact message.
    for (const auto& c : names) {
        std::vector<Override> set;
        // Each argument is parsed on its own and its single result taken.
        for (const char* argument : c.set) set.push_back(overrides({argument})[0]);
        const ReadResult read = parse_model(model_text, "m.toml", set);
        // A null error marks overrides that touch neighbouring but distinct values, such as two
        // different elements of reals, conductors 2 and 3, or a node's temperature and
        // capacitance; these must parse.
        if (!c.error) {
            EXPECT_TRUE(read.ok()) << c.set[0] << ": " << read.error.to_string();
            continue;
        }
        ASSERT_FALSE(read.ok()) << c.error;
        EXPECT_TRUE(read.error.from_override);
        EXPECT_EQ(read.error.to_string(), c.error);
    }
    // Covers a missing '=', an empty key and an empty value; each gets the same message, with the
    // bad argument at its end.
    for (const char* bad : {"run.end_time", "=5", "run.end_time="}) {
        std::string error;
        EXPECT_FALSE(parse_override(bad, error).has_value()) << bad;
        EXPECT_EQ(error, std::string("takes KEY=VALUE, e.g. node.p11.capacitance=150, not ") + bad);
    }
}

}  // namespace
}  // namespace zelhost

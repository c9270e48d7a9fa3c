// Models whose entries come in CSV tables: the same model as its TOML form, and every
// fault of a table reported at its file, line and column.
#include "model/read_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zelhost {
namespace {

namespace fs = std::filesystem;

// Each test gets its own folder under the system temp directory, named after the test and emptied
// before and after it. Models and tables are written there, so a relative table name in a model
// resolves beside model.toml.
class ModelTables : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("zelhost-tables-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Removes whatever an earlier run of the same test may have left, so each test starts with
        // no tables.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string path(const std::string& name) const { return (folder_ / name).string(); }
    // Binary mode, so a byte order mark and CR LF reach the file exactly as given.
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    // The model is always written as model.toml, so errors in the model file name that path.
    ReadResult read(const std::string& model) const {
        write("model.toml", model);
        return read_model(path("model.toml"));
    }

    fs::path folder_;
};

constexpr const char* run = "[run]\nend_time = 100\noutput_step = 10\n";

// Every kind of entry, once as TOML and once in tables: spreadsheet habits included (a byte
// order mark, CR LF, blanks around fields, quotes, a blank line, columns in any order, '+').
TEST_F(ModelTables, GiveTheSameModelAsTheTomlForm) {
    // The reference model. Its node order a, b, sink, c is what the tables version must reproduce:
    // a from its model file, then nodes.csv, then more-nodes.csv.
    const std::string toml = std::string(run) + R"(
[[node]]
name = "a"
capacitance = 50
temperature = 20.5
[[node]]
name = "b"
capacitance = 0
temperature = -3
[[node]]
name = "sink"
boundary = true
temperature = -100
[[node]]
name = "c"
capacitance = 1e-5
temperature = 0
[[conductor]]
between = ["a", "b"]
conductance = 0.5
[[conductor]]
between = ["c", "b"]
conductance = 2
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
node = "b"
power = -1.25
)";
    // Spreadsheet habits: a byte order mark before the header, CR LF, a blank row, blanks around 0
    // and a quoted name. b's empty boundary field must read as false, as b has none in the TOML.
    // sink gives no capacitance.
    write("nodes.csv", "\xEF\xBB\xBFname,capacitance,temperature,boundary\r\nb, 0 ,-3,\r\n\r\n\"sink\",,-100,true\r\n");
    // Columns in another order and a leading '+'; c's capacitance must still come out as exactly
    // 1e-5.
    write("more-nodes.csv", "temperature,name,capacitance\n0,c,+1e-5\n");
    write("conductors.csv", "a,b,conductance\na,b,0.5\nc,b,2\n");
    // The second row's empty view_factor must read as the TOML does when it leaves the key out.
    write("radiation.csv", "a,b,area,emissivity,view_factor\nb,sink,0.02,0.8,0.5\nsink,a,0.01,0.9,\n");
    // Quoted fields, a quoted number included, read as their content.
    write("loads.csv", "power,node\n3,a\n\"-1.25\",\"b\"\n");
    // Node a stays in the model file. A [tables] key takes one file name or a list, read in list
    // order.
    const std::string tables = std::string(run) + R"(
[[node]]
name = "a"
capacitance = 50
temperature = 20.5
[tables]
node = ["nodes.csv", "more-nodes.csv"]
conductor = "conductors.csv"
radiation = ["radiation.csv"]
load = "loads.csv"
)";
    const ReadResult from_tables = read(tables);
    ASSERT_TRUE(from_tables.ok()) << from_tables.error.to_string();
    const ReadResult from_toml = parse_model(toml, "model.toml");
    ASSERT_TRUE(from_toml.ok()) << from_toml.error.to_string();

    // Compared entry by entry in model order, so the node indices held by conductors and loads
    // agree as well.
    const Model &t = *from_tables.model, &m = *from_toml.model;
    ASSERT_EQ(t.nodes.size(), m.nodes.size());
    for (std::size_t i = 0; i < m.nodes.size(); ++i) {
        EXPECT_EQ(t.nodes[i].name, m.nodes[i].name);
        EXPECT_EQ(t.nodes[i].capacitance, m.nodes[i].capacitance) << m.nodes[i].name;
        EXPECT_EQ(t.nodes[i].initial_temperature, m.nodes[i].initial_temperature) << m.nodes[i].name;
        EXPECT_EQ(t.nodes[i].boundary, m.nodes[i].boundary) << m.nodes[i].name;
        EXPECT_EQ(t.nodes[i].boundary_temperature.values, m.nodes[i].boundary_temperature.values) << m.nodes[i].name;
    }
    ASSERT_EQ(t.conductors.size(), m.conductors.size());
    for (std::size_t i = 0; i < m.conductors.size(); ++i) {
        EXPECT_EQ(t.conductors[i].a, m.conductors[i].a);
        EXPECT_EQ(t.conductors[i].b, m.conductors[i].b);
        EXPECT_EQ(t.conductors[i].conductance, m.conductors[i].conductance);
    }
    ASSERT_EQ(t.radiation.size(), m.radiation.size());
    for (std::size_t i = 0; i < m.radiation.size(); ++i) {
        EXPECT_EQ(t.radiation[i].a, m.radiation[i].a);
        EXPECT_EQ(t.radiation[i].b, m.radiation[i].b);
        // Radiation is compared through its derived conductance, which combines area, emissivity
        // and view factor.
        EXPECT_EQ(t.radiation[i].conductance(), m.radiation[i].conductance());
    }
    ASSERT_EQ(t.loads.size(), m.loads.size());
    for (std::size_t i = 0; i < m.loads.size(); ++i) {
        EXPECT_EQ(t.loads[i].node, m.loads[i].node);
        EXPECT_EQ(t.loads[i].power.values, m.loads[i].power.values);
    }
    // The CSV's temperature columns must come out the same, though most nodes of the tables
    // version are not in the model file.
    EXPECT_EQ(t.run.csv_temperatures, m.run.csv_temperatures);
}

// One fault: the file that holds it, that file's whole text, and the 1-based line and column of
// the error. Line and column 0 mark an error about the file as a whole, such as an empty or
// missing table.
struct TableFault {
    const char* what;
    const char* file;  // the table it is in, or the model file
    std::string text;
    int line, column;
    const char* message;
};

// A model of one node "a" and a boundary "sink", and every kind of table, each a valid
// header and nothing more unless a case replaces it.
const TableFault table_faults[] = {
    {"unknown column", "nodes.csv", "name,temperature,capacitence\n", 1, 18, "node table: unknown column 'capacitence'"},
    {"column twice", "conductors.csv", "a,b,conductance,a\n", 1, 17, "conductor table: column 'a' given twice"},
    {"required column missing", "radiation.csv", "a,b,area\n", 1, 1,
     "radiation table: the first line names no 'emissivity' column; it must name the columns"},
    {"empty table", "loads.csv", "", 0, 0, "load table: the file is empty; its first line must name the columns"},
    {"blank table", "loads.csv", "\n  \n", 0, 0, "load table: the file is empty; its first line must name the columns"},
    {"row with a field too many", "nodes.csv", "name,temperature,capacitance\nb,1,2,3\n", 2, 7,
     "node table: the row has 4 fields, the first line 3 columns"},
    {"row with a field too few", "conductors.csv", "a,b,conductance\na,sink\n", 2, 7,
     "conductor table: the row has 2 fields, the first line 3 columns"},
    {"missing value", "nodes.csv", "name,temperature,capacitance\nb,,2\n", 2, 3, "node 'b': missing 'temperature'"},
    {"missing capacitance", "nodes.csv", "name,temperature,capacitance,boundary\nb,1,,false\n", 2, 5,
     "node 'b': missing 'capacitance'"},
    {"missing name", "nodes.csv", "name,temperature,capacitance\n ,1,2\n", 2, 2, "node table: missing 'name'"},
    {"not a number", "nodes.csv", "name,temperature,capacitance\nb,1,2 J/K\n", 2, 5,
     "node 'b': 'capacitance' must be a number, got '2 J/K'"},
    {"table in a field", "conductors.csv", "a,b,conductance\na,sink,\"[[0, 1], [50, 2]]\"\n", 2, 8,
     "conductor 'a'-'sink': 'conductance' must be a number: a table of points is given in a [[conductor]] entry of the "
     "model file, not in a CSV table"},
    {"not a finite number", "conductors.csv", "a,b,conductance\na,sink,inf\n", 2, 8,
     "conductor 'a'-'sink': 'conductance' must be a finite number"},
    {"negative capacitance", "nodes.csv", "name,temperature,capacitance\nb,1,-2.5\n", 2, 5,
     "node 'b': 'capacitance' must be >= 0 (0 for a node that holds no heat), got -2.5"},
    {"below absolute zero", "nodes.csv", "name,temperature,capacitance\nb,-300,1\n", 2, 3,
     "node 'b': 'temperature' -300 degC is not above absolute zero"},
    {"bad flag", "nodes.csv", "name,temperature,capacitance,boundary\nb,1,1,yes\n", 2, 7,
     "node 'b': 'boundary' must be true or false, got 'yes'"},
    {"bad name", "nodes.csv", "name,temperature,capacitance\n\"b c\",1,1\n", 2, 1,
     "node table: node name 'b c' must be non-empty and hold only letters, digits, '_', '-' and '.'"},
    {"name with a control character", "nodes.csv", "name,temperature,capacitance\nb\x01,1,1\n", 2, 1,
     "node table: node name 'b\\x01' must be non-empty and hold only letters, digits, '_', '-' and '.'"},
    {"node defined in the model file", "nodes.csv", "name,temperature,capacitance\nb,1,1\na,1,1\n", 3, 1,
     "node table: duplicate node name 'a' (first defined at MODEL:6)"},
    {"node defined twice in a table", "nodes.csv", "name,temperature,capacitance\nb,1,1\n\nb,1,1\n", 4, 1,
     "node table: duplicate node name 'b' (first defined on line 2)"},
    {"unknown node", "conductors.csv", "a,b,conductance\na,q,1\n", 2, 3, "conductor table: unknown node 'q'"},
    {"coupling to itself", "radiation.csv", "a,b,area,emissivity\nsink,sink,1,1\n", 2, 1,
     "radiation table: connects node 'sink' to itself"},
    {"emissivity above 1", "radiation.csv", "b,a,area,emissivity\nsink,a,1,1.5\n", 2, 10,
     "radiation 'a'-'sink': 'emissivity' must be > 0 and <= 1, got 1.5"},
    {"zero view factor", "radiation.csv", "a,b,area,emissivity,view_factor\na,sink,1,1,0\n", 2, 12,
     "radiation 'a'-'sink': 'view_factor' must be > 0 and <= 1, got 0"},
    {"load on a boundary", "loads.csv", "node,power\nsink,5\n", 2, 1,
     "load table: boundary node 'sink' holds its temperature, so a load on it has no effect"},
    {"quote left open", "loads.csv", "node,power\n\"a,5\n", 2, 1, "load table: a quoted field must end on its line"},
    {"text after a closing quote", "loads.csv", "node,power\n\"a\"x,5\n", 2, 4,
     "load table: text after a quoted field's closing quote"},
    {"columns count characters", "nodes.csv", "name,temperature,capacitance\n\"\xc3\xa9\",1,1\n", 2, 1,
     "node table: node name '\xc3\xa9' must be non-empty and hold only letters, digits, '_', '-' and '.'"},
    {"column after a non-ASCII character", "loads.csv", "power,node\n\"\xc3\xa9\" , x\n", 2, 7,
     "load table: unknown node 'x'"},
    // The check of nodes without capacitance points into the table that defines them.
    {"arithmetic node coupled to nothing", "nodes.csv", "name,temperature,capacitance\nb,1,0\n", 2, 5,
     "node 'b' holds no heat (capacitance 0) and is coupled to no node that holds heat, nor to a boundary node, so its "
     "temperature is undefined"},
    {"table missing", "missing.csv", "", 0, 0, "cannot open the table: No such file or directory"},
};

// gtest finds this by argument-dependent lookup and names a failing case by its what text, instead
// of printing the struct's bytes.
void PrintTo(const TableFault& c, std::ostream* out) { *out << c.what; }

// Each case runs in a fresh ModelTables folder, so one case's tables are gone before the next.
class TableFaults : public ModelTables, public testing::WithParamInterface<TableFault> {};

TEST_P(TableFaults, AreReportedAtTheirFileLineAndColumn) {
    const TableFault& c = GetParam();
    // Every table starts as a bare valid header; the case then overwrites only its own file.
    write("nodes.csv", "name,temperature,capacitance\n");
    write("conductors.csv", "a,b,conductance\n");
    write("radiation.csv", "a,b,area,emissivity\n");
    write("loads.csv", "node,power\n");
    // For missing.csv nothing is written, and the model's load entry names that file instead.
    const bool missing = std::string(c.file) == "missing.csv";
    if (!missing) write(c.file, c.text);
    const ReadResult result = read(std::string(run) + R"(
[[node]]
name = "a"
capacitance = 1
temperature = 0
[[node]]
name = "sink"
boundary = true
temperature = -270
[tables]
node = "nodes.csv"
conductor = "conductors.csv"
radiation = "radiation.csv"
load = ")" + (missing ? "missing.csv" : "loads.csv") + "\"\n");
    ASSERT_FALSE(result.ok());
    std::string message = c.message;
    // The model file's full path depends on the temp folder, so MODEL in an expected message is
    // replaced by it: MODEL:6 becomes that path followed by :6.
    if (const auto at = message.find("MODEL"); at != std::string::npos) message.replace(at, 5, path("model.toml"));
    // The error names the table that holds the fault, even when the clash is with a node of
    // model.toml.
    EXPECT_EQ(result.error.file, path(c.file));
    EXPECT_EQ(result.error.message, message);
    EXPECT_EQ(result.error.line, c.line);
    // Columns are 1-based at the field's first character: in "name,temperature,capacitence" the
    // third column starts at 5 + 12 + 1 = 18, and in "b,,2" the empty temperature is at 3.
    EXPECT_EQ(result.error.column, c.column);
}

// One test per entry of table_faults, in their order.
INSTANTIATE_TEST_SUITE_P(Cases, TableFaults, testing::ValuesIn(table_faults));

// How the model file names its tables.
TEST_F(ModelTables, NamedWronglyAreReportedInTheModelFile) {
    const struct {
        const char* tables;
        int line, column;
        const char* message;
    } cases[] = {
        {"nodes = \"n.csv\"\n", 9, 1, "[tables]: unknown key 'nodes' (did you mean 'node'?)"},
        {"node = 3\n", 9, 8, "[tables]: a table of 'node' must be a string, not an integer"},
        {"node = [\"\"]\n", 9, 9, "[tables]: a table's file name is empty"},
    };
    for (const auto& c : cases) {
        const ReadResult result = read(std::string(run) + "[[node]]\nname = \"a\"\ncapacitance = 1\ntemperature = 0\n"
                                                          "[tables]\n" + c.tables);
        ASSERT_FALSE(result.ok()) << c.tables;
        EXPECT_EQ(result.error.file, path("model.toml"));
        EXPECT_EQ(result.error.message, c.message);
        EXPECT_EQ(result.error.line, c.line) << c.tables;
        EXPECT_EQ(result.error.column, c.column) << c.tables;
    }
    // 'tables' given as a plain value before any section is refused at the top level.
    const ReadResult result = read("tables = 1\n" + std::string(run));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error.message, "top level: 'tables' must be a table, written [tables]");
}

// Names found among thousands, over tables that outgrow what the first one made room for,
// and a conductor table longer than the reader's buffer: each row names the right nodes, and
// a name defined twice or never is still caught.
TEST_F(ModelTables, FindEachNodeAmongThousands) {
    // 2000 nodes in the first table and 3000 in the second; 14 rounds over the chain's 4999 links
    // give 69986 conductors.
    constexpr int first = 2000, nodes = 5000, rounds = 14;
    const auto name = [](int i) { return "n" + std::to_string(i); };
    std::string nodes_1 = "name,temperature,capacitance\n", nodes_2 = nodes_1, conductors = "a,b,conductance\n";
    for (int i = 0; i < nodes; ++i) (i < first ? nodes_1 : nodes_2) += name(i) + ",20,1\n";
    // Conductor k joins n(k mod 4999) to the next node; k = 5000, for example, joins n1 and n2.
    for (int k = 0; k < rounds * (nodes - 1); ++k)
        conductors += name(k % (nodes - 1)) + "," + name(k % (nodes - 1) + 1) + ",0.5\n";
    // Makes sure the conductor table really is over 2^20 bytes, so it still tests a long table if
    // its row format changes.
    ASSERT_GT(conductors.size(), std::size_t{1} << 20);
    write("nodes-1.csv", nodes_1);
    write("nodes-2.csv", nodes_2);
    write("conductors.csv", conductors);
    // The loads name the last node first and the first node last.
    write("loads.csv", "node,power\n" + name(nodes - 1) + ",1\n" + name(0) + ",2\n");
    const std::string tables = std::string(run) +
                               "[tables]\nnode = ['nodes-1.csv', 'nodes-2.csv']\nconductor = 'conductors.csv'\n"
                               "load = 'loads.csv'\n";
    const ReadResult result = read(tables);
    ASSERT_TRUE(result.ok()) << result.error.to_string();
    const Model& model = *result.model;
    ASSERT_EQ(model.nodes.size(), std::size_t{nodes});
    ASSERT_EQ(model.conductors.size(), std::size_t{rounds * (nodes - 1)});
    for (std::size_t k = 0; k < model.conductors.size(); ++k) {
        // Node indices equal the numbers in the names because the nodes keep the order of their
        // table rows.
        ASSERT_EQ(model.conductors[k].a, k % (nodes - 1)) << k;
        ASSERT_EQ(model.conductors[k].b, k % (nodes - 1) + 1) << k;
    }
    ASSERT_EQ(model.loads.size(), 2u);
    EXPECT_EQ(model.loads[0].node, std::size_t{nodes - 1});
    EXPECT_EQ(model.loads[1].node, 0u);

    write("nodes-2.csv", nodes_2 + name(1234) + ",20,1\n");
    ReadResult again = read(tables);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error.to_string(), path("nodes-2.csv") + ":" + std::to_string(nodes - first + 2) +
                                           ":1: node table: duplicate node name 'n1234' (first defined at " +
                                           path("nodes-1.csv") + ":1236)");
    // Restores the second table, so the only fault left is n5000, one past the last node n4999.
    write("nodes-2.csv", nodes_2);
    write("loads.csv", "node,power\nn5000,1\n");
    again = read(tables);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error.to_string(), path("loads.csv") + ":2:1: load table: unknown node 'n5000'");
}

// A model of nodes only in tables, and a table named by an absolute path.
TEST_F(ModelTables, MayHoldEveryNode) {
    // With no [[node]] in the model file, indices follow the table rows: x is 0 and y is 1.
    write("nodes.csv", "name,temperature,capacitance\nx,1,2\ny,3,4\n");
    const ReadResult result =
        read(std::string(run) + "[tables]\nnode = '" + path("nodes.csv") + "'\n");
    ASSERT_TRUE(result.ok()) << result.error.to_string();
    ASSERT_EQ(result.model->nodes.size(), 2u);
    EXPECT_EQ(result.model->nodes[1].name, "y");
    EXPECT_EQ(result.model->find_node("y"), 1u);
}

// A misspelt node of a table is named, with why even the right name cannot be set.
TEST_F(ModelTables, AnOverrideNearARowNamesTheRow) {
    // battery and tray exist only as table rows, and sink only in the model file; this decides
    // which hint each message below gives.
    write("nodes.csv", "name,temperature,capacitance\nbattery,20,900\ntray,20,300\n");
    write("model.toml", std::string(run) + "[[node]]\nname = \"sink\"\nboundary = true\ntemperature = 0\n"
                                           "[tables]\nnode = \"nodes.csv\"\n");
    const struct {
        const char* set;
        const char* error;
    } cases[] = {
        {"node.batery.temperature=0",
         "--set node.batery.temperature=0: the model file has no node 'batery' (did you mean node.battery.temperature? "
         "node 'battery' is a row of its [tables], and a row cannot be set: give the node in the model file)"},
        {"node.snk.temperature=0",
         "--set node.snk.temperature=0: the model has no node 'snk' (did you mean node.sink.temperature?); the rows of "
         "its [tables] cannot be set"},
        {"node.radiator.temperature=0",
         "--set node.radiator.temperature=0: the model has no node 'radiator'; the rows of its [tables] cannot be set"},
    };
    // Each override must parse; only read_model, which knows where each node came from, refuses
    // it.
    for (const auto& c : cases) {
        std::string error;
        const std::optional<Override> o = parse_override(c.set, error);
        ASSERT_TRUE(o) << error;
        const ReadResult read = read_model(path("model.toml"), {*o});
        ASSERT_FALSE(read.ok()) << c.set;
        EXPECT_EQ(read.error.to_string(), c.error);
    }
}

}  // namespace
}  // namespace zelhost

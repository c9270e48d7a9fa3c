// The five service routines that zelhost serves from the model, called as the library calls
// them: by address, with the hidden lengths last. Canary bytes after each field catch a
// routine that writes past the length it was told.
#include "model/read_model.h"
#include "service/host_services.h"
#include "service/service_data.h"
#include "test_models.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The routines as zelhost exports them, declared from the service table.
#include "zelhost_services.h"

namespace zelhost {
namespace {

// The model every test in this file reads from. The identifiers 101 and 5, the group HEATERS, and
// the node names and long names expected below are all taken from it.
const std::string model_text = test_model("served.toml");

// The model is parsed once per suite and shared by every test, including the parameterized suites
// derived from this fixture. Each test serves it on entry and withdraws it on exit, so the
// routines never keep a pointer to the model after TearDownTestSuite deletes it.
class ServedServices : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ReadResult read = parse_model(model_text, "served.toml");
        ASSERT_TRUE(read.ok()) << read.error.to_string();
        // The parsed model is moved to the heap. The fixture owns it until TearDownTestSuite.
        model_ = new Model(std::move(*read.model));
    }
    static void TearDownTestSuite() {
        delete model_;
        model_ = nullptr;
    }
    void SetUp() override { serve_model(model_); }
    void TearDown() override { serve_model(nullptr); }
    static Model* model_;
};
Model* ServedServices::model_ = nullptr;

// A field of the given length followed by canary bytes.
struct Field {
    // A Field(7) holds 15 bytes of '#'. A routine told the length 7 may change bytes 0 to 6 only,
    // and bytes 7 to 14 must still read "########" afterwards.
    explicit Field(std::size_t length) : length(length), bytes(length + 8, '#') {}
    std::string text() const { return std::string(bytes.data(), length); }
    bool canaries_intact() const { return std::string(bytes.data() + length, 8) == "########"; }
    std::size_t length;
    std::vector<char> bytes;
};

// Sequence 0 asks for the count of entities, which the routine writes into the third argument. Any
// other sequence asks for an identifier in the second argument and sets the third to 0. Sequence 3
// lies past the count of 2 and, like -1, yields identifier 0.
TEST_F(ServedServices, GenericIndexCountsThenHandsOutIdentifiers) {
    const std::int32_t zero = 0;
    std::int32_t second = 99, count = -1;
    GENERICINDEX(&zero, &second, &count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(second, 99) << "the counting call writes only the count";

    const struct {
        std::int32_t sequence, identifier;
    } cases[] = {{1, 101}, {2, 5}, {3, 0}, {-1, 0}};
    for (const auto& c : cases) {
        std::int32_t identifier = -7, third = -7;
        GENERICINDEX(&c.sequence, &identifier, &third);
        EXPECT_EQ(identifier, c.identifier) << "entity " << c.sequence;
        EXPECT_EQ(third, 0);
    }
}

// The four lengths are passed as the hidden trailing arguments. The reals and integers are the
// entity's values, expected as the leading part of the output arrays.
struct GenericCase {
    const char* what;
    std::int32_t identifier;
    std::int64_t lengths[4];
    const char* texts[4];  // as the fields read back, as long as their lengths
    std::vector<float> reals;
    std::vector<std::int32_t> integers;
};

class GenericCases : public ServedServices, public testing::WithParamInterface<GenericCase> {};

// Both arrays start at -1 in all 106 slots. The first slot past the expected values must still be
// -1, which shows the routine wrote no further.
TEST_P(GenericCases, FillsNoMoreThanTheLengthsSay) {
    const GenericCase& c = GetParam();
    std::vector<Field> fields;
    // A zero or negative length gives an empty field whose canaries start at byte 0. A single byte
    // written for the length -4 would therefore show.
    for (std::int64_t length : c.lengths) fields.emplace_back(length > 0 ? static_cast<std::size_t>(length) : 0);
    std::vector<float> reals(106, -1.0f);
    std::vector<std::int32_t> integers(106, -1);
    std::int32_t n = -1;
    GENERIC(&c.identifier, fields[0].bytes.data(), fields[1].bytes.data(), fields[2].bytes.data(),
            fields[3].bytes.data(), reals.data(), integers.data(), &n, c.lengths[0], c.lengths[1], c.lengths[2],
            c.lengths[3]);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(fields[i].text(), c.texts[i]) << c.what << ", field " << i + 1;
        EXPECT_TRUE(fields[i].canaries_intact()) << c.what << ", field " << i + 1;
    }
    // n reports how many reals the entity has. The unknown identifier gives 0.
    EXPECT_EQ(n, static_cast<std::int32_t>(c.reals.size()));
    EXPECT_EQ(std::vector<float>(reals.begin(), reals.begin() + static_cast<long>(c.reals.size())), c.reals);
    EXPECT_EQ(reals[c.reals.size()], -1.0f) << "nothing past the entity's reals";
    EXPECT_EQ(std::vector<std::int32_t>(integers.begin(), integers.begin() + static_cast<long>(c.integers.size())),
              c.integers);
    EXPECT_EQ(integers[c.integers.size()], -1) << "nothing past the entity's integers";
}

// 34 characters plus 46 blanks make the 80 the library passes. text80 below is likewise 6 plus 74.
const std::string desc80 = "Time Variable Heater Control: test" + std::string(46, ' ');
const std::string text80 = "second" + std::string(74, ' ');
const std::string blank80(80, ' ');

// The short case truncates instead of padding: "Time Varia" is the first 10 characters. The
// unknown identifier blanks every field over its full length. The name generator numbers the
// cases, because the what texts hold spaces that a test name may not contain.
INSTANTIATE_TEST_SUITE_P(
    Entities, GenericCases,
    testing::Values(
        GenericCase{"the library's lengths", 101, {80, 80, 7, 7}, {desc80.c_str(), text80.c_str(), "HEATERS", "       "},
                    {25, 20, 60, 600, 1.5f}, {7, -2}},
        GenericCase{"short fields", 101, {10, 3, 4, 2}, {"Time Varia", "sec", "HEAT", "  "}, {25, 20, 60, 600, 1.5f}, {7, -2}},
        GenericCase{"zero and negative lengths", 5, {0, -4, 1, 0}, {"", "", " ", ""}, {}, {}},
        GenericCase{"unknown identifier", 77, {80, 80, 7, 7}, {blank80.c_str(), blank80.c_str(), "       ", "       "}, {}, {}}),
    [](const testing::TestParamInfo<GenericCase>& info) { return "case" + std::to_string(info.index); });

// The name is compared over its given length only. "HEATERSX" read over 7 characters matches
// HEATERS, while "HEATERS" read over 4 is "HEAT" and matches nothing. Case matters. Positions are
// listed in group order, so 4 appears twice.
TEST_F(ServedServices, NamarGivesGroupPositionsFromOne) {
    const struct {
        const char* name;
        std::int64_t length;
        std::vector<std::int32_t> positions;  // empty with found = false: count 0, list untouched
        bool found;
    } cases[] = {
        {"HEATERS", 7, {4, 1, 4}, true},    {"NONE   ", 7, {}, true},  {"HEATERSX", 7, {4, 1, 4}, true},
        {"heaters", 7, {}, false},          {"HEAT   ", 7, {}, false}, {"HEATERS", 4, {}, false},
    };
    for (const auto& c : cases) {
        std::vector<std::int32_t> list(5, -3);
        std::int32_t count = -3;
        // A group that is found but empty ("NONE") and a name that is not found both give count 0.
        // In both cases the list keeps its -3 values.
        NAMAR(c.name, list.data(), &count, c.length);
        EXPECT_EQ(count, static_cast<std::int32_t>(c.positions.size())) << c.name << "/" << c.length;
        for (std::size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(list[i], i < c.positions.size() ? c.positions[i] : -3) << c.name << " at " << i;
    }
}

// The name is blank-padded or cut to the length. "sensor_b" told 7 becomes "sensor_", and
// positions 0 and 5 lie outside the nodes and give blanks.
TEST_F(ServedServices, NameexpNamesTheNodeAtAPosition) {
    const struct {
        std::int32_t position;
        std::size_t length;
        const char* text;
    } cases[] = {{1, 7, "a      "}, {2, 7, "sensor_"}, {2, 10, "sensor_b  "}, {0, 7, "       "}, {5, 3, "   "}};
    for (const auto& c : cases) {
        Field field(c.length);
        std::int32_t position = c.position;
        NAMEEXP(&position, field.bytes.data(), static_cast<std::int64_t>(c.length));
        EXPECT_EQ(field.text(), c.text) << "position " << c.position;
        EXPECT_TRUE(field.canaries_intact());
    }
}

struct LongNameCase {
    const char* what;
    std::int32_t mode;
    const char* short_name;  // at most 8 characters, blank-padded on the way in
    const char* long_name;   // at most 80
    std::int32_t mode_after;
    const char* short_after;  // what the 8 packed characters hold afterwards
    const char* long_after;   // the first characters of the 80, the rest blanks
    std::int32_t short_length_after, long_length_after;  // -1: left alone
};

class LongNameCases : public ServedServices, public testing::WithParamInterface<LongNameCase> {};

// LONGNAME_DLL takes the names as float storage, so the characters are copied in and out through
// float arrays of the same byte count: 8 bytes for the short name and 80 for the long. Both
// lengths start at -1, so a length the routine did not write stays -1.
TEST_P(LongNameCases, TranslatesBetweenNodeNamesAndLongNames) {
    const LongNameCase& c = GetParam();
    char short_name[8], long_name[80];
    assign_blank_padded(short_name, sizeof short_name, c.short_name);
    assign_blank_padded(long_name, sizeof long_name, c.long_name);
    float short_packed[2], long_packed[20];
    std::memcpy(short_packed, short_name, sizeof short_name);
    std::memcpy(long_packed, long_name, sizeof long_name);
    std::int32_t mode = c.mode, long_length = -1, short_length = -1;
    LONGNAME_DLL(short_packed, long_packed, nullptr, &long_length, &mode, &short_length);

    EXPECT_EQ(mode, c.mode_after) << c.what;
    std::memcpy(short_name, short_packed, sizeof short_name);
    std::memcpy(long_name, long_packed, sizeof long_name);
    char expected_short[8], expected_long[80];
    assign_blank_padded(expected_short, sizeof expected_short, c.short_after);
    assign_blank_padded(expected_long, sizeof expected_long, c.long_after);
    EXPECT_EQ(std::string(short_name, 8), std::string(expected_short, 8)) << c.what;
    EXPECT_EQ(std::string(long_name, 80), std::string(expected_long, 80)) << c.what;
    EXPECT_EQ(short_length, c.short_length_after) << c.what;
    EXPECT_EQ(long_length, c.long_length_after) << c.what;
}

// Mode 1 maps short to long and writes 23, the length of "Heater plate, left half". Mode 2 maps
// long to short and writes 8. Mode 3 tries the short name and then the long one, so "zz" is found
// through the long name. A failed lookup sets mode 0 and leaves names and lengths as they were.
// Modes 0 and 4 change nothing.
INSTANTIATE_TEST_SUITE_P(
    Modes, LongNameCases,
    testing::Values(
        LongNameCase{"short to long", 1, "a", "", 1, "a", "Heater plate, left half", -1, 23},
        LongNameCase{"long to short", 2, "", "Sensor on the bracket", 2, "sensor_b", "Sensor on the bracket", 8, -1},
        LongNameCase{"both, found by the short name", 3, "sensor_b", "", 3, "sensor_b", "Sensor on the bracket", 8, 21},
        LongNameCase{"both, found by the long name", 3, "zz", "Heater plate, left half", 3, "a", "Heater plate, left half", 1, 23},
        LongNameCase{"unknown short name", 1, "q", "keep", 0, "q", "keep", -1, -1},
        LongNameCase{"node without a long name", 1, "c", "", 0, "c", "", -1, -1},
        LongNameCase{"name too long for a short form", 2, "", "A node without a short form", 0, "",
                     "A node without a short form", -1, -1},
        LongNameCase{"mode 0 asks nothing", 0, "a", "", 0, "a", "", -1, -1},
        LongNameCase{"mode 4 asks nothing", 4, "a", "", 4, "a", "", -1, -1}),
    [](const testing::TestParamInfo<LongNameCase>& info) { return "case" + std::to_string(info.index); });

// Tracing is a global switch. ZELINT is called before it is on and leaves no line, NOCOND is
// called while it is on and leaves one. The switch is turned off again so no later test is traced.
TEST(UnservedServices, YieldZeroAndAreReportedOnlyWhenTraced) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(ZELINT(), 0.0f);
    trace_unserved_services(true);
    EXPECT_EQ(NOCOND(), 0);
    trace_unserved_services(false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "zelhost: NOCOND called; the stand-in host does nothing for it\n");
}

// This test lies outside the fixture, so it withdraws the model itself. With none served, the
// count is 0 and NAMAR finds no group.
TEST(ServedServices_NoModel, AnswerAsAnEmptyModel) {
    serve_model(nullptr);
    const std::int32_t zero = 0;
    std::int32_t count = -1, second = 0;
    GENERICINDEX(&zero, &second, &count);
    EXPECT_EQ(count, 0);
    std::int32_t list[1] = {-3}, n = -3;
    NAMAR("HEATERS", list, &n, 7);
    EXPECT_EQ(n, 0);
}

}  // namespace
}  // namespace zelhost

/*
 * Tests the service layer's model lookups: counting generic entities, mapping a one-based sequence
 * number to an identifier, finding an entity by its identifier, resolving a group name to node
 * positions, and handling blank-padded names. The model built by two_entities feeds the lookup
 * tests. The padding tests work on plain strings and a char buffer.
 */
#include "service/service_data.h"
#include "text/format.h"

#include <gtest/gtest.h>

#include <string>

namespace zelhost {
namespace {

Model two_entities() {
    Model model;
    model.nodes = {Node{"a", 1, 0, false}, Node{"b", 1, 0, false}, Node{"c", 1, 0, false}};
    // HTR holds the indices {2, 0, 2}, and group_node_positions reports them plus one, so the
    // expected result is {3, 1, 3}.
    model.groups = {NodeGroup{"HTR", {2, 0, 2}}, NodeGroup{"SENSORS", {1}}, NodeGroup{"NONE", {}}};
    GenericEntity first;
    first.identifier = 101;
    first.description = "Time Variable Heater Control";
    GenericEntity second;
    second.identifier = 7;
    second.description = "other";
    model.generics = {first, second};
    return model;
}

TEST(GenericEntities, AreCountedAndFoundBySequenceThenIdentifier) {
    const Model model = two_entities();
    EXPECT_EQ(generic_entity_count(model), 2);
    // Sequence numbers follow the order of model.generics from 1, so 0 and count + 1 both give
    // nullopt.
    EXPECT_EQ(generic_identifier(model, 1), 101);
    EXPECT_EQ(generic_identifier(model, 2), 7);
    EXPECT_EQ(generic_identifier(model, 0), std::nullopt);
    EXPECT_EQ(generic_identifier(model, 3), std::nullopt);

    ASSERT_NE(find_generic_entity(model, 7), nullptr);
    EXPECT_EQ(find_generic_entity(model, 7)->description, "other");
    // The result points into model.generics itself, not at a copy.
    EXPECT_EQ(find_generic_entity(model, 101), &model.generics[0]);
    // A sequence number is not an identifier.
    EXPECT_EQ(find_generic_entity(model, 1), nullptr);
}

struct GroupCase {
    const char* padded_name;
    // nullopt means no group has that name, while an empty vector is a named group with no nodes,
    // as NONE is.
    std::optional<std::vector<std::int32_t>> positions;
};

class GroupPositions : public testing::TestWithParam<GroupCase> {};

TEST_P(GroupPositions, AreTheNodePositionsFromOne) {
    EXPECT_EQ(group_node_positions(two_entities(), GetParam().padded_name), GetParam().positions);
}

INSTANTIATE_TEST_SUITE_P(
    Names, GroupPositions,
    testing::Values(GroupCase{"HTR    ", std::vector<std::int32_t>{3, 1, 3}},  // order and repeats kept
                    GroupCase{"HTR", std::vector<std::int32_t>{3, 1, 3}},
                    GroupCase{"SENSORS", std::vector<std::int32_t>{2}},
                    GroupCase{"NONE   ", std::vector<std::int32_t>{}},
                    GroupCase{"htr    ", std::nullopt},  // case matters
                    GroupCase{" HTR   ", std::nullopt},  // leading blanks matter
                    GroupCase{"HT     ", std::nullopt}, GroupCase{"       ", std::nullopt}));

struct PaddedCase {
    const char* a;
    const char* b;
    bool equal;
};

class BlankPadded : public testing::TestWithParam<PaddedCase> {};

// The host's names are compared as Fortran compares them: the shorter padded with blanks.
TEST_P(BlankPadded, ComparesAsIfTheShorterWereBlankPadded) {
    // Each pair is checked both ways round, so the comparison must be symmetric.
    EXPECT_EQ(without_trailing_blanks(GetParam().a) == without_trailing_blanks(GetParam().b), GetParam().equal);
    EXPECT_EQ(without_trailing_blanks(GetParam().b) == without_trailing_blanks(GetParam().a), GetParam().equal);
}

INSTANTIATE_TEST_SUITE_P(Pairs, BlankPadded,
                         testing::Values(PaddedCase{"AB", "AB   ", true}, PaddedCase{"", "   ", true},
                                         PaddedCase{"AB", "ABC", false}, PaddedCase{"AB", "AB  C", false},
                                         PaddedCase{"AB", "ab", false}, PaddedCase{"AB", " AB", false}));

TEST(BlankPadded, AssignmentPadsOrTruncates) {
    // Seven characters plus a terminator; the width passed is 7, so the eighth byte must stay
    // '\0'.
    char field[8] = "#######";
    assign_blank_padded(field, 7, "HTR");
    // "HTR" fills three of the seven characters and the other four become blanks.
    EXPECT_EQ(std::string(field, 8), std::string("HTR    \0", 8));
    // "HEATERS1" has eight characters, so it is cut to the first seven.
    assign_blank_padded(field, 7, "HEATERS1");
    EXPECT_EQ(std::string(field, 8), std::string("HEATERS\0", 8));
}

}  // namespace
}  // namespace zelhost

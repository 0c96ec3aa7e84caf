/*
 * Checks that "^"-prefixed member lists and "|"-prefixed partition lists parse and print back
 * unchanged, that an empty group survives, that an empty text reports -1, and that a non-numeric
 * id is refused.
 */
#include "project/MemberLists.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace kalvon {
namespace {

TEST(MemberLists, ArrayFormsRoundTrip) {
    EXPECT_EQ(parseMemberList("^3^17^42"), (Members{3, 17, 42}));
    EXPECT_EQ(parseMemberList(""), Members{});
    EXPECT_EQ(toMemberList({3, 17, 42}), "^3^17^42");
    EXPECT_EQ(parsePartitionList("|^1^2||^3"), (std::vector<Members>{{1, 2}, {}, {3}}));
    EXPECT_EQ(toPartitionList({{1, 2}, {3}}), "|^1^2|^3");
    EXPECT_EQ(reportedCount(""), -1);
    EXPECT_EQ(reportedCount("^4^5"), 2);
    EXPECT_EQ(test::errorOf([] { parseMemberList("^1^x"); }), "Error: not a row id: \"x\"");
}

} // namespace
} // namespace kalvon

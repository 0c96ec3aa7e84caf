#include "engine/Combinations.h"

#include "engine/GroupLists.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace kalvon {
namespace {

TEST(CombinationsTest, SmallListsInTheDocumentedOrder) {
    EXPECT_EQ(combinationLines(2), (std::vector<std::string>{"^1"}));
    EXPECT_EQ(combinationLines(3), (std::vector<std::string>{"^1", "^1^2", "^1^3"}));
    EXPECT_EQ(combinationLines(4), (std::vector<std::string>{"^1", "^1^2", "^1^3", "^1^4", "^1^2^3",
                                                             "^1^2^4", "^1^3^4"}));
    EXPECT_EQ(combinationFileName(10), "nCr_10Cr.txt");
}

// The template's files are the generator's output, and every file lists each
// unordered two-way division exactly once.
TEST(CombinationsTest, TemplateFilesHoldEveryDivisionOnce) {
    for (int n = 2; n <= 16; ++n) {
        SCOPED_TRACE(n);
        const std::string path = test::templateDir() + "util/" + combinationFileName(n);
        std::string expected;
        for (const auto& line : combinationLines(n)) expected += line + "\r\n";
        ASSERT_EQ(test::readFile(path), expected);

        const auto lines = test::fileLines(path);
        ASSERT_EQ(lines.size(), (std::size_t{1} << (n - 1)) - 1);
        std::set<unsigned> divisions;
        for (const auto& line : lines) {
            const Members side = parseMemberList(line);
            ASSERT_FALSE(side.empty());
            ASSERT_LT(side.size(), static_cast<std::size_t>(n));
            unsigned mask = 0;
            for (std::size_t k = 0; k < side.size(); ++k) {
                ASSERT_GE(side[k], 1);
                ASSERT_LE(side[k], n);
                if (k > 0) {
                    ASSERT_LT(side[k - 1], side[k]);
                }
                mask |= 1u << (side[k] - 1);
            }
            // A division and its mirror are the same division.
            const unsigned canonical = (mask & 1u) ? mask : (((1u << n) - 1) ^ mask);
            ASSERT_TRUE(divisions.insert(canonical).second) << line;
        }
    }
}

} // namespace
} // namespace kalvon

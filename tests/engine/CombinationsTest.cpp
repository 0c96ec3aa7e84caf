/*
 * Tests the generator of two-way division lists for n groups and the readers and writers of their
 * files. Each line is a "^"-joined list of the groups on side 1, and side 2 is every other group.
 * The tests check four things: small lists in their exact order, that shipped template files match
 * the generator byte for byte, that written files read back line for line, and that faulty lines
 * are reported with their file path and line number.
 */
#include "engine/Combinations.h"

#include "engine/GroupLists.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    // Masks use bit g-1 for group g, so n up to 16 stays well inside an unsigned.
    for (int n = 2; n <= 16; ++n) {
        SCOPED_TRACE(n);
        const std::string path = test::templateDir() + "util/" + combinationFileName(n);
        std::string expected;
        // Template files end every line, the last included, with CRLF.
        for (const auto& line : combinationLines(n)) expected += line + "\r\n";
        ASSERT_EQ(test::readFile(path), expected);

        const auto lines = test::fileLines(path);
        // There are 2^n-2 non-empty proper subsets, halved because a subset and its mirror are one
        // division; n=3 gives 3, matching the list above.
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
                    // Strictly ascending order also rules out a group named twice.
                    ASSERT_LT(side[k - 1], side[k]);
                }
                mask |= 1u << (side[k] - 1);
            }
            // A division and its mirror are the same division.
            const unsigned canonical = (mask & 1u) ? mask : (((1u << n) - 1) ^ mask);
            // For n=3, side {2,3} (mask 0b110) maps to 0b001, so a repeat of side {1} fails the
            // insert.
            ASSERT_TRUE(divisions.insert(canonical).second) << line;
        }
    }
}

// What the writer writes, the reader reads back: every division's side 1 in
// the file's order, and side 2 as the other groups.
TEST(CombinationsTest, WrittenFilesReadBackDivisionForDivision) {
    test::TempDir dir;
    for (int n = 2; n <= 8; ++n) {
        SCOPED_TRACE(n);
        writeCombinationFile(diskFiles(), dir.path(), n);
        const std::vector<Division> read = readCombinationFile(diskFiles(), dir.path() + combinationFileName(n), n);
        const std::vector<std::vector<int>> written = twoWayDivisions(n);
        ASSERT_EQ(read.size(), written.size());
        for (std::size_t j = 0; j < read.size(); ++j) {
            EXPECT_EQ(read[j].line, toMemberList(written[j]));
            EXPECT_EQ(read[j].groups, written[j]);
            Members others;
            // Scanning 1..n keeps the complement ascending, as its text is compared verbatim.
            for (int g = 1; g <= n; ++g)
                if (std::find(written[j].begin(), written[j].end(), g) == written[j].end()) others.push_back(g);
            EXPECT_EQ(read[j].complement, toMemberList(others));
        }
    }
}

TEST(CombinationsTest, FaultyLinesAreNamedWithTheirFileAndLine) {
    const struct {
        std::vector<std::string> lines;
        std::string error; // the path and line follow it
    } cases[] = {
        {{"^1", "1^2"}, "the division \"1^2\" is not a list of group numbers (", },
        {{"^1^4"}, "the division \"^1^4\" names \"4\", not a group from 1 to 3 ("},
        {{"^1^ 2"}, "the division \"^1^ 2\" names \" 2\", not a group from 1 to 3 ("},
        {{"^2^2"}, "the division \"^2^2\" names group 2 twice ("},
        {{"^1^2^3"}, "the division \"^1^2^3\" leaves side 2 empty ("},
        {{"^1", "^2", "^1"}, "the division \"^1\" repeats line 1 ("},
    };
    test::TempDir dir;
    // Every case is read as three groups, so "4" is out of range and "^1^2^3" leaves nothing for
    // side 2.
    const std::string path = dir.path() + combinationFileName(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        writeLines(path, c.lines);
        // The faulty line is the last of each case, so its number is the line count.
        const std::string line = ", line " + std::to_string(c.lines.size()) + ")";
        EXPECT_EQ(test::errorOf([&] { readCombinationFile(diskFiles(), path, 3); }), "Error: " + c.error + path + line);
    }
}

} // namespace
} // namespace kalvon

#include "project/SourceTable.h"

#include "platform/Error.h"
#include "project/Workbench.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace kalvon {
namespace {

using test::errorOf;

TEST(SourceTable, ReadsIdsLinesValuesAndTheMissingMask) {
    const SourceTable t =
        parseSourceTable("p.src", NodeLines({"id\ta\tb\tc", "4\t1.5\t\t2", "", "9\tx\t3"}));
    EXPECT_EQ(t.header, "id\ta\tb\tc");
    EXPECT_EQ(t.columns, 3u);
    EXPECT_EQ(t.ids, (std::vector<std::string>{"4", "", "9"}));
    EXPECT_EQ(t.lines, (std::vector<long>{2, 3, 4}));
    EXPECT_EQ(t.fieldCounts, (std::vector<std::size_t>{4, 1, 3}));
    EXPECT_TRUE(t.emptyLine(1));
    // Empty, beyond the end of the line, or not a number: missing.
    EXPECT_EQ(t.present, (std::vector<unsigned char>{1, 0, 1, 0, 0, 0, 0, 1, 0}));
    EXPECT_EQ(t.row(0)[0], 1.5);
    EXPECT_EQ(t.row(0)[1], maxDouble);
    EXPECT_EQ(t.row(2)[1], 3.0);
    EXPECT_FALSE(t.complete());
    EXPECT_EQ(t.cellError(2, 0), "Error: p.src, line 4, field 1: \"x\" is not a number");
    EXPECT_EQ(t.cellError(0, 1), "Error: p.src, line 2, field 2: \"\" is not a number");

    const SourceTable ids = parseSourceTable("p.src", NodeLines({"id\ta", "4\tx"}), SourceCells::Skip);
    EXPECT_EQ(ids.ids, std::vector<std::string>{"4"});
    EXPECT_TRUE(ids.values.empty() && ids.notNumbers.empty());
}

// A row id is the digits the project's files write and nothing else: a
// damaged field must not round or trim its way to a real row.
TEST(SourceTable, RowIdsAreDigitsAlone) {
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"7", 7}, {"12", 12}, {"-3", -3}, {"007", 7}, {"40000", 40000},
        {" 7", std::nullopt}, {"7 ", std::nullopt}, {"7.4", std::nullopt}, {"7.0", std::nullopt},
        {"+7", std::nullopt}, {"1e3", std::nullopt}, {"", std::nullopt}, {"7\r", std::nullopt},
        {"2147483648", std::nullopt},
    };
    for (const auto& [field, id] : cases) {
        SCOPED_TRACE(field);
        EXPECT_EQ(rowId(field), id);
    }
}

// Cells taken from rows read before give the very table a fresh reading
// gives: ids, line numbers, field counts, values, missing cells and faults.
TEST(SourceTable, RowsReadBeforeGiveTheTableAFreshReadingGives) {
    ParsedRows memo;
    parseSourceTable("p.src", NodeLines({"id\ta\tb", "1\t1.5\t2", "2\t\t4", "3\tx\t5", "4\t7", "5\t1\t2\t3"}),
                     SourceCells::Read, &memo);
    ASSERT_EQ(memo.size(), 4u) << "a row holding a text that is no number is not kept";

    // Rows 1, 2 and 5 (a field beyond the columns) as read, row 1 again,
    // row 4 with other text, row 3 still not a number, an empty line, a row
    // never read.
    const NodeLines lines({"id\ta\tb", "2\t\t4", "1\t1.5\t2", "5\t1\t2\t3", "4\t7\t\t", "1\t1.5\t2", "3\tx\t5", "",
                           "9\t0\t1"});
    const SourceTable fresh = parseSourceTable("p.src", lines);
    for (const SourceTable& t : {parseSourceTable("p.src", lines, memo),
                                 parseSourceTable("p.src", lines, SourceCells::Read, &memo)}) {
        EXPECT_EQ(t.header, fresh.header);
        EXPECT_EQ(t.columns, fresh.columns);
        EXPECT_EQ(t.ids, fresh.ids);
        EXPECT_EQ(t.lines, fresh.lines);
        EXPECT_EQ(t.fieldCounts, fresh.fieldCounts);
        EXPECT_EQ(t.values, fresh.values);
        EXPECT_EQ(t.present, fresh.present);
        EXPECT_EQ(t.notNumbers, fresh.notNumbers);
        EXPECT_EQ(errorOf([&] { t.requireFullRows(); }), errorOf([&] { fresh.requireFullRows(); }));
    }
}

TEST(SourceTable, ChecksNameTheFirstFaultInFileOrder) {
    const std::string kNone = "(no error)";
    const struct {
        std::vector<std::string> lines;
        std::string fullRows, numbers;
    } cases[] = {
        {{"id\ta\tb", "1\t1\t2", "2\t3\t4"}, kNone, kNone},
        {{"id\ta\tb", "1\t1\tx", "2\t3"}, "Error: p.src, line 2, field 2: \"x\" is not a number",
         "Error: p.src, line 2, field 2: \"x\" is not a number"},
        {{"id\ta\tb", "1\t1", "2\ty\t4"}, "Error: p.src, line 2 has 2 fields, expected at least 3",
         "Error: p.src, line 3, field 1: \"y\" is not a number"},
        {{"id\ta\tb", "1\t1\t", ""}, "Error: p.src, line 3 has 1 fields, expected at least 3", kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fullRows);
        const SourceTable t = parseSourceTable("p.src", NodeLines(c.lines));
        EXPECT_EQ(errorOf([&] { t.requireFullRows(); }), c.fullRows);
        EXPECT_EQ(errorOf([&] { t.requireNumbers(); }), c.numbers);
        EXPECT_EQ(t.firstNotNumber(), c.numbers == kNone ? "" : c.numbers);
    }
    EXPECT_EQ(errorOf([] { parseSourceTable("p.src", NodeLines({})); }), "Error: p.src is empty");
}

} // namespace
} // namespace kalvon

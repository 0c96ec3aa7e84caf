#include "engine/Kmeans.h"

#include "platform/Error.h"
#include "platform/Random.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace kalvon {
namespace {

struct KmeansFixture : ::testing::Test {
    test::Bench bench;
    std::string run(const std::vector<std::string>& src, int k) {
        bench.wb.ProjDir = "p/";
        std::filesystem::create_directories(bench.wb.RootDir + "p");
        test::writeCrlf(bench.wb.projectPath("n_1.src"), src);
        Kmeans(bench.wb, "n_1", k);
        return test::readFile(bench.wb.projectPath("n_1.grp"));
    }
};

// All rows at distance 0 from every centre join centre 1; the other centres
// stay empty and give no line; the file names row ids, not positions.
TEST_F(KmeansFixture, IdenticalRowsJoinTheFirstCentre) {
    EXPECT_EQ(run({"id\ta\tb", "4\t1\t2", "9\t1\t2", "12\t1\t2"}, 3), "^4^9^12\r\n");
}

// A column missing in every row plays no part in any distance, and a missing
// cell only drops its own column.
TEST_F(KmeansFixture, MissingValuesPlayNoPart) {
    const std::vector<std::string> src = {"id\ta\tb\tc", "4\t0\t\t1", "9\t0.1\t\t", "12\t10\t\t5",
                                          "20\t10.1\t\t5"};
    EXPECT_EQ(run(src, 2), "^4^9\r\n^12^20\r\n");
    // Four restarts of two draws each come from the shared generator.
    Random reference;
    for (int k = 0; k < 8; ++k) reference.next();
    EXPECT_EQ(bench.platform.random(), reference.next());
}

TEST_F(KmeansFixture, BadCellsNameFileAndLine) {
    const std::string path = bench.wb.RootDir + "p/n_1.src";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"id\ta\tb", "4\t1\tx", "9\t1\t2"}, "Error: " + path + ", line 2, field 2: \"x\" is not a number"},
        {{"id\ta\tb", "4\t1", "9\t1\t2"}, "Error: " + path + ", line 2 has 2 fields, expected at least 3"},
    };
    for (const auto& [src, message] : cases) {
        SCOPED_TRACE(message);
        try {
            run(src, 2);
            ADD_FAILURE() << "no error";
        } catch (const KalvonError& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
}

} // namespace
} // namespace kalvon

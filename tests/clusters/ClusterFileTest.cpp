/*
 * Checks the cluster-file layer. seriesPart turns a series index into a file-name part.
 * writeClusterFile and the two readers round-trip a partition through tab-separated CRLF lines.
 * Read failures raise KalvonError with the path and line in its message.
 */
#include "clusters/ClusterFile.h"

#include "platform/Error.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace kalvon {
namespace {

TEST(ClusterFileTest, SeriesPartNamesTheIndex) {
    // Zero and negative indexes give no part. Positive ones get a dot and at least two digits, so
    // 7 gives .07 while 123 keeps all three.
    struct Case {
        int index;
        const char* part;
    } cases[] = {{0, ""}, {-3, ""}, {1, ".01"}, {7, ".07"}, {9, ".09"}, {10, ".10"}, {42, ".42"}, {123, ".123"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(seriesPart(c.index), c.part);
    }
}

TEST(ClusterFileTest, WritesLinesAndReadsThemBack) {
    test::TempDir dir;
    const std::string path = dir.path() + "p.mmp";
    const Partition partition = {{1, 2, 5}, {}, {6, 3}};
    // Running size traced: 3 members give 3, the empty group's -1 brings it to 2, then two more
    // members give 4. Members keep their written order, 6 before 3.
    writeClusterFile(diskFiles(), path, partition);
    // An empty cluster counts -1 members and lowers the running size.
    EXPECT_EQ(test::readFile(path), "1\t3\t0\t0\t0\t3\t^1^2^5\r\n"
                                    "2\t-1\t0\t0\t0\t2\t\r\n"
                                    "3\t2\t0\t0\t0\t4\t^6^3\r\n");
    EXPECT_EQ(readClusterLists(diskFiles(), path), (std::vector<std::string>{"^1^2^5", "", "^6^3"}));
    // Reading back yields the same partition, with the empty group and the member order intact.
    EXPECT_EQ(readClusterFile(diskFiles(), path), partition);

    EXPECT_EQ(clusterLineText({4, 2, 1, 3, 5, 9, "^8^9"}), "4\t2\t1\t3\t5\t9\t^8^9");
}

TEST(ClusterFileTest, ReadErrorsNameFileAndLine) {
    test::TempDir dir;
    const std::string path = dir.path() + "bad.mmp";
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    } cases[] = {
        {"short line", "1\t1\t0\t0\t0\t1\t^1\n2\t1\t0\t^2\n",
         "Error: " + path + ", line 2: a cluster line needs seven fields"},
        {"member not a row id", "1\t1\t0\t0\t0\t1\t^1\n2\t1\t0\t0\t0\t2\t^x\n",
         "Error: " + path + ", line 2: a member is not a row id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(path, c.text);
        try {
            readClusterFile(diskFiles(), path);
            ADD_FAILURE() << "no error";
        } catch (const KalvonError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

} // namespace
} // namespace kalvon

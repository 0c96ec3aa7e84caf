#include "platform/Error.h"
#include "platform/TextFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace kalvon {
namespace {

using test::TempDir;

TEST(TextFile, ReadsCrLfAndLfAndAFinalLineWithoutEnd) {
    TempDir dir;
    const std::string path = dir.path() + "t.txt";
    test::writeFile(path, "a\r\nb\n\nc\r\nlast");
    EXPECT_EQ(readLines(path), (std::vector<std::string>{"a", "b", "", "c", "last"}));
    test::writeFile(path, "");
    EXPECT_TRUE(readLines(path).empty());
}

TEST(TextFile, WritesCrLfAndAppends) {
    TempDir dir;
    const std::string path = dir.path() + "w.txt";
    writeLines(path, {"x\ty", ""});
    appendLine(path, "z");
    EXPECT_EQ(test::readFile(path), "x\ty\r\n\r\nz\r\n");
}

TEST(TextFile, LongLinesCrossTheBuffer) {
    TempDir dir;
    const std::string path = dir.path() + "long.txt";
    const std::string big(3'000'000, 'q');
    writeLines(path, {big, "tail"});
    LineReader reader(path);
    std::string line;
    ASSERT_TRUE(reader.next(line));
    EXPECT_EQ(line, big);
    ASSERT_TRUE(reader.next(line));
    EXPECT_EQ(line, "tail");
    EXPECT_EQ(reader.lineNumber(), 2);
    EXPECT_FALSE(reader.next(line));
    EXPECT_TRUE(reader.atEnd());
}

TEST(TextFile, LookUpReturnsTheStoredNameOnly) {
    TempDir dir;
    test::writeFile(dir.path() + "KALVON.CFG", "");
    EXPECT_EQ(dirLookup(dir.path() + "KALVON.CFG"), "KALVON.CFG");
    EXPECT_FALSE(filePresent(dir.path(), "Kalvon.cfg"));
    EXPECT_THROW(LineReader(dir.path() + "missing"), KalvonError);
    try {
        LineReader reader(dir.path() + "missing");
    } catch (const KalvonError& e) {
        EXPECT_EQ(std::string(e.what()), "Error: cannot open " + dir.path() + "missing");
    }
}

TEST(TextFile, DeletesByPattern) {
    TempDir dir;
    for (const char* name : {"p-001.tss", "p-002.src", "p.src", "q-001.tss"})
        test::writeFile(dir.path() + name, "x");
    deleteMatching(dir.path(), "p-*");
    EXPECT_FALSE(filePresent(dir.path(), "p-001.tss"));
    EXPECT_FALSE(filePresent(dir.path(), "p-002.src"));
    EXPECT_TRUE(filePresent(dir.path(), "p.src"));
    EXPECT_TRUE(filePresent(dir.path(), "q-001.tss"));
}

TEST(TextFile, SplitKeepsEmptyFields) {
    EXPECT_EQ(split("a\t\tb\t", '\t'), (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_EQ(split("", '^'), (std::vector<std::string>{""}));
}

} // namespace
} // namespace kalvon

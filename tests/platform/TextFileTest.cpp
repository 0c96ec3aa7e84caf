#include "platform/Error.h"
#include "platform/TextFile.h"
#include "support/TestSupport.h"

#include <filesystem>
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

TEST(TextFile, AnOutputNamingItsInputIsRefused) {
    TempDir dir;
    const std::string x = dir.path() + "x.txt";
    test::writeFile(x, "");
    std::filesystem::create_directory(dir.path() + "sub");
    std::filesystem::create_symlink(x, dir.path() + "link.txt");
    const std::string relative =
        std::filesystem::relative(x, std::filesystem::current_path()).string();
    struct Case {
        std::string output, input;
        bool same;
    } const cases[] = {
        {x, x, true},
        {dir.path() + "sub/../x.txt", x, true},
        {dir.path() + "./x.txt", x, true},
        {relative, x, true},
        {dir.path() + "link.txt", x, true},
        {dir.path() + "x.txt.hst", x, false},
        {dir.path() + "y.txt", dir.path() + "z.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(sameFile(c.output, c.input), c.same);
    }
    EXPECT_EQ(test::errorOf([&] { refuseOverwritingInput(dir.path() + "./x.txt", {dir.path() + "y", x}); }),
              "Error: " + dir.path() + "./x.txt is an input of this command; its output would overwrite it");
    EXPECT_EQ(test::errorOf([&] { refuseOverwritingInput(dir.path() + "y", {x}); }), "(no error)");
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

// What a held file does must not differ from the disk's, except that the disk
// never sees it.
TEST(TextFile, HeldFilesBehaveAsFilesAndNeverReachTheDisk) {
    TempDir dir;
    const std::string run = dir.path() + "r-001";
    const std::string src = run + "_1.src", out = run + ".out", other = dir.path() + "r-0011.txt";
    auto onDisk = [](const std::string& path) { return std::filesystem::exists(path); };
    {
        const HeldFiles held({run + ".", run + "_"});
        writeLines(src, {"id\ts1", "7\t1.5"});
        appendLine(out, "first");
        appendLine(out, "second");
        writeLines(other, {"kept"});
        {
            LineWriter unclosed(run + "_2.src");
            unclosed.writeLine("partial");
        }
        EXPECT_EQ(readLines(src), (std::vector<std::string>{"id\ts1", "7\t1.5"}));
        EXPECT_EQ(readLines(out), (std::vector<std::string>{"first", "second"}));
        EXPECT_EQ(readLines(run + "_2.src"), std::vector<std::string>{"partial"});
        EXPECT_TRUE(filePresent(dir.path(), "r-001.out"));
        EXPECT_EQ(fileLength(out), 15u);
        const auto before = fileStamp(src);
        writeLines(src, {"id\ts1"});
        ASSERT_TRUE(before && fileStamp(src));
        EXPECT_NE(*before, *fileStamp(src));
        EXPECT_FALSE(onDisk(src) || onDisk(out) || onDisk(run + "_2.src"));
        EXPECT_TRUE(onDisk(other)); // outside the prefixes

        deleteFile(src);
        EXPECT_FALSE(filePresent(dir.path(), "r-001_1.src"));
        EXPECT_THROW(LineReader{src}, KalvonError);
        EXPECT_THROW(deleteFile(src), KalvonError);
        deleteMatching(dir.path(), "r-001_*");
        EXPECT_FALSE(filePresent(dir.path(), "r-001_2.src"));
        EXPECT_TRUE(filePresent(dir.path(), "r-001.out"));
        EXPECT_THROW(HeldFiles{{run}}, KalvonError);
    }
    // The end of the hold drops what is left; the disk's files stay.
    EXPECT_FALSE(filePresent(dir.path(), "r-001.out"));
    EXPECT_EQ(readLines(other), std::vector<std::string>{"kept"});
}

TEST(TextFile, FilesBeyondTheHeldBudgetGoToTheDisk) {
    TempDir dir;
    const std::string first = dir.path() + "h_1.src", second = dir.path() + "h_2.src";
    setHeldFilesBudget(4);
    {
        const HeldFiles held({dir.path() + "h_"});
        writeLines(first, {"0123456789"}); // held: the budget was not yet used
        writeLines(second, {"abc"});        // beyond it
        EXPECT_FALSE(std::filesystem::exists(first));
        EXPECT_EQ(test::readFile(second), "abc\r\n");
        EXPECT_EQ(readLines(first), std::vector<std::string>{"0123456789"});
        // Overwritten once room is made, the disk's copy must not come back.
        deleteFile(first);
        writeLines(second, {"new"});
        EXPECT_FALSE(std::filesystem::exists(second));
        deleteFile(second);
        EXPECT_FALSE(filePresent(dir.path(), "h_2.src"));
    }
    setHeldFilesBudget(std::size_t{256} << 20);
}

TEST(TextFile, SplitKeepsEmptyFields) {
    EXPECT_EQ(split("a\t\tb\t", '\t'), (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_EQ(split("", '^'), (std::vector<std::string>{""}));
}

} // namespace
} // namespace kalvon

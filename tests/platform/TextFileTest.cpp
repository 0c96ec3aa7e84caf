/*
 * Checks the text-file helpers one behaviour per test, each in its own TempDir. Covered are line
 * reading from disk and from a HeldFiles hold, writing with CR LF ends and appending, and lines
 * longer than the reader's buffer. Also covered are exact-case name lookup, listing files apart
 * from folders, and makeDir failures. The rest checks sameFile and refuseOverwritingInput over
 * different spellings of one path, deleting by a name pattern, and split.
 */
#include "platform/Error.h"
#include "platform/HeldFiles.h"
#include "platform/TextFile.h"
#include "support/PlatformSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace kalvon {
namespace {

using test::TempDir;

// Streamed from the disk or read in place from a hold in memory, a text gives
// the same lines.
TEST(TextFile, ReadsCrLfAndLfAndAFinalLineWithoutEnd) {
    // A lone CR ends a line as CR LF and LF do ("x\r" gives "x"), an empty text gives no lines,
    // and a final line end adds no empty line ("one\n" gives just "one").
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb\n\nc\r\nlast", {"a", "b", "", "c", "last"}},
        {"", {}},
        {"\r\n", {""}},
        {"x\r", {"x"}},
        {"one\n", {"one"}},
    };
    TempDir dir;
    HeldFiles held(diskFiles(), {dir.path() + "held"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = dir.path() + "t.txt", inMemory = dir.path() + "held.txt";
        test::writeFile(path, c.text);
        EXPECT_EQ(readLines(path), c.lines);
        std::unique_ptr<FileOutput> out = held.create(inMemory);
        out->write(c.text);
        out->close();
        EXPECT_EQ(readLines(held, inMemory), c.lines);
        EXPECT_FALSE(std::filesystem::exists(inMemory));
    }
}

TEST(TextFile, WritesCrLfAndAppends) {
    TempDir dir;
    const std::string path = dir.path() + "w.txt";
    writeLines(path, {"x\ty", ""});
    appendLine(path, "z");
    // Every line gets CR LF, the empty line and the appended one included, and the tab inside a
    // line is kept as written.
    EXPECT_EQ(test::readFile(path), "x\ty\r\n\r\nz\r\n");
}

TEST(TextFile, LongLinesCrossTheBuffer) {
    TempDir dir;
    const std::string path = dir.path() + "long.txt";
    // Three million characters, far more than one buffer fill, so the reader must join the pieces
    // of one line.
    const std::string big(3'000'000, 'q');
    writeLines(path, {big, "tail"});
    LineReader reader(diskFiles(), path);
    std::string line;
    ASSERT_TRUE(reader.next(line));
    EXPECT_EQ(line, big);
    ASSERT_TRUE(reader.next(line));
    EXPECT_EQ(line, "tail");
    // lineNumber counts the lines returned so far: 2 once "tail" is read.
    EXPECT_EQ(reader.lineNumber(), 2);
    // After the last line, next returns false and leaves the reader at its end.
    EXPECT_FALSE(reader.next(line));
    EXPECT_TRUE(reader.atEnd());
}

TEST(TextFile, LookUpReturnsTheStoredNameOnly) {
    TempDir dir;
    test::writeFile(dir.path() + "KALVON.CFG", "");
    // dirLookup gives the name as stored on disk, and filePresent matches case exactly, so
    // "Kalvon.cfg" is not found beside "KALVON.CFG".
    EXPECT_EQ(dirLookup(dir.path() + "KALVON.CFG"), "KALVON.CFG");
    EXPECT_FALSE(filePresent(dir.path(), "Kalvon.cfg"));
    // Opening a missing file throws KalvonError whose text is "Error: cannot open " followed by
    // the path as given.
    EXPECT_THROW(LineReader(diskFiles(), dir.path() + "missing"), KalvonError);
    try {
        LineReader reader(diskFiles(), dir.path() + "missing");
    } catch (const KalvonError& e) {
        EXPECT_EQ(std::string(e.what()), "Error: cannot open " + dir.path() + "missing");
    }
}

// Files and folders are listed apart; a folder is made once, and why it is
// not is told.
TEST(TextFile, ListsFilesAndFoldersApartAndMakesAFolderOnce) {
    TempDir dir;
    test::writeFile(dir.path() + "a.txt", "");
    makeDir(dir.path() + "Sub");
    EXPECT_EQ(diskFiles().list(dir.path()), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(diskFiles().folders(dir.path()), std::vector<std::string>{"Sub"});
    // A second makeDir on the same folder fails and says it already exists; a missing parent
    // folder gives the system's reason instead.
    EXPECT_EQ(test::errorOf([&] { makeDir(dir.path() + "Sub"); }),
              "Error: cannot make the folder " + dir.path() + "Sub: it already exists");
    EXPECT_EQ(test::errorOf([&] { makeDir(dir.path() + "none/Sub"); }),
              "Error: cannot make the folder " + dir.path() + "none/Sub: No such file or directory");
}

TEST(TextFile, AnOutputNamingItsInputIsRefused) {
    TempDir dir;
    const std::string x = dir.path() + "x.txt";
    test::writeFile(x, "");
    std::filesystem::create_directory(dir.path() + "sub");
    std::filesystem::create_symlink(x, dir.path() + "link.txt");
    // The same file spelt relative to the current directory, one of the spellings that sameFile
    // must see through.
    const std::string relative =
        std::filesystem::relative(x, std::filesystem::current_path()).string();
    struct Case {
        std::string output, input;
        // same tells whether the two names lead to one file; ".." and "." steps, the relative path
        // and the symlink all count as x, while "x.txt.hst" and two missing files do not.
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
    // Any input equal to the output is refused, here x among two inputs, and the message quotes
    // the output as written, "./" included.
    EXPECT_EQ(test::errorOf([&] { refuseOverwritingInput(dir.path() + "./x.txt", {dir.path() + "y", x}); }),
              "Error: " + dir.path() + "./x.txt is an input of this command; its output would overwrite it");
    EXPECT_EQ(test::errorOf([&] { refuseOverwritingInput(dir.path() + "y", {x}); }), "(no error)");
}

TEST(TextFile, DeletesByPattern) {
    TempDir dir;
    for (const char* name : {"p-001.tss", "p-002.src", "p.src", "q-001.tss"})
        test::writeFile(dir.path() + name, "x");
    // "p-*" takes every name starting "p-" whatever its extension; "p.src" and "q-001.tss" stay.
    deleteMatching(dir.path(), "p-*");
    EXPECT_FALSE(filePresent(dir.path(), "p-001.tss"));
    EXPECT_FALSE(filePresent(dir.path(), "p-002.src"));
    EXPECT_TRUE(filePresent(dir.path(), "p.src"));
    EXPECT_TRUE(filePresent(dir.path(), "q-001.tss"));
}

TEST(TextFile, SplitKeepsEmptyFields) {
    // A trailing separator gives a trailing empty field, and an empty text gives one empty field
    // rather than none.
    EXPECT_EQ(split("a\t\tb\t", '\t'), (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_EQ(split("", '^'), (std::vector<std::string>{""}));
}

} // namespace
} // namespace kalvon

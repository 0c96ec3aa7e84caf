#include "platform/HeldFiles.h"
#include "platform/TextFile.h"
#include "support/PlatformSupport.h"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace kalvon {
namespace {

using test::TempDir;

// What a held file does must not differ from the disk's, except that the disk
// never sees it.
TEST(HeldFiles, BehaveAsFilesAndNeverReachTheDisk) {
    TempDir dir;
    const std::string run = dir.path() + "r-001";
    const std::string src = run + "_1.src", out = run + ".out", other = dir.path() + "r-0011.txt";
    auto onDisk = [](const std::string& path) { return std::filesystem::exists(path); };
    {
        HeldFiles held(diskFiles(), {run + ".", run + "_"});
        writeLines(held, src, {"id\ts1", "7\t1.5"});
        appendLine(held, out, "first");
        appendLine(held, out, "second");
        writeLines(held, other, {"kept"});
        {
            LineWriter unclosed(held, run + "_2.src");
            unclosed.writeLine("partial");
        }
        EXPECT_EQ(readLines(held, src), (std::vector<std::string>{"id\ts1", "7\t1.5"}));
        EXPECT_EQ(readLines(held, out), (std::vector<std::string>{"first", "second"}));
        EXPECT_EQ(readLines(held, run + "_2.src"), std::vector<std::string>{"partial"});
        EXPECT_TRUE(filePresent(held, dir.path(), "r-001.out"));
        EXPECT_EQ(fileLength(held, out), 15u);
        const auto before = fileStamp(held, src);
        writeLines(held, src, {"id\ts1"});
        ASSERT_TRUE(before && fileStamp(held, src));
        EXPECT_NE(*before, *fileStamp(held, src));
        EXPECT_FALSE(onDisk(src) || onDisk(out) || onDisk(run + "_2.src"));
        EXPECT_FALSE(filePresent(dir.path(), "r-001.out")); // the disk's own view
        EXPECT_TRUE(onDisk(other)); // outside the prefixes

        deleteFile(held, src);
        EXPECT_FALSE(filePresent(held, dir.path(), "r-001_1.src"));
        EXPECT_EQ(test::errorOf([&] { LineReader reader(held, src); }), "Error: cannot open " + src);
        EXPECT_EQ(test::errorOf([&] { deleteFile(held, src); }), "Error: cannot delete " + src);
        deleteMatching(held, dir.path(), "r-001_*");
        EXPECT_FALSE(filePresent(held, dir.path(), "r-001_2.src"));
        EXPECT_TRUE(filePresent(held, dir.path(), "r-001.out"));
    }
    // The end of the hold drops what is left; the disk's files stay.
    EXPECT_FALSE(filePresent(dir.path(), "r-001.out"));
    EXPECT_EQ(readLines(other), std::vector<std::string>{"kept"});
}

// A file of the disk under a held name is no run's file: the hold reads it
// until it writes its own, and the disk's users see it all along.
// A file created anew replaces whatever stands at its path, a link that
// leads nowhere included, without writing through it: on the disk, in a
// hold, and beyond a hold's budget, where its files go to the disk.
TEST(HeldFiles, AFileCreatedAnewNeverWritesThroughALink) {
    TempDir dir;
    const std::string outside = dir.path() + "outside", run = dir.path() + "r";
    struct Where {
        const char* name;
        std::vector<std::string> prefixes; // none: the disk alone
        std::size_t budget;
    } const places[] = {
        {"the disk", {}, 0},
        {"a hold", {run}, kHeldFilesBudget},
        {"beyond a hold's budget", {run}, 0},
    };
    for (const Where& w : places) {
        SCOPED_TRACE(w.name);
        const std::string path = run + ".tss.new";
        std::filesystem::create_symlink(outside, path);
        HeldFiles held(diskFiles(), w.prefixes, w.budget);
        FileSystem& files = w.prefixes.empty() ? diskFiles() : held;
        EXPECT_FALSE(files.exists(path));
        EXPECT_TRUE(files.standsAt(path));
        {
            LineWriter draft(files.createAnew(path), path);
            draft.writeLine("line");
            draft.close();
        }
        EXPECT_FALSE(std::filesystem::exists(outside));
        EXPECT_FALSE(std::filesystem::is_symlink(path));
        EXPECT_EQ(readLines(files, path), std::vector<std::string>{"line"});
        files.remove(path);
        EXPECT_FALSE(files.standsAt(path));
        std::filesystem::remove(path);
    }
}

TEST(HeldFiles, ADiskFileUnderAHeldNameStaysVisible) {
    TempDir dir;
    const std::string path = dir.path() + "r-001.tss";
    writeLines(path, {"disk"});
    HeldFiles held(diskFiles(), {dir.path() + "r-001."});
    EXPECT_EQ(readLines(held, path), std::vector<std::string>{"disk"});
    writeLines(held, path, {"held"});
    EXPECT_EQ(readLines(held, path), std::vector<std::string>{"held"});
    EXPECT_EQ(readLines(path), std::vector<std::string>{"disk"});
    EXPECT_TRUE(filePresent(dir.path(), "r-001.tss"));
}

TEST(HeldFiles, FilesBeyondTheHeldBudgetGoToTheDisk) {
    TempDir dir;
    const std::string first = dir.path() + "h_1.src", second = dir.path() + "h_2.src";
    {
        HeldFiles held(diskFiles(), {dir.path() + "h_"}, 4);
        writeLines(held, first, {"0123456789"}); // held: the budget was not yet used
        writeLines(held, second, {"abc"});        // beyond it
        EXPECT_FALSE(std::filesystem::exists(first));
        EXPECT_EQ(test::readFile(second), "abc\r\n");
        EXPECT_EQ(readLines(held, first), std::vector<std::string>{"0123456789"});
        // Overwritten once room is made, the disk's copy must not come back.
        deleteFile(held, first);
        writeLines(held, second, {"new"});
        EXPECT_FALSE(std::filesystem::exists(second));
        deleteFile(held, second);
        EXPECT_FALSE(filePresent(held, dir.path(), "h_2.src"));
    }
}

// A writer keeps its text in the file it created only: deleted or created
// anew meanwhile, the path holds the newer file when the first writer closes.
TEST(HeldFiles, AWriterOutlivedByItsFileLeavesTheNewerOne) {
    TempDir dir;
    const std::string path = dir.path() + "r_1.src";
    HeldFiles held(diskFiles(), {dir.path() + "r_"});
    struct Case {
        const char* what;
        bool deleteFirst, createAgain;
        std::vector<std::string> after;
    } const cases[] = {
        {"deleted and created again", true, true, {"second"}},
        {"created again", false, true, {"second"}},
        {"deleted", true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            LineWriter first(held, path);
            first.writeLine("first");
            if (c.deleteFirst) deleteFile(held, path);
            if (c.createAgain) writeLines(held, path, {"second"});
            first.close();
        }
        const bool present = filePresent(held, dir.path(), "r_1.src");
        EXPECT_EQ(present, !c.after.empty());
        if (present) {
            EXPECT_EQ(readLines(held, path), c.after);
            deleteFile(held, path);
        }
    }
}

// A rename moves a file in or out of the hold as the disk would: the file
// renamed is the one seen under its new name, and none under the old.
TEST(HeldFiles, ARenameMovesTheFileWhereverEachNameLies) {
    TempDir dir;
    const std::string held1 = dir.path() + "r.tss.new", held2 = dir.path() + "r.tss",
                      disk1 = dir.path() + "d.txt", disk2 = dir.path() + "e.txt";
    HeldFiles held(diskFiles(), {dir.path() + "r."});
    writeLines(held2, {"on the disk"}); // under a held name, hidden once a held file takes it
    writeLines(held, held1, {"draft"});
    held.rename(held1, held2);
    EXPECT_EQ(readLines(held, held2), std::vector<std::string>{"draft"});
    EXPECT_FALSE(held.exists(held1));
    EXPECT_EQ(readLines(held2), std::vector<std::string>{"on the disk"});

    held.rename(held2, disk1);
    EXPECT_EQ(readLines(disk1), std::vector<std::string>{"draft"});
    EXPECT_EQ(readLines(held, held2), std::vector<std::string>{"on the disk"});

    writeLines(held, held1, {"held"});
    held.rename(disk1, held1);
    EXPECT_EQ(readLines(held, held1), std::vector<std::string>{"draft"});
    EXPECT_FALSE(std::filesystem::exists(disk1));
    EXPECT_EQ(test::errorOf([&] { held.rename(disk2, held1); }),
              "Error: cannot rename " + disk2 + " to " + held1);
    EXPECT_EQ(readLines(held, held1), std::vector<std::string>{"draft"});
}

// An append onto a file of the disk under a held name adds to the disk's
// lines, as the disk would, and leaves the disk's file as it was.
TEST(HeldFiles, AnAppendOntoADiskFileKeepsItsLines) {
    TempDir dir;
    const std::string path = dir.path() + "r.stp";
    writeLines(path, {"first"});
    {
        HeldFiles held(diskFiles(), {dir.path() + "r."});
        appendLine(held, path, "second");
        appendLine(held, path, "third");
        EXPECT_EQ(readLines(held, path), (std::vector<std::string>{"first", "second", "third"}));
        EXPECT_EQ(readLines(path), std::vector<std::string>{"first"});
    }
    EXPECT_EQ(readLines(path), std::vector<std::string>{"first"});
    // Beyond the budget the append goes to the disk itself.
    HeldFiles full(diskFiles(), {dir.path() + "r."}, 0);
    appendLine(full, path, "second");
    EXPECT_EQ(readLines(path), (std::vector<std::string>{"first", "second"}));
}

// Threads writing, reading, appending, stamping, deleting and listing the
// same paths of one hold. Meant for ThreadSanitizer: a text read while
// another thread appends, or freed while a reader still has it, is a race
// it reports. Without it the test still checks that no append is lost and
// that a file is always read whole.
TEST(HeldFiles, ThreadsSharingAHoldLoseNoLineAndReadWholeFiles) {
    TempDir dir;
    const std::string run = dir.path() + "t_";
    HeldFiles held(diskFiles(), {run});
    constexpr int kThreads = 8, kRounds = 300, kPaths = 6;
    const std::string log = run + "log";
    std::atomic<int> torn{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                const std::string path = run + std::to_string((t + i) % kPaths) + ".src";
                const std::string mark = std::to_string(t) + "." + std::to_string(i);
                switch (i % 4) {
                case 0: writeLines(held, path, {mark, mark, mark}); break;
                case 1:
                    try {
                        const std::vector<std::string> lines = readLines(held, path);
                        // Empty between its creation and its writer's close.
                        const bool whole = lines.empty() || (lines.size() == 3 && lines[0] == lines[1] &&
                                                             lines[1] == lines[2]);
                        if (!whole) ++torn;
                    } catch (const KalvonError&) {
                        // Deleted by another thread.
                    }
                    break;
                case 2:
                    fileStamp(held, path);
                    held.list(dir.path());
                    break;
                case 3:
                    try {
                        deleteFile(held, path);
                    } catch (const KalvonError&) {
                        // Deleted by another thread already.
                    }
                    break;
                }
                appendLine(held, log, mark);
                if (i % 16 == 0) readLines(held, log);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(readLines(held, log).size(), static_cast<std::size_t>(kThreads * kRounds));
    EXPECT_FALSE(std::filesystem::exists(log));
}

} // namespace
} // namespace kalvon

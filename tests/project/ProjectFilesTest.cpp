/*
 * Tests the project-file helpers on the scripted platform. OpenFile joins its title and filter
 * into one dialog filter, preselects entry 1 with flags 4, returns an empty string on cancel, and
 * starts the next dialog from the last path chosen. initFiles derives the .src, .mtx and .ano
 * names and the window caption from a base name, even an empty one, and leaves ProjDir as it was.
 */
#include "project/ProjectFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace kalvon {
namespace {

using test::Bench;

TEST(OpenFile, ShowsTheFilterPreselectedAndReturnsEmptyOnCancel) {
    Bench b;
    b.platform.queueFile(std::nullopt);
    EXPECT_EQ(OpenFile(b.wb, "Open MMP File (*.mtx)", "|*.mtx"), "");
    const auto dialogs = b.platform.eventsOf("dialog");
    ASSERT_EQ(dialogs.size(), 1u);
    // filter, filter index, flags
    EXPECT_EQ(dialogs[0].fields[0], "Open MMP File (*.mtx)|*.mtx");
    EXPECT_EQ(dialogs[0].fields[1], "1");
    EXPECT_EQ(dialogs[0].fields[2], "4");
    EXPECT_TRUE(b.platform.boxTexts().empty());
}

TEST(OpenFile, TheSecondDialogStartsFromTheFirstChoice) {
    Bench b;
    b.platform.queueFile("/data/a.mtx");
    b.platform.queueFile("/data/b.mtx");
    EXPECT_EQ(OpenFile(b.wb, "Open MMP File (*.mtx)", "|*.mtx"), "/data/a.mtx");
    EXPECT_EQ(OpenFile(b.wb, "Open MMP File (*.mtx)", "|*.mtx"), "/data/b.mtx");
    const auto dialogs = b.platform.eventsOf("dialog");
    ASSERT_EQ(dialogs.size(), 2u);
    // The first answer carries over as the starting name of the second dialog.
    EXPECT_EQ(dialogs[1].fields[3], "/data/a.mtx"); // the name it starts from
}

TEST(InitFiles, SetsTheProjectNamesAndCaptionButNotProjDir) {
    struct Case {
        const char* base;
        const char* src;
        const char* mtx;
        const char* ano;
        const char* caption;
    } cases[] = {
        {"leuk", "leuk.src", "leuk.mtx", "leuk.ano", "Orvandel: Project - leuk"},
        {"", ".src", ".mtx", ".ano", "Orvandel: Project - "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        Bench b;
        // Set beforehand so the test can see that initFiles does not touch it.
        b.wb.ProjDir = "old/";
        initFiles(b.wb, c.base);
        EXPECT_EQ(b.wb.srcFile, c.base);
        EXPECT_EQ(b.wb.theSrcFile, c.src);
        EXPECT_EQ(b.wb.theMatrix, c.mtx);
        EXPECT_EQ(b.wb.theAnoFile, c.ano);
        EXPECT_EQ(b.platform.caption(), c.caption);
        // ProjDir must still be "old/" after initFiles runs.
        EXPECT_EQ(b.wb.ProjDir, "old/");
    }
}

} // namespace
} // namespace kalvon

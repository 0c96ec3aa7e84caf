/*
 * These tests check that ScriptedPlatform answers web fetches, program launches, drive changes and
 * folder changes from queued or fixed outcomes, without touching the network, starting a process
 * or moving the process folder. With keepEvents on, each call is recorded as an event of a kind
 * with text fields, and setTranscript gets those events as tab-separated lines on flushTranscript.
 * The last test checks that the base Platform fails all four calls when a subclass leaves them
 * alone.
 */
#include "platform/ScriptedPlatform.h"
#include "platform/TextFile.h"
#include "support/PlatformSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace kalvon {
namespace {

using Fields = std::vector<std::string>;

TEST(ScriptedFetch, ReplaysQueuedPagesAndFailsWithoutAnAnswer) {
    ScriptedPlatform platform;
    platform.keepEvents();
    std::ostringstream transcript;
    platform.setTranscript(&transcript);
    platform.queueFetch(std::string("<html>\nfirst</html>"));
    platform.queueFetch(std::nullopt);
    // The queue holds a page, then a failure, then an empty page.
    platform.queueFetch(std::string());

    EXPECT_EQ(platform.fetchUrl("http://a/1"), std::optional<std::string>("<html>\nfirst</html>"));
    EXPECT_EQ(platform.fetchUrl("http://a/2"), std::nullopt);
    EXPECT_EQ(platform.fetchUrl("http://a/3"), std::optional<std::string>(""));
    // Once the queue is empty, a fetch fails instead of blocking or throwing.
    EXPECT_EQ(platform.fetchUrl("http://a/4"), std::nullopt) << "nothing queued: a failure";
    // Every queued answer was used, so nothing is reported.
    EXPECT_EQ(platform.unusedAnswer(), std::nullopt);

    const auto fetches = platform.eventsOf("fetch");
    ASSERT_EQ(fetches.size(), 4u);
    // The second field is the page length: 6 + 1 + 5 + 7 = 19 bytes. A failure is shown as
    // "(fail)".
    EXPECT_EQ(fetches[0].fields, (Fields{"http://a/1", "19"}));
    EXPECT_EQ(fetches[1].fields, (Fields{"http://a/2", "(fail)"}));
    EXPECT_EQ(fetches[2].fields, (Fields{"http://a/3", "0"}));
    platform.flushTranscript();
    // The transcript holds every event, the fourth fetch included, one tab-separated line each.
    EXPECT_EQ(transcript.str(), "fetch\thttp://a/1\t19\nfetch\thttp://a/2\t(fail)\n"
                                "fetch\thttp://a/3\t0\nfetch\thttp://a/4\t(fail)\n");
}

TEST(ScriptedFetch, AnUnusedPageIsReported) {
    ScriptedPlatform platform;
    platform.keepEvents();
    platform.queueFetch(std::nullopt);
    // A queued failure left over is reported as "fetchfail".
    EXPECT_EQ(platform.unusedAnswer(), std::optional<std::string>("fetchfail"));
    platform.fetchUrl("x");
    platform.queueFetch(std::string("page"));
    // The fetch used up the failure, so the page queued next is the one reported, as "fetch "
    // followed by its text.
    EXPECT_EQ(platform.unusedAnswer(), std::optional<std::string>("fetch page"));
}

TEST(ScriptedLaunch, RecordsTheArgumentListAndStartsNothing) {
    ScriptedPlatform platform;
    platform.keepEvents();
    std::vector<LaunchRequest> seen;
    platform.onLaunch([&seen](const LaunchRequest& r) { seen.push_back(r); });
    // Only the next launch fails; launches after it succeed by default.
    platform.queueLaunch(false);

    // An argument with a space and one with shell characters are recorded as given, each as its
    // own field.
    const LaunchRequest aligner{"/opt/bin/bl2seq", {"-i", "/data/my ref.txt", "; rm -rf /"},
                                WindowStyle::Minimized, false};
    EXPECT_FALSE(platform.launchProgram(aligner)) << "the queued failure";
    EXPECT_TRUE(platform.launchProgram(aligner));
    EXPECT_TRUE(platform.launchProgram({"/data/cdir.bat", {}, WindowStyle::Normal, true}));

    const auto launches = platform.eventsOf("launch");
    ASSERT_EQ(launches.size(), 3u);
    // The fields are program, window style, focus, outcome, and then the arguments.
    EXPECT_EQ(launches[0].fields, (Fields{"/opt/bin/bl2seq", "minimized", "nofocus", "(fail)", "-i",
                                          "/data/my ref.txt", "; rm -rf /"}));
    EXPECT_EQ(launches[1].fields[3], "started");
    EXPECT_EQ(launches[2].fields, (Fields{"/data/cdir.bat", "normal", "focus", "started"}));
    // The handler sees only the launches that started, so the failed first one is absent.
    ASSERT_EQ(seen.size(), 2u) << "the handler stands in only for started programs";
    EXPECT_EQ(seen[0].arguments, aligner.arguments);
}

TEST(ScriptedChdir, SucceedsForExistingFoldersOnly) {
    test::TempDir dir;
    ScriptedPlatform platform;
    platform.keepEvents();
    const std::string before = currentDirectory();
    struct Case {
        bool drive;
        std::string path;
        bool ok;
    };
    const Case cases[] = {
        {true, "", true},
        {true, dir.path(), true},
        {true, dir.path() + "none", false},
        {false, dir.path(), true},
        {false, dir.path() + "none/", false},
        {false, "", false},
    };
    // Each call records one "chdir" event. An empty path is accepted as a drive but refused as a
    // folder, and a missing folder fails either way.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        platform.clearEvents();
        EXPECT_EQ(c.drive ? platform.changeDrive(c.path) : platform.changeFolder(c.path), c.ok);
        ASSERT_EQ(platform.events().size(), 1u);
        EXPECT_EQ(platform.events()[0].kind, "chdir");
        EXPECT_EQ(platform.events()[0].fields,
                  (Fields{c.drive ? "drive" : "folder", c.path, c.ok ? "ok" : "(fail)"}));
    }
    EXPECT_EQ(currentDirectory(), before) << "the process stays where it was";
}

TEST(PlatformDefaults, FetchLaunchAndChdirFail) {
    // A platform that implements none of them.
    struct Bare : Platform {
        Answer messageBox(const std::string&, Buttons, const std::string&) override {
            return Answer::OK;
        }
        std::string inputBox(const std::string&, const std::string&, const std::string&) override {
            return {};
        }
        std::optional<std::string> openFileDialog(const FileDialogRequest&) override { return {}; }
        void setStatus(int, const std::string&) override {}
        void setCaption(const std::string&) override {}
        WallTime now() override { return 0; }
        float nextRandom() override { return 0; }
        void exitProgram() override {}
    } bare;
    // Every default answer is a failure: no page, no launch and no change of drive or folder.
    EXPECT_EQ(bare.fetchUrl("http://a/"), std::nullopt);
    EXPECT_FALSE(bare.launchProgram({"/bin/true", {}, WindowStyle::Normal, true}));
    EXPECT_FALSE(bare.changeDrive(""));
    EXPECT_FALSE(bare.changeFolder("/"));
}

} // namespace
} // namespace kalvon

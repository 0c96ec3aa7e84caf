/*
 * Tests of the script runner: runScriptLines runs lines on a Bench's workbench and platform, and
 * runScriptFile reads a script file, loads Kalvon.cfg from the current folder and writes a
 * transcript of events. The lines "file", "input" and "button" queue answers, "menu" runs a
 * command and "click" presses the canvas; "#" lines and blank lines are skipped. A script ends
 * with status 0 or with status 2 and a reason on the error stream. File tests switch the current
 * folder to a temp dir and restore it before checking.
 */
#include "commands/ScriptRunner.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace kalvon {
namespace {

using Lines = std::vector<std::string>;

struct Outcome {
    int status;
    std::string errors;
};

// Errors are gathered in a string so that a test can compare the reason text.
Outcome run(test::Bench& bench, const Lines& lines) {
    std::ostringstream errors;
    const int status = runScriptLines(bench.wb, bench.platform, lines, errors);
    return {status, errors.str()};
}

TEST(ScriptRunner, ReadsEveryLineForm) {
    // An answer nobody takes is reported by its line form, which shows how
    // each form was read.
    struct Case {
        Lines lines;
        int status;
        std::string errors;
    };
    // "#menu Exit" is a comment and not a command, so that case ends with 0 and runs nothing.
    const Case cases[] = {
        {{"file /data/leuk.txt"}, 2, "script: answer left unused: file /data/leuk.txt\n"},
        {{"file"}, 2, "script: answer left unused: file \n"},
        {{"input two words"}, 2, "script: answer left unused: input two words\n"},
        {{"input"}, 2, "script: answer left unused: input \n"},
        {{"button Cancel"}, 2, "script: answer left unused: button Cancel\n"},
        {{"# a comment", "", "#menu Exit"}, 0, ""},
        {{"# fine", "button Maybe"}, 2, "script line 2: not understood: button Maybe\n"},
        {{"menu NoSuchItem"}, 2, "script line 1: not understood: menu NoSuchItem\n"},
        {{"click Exit"}, 2, "script line 1: not understood: click Exit\n"},
        {{"menu aboutMenu", "menu TWCV"}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.front());
        test::Bench bench;
        const Outcome got = run(bench, c.lines);
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.errors, c.errors);
    }
}

TEST(ScriptRunner, ABoxWithoutItsQueuedButtonEndsTheScript) {
    const std::string box = "Warning: Can not locate all Project Files. Will you proceed anyway?";
    {
        test::Bench bench;
        const Outcome got = run(bench, {"file " + bench.dir.path() + "p/p.mtx", "menu OpenProject",
                                        "menu Exit"});
        EXPECT_EQ(got.status, 2);
        EXPECT_EQ(got.errors, "script line 2: no button queued for the box \"" + box + "\"\n");
        EXPECT_EQ(bench.platform.boxTexts(), Lines{box}) << "the script stops there";
    }
    {
        test::Bench bench;
        // The same script succeeds once "button No" is queued before the menu line; the answer
        // event records the button taken.
        const Outcome got =
            run(bench, {"file " + bench.dir.path() + "p/p.mtx", "button No", "menu OpenProject"});
        EXPECT_EQ(got.status, 0) << got.errors;
        ASSERT_EQ(bench.platform.eventsOf("answer").size(), 1u);
        EXPECT_EQ(bench.platform.eventsOf("answer")[0].fields, Lines{"No"});
    }
}

TEST(ScriptRunner, MenuExitSaysGoodbyeAndEndsTheScript) {
    test::Bench bench;
    // Exit shows its box and ends the script, so the second line is never parsed, though it would
    // not be understood.
    const Outcome got = run(bench, {"menu Exit", "this line is never read"});
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.errors, "");
    EXPECT_EQ(bench.platform.boxTexts(), Lines{"Thank you for using Kalvon"});
    EXPECT_TRUE(bench.platform.exited());
}

TEST(ScriptRunner, RunsAScriptFileInTheCurrentFolderWithATranscript) {
    test::TempDir dir;
    // An unreadable StopSignal value shows the "wrong configuration file" box at start-up, which
    // the transcript records before Exit's box.
    test::writeFile(dir.path() + "Kalvon.cfg", "StopSignal = maybe\r\n");
    test::writeFile(dir.path() + "run.txt", "# goodbye\r\nmenu Exit\r\n");
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    std::ostringstream out, errors;
    const int status = runScriptFile(dir.path() + "run.txt", out, errors);
    // A missing script gives status 2 and a "cannot open" line on the error stream, with no
    // transcript line after the first script's.
    const int missing = runScriptFile(dir.path() + "absent.txt", out, errors);
    std::filesystem::current_path(before);

    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.str(), "status\t1\tKalvon 0.9\n"
                         "box\tKalvon\tOK\twrong configuration file\n"
                         "box\tKalvon\tOK\tThank you for using Kalvon\n"
                         "exit\n");
    EXPECT_EQ(missing, 2);
    EXPECT_EQ(errors.str(), "Error: cannot open " + dir.path() + "absent.txt\n");
}

// The transcript is whole when a script ends, and before the reason of an
// end with status 2: one stream taking both reads in the order they happened.
TEST(ScriptRunner, TheTranscriptIsWholeAtTheEndAndBeforeTheReasonOfAFailure) {
    struct Case {
        std::string script;
        int status;
        std::string written;
    };
    const std::string start = "status\t1\tKalvon 0.9\n";
    const Case cases[] = {
        {"# nothing to do\n", 0, start},
        {"input left over\n", 2, start + "script: answer left unused: input left over\n"},
        {"menu NoSuchItem\n", 2, start + "script line 1: not understood: menu NoSuchItem\n"},
        {"click 1 2\n", 2, start + "script line 1: click: the tree window is not open\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        test::TempDir dir;
        test::writeFile(dir.path() + "run.txt", c.script);
        const auto before = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        std::ostringstream both;
        // One stream takes both the transcript and the errors, so the reason must come after every
        // transcript line already written.
        const int status = runScriptFile(dir.path() + "run.txt", both, both);
        std::filesystem::current_path(before);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(both.str(), c.written);
    }
}

// A transcript that cannot be written ends the script with status 2 and the
// reason on the error stream: at the start-up's box or the line whose box or
// block met the failed device, or at the end, whose flush fails.
TEST(ScriptRunner, ATranscriptThatCannotBeWrittenEndsTheScript) {
    struct Case {
        std::string script;
        std::string config; // Kalvon.cfg, none when empty
        std::size_t room;
        int status;
        std::string errors;
    };
    const Case cases[] = {
        {"# nothing to do\n", "", 0, 2, "script: the transcript cannot be written\n"},
        {"menu Exit\nmenu NoSuchItem\n", "", 0, 2, "script line 1: the transcript cannot be written\n"},
        {"menu Exit\n", "StopSignal = maybe\r\n", 0, 2, "script: the transcript cannot be written\n"},
        {"menu Exit\n", "StopSignal = maybe\r\n", 1 << 20, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script + c.config);
        test::TempDir dir;
        test::writeFile(dir.path() + "run.txt", c.script);
        if (!c.config.empty()) test::writeFile(dir.path() + "Kalvon.cfg", c.config);
        const auto before = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        // A device with that many bytes of room: at 0 the first write fails, and at 1 << 20 the
        // whole transcript fits.
        test::FullDevice device(c.room);
        std::ostream out(&device);
        std::ostringstream errors;
        const int status = runScriptFile(dir.path() + "run.txt", out, errors);
        std::filesystem::current_path(before);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(errors.str(), c.errors);
        // The device took bytes exactly when it had room.
        EXPECT_EQ(device.taken.empty(), c.room == 0);
    }
}

// A Kalvon.cfg that names one key leaves the others at their defaults, so
// the analysis it configures runs to its end.
TEST(ScriptRunner, AOneKeyConfigurationCompletesItsTree) {
    test::TempDir dir;
    // Only TreeDepth is set; the other keys keep their defaults.
    test::writeFile(dir.path() + "Kalvon.cfg", "TreeDepth = 40\r\n");
    // The analysis reads the util folder from the current folder, so it is copied in.
    std::filesystem::copy(test::templateDir() + "util", dir.path() + "util");
    Lines table{"name\tclass\tnote\ts1\ts2\ts3"};
    // Row i has the cells i%4, i*i%7 and i%3+2i, so i = 3 gives "g3\tA\tx\t3\t2\t6".
    for (int i = 1; i <= 8; ++i)
        table.push_back("g" + std::to_string(i) + "\tA\tx\t" + std::to_string(i % 4) + "\t" +
                        std::to_string(i * i % 7) + "\t" + std::to_string(i % 3 + 2 * i));
    test::writeCrlf(dir.path() + "table.txt", table);
    test::writeFile(dir.path() + "run.txt",
                    "file " + dir.path() + "table.txt\ninput p\nmenu R11\nbutton Yes\nmenu analyse\n");
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    std::ostringstream out, errors;
    const int status = runScriptFile(dir.path() + "run.txt", out, errors);
    std::filesystem::current_path(before);

    EXPECT_EQ(status, 0) << errors.str();
    // Transcript box lines put a tab before the text, so "\tError" finds any error box.
    EXPECT_EQ(out.str().find("\tError"), std::string::npos) << out.str();
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "p/p.prs"));
    EXPECT_GE(test::fileLines(dir.path() + "p/p.tss").size(), 3u);
}

} // namespace
} // namespace kalvon

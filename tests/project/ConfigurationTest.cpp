/*
 * Checks MDIForm_Load, which sets RootDir from a workspace path, clears RebuildTree and reads nine
 * settings from a Kalvon.cfg in that folder. Bad lines show message boxes. describe flattens
 * Settings into one comparable line. defaultsBut builds the expected line by overwriting chosen
 * keys in kDefaults. The cases cover a missing file or a name in other case, key case and blanks,
 * booleans, rounding, text that is not a number, and the 16-bit range.
 */
#include "project/Configuration.h"

#include "platform/NumberText.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalvon {
namespace {

// All nine settings in one line, so a failing case shows every difference.
std::string describe(const Settings& s) {
    // theSrcHeaderLength is joined as it stands, so it holds text; scaleFactor goes through
    // formatSingle and mdepthUnit through formatDouble.
    return "theSrcHeaderLength=" + s.theSrcHeaderLength +
           " StopSignal=" + (s.StopSignal ? "True" : "False") +
           " HowLong=" + formatInt(s.HowLong) + " scaleFactor=" + formatSingle(s.scaleFactor) +
           " BFStackSize=" + formatInt(s.BFStackSize) + " kmeansGrNo=" + formatInt(s.kmeansGrNo) +
           " mdepthUnit=" + formatDouble(s.mdepthUnit) + " mwidthUnit=" + formatInt(s.mwidthUnit) +
           " TreeDepth=" + formatInt(s.TreeDepth);
}

// The settings left when no Kalvon.cfg is read, which is also the expected line for a file stored
// as "KALVON.CFG".
const char* const kDefaults = "theSrcHeaderLength=1 StopSignal=False HowLong=780 scaleFactor=0.8 "
                              "BFStackSize=20000 kmeansGrNo=10 mdepthUnit=140 mwidthUnit=200 "
                              "TreeDepth=20";

// changes holds space-separated key=value pairs; for "HowLong=30" the search finds "HowLong=" in
// the text and turns "HowLong=780" into "HowLong=30", and an empty changes returns kDefaults
// unchanged.
std::string defaultsBut(const std::string& changes) {
    // The settings of a present file that names only some keys: the rest
    // keep their built-in defaults.
    std::string text = kDefaults;
    for (std::size_t at = 0; at < changes.size();) {
        // A missing space gives npos, clamped to the end so the last pair is taken whole.
        const std::size_t end = std::min(changes.find(' ', at), changes.size());
        const std::string change = changes.substr(at, end - at);
        // The key keeps its "=", so the search stops at the key's own entry and the replace takes
        // its old value with it.
        const std::string key = change.substr(0, change.find('=') + 1);
        const std::size_t from = text.find(key);
        // The old value runs to the next space, or to the end of the text for TreeDepth, the last
        // key.
        const std::size_t to = std::min(text.find(' ', from), text.size());
        text.replace(from, to - from, change);
        at = end + 1;
    }
    return text;
}

TEST(MDIFormLoad, ReadsTheNineSettingsFromKalvonCfg) {
    struct Case {
        const char* name;
        const char* fileName; // nullptr: no file
        const char* text;
        std::string settings;
        std::vector<std::string> boxes; // "@" stands for the file's path
    };
    // Taken from these cases: keys match in any case and blanks around "=" are trimmed, but a
    // leading tab is not. Only the part between the first and second "=" counts. TreeDepth rounds
    // halves to even (12.5 to 12, 13.5 to 14). A bad value shows a box with the path and line and
    // keeps the value already set, whether that is the default or one read earlier.
    const Case cases[] = {
        {"absent", nullptr, "", kDefaults, {}},
        {"stored in capitals", "KALVON.CFG", "HowLong = 30\r\n", kDefaults, {}},
        {"empty", "Kalvon.cfg", "", defaultsBut(""), {}},
        {"lower-case key and blanks", "Kalvon.cfg", "howlong = 30\r\n", defaultsBut("HowLong=30"), {}},
        {"true in lower case", "Kalvon.cfg", "StopSignal=true\r\n", defaultsBut("StopSignal=True"), {}},
        {"yes for StopSignal", "Kalvon.cfg", "StopSignal = TRUE\r\nStopSignal = yes\r\n",
         defaultsBut("StopSignal=True"), {"wrong configuration file"}},
        {"two = signs", "Kalvon.cfg", "HowLong = 30 = 40\r\n", defaultsBut("HowLong=30"), {}},
        {"comment and unknown key", "Kalvon.cfg",
         "# HowLong is in minutes\r\nColour = red\r\nHOWLONG = 45\r\n", defaultsBut("HowLong=45"), {}},
        {"a tab is not trimmed", "Kalvon.cfg", "\tHowLong = 45\r\n", defaultsBut(""), {}},
        {"TreeDepth 12.5", "Kalvon.cfg", "TreeDepth = 12.5\r\n", defaultsBut("TreeDepth=12"), {}},
        {"TreeDepth 13.5", "Kalvon.cfg", "TreeDepth = 13.5\r\n", defaultsBut("TreeDepth=14"), {}},
        {"header length as text", "Kalvon.cfg", "theSrcHeaderLength = 2\r\n",
         defaultsBut("theSrcHeaderLength=2"), {}},
        {"all nine, LF line ends", "Kalvon.cfg",
         "theSrcHeaderLength=3\nStopSignal=False\nHowLong=60\nscaleFactor=0.75\n"
         "BFStackSize=500\nkmeansGrNo=6\nmdepthUnit=100\nmwidthUnit=150\nTreeDepth=8",
         "theSrcHeaderLength=3 StopSignal=False HowLong=60 scaleFactor=0.75 BFStackSize=500 "
         "kmeansGrNo=6 mdepthUnit=100 mwidthUnit=150 TreeDepth=8",
         {}},
        {"non-numeric value", "Kalvon.cfg", "kmeansGrNo = 10\r\nHowLong = abc\r\n",
         defaultsBut("HowLong=780 kmeansGrNo=10"),
         {"Error: @ line 2: the value \"abc\" of HowLong is not a valid number; HowLong is 780."}},
        {"bad value after a valid one", "Kalvon.cfg", "scaleFactor = 0.5\r\nscaleFactor = 0,6x\r\n",
         defaultsBut("scaleFactor=0.5"),
         {"Error: @ line 2: the value \"0,6x\" of scaleFactor is not a valid number; scaleFactor "
          "is 0.5."}},
        {"out of the 16-bit range", "Kalvon.cfg", "BFStackSize = 40000\r\n",
         defaultsBut("BFStackSize=20000"),
         {"Error: @ line 1: the value \"40000\" of BFStackSize is not a valid number; "
          "BFStackSize is 20000."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Bench bench;
        bench.wb.RebuildTree = true;
        if (c.fileName) test::writeFile(bench.dir.path() + c.fileName, c.text);
        std::string workspace = bench.dir.path();
        // The temporary folder's path ends in "/"; dropping it makes MDIForm_Load add the slash
        // itself.
        workspace.pop_back();

        MDIForm_Load(bench.wb, workspace);

        EXPECT_EQ(bench.wb.RootDir, workspace + "/");
        EXPECT_FALSE(bench.wb.RebuildTree);
        EXPECT_EQ(describe(bench.wb.settings), c.settings);
        std::vector<std::string> boxes;
        for (std::string box : c.boxes) {
            // Only the first "@" of a box text is replaced by the file's path under RootDir.
            if (auto at = box.find('@'); at != std::string::npos)
                box.replace(at, 1, bench.wb.RootDir + "Kalvon.cfg");
            boxes.push_back(box);
        }
        EXPECT_EQ(bench.platform.boxTexts(), boxes);
    }
}

// dir.path() already ends in "/", yet another is added, so RootDir ends in "//" and workspace is
// set to the same text.
TEST(MDIFormLoad, AddsTheSlashEvenAfterOne) {
    test::Bench bench;
    MDIForm_Load(bench.wb, bench.dir.path());
    EXPECT_EQ(bench.wb.RootDir, bench.dir.path() + "/");
    EXPECT_EQ(bench.wb.workspace, bench.wb.RootDir);
    EXPECT_EQ(describe(bench.wb.settings), kDefaults) << "a/b//Kalvon.cfg is the same file";
}

} // namespace
} // namespace kalvon

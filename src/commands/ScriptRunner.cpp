/*
 * Runs a test script against a workbench driven by a ScriptedPlatform. Lines such as file, input,
 * fetch, button and launchfail queue answers, and the action lines that follow (menu, click,
 * press) use them, so a script queues answers before the action that needs them. Every box and
 * output goes to a transcript. Any failure flushes that transcript, writes one line to `errors`
 * and returns 2. After each line and again at the end, the run checks for a recorded transcript
 * failure and for answers left unused.
 */
#include "commands/ScriptRunner.h"

#include "commands/Commands.h"
#include "commands/MenuTree.h"
#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "project/Configuration.h"
#include "treeview/TreeWindow.h"

#include <optional>
#include <ostream>

namespace kalvon {
namespace {

// "X Y": two numbers, canvas twips.
bool parseCanvasPoint(const std::string& text, double& x, double& y) {
    const std::vector<std::string> parts = split(trimSpaces(text), ' ');
    // Anything but exactly two parseable numbers returns false, and the caller then reports the
    // whole line as not understood.
    if (parts.size() != 2) return false;
    const auto px = tryParseDouble(parts[0]);
    const auto py = tryParseDouble(parts[1]);
    if (!px || !py) return false;
    x = *px;
    y = *py;
    return true;
}

bool parseButton(const std::string& text, Answer& answer) {
    // Only these four exact, case-sensitive names are accepted; "yes" fails and the line is not
    // understood.
    if (text == "Yes") answer = Answer::Yes;
    else if (text == "No") answer = Answer::No;
    else if (text == "OK") answer = Answer::OK;
    else if (text == "Cancel") answer = Answer::Cancel;
    else return false;
    return true;
}

// The page text of a "fetch" line: \n, \r and \t stand for LF, CR and TAB,
// \\ for one backslash; any other backslash stays as it is.
std::string unescapePage(const std::string& text) {
    std::string page;
    page.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end sees '\0' as its next character and is kept as it is.
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (text[i] != '\\' || (next != 'n' && next != 'r' && next != 't' && next != '\\')) {
            page += text[i];
            continue;
        }
        // For example, the text a\nb becomes 'a', LF, 'b'; a\qb stays a\qb.
        page += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : '\\';
        // Skips the escape letter that was just consumed.
        ++i;
    }
    return page;
}

// The whole content of a file as it stands, or nothing when it cannot be read.
std::optional<std::string> wholeFile(FileSystem& files, const std::string& path) {
    // A bare "fetchfile" with no path fails here without any attempt to read.
    if (path.empty()) return std::nullopt;
    try {
        return readBytes(files, path);
    } catch (const KalvonError&) {
        return std::nullopt;
    }
}

} // namespace

int runScriptLines(Workbench& wb, ScriptedPlatform& platform,
                   const std::vector<std::string>& lines, std::ostream& errors) {
    // The transcript is whole before the reason it ends, so that the two
    // streams read in order.
    auto fail = [&](const std::string& reason) {
        platform.flushTranscript();
        errors << reason << '\n';
        return 2;
    };
    // Blank and comment lines are counted too, so every message names the line as it stands in the
    // file.
    long number = 0;
    for (const std::string& line : lines) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        const auto space = line.find(' ');
        const std::string word = line.substr(0, space);
        // Only the first space separates the word, so "input  x" queues " x" with its leading
        // space.
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        const std::string where = "script line " + std::to_string(number) + ": ";
        Answer answer;
        double x = 0;
        double y = 0;
        // A click whose coordinates do not parse falls through to "not understood".
        if (word == "click" && parseCanvasPoint(rest, x, y)) {
            if (!platform.treeWindowOpen()) return fail(where + "click: the tree window is not open");
            try {
                treeCanvasClick(wb, x, y);
            } catch (const ScriptAbort& abort) {
                return fail(where + abort.message);
            }
        } else if (word == "press" && rest == "Command2") {
            if (!platform.chartWindowOpen())
                return fail(where + "press Command2: the chart window is not open");
            try {
                pressCommand2(wb);
            } catch (const ScriptAbort& abort) {
                return fail(where + abort.message);
            }
        } else if (word == "file") {
            // A bare "file" queues no path.
            platform.queueFile(rest.empty() ? std::nullopt : std::optional<std::string>(rest));
        } else if (word == "input") {
            platform.queueInput(rest);
        } else if (word == "fetch") {
            platform.queueFetch(unescapePage(rest));
        } else if (word == "fetchfile") {
            auto page = wholeFile(platform.files(), rest);
            if (!page) return fail(where + "fetchfile: cannot read " + rest);
            platform.queueFetch(std::move(page));
        } else if (line == "fetchfail") {
            platform.queueFetch(std::nullopt);
        } else if (line == "launchfail") {
            platform.queueLaunch(false);
        } else if (word == "button" && parseButton(rest, answer)) {
            platform.queueButton(answer);
        } else if (word == "menu" && findMenuItem(rest)) {
            try {
                runMenuCommand(wb, rest);
            } catch (const ScriptAbort& abort) {
                return fail(where + abort.message);
            }
            // Once a menu command has exited the platform, the remaining lines are skipped, but
            // the checks at the end still run.
            if (platform.exited()) break;
        } else {
            return fail(where + "not understood: " + line);
        }
        // A failure whose abort a command's handler swallowed ends it here.
        if (const auto& failure = platform.transcriptFailure()) return fail(where + *failure);
    }
    if (auto unused = platform.unusedAnswer()) return fail("script: answer left unused: " + *unused);
    // The flush can itself record a failure, so the check for failures runs only after it.
    platform.flushTranscript();
    if (const auto& failure = platform.transcriptFailure()) return fail("script: " + *failure);
    return 0;
}

int runScriptFile(const std::string& scriptPath, std::ostream& out, std::ostream& errors) {
    boundRetainedMemory();
    std::vector<std::string> lines;
    try {
        // A script that cannot be read fails before any platform or workbench exists.
        lines = readLines(diskFiles(), scriptPath);
    } catch (const KalvonError& e) {
        errors << e.what() << '\n';
        return 2;
    }
    ScriptedPlatform platform;
    platform.setTranscript(&out);
    // Whatever ends the run, the transcript's last block reaches out.
    struct LastBlock {
        ScriptedPlatform& platform;
        // The destructor runs on every return below, the start-up failure included.
        ~LastBlock() { platform.flushTranscript(); }
    } lastBlock{platform};
    Workbench wb(platform);
    platform.setStatus(1, "Kalvon 0.9");
    try {
        try {
            // A start-up error is shown as a box; if the script has no way to answer that box, its
            // ScriptAbort reaches the outer catch.
            MDIForm_Load(wb, currentDirectory());
        } catch (const KalvonError& e) {
            wb.platform.messageBox(e.what());
        }
    } catch (const ScriptAbort& abort) {
        // A box of the start-up whose transcript could not be written.
        errors << "script: " << abort.message << '\n';
        return 2;
    }
    return runScriptLines(wb, platform, lines, errors);
}

} // namespace kalvon

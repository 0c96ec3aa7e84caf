#pragma once

#include "platform/Platform.h"
#include "platform/Random.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace kalvon {

// Thrown when a script cannot go on: a box wanted an answer that was not
// queued. Deliberately not a std::exception, so the command boundary lets it
// through to the script runner.
struct ScriptAbort {
    std::string message;
};

// One recorded event: its kind ("box", "input", "dialog", "status", "caption",
// ...) and its fields.
struct ScriptEvent {
    std::string kind;
    std::vector<std::string> fields;
};

// A Platform that replays queued answers and writes its events to its
// transcript: every event but a status text that a later text of its panel
// replaces before any event other than a status text, so that the millions
// of progress texts of an analysis leave the last of each stretch. It holds
// the last text of each status panel and the caption, and the events
// themselves only when asked to keep them; the events kept hold every
// status text, as the desktop's status bar shows each in turn. Used by the
// tests and by `kalvon --script FILE`.
class ScriptedPlatform : public Platform {
public:
    ScriptedPlatform();

    // Gives the commands run from now on these files in the disk's place, so
    // that a test can watch them or make them fail; returns those before.
    FileSystem& installFiles(FileSystem& files) { return replaceFiles(files); }

    // Queues the next open-file dialog's answer; nothing cancels it.
    void queueFile(std::optional<std::string> path) { files_.push_back(std::move(path)); }
    // Queues the next input box's answer.
    void queueInput(std::string text) { inputs_.push_back(std::move(text)); }
    // Queues the next answer of a box that offers more than OK.
    void queueButton(Answer answer) { buttons_.push_back(answer); }

    // Queues the next page fetch's answer: the page text, or nothing for a
    // failed fetch. A fetch without a queued answer fails.
    void queueFetch(std::optional<std::string> page) { fetches_.push_back(std::move(page)); }
    // Queues whether the next program launch starts; without a queued answer
    // it does. Nothing is ever really started: onLaunch stands in for the
    // program where a test needs its output files.
    void queueLaunch(bool started) { launches_.push_back(started); }
    void onLaunch(std::function<void(const LaunchRequest&)> handler) {
        launchHandler_ = std::move(handler);
    }

    // Replaces the clock; the default is the machine's local time.
    void setClock(std::function<WallTime()> clock) { clock_ = std::move(clock); }
    // Writes the events as transcript lines to out (nothing for none). The
    // lines reach out a block at a time, and out is flushed after each box,
    // at flushTranscript() and before another transcript is set; out must
    // outlive the platform or the next setTranscript. A status text is held
    // until the next event that is not one, a box, a flush or another
    // transcript, and left out when a later text of its panel comes first.
    void setTranscript(std::ostream* out);
    // Hands every pending transcript line to the transcript and flushes it.
    void flushTranscript();
    // Why the transcript could not be written, once a write or a flush of it
    // has failed; nothing more is written to it then. The event that meets
    // the failure, or the box after it, throws ScriptAbort with this text.
    const std::optional<std::string>& transcriptFailure() const { return transcriptFailure_; }
    // The bytes of a block handed to the transcript in one write.
    static constexpr std::size_t kTranscriptBlock = 64 * 1024;
    // The transcript's bytes not yet handed to it: less than one block.
    std::size_t pendingTranscript() const { return pending_.size(); }
    // Keeps the events from now on, for events(), boxTexts() and eventsOf()
    // to read back; they throw std::logic_error on a platform that keeps none.
    void keepEvents() { keep_ = true; }
    // Status texts are recorded only when asked (a row-per-text load of a big
    // matrix would fill memory otherwise).
    void setRecordStatus(bool record) { recordStatus_ = record; }

    Answer messageBox(const std::string& text, Buttons buttons, const std::string& title) override;
    std::string inputBox(const std::string& prompt, const std::string& title,
                         const std::string& defaultText) override;
    std::optional<std::string> openFileDialog(const FileDialogRequest& request) override;
    void setStatus(int panel, const std::string& text) override;
    void setCaption(const std::string& caption) override;
    WallTime now() override { return clock_(); }
    float nextRandom() override { return random_.next(); }
    std::optional<Random> positionOfRandom() const override { return random_; }
    void moveRandomTo(const Random& position) override { random_ = position; }
    void exitProgram() override;
    void closeChildWindows() override;
    bool exited() const { return exited_; }

    // Recorded as "fetch" (url, then the page's length or "(fail)"), "launch"
    // (program, "normal" or "minimized", "focus" or "nofocus", "started" or
    // "(fail)", then one field per argument) and "chdir" ("drive" or
    // "folder", the path, "ok" or "(fail)"). The current folder of the
    // process is never changed; a folder change succeeds when the folder
    // exists, a drive change when the drive is empty or an existing folder.
    std::optional<std::string> fetchUrl(const std::string& url) override;
    bool launchProgram(const LaunchRequest& request) override;
    bool changeDrive(const std::string& drive) override;
    bool changeFolder(const std::string& folder) override;

    // The child windows, recorded as "window" (a fresh load), "clear",
    // "line", "marker", "pen", "chart" (one field per point, its series
    // joined by ";", a gap empty), "label", "circle", "modebutton", "focus",
    // "text" (a line printed in the annotation window) and "anotcaption".
    bool loadTreeWindow() override;
    void clearCanvas() override;
    void drawCanvasLine(double x0, double y0, double x1, double y1, Rgb colour) override;
    void moveClickMarker(double left, double top) override;
    bool loadChartWindow() override;
    void setChartPen(int chart, int series, Rgb colour, int width) override;
    void setChartData(int chart, const ChartGrid& grid) override;
    void setChartLabel(int label, const std::string& text) override;
    void moveChartCircle(double left, double top) override;
    void setModeCaption(const std::string& caption) override;
    void focusChartWindow() override;
    bool loadAnotWindow() override;
    void clearAnot() override;
    void printAnotLine(const std::string& text) override;
    void setAnotCaption(const std::string& caption) override;
    bool treeWindowOpen() const { return treeOpen_; }
    bool chartWindowOpen() const { return chartOpen_; }

    // Records an event of any kind (the canvas, charts and text windows use it).
    void record(std::string kind, std::vector<std::string> fields);

    // The events kept, in order.
    const std::deque<ScriptEvent>& events() const;
    // How many events and canvas lines the platform holds: none unless kept.
    std::size_t eventsHeld() const { return events_.size() + lines_.size(); }
    // The text of every message box kept, in order.
    std::vector<std::string> boxTexts() const;
    // The events of one kind kept.
    std::vector<ScriptEvent> eventsOf(const std::string& kind) const;
    void clearEvents() {
        events_.clear();
        lines_.clear();
    }
    const std::string& statusText(int panel) const { return status_[panel - 1]; }
    const std::string& caption() const { return caption_; }
    // Describes the first queued answer nobody used, or nothing.
    std::optional<std::string> unusedAnswer() const;

    // The transcript line of an event: kind and fields joined by TAB, line
    // breaks written as \n.
    static std::string transcriptLine(const ScriptEvent& event);

private:
    std::deque<std::optional<std::string>> files_;
    std::deque<std::string> inputs_;
    std::deque<Answer> buttons_;
    std::deque<std::optional<std::string>> fetches_;
    std::deque<bool> launches_;
    std::function<void(const LaunchRequest&)> launchHandler_;
    // A deque: a command that draws hundreds of trees (leave-one-out) records
    // some hundred thousand lines, which a vector would move again and again.
    // Reading the events gives the canvas lines drawn since their fields.
    mutable std::deque<ScriptEvent> events_;
    // The kept canvas lines not yet read as events: the desktop keeps a line
    // as its four numbers, and so does the script until its events are read.
    // A command that draws hundreds of trees would otherwise spend more on
    // formatting and holding its lines' texts than on drawing them.
    struct DrawnLine {
        double x0, y0, x1, y1;
        Rgb colour;
        std::size_t event; // its place among all the events
    };
    mutable std::deque<DrawnLine> lines_;
    void settleLines() const;
    void mustKeep() const;
    static ScriptEvent lineEvent(const DrawnLine& line);
    // Ends a line written into pending_, handing a full block on: one write
    // a block rather than a write and a flush a line, for an analysis writes
    // millions of lines.
    void endLine();
    void writePending();
    // Writes the held status texts in the order they were set.
    void writeHeldStatus();
    // Notes a failed write or flush of the transcript.
    void checkStream();
    // Throws ScriptAbort for a failure not yet reported.
    void reportFailure();
    std::function<WallTime()> clock_;
    std::ostream* transcript_ = nullptr;
    std::string pending_;
    // The status text of each panel not yet written, and when it was set
    // (0: none held): the texts are written in that order. Its room is kept
    // from text to text, for the split step sets two texts a division.
    struct HeldStatus {
        std::string text;
        std::uint64_t setAt = 0;
    };
    HeldStatus heldStatus_[3];
    std::uint64_t statusCount_ = 0;
    std::optional<std::string> transcriptFailure_;
    bool failureReported_ = false;
    bool keep_ = false;
    bool recordStatus_ = true;
    bool exited_ = false;
    bool treeOpen_ = false;
    bool chartOpen_ = false;
    bool anotOpen_ = false;
    Random random_;
    std::string status_[3];
    std::string caption_;
    std::string lastFile_;
};

// Local wall time of the machine.
WallTime localWallTime();

const char* buttonsName(Buttons buttons);
const char* answerName(Answer answer);

} // namespace kalvon

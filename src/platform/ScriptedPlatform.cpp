/*
 * Stands in for the desktop by taking each answer from its queue in order and recording every
 * event as a kind and its fields. Events go through record() into pending_, which reaches the
 * transcript stream a block at a time, and into events_ when kept. Status texts wait per panel in
 * heldStatus_ and are written in the order they were set, ahead of the next other event. Kept
 * canvas lines stay as numbers in lines_, with their place among the events, until a reader merges
 * them. A failed transcript write is noted by checkStream() and thrown once as ScriptAbort by
 * reportFailure().
 */
#include "platform/ScriptedPlatform.h"

#include "platform/FileDialog.h"
#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"

#include <cerrno>
#include <ctime>
#include <ostream>
#include <stdexcept>
#include <system_error>

namespace kalvon {

// Each thread keeps its own cached second, so callers on different threads never share the cache.
WallTime localWallTime() {
    // A tree run asks the time for every division it scores, and the local
    // conversion costs far more than the question: it is made once a second
    // (an offset changes only on a second's boundary).
    thread_local std::time_t lastAsked = -1;
    thread_local WallTime lastLocal = 0;
    const std::time_t t = std::time(nullptr);
    // Converts only when the second has changed; within one second every call returns the cached
    // value. tm_gmtoff is seconds east of UTC, so t = 1000 with an offset of 3600 gives 4600.
    if (t != lastAsked) {
        std::tm local{};
        localtime_r(&t, &local);
        lastAsked = t;
        lastLocal = static_cast<WallTime>(t) + local.tm_gmtoff;
    }
    return lastLocal;
}

const char* buttonsName(Buttons buttons) {
    switch (buttons) {
    case Buttons::OK: return "OK";
    case Buttons::OKCancel: return "OK/Cancel";
    case Buttons::YesNo: return "Yes/No";
    case Buttons::YesNoCancel: return "Yes/No/Cancel";
    }
    // Reached only for a value outside the enum.
    return "?";
}

const char* answerName(Answer answer) {
    switch (answer) {
    case Answer::OK: return "OK";
    case Answer::Cancel: return "Cancel";
    case Answer::Yes: return "Yes";
    case Answer::No: return "No";
    }
    return "?";
}

namespace {

// The answers a box's buttons allow: a Yes/No/Cancel box takes any answer but OK.
bool offers(Buttons buttons, Answer answer) {
    switch (buttons) {
    case Buttons::OK: return answer == Answer::OK;
    case Buttons::OKCancel: return answer == Answer::OK || answer == Answer::Cancel;
    case Buttons::YesNo: return answer == Answer::Yes || answer == Answer::No;
    case Buttons::YesNoCancel: return answer != Answer::OK;
    }
    return false;
}

std::string colourText(Rgb colour) {
    return formatInt(colour.red) + "," + formatInt(colour.green) + "," + formatInt(colour.blue);
}

// Appends text with each line break (CR LF, LF or CR) written as \n.
void appendEscaped(std::string& out, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // CR LF is one break: "a\r\nb" becomes "a\nb" with one escape, not two.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "\\n";
            ++i;
        } else if (text[i] == '\n' || text[i] == '\r') {
            out += "\\n";
        } else {
            out += text[i];
        }
    }
}

std::string escapeBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

// Writes no line end; endLine() or the caller adds it. Escaping keeps a break inside a field from
// splitting the transcript line.
void appendTranscriptLine(std::string& out, const std::string& kind,
                          const std::vector<std::string>& fields) {
    out += kind;
    for (const auto& field : fields) {
        out += '\t';
        appendEscaped(out, field);
    }
}

} // namespace

ScriptedPlatform::ScriptedPlatform() : clock_(localWallTime) {}

std::string ScriptedPlatform::transcriptLine(const ScriptEvent& event) {
    std::string line;
    appendTranscriptLine(line, event.kind, event.fields);
    return line;
}

void ScriptedPlatform::setTranscript(std::ostream* out) {
    // The old stream gets its pending lines and held status texts before the new one is set, and
    // the failure is cleared so the new stream starts unfailed.
    flushTranscript();
    transcript_ = out;
    transcriptFailure_.reset();
    failureReported_ = false;
}

void ScriptedPlatform::checkStream() {
    // Only the first failure is kept. errno was set to 0 just before the write or flush, so a
    // nonzero value comes from that call.
    if (transcriptFailure_ || *transcript_) return;
    std::string why = "the transcript cannot be written";
    // The stream says only that it failed; the system, when it was asked.
    if (errno != 0) why += ": " + std::generic_category().message(errno);
    transcriptFailure_ = std::move(why);
}

void ScriptedPlatform::reportFailure() {
    // Throws at most once per transcript; later events go on without a throw.
    if (!transcriptFailure_ || failureReported_) return;
    failureReported_ = true;
    throw ScriptAbort{*transcriptFailure_};
}

void ScriptedPlatform::writePending() {
    // A transcript that has failed gets nothing more, and holds nothing.
    if (!pending_.empty() && !transcriptFailure_) {
        errno = 0;
        transcript_->write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
        checkStream();
    }
    pending_.clear();
}

void ScriptedPlatform::writeHeldStatus() {
    // The held text set first, until none is held: three panels at most.
    for (;;) {
        int first = -1;
        for (int p = 0; p < 3; ++p)
            if (heldStatus_[p].setAt != 0 && (first < 0 || heldStatus_[p].setAt < heldStatus_[first].setAt)) first = p;
        if (first < 0) return;
        pending_ += "status\t";
        pending_ += std::to_string(first + 1);
        pending_ += '\t';
        appendEscaped(pending_, heldStatus_[first].text);
        // Clearing setAt ends the loop after three passes at most.
        heldStatus_[first].setAt = 0;
        endLine();
    }
}

void ScriptedPlatform::flushTranscript() {
    if (!transcript_) return;
    writeHeldStatus();
    writePending();
    // A failed transcript is not flushed.
    if (transcriptFailure_) return;
    errno = 0;
    transcript_->flush();
    checkStream();
}

void ScriptedPlatform::endLine() {
    pending_ += '\n';
    // After this, pending_ holds less than one block.
    if (pending_.size() >= kTranscriptBlock) writePending();
}

void ScriptedPlatform::record(std::string kind, std::vector<std::string> fields) {
    if (transcript_) {
        // Held status texts go out before this event, so the transcript keeps the order of
        // setting.
        writeHeldStatus();
        appendTranscriptLine(pending_, kind, fields);
        endLine();
    }
    // Kept whether or not there is a transcript.
    if (keep_) events_.push_back({std::move(kind), std::move(fields)});
    // Comes after the event is held, so the event that met the failure is recorded before the
    // script ends.
    reportFailure();
}

void ScriptedPlatform::mustKeep() const {
    if (!keep_) throw std::logic_error("the events of a scripted platform are read, but it keeps none");
}

const std::deque<ScriptEvent>& ScriptedPlatform::events() const {
    mustKeep();
    settleLines();
    return events_;
}

ScriptEvent ScriptedPlatform::lineEvent(const DrawnLine& line) {
    std::vector<std::string> fields;
    fields.reserve(5);
    for (double v : {line.x0, line.y0, line.x1, line.y1}) fields.push_back(formatDouble(v));
    fields.push_back(colourText(line.colour));
    return {"line", std::move(fields)};
}

// Each DrawnLine's event is its index in the merged sequence: with events_ [A, B] and one line at
// 1, all becomes [A, line, B]. The members are mutable because const readers merge them.
void ScriptedPlatform::settleLines() const {
    if (lines_.empty()) return;
    std::deque<ScriptEvent> all;
    std::size_t next = 0;
    for (const DrawnLine& line : lines_) {
        while (all.size() < line.event) all.push_back(std::move(events_[next++]));
        all.push_back(lineEvent(line));
    }
    while (next < events_.size()) all.push_back(std::move(events_[next++]));
    events_ = std::move(all);
    lines_.clear();
}

Answer ScriptedPlatform::messageBox(const std::string& text, Buttons buttons,
                                    const std::string& title) {
    const std::string shownTitle = title.empty() ? kAppTitle : title;
    // Recorded before the answer is looked up, so the transcript shows the box even when the
    // script aborts on it.
    record("box", {shownTitle, buttonsName(buttons), visibleNuls(text)});
    // A box is where a watcher of the transcript looks, and where a script
    // that lacks its answer, or whose transcript fails, ends.
    flushTranscript();
    reportFailure();
    // A box offering only OK needs no queued answer and records no "answer" event.
    if (buttons == Buttons::OK) return Answer::OK;
    if (buttons_.empty())
        throw ScriptAbort{"no button queued for the box \"" + escapeBreaks(text) + "\""};
    Answer answer = buttons_.front();
    buttons_.pop_front();
    // The queued answer has already been taken, so a mismatch uses it up before throwing.
    if (!offers(buttons, answer))
        throw ScriptAbort{std::string("the queued button ") + answerName(answer) +
                          " is not offered by the box \"" + escapeBreaks(text) + "\""};
    record("answer", {answerName(answer)});
    return answer;
}

std::string ScriptedPlatform::inputBox(const std::string& prompt, const std::string& title,
                                       const std::string& defaultText) {
    const std::string shownTitle = title.empty() ? kAppTitle : title;
    // Unlike a box, an input aborts before anything is recorded.
    if (inputs_.empty())
        throw ScriptAbort{"no input queued for the prompt \"" + escapeBreaks(prompt) + "\""};
    std::string answer = inputs_.front();
    inputs_.pop_front();
    record("input", {shownTitle, visibleNuls(prompt), defaultText, answer});
    return answer;
}

std::optional<std::string> ScriptedPlatform::openFileDialog(const FileDialogRequest& request) {
    if (files_.empty())
        throw ScriptAbort{"no file queued for the dialog \"" + request.filter + "\""};
    // A queued nothing is a cancel, recorded as "(cancel)"; an empty queue aborts instead.
    std::optional<std::string> answer = files_.front();
    files_.pop_front();
    record("dialog", {request.filter, std::to_string(request.filterIndex),
                      std::to_string(request.flags), dialogStartName(request, lastFile_),
                      answer.value_or("(cancel)")});
    // A cancel leaves lastFile_ alone, so the next dialog starts from the last chosen name.
    if (answer) lastFile_ = *answer;
    return answer;
}

void ScriptedPlatform::setStatus(int panel, const std::string& text) {
    // panel must be 1 to 3, since it indexes status_ directly. The text is stored even when status
    // is not recorded, so statusText() always has it.
    status_[panel - 1] = text;
    if (!recordStatus_) return;
    // The split step sets two texts a division, millions in a long run: the
    // transcript holds the last of each panel until an event of another
    // kind, a box or a flush writes them.
    if (transcript_) {
        // A later text of the same panel overwrites the held one, so only the latest survives;
        // assign reuses the string's room.
        HeldStatus& held = heldStatus_[panel - 1];
        held.text.assign(text);
        held.setAt = ++statusCount_;
    }
    // Kept events hold every status text, unlike the transcript. This path never calls
    // reportFailure().
    if (keep_) events_.push_back({"status", {std::to_string(panel), text}});
}

void ScriptedPlatform::exitProgram() {
    exited_ = true;
    record("exit", {});
}

void ScriptedPlatform::setCaption(const std::string& caption) {
    caption_ = caption;
    record("caption", {caption});
}

void ScriptedPlatform::closeChildWindows() {
    // After this, the next load of each window records "window" again and returns true.
    treeOpen_ = chartOpen_ = anotOpen_ = false;
    record("close", {});
}

bool ScriptedPlatform::loadTreeWindow() {
    // An open window records nothing and returns false.
    if (treeOpen_) return false;
    treeOpen_ = true;
    record("window", {"KalvonView"});
    return true;
}

void ScriptedPlatform::clearCanvas() { record("clear", {"TreeArea"}); }

void ScriptedPlatform::drawCanvasLine(double x0, double y0, double x1, double y1, Rgb colour) {
    // Writes the text straight into pending_ instead of going through record(), so no vector of
    // field strings is built for each line.
    if (transcript_) {
        writeHeldStatus();
        pending_ += "line";
        for (double v : {x0, y0, x1, y1}) {
            pending_ += '\t';
            pending_ += formatDouble(v);
        }
        pending_ += '\t';
        pending_ += colourText(colour);
        endLine();
    }
    // Its place among all held events: with 3 events and 2 lines held, it is 5.
    if (keep_) lines_.push_back({x0, y0, x1, y1, colour, events_.size() + lines_.size()});
    reportFailure();
}

void ScriptedPlatform::moveClickMarker(double left, double top) {
    record("marker", {formatDouble(left), formatDouble(top)});
}

bool ScriptedPlatform::loadChartWindow() {
    if (chartOpen_) return false;
    chartOpen_ = true;
    record("window", {"ChartView"});
    return true;
}

void ScriptedPlatform::setChartPen(int chart, int series, Rgb colour, int width) {
    record("pen", {formatInt(chart), formatInt(series), colourText(colour), formatInt(width)});
}

void ScriptedPlatform::setChartData(int chart, const ChartGrid& grid) {
    std::vector<std::string> fields{formatInt(chart)};
    for (int point = 1; point <= grid.points(); ++point) {
        std::string row;
        for (int series = 1; series <= grid.series(); ++series) {
            if (series > 1) row += ';';
            // A gap adds nothing between the separators, so a row whose second of two values is
            // missing ends in ";".
            if (const auto& cell = grid.at(point, series)) row += formatDouble(*cell);
        }
        fields.push_back(std::move(row));
    }
    record("chart", std::move(fields));
}

void ScriptedPlatform::setChartLabel(int label, const std::string& text) {
    record("label", {formatInt(label), text});
}

void ScriptedPlatform::moveChartCircle(double left, double top) {
    record("circle", {formatDouble(left), formatDouble(top)});
}

void ScriptedPlatform::setModeCaption(const std::string& caption) {
    record("modebutton", {caption});
}

void ScriptedPlatform::focusChartWindow() { record("focus", {"ChartView"}); }

bool ScriptedPlatform::loadAnotWindow() {
    if (anotOpen_) return false;
    anotOpen_ = true;
    record("window", {"AnotWindow"});
    return true;
}

void ScriptedPlatform::clearAnot() { record("clear", {"AnotWindow"}); }

void ScriptedPlatform::printAnotLine(const std::string& text) { record("text", {text}); }

void ScriptedPlatform::setAnotCaption(const std::string& caption) {
    record("anotcaption", {caption});
}

std::optional<std::string> ScriptedPlatform::fetchUrl(const std::string& url) {
    std::optional<std::string> page;
    // An unqueued fetch fails. The record holds the page's length, not its text.
    if (!fetches_.empty()) {
        page = std::move(fetches_.front());
        fetches_.pop_front();
    }
    record("fetch", {url, page ? formatInt(static_cast<long long>(page->size())) : "(fail)"});
    return page;
}

bool ScriptedPlatform::launchProgram(const LaunchRequest& request) {
    bool started = true;
    // An unqueued launch starts; the handler runs only for a launch that starts.
    if (!launches_.empty()) {
        started = launches_.front();
        launches_.pop_front();
    }
    std::vector<std::string> fields{request.program,
                                    request.style == WindowStyle::Minimized ? "minimized" : "normal",
                                    request.focus ? "focus" : "nofocus",
                                    started ? "started" : "(fail)"};
    fields.insert(fields.end(), request.arguments.begin(), request.arguments.end());
    record("launch", std::move(fields));
    if (started && launchHandler_) launchHandler_(request);
    return started;
}

bool ScriptedPlatform::changeDrive(const std::string& drive) {
    // Only checks the folder; the process's current folder is never changed.
    const bool ok = drive.empty() || isDirectory(files(), drive);
    record("chdir", {"drive", drive, ok ? "ok" : "(fail)"});
    return ok;
}

bool ScriptedPlatform::changeFolder(const std::string& folder) {
    // An empty folder always fails.
    const bool ok = !folder.empty() && isDirectory(files(), folder);
    record("chdir", {"folder", folder, ok ? "ok" : "(fail)"});
    return ok;
}

// The lines kept as numbers are the only events not in events_ yet, so the
// other kinds are found without formatting them.
std::vector<std::string> ScriptedPlatform::boxTexts() const {
    mustKeep();
    std::vector<std::string> texts;
    for (const auto& e : events_)
        if (e.kind == "box") texts.push_back(e.fields[2]);
    return texts;
}

std::vector<ScriptEvent> ScriptedPlatform::eventsOf(const std::string& kind) const {
    mustKeep();
    std::vector<ScriptEvent> out;
    // Only "line" needs the merged events; other kinds are all in events_ already.
    for (const auto& e : kind == "line" ? events() : events_)
        if (e.kind == kind) out.push_back(e);
    return out;
}

std::optional<std::string> ScriptedPlatform::unusedAnswer() const {
    // Checked in this order, so only the first non-empty queue is named; a queued cancel shows as
    // "file " with nothing after it.
    if (!files_.empty()) return "file " + files_.front().value_or("");
    if (!inputs_.empty()) return "input " + inputs_.front();
    if (!buttons_.empty()) return std::string("button ") + answerName(buttons_.front());
    if (!fetches_.empty()) return fetches_.front() ? "fetch " + *fetches_.front() : "fetchfail";
    if (!launches_.empty()) return launches_.front() ? "launch" : "launchfail";
    return std::nullopt;
}

} // namespace kalvon

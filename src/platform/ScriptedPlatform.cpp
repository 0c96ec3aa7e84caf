#include "platform/ScriptedPlatform.h"

#include <ctime>
#include <ostream>

namespace kalvon {

WallTime localWallTime() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return static_cast<WallTime>(t) + local.tm_gmtoff;
}

const char* buttonsName(Buttons buttons) {
    switch (buttons) {
    case Buttons::OK: return "OK";
    case Buttons::OKCancel: return "OK/Cancel";
    case Buttons::YesNo: return "Yes/No";
    case Buttons::YesNoCancel: return "Yes/No/Cancel";
    }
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

bool offers(Buttons buttons, Answer answer) {
    switch (buttons) {
    case Buttons::OK: return answer == Answer::OK;
    case Buttons::OKCancel: return answer == Answer::OK || answer == Answer::Cancel;
    case Buttons::YesNo: return answer == Answer::Yes || answer == Answer::No;
    case Buttons::YesNoCancel: return answer != Answer::OK;
    }
    return false;
}

std::string escapeBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "\\n";
            ++i;
        } else if (text[i] == '\n' || text[i] == '\r') {
            out += "\\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

ScriptedPlatform::ScriptedPlatform() : clock_(localWallTime) {}

std::string ScriptedPlatform::transcriptLine(const ScriptEvent& event) {
    std::string line = event.kind;
    for (const auto& field : event.fields) {
        line += '\t';
        line += escapeBreaks(field);
    }
    return line;
}

void ScriptedPlatform::record(std::string kind, std::vector<std::string> fields) {
    events_.push_back({std::move(kind), std::move(fields)});
    if (transcript_) *transcript_ << transcriptLine(events_.back()) << '\n' << std::flush;
}

Answer ScriptedPlatform::messageBox(const std::string& text, Buttons buttons,
                                    const std::string& title) {
    const std::string shownTitle = title.empty() ? kAppTitle : title;
    record("box", {shownTitle, buttonsName(buttons), text});
    if (buttons == Buttons::OK) return Answer::OK;
    if (buttons_.empty())
        throw ScriptAbort{"no button queued for the box \"" + escapeBreaks(text) + "\""};
    Answer answer = buttons_.front();
    buttons_.pop_front();
    if (!offers(buttons, answer))
        throw ScriptAbort{std::string("the queued button ") + answerName(answer) +
                          " is not offered by the box \"" + escapeBreaks(text) + "\""};
    record("answer", {answerName(answer)});
    return answer;
}

std::string ScriptedPlatform::inputBox(const std::string& prompt, const std::string& title,
                                       const std::string& defaultText) {
    const std::string shownTitle = title.empty() ? kAppTitle : title;
    if (inputs_.empty())
        throw ScriptAbort{"no input queued for the prompt \"" + escapeBreaks(prompt) + "\""};
    std::string answer = inputs_.front();
    inputs_.pop_front();
    record("input", {shownTitle, prompt, defaultText, answer});
    return answer;
}

std::optional<std::string> ScriptedPlatform::openFileDialog(const FileDialogRequest& request) {
    if (files_.empty())
        throw ScriptAbort{"no file queued for the dialog \"" + request.filter + "\""};
    std::optional<std::string> answer = files_.front();
    files_.pop_front();
    record("dialog", {request.filter, std::to_string(request.filterIndex),
                      std::to_string(request.flags), lastFile_, answer.value_or("(cancel)")});
    if (answer) lastFile_ = *answer;
    return answer;
}

void ScriptedPlatform::setStatus(int panel, const std::string& text) {
    status_[panel - 1] = text;
    if (recordStatus_) record("status", {std::to_string(panel), text});
}

void ScriptedPlatform::exitProgram() {
    exited_ = true;
    record("exit", {});
}

void ScriptedPlatform::setCaption(const std::string& caption) {
    caption_ = caption;
    record("caption", {caption});
}

std::vector<std::string> ScriptedPlatform::boxTexts() const {
    std::vector<std::string> texts;
    for (const auto& e : events_)
        if (e.kind == "box") texts.push_back(e.fields[2]);
    return texts;
}

std::vector<ScriptEvent> ScriptedPlatform::eventsOf(const std::string& kind) const {
    std::vector<ScriptEvent> out;
    for (const auto& e : events_)
        if (e.kind == kind) out.push_back(e);
    return out;
}

std::optional<std::string> ScriptedPlatform::unusedAnswer() const {
    if (!files_.empty()) return "file " + files_.front().value_or("");
    if (!inputs_.empty()) return "input " + inputs_.front();
    if (!buttons_.empty()) return std::string("button ") + answerName(buttons_.front());
    return std::nullopt;
}

} // namespace kalvon

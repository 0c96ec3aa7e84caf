#include "engine/RunFiles.h"

#include "platform/ClockText.h"
#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace kalvon {
namespace {

// How every refusal of damaged run files ends.
const std::string kStartAfresh = ". Rebuild the tree to start afresh.";

std::string miiText(const MiiValues& v) {
    return formatSingle(v.mii) + '\t' + formatSingle(v.a) + '\t' + formatSingle(v.b) + '\t' +
           formatSingle(v.c);
}

int countOf(const std::string& memberList) {
    if (memberList.empty()) return -1;
    int n = 0;
    for (char ch : memberList)
        if (ch == '^') ++n;
    return n;
}

} // namespace

std::string treeLine(const std::string& node, const std::string& resultText) {
    std::string line = node + '\t' + node + "_1\t" + node + "_2";
    const std::size_t first = resultText.find('^');
    if (first == std::string::npos) return line;
    for (std::size_t i = first; i < resultText.size(); ++i)
        line += resultText[i] == '^' ? '\t' : resultText[i];
    return line;
}

std::vector<std::string> pauseLines(const PauseRecord& r) {
    std::vector<std::string> lines;
    lines.reserve(14);
    lines.push_back(r.root);
    lines.push_back(formatInt(r.kmeansGrNo));
    lines.push_back(r.clockTime);
    lines.push_back(formatInt(r.coreCount));
    lines.push_back(r.currentLine);
    lines.push_back(r.complement);
    lines.push_back(miiText(r.current));
    if (r.best) {
        lines.push_back(miiText(*r.best));
        lines.push_back(formatInt(countOf(r.bestSide1)));
        lines.push_back(r.bestLine);
        lines.push_back(r.bestSide1);
        lines.push_back(formatInt(countOf(r.bestSide2)));
        lines.push_back(r.bestComplement);
        lines.push_back(r.bestSide2);
    } else {
        // The best MII starts as a zero, a and b as empty texts, c as a zero.
        lines.push_back("0\t\t\t0");
        lines.push_back("-1");
        lines.push_back("");
        lines.push_back("");
        lines.push_back("-1");
        lines.push_back("");
        lines.push_back("");
    }
    return lines;
}

void writePauseFile(FileSystem& files, const std::string& path, const PauseRecord& record) {
    writeLines(files, draftOf(path), pauseLines(record));
}

std::string queueLine(const std::vector<std::string>& names, std::size_t from) {
    std::string line;
    for (std::size_t i = from; i < names.size(); ++i) {
        line += '^';
        line += names[i];
    }
    return line;
}

bool isNodeOf(const std::string& name, const std::string& root) {
    if (name.compare(0, root.size(), root) != 0) return false;
    std::size_t i = root.size();
    while (i < name.size()) {
        if (name[i] != '_') return false;
        const std::size_t digits = ++i;
        while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
        if (i == digits) return false;
    }
    return true;
}

PauseFile readPauseFile(FileSystem& files, const std::string& path, const std::string& root) {
    const std::vector<std::string> lines = readLines(files, path);
    if (lines.size() < 15)
        throw KalvonError("Error: the pause file " + path + " has " +
                          std::to_string(lines.size()) +
                          " lines; a paused run leaves 15" + kStartAfresh);
    PauseFile file;
    file.firstLine = lines[0];
    for (std::size_t i = 1; i < lines.size(); ++i) file.resumeText += "|" + lines[i];
    const std::vector<std::string> pieces = split(lines.back(), '^');
    for (std::size_t i = 1; i < pieces.size(); ++i) file.queue.push_back(pieces[i]);
    bool named = !file.queue.empty();
    for (const auto& name : file.queue) named = named && !name.empty();
    if (!named || !pieces[0].empty())
        throw KalvonError("Error: the last line of the pause file is not a list of waiting nodes" +
                          whereInFile(path, lines.size()) + kStartAfresh);
    // The names become the paths of node files: one that leaves the run's
    // own node names could write anywhere.
    for (const auto& name : file.queue)
        if (!isNodeOf(name, root))
            throw KalvonError("Error: the pause file names \"" + name + "\", which is not a node of " +
                              root + whereInFile(path, lines.size()) + kStartAfresh);
    return file;
}

ResumeState parseResumeText(const std::string& resumeText, const std::string& path) {
    const std::vector<std::string> pieces = split(resumeText, '|');
    if (pieces.size() < 14)
        throw KalvonError("Error: the pause file " + path +
                          " lacks the state of the paused node" + kStartAfresh);
    ResumeState state;
    auto k = tryParseInt16(pieces[1]);
    if (!k) throw KalvonError("Error: not a number: \"" + pieces[1] + "\"" + whereInFile(path, 2));
    state.kmeansGrNo = *k;
    state.resumePoint = pieces[4];
    state.bestLine = pieces[9];
    state.bestSide1 = pieces[10];
    state.bestComplement = pieces[12];
    state.bestSide2 = pieces[13];
    if (!state.bestLine.empty()) {
        const std::vector<std::string> fields = split(pieces[7], '\t');
        if (fields.size() != 4)
            throw KalvonError("Error: the best values hold " + std::to_string(fields.size()) +
                              " fields, expected 4" + whereInFile(path, 8));
        float v[4];
        for (int i = 0; i < 4; ++i) {
            auto x = tryParseSingle(fields[i]);
            if (!x) throw KalvonError("Error: not a number: \"" + fields[i] + "\"" + whereInFile(path, 8));
            v[i] = *x;
        }
        state.best = MiiValues{v[0], v[1], v[2], v[3]};
    }
    return state;
}

std::vector<std::string> readPausedTree(FileSystem& files, const std::string& path, const std::string& root) {
    std::vector<std::string> lines = readLines(files, path);
    // The nodes named so far, each with whether a line splits it yet.
    std::unordered_map<std::string, bool> named{{root, false}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> fields = split(lines[i], '\t');
        const std::string& node = fields[0];
        if (fields.size() != 9 || fields[1] != node + "_1" || fields[2] != node + "_2" || !isNodeOf(node, root))
            throw KalvonError("Error: the tree file's line is not the split of a node of " + root +
                              whereInFile(path, static_cast<long long>(i + 1)) + kStartAfresh);
        const auto it = named.find(node);
        if (it == named.end())
            throw KalvonError("Error: the tree file splits \"" + node + "\", which no line before it names" +
                              whereInFile(path, static_cast<long long>(i + 1)) + kStartAfresh);
        if (it->second)
            throw KalvonError("Error: the tree file splits \"" + node + "\" twice" +
                              whereInFile(path, static_cast<long long>(i + 1)) + kStartAfresh);
        it->second = true;
        named.emplace(fields[1], false);
        named.emplace(fields[2], false);
    }
    return lines;
}

namespace {

// The node a tree line splits: its first field.
std::string_view splitNodeOf(const std::string& line) {
    return std::string_view(line).substr(0, line.find('\t'));
}

} // namespace

bool splitsNode(const std::vector<std::string>& tree, const std::string& node) {
    return std::any_of(tree.begin(), tree.end(), [&](const std::string& line) { return splitNodeOf(line) == node; });
}

void checkWaitingNodes(const std::vector<std::string>& tree, const std::string& tssPath, const PauseFile& pause,
                       const std::string& stpPath, const std::string& root) {
    // Each waiting node, and whether it is named yet (the root is).
    std::unordered_map<std::string_view, bool> waiting;
    for (const std::string& name : pause.queue)
        if (!waiting.emplace(name, name == root).second)
            throw KalvonError("Error: the pause file " + stpPath + " waits for \"" + name +
                              "\" twice" + kStartAfresh);
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const std::vector<std::string> fields = split(tree[i], '\t');
        if (waiting.contains(fields[0]))
            throw KalvonError("Error: the pause file " + stpPath + " waits for \"" + fields[0] +
                              "\", which the tree file splits already" +
                              whereInFile(tssPath, static_cast<long long>(i + 1)) + kStartAfresh);
        for (int side = 1; side <= 2; ++side)
            if (const auto it = waiting.find(fields[side]); it != waiting.end()) it->second = true;
    }
    for (const std::string& name : pause.queue)
        if (!waiting.at(name))
            throw KalvonError("Error: the pause file " + stpPath + " waits for \"" + name +
                              "\", which the tree file " + tssPath +
                              " does not name" + kStartAfresh);
}

std::string completionLine(const std::string& root, WallTime t) {
    return "Project " + root + " completed at " + dateTimeText(t) + ".";
}

std::string draftOf(const std::string& path) { return path + ".new"; }

void pauseInPlace(FileSystem& files, const RunPaths& paths, LineWriter& tree, const std::string& queueLine) {
    const std::string stpDraft = draftOf(paths.stp);
    files.appendLine(stpDraft, queueLine);
    tree.close();
    // The tree first: a pause-file draft without a tree draft beside it
    // tells that the tree it belongs to is in place.
    if (tree.path() != paths.tss) files.rename(tree.path(), paths.tss);
    files.rename(stpDraft, paths.stp);
}

void completeInPlace(FileSystem& files, const RunPaths& paths, LineWriter& tree, const std::string& stampLine) {
    tree.close();
    // The stamp before the tree: beside the paused run's pause file, it
    // tells that a tree splitting the node paused is the completed one.
    writeLines(files, paths.prs, {stampLine});
    if (tree.path() != paths.tss) files.rename(tree.path(), paths.tss);
    if (files.exists(paths.stp)) files.remove(paths.stp);
}

void settleDrafts(FileSystem& files, const RunPaths& paths) {
    const std::string tssDraft = draftOf(paths.tss), stpDraft = draftOf(paths.stp);
    if (files.exists(tssDraft)) {
        // The tree draft goes last: as long as it is there, a resume knows
        // that the drafts beside it were never put in place.
        if (files.exists(stpDraft)) files.remove(stpDraft);
        if (files.exists(paths.prs)) files.remove(paths.prs);
        files.remove(tssDraft);
    } else if (files.exists(stpDraft)) {
        files.rename(stpDraft, paths.stp);
    }
}

} // namespace kalvon

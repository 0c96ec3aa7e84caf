#include "engine/RunFiles.h"

#include "platform/ClockText.h"
#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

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

namespace {

// True when the turn of `node` left it undivided, which gives it no tree
// line and leaves it waiting for nothing: its turn wrote its group file, as
// that of no node whose turn never came did, and its report, where there is
// one, ends with the note that says so, as that of a node paused does not.
bool leftUndivided(FileSystem& files, const std::string& folder, const std::string& node) {
    if (!files.exists(folder + node + ".grp")) return false;
    const std::string outPath = folder + node + ".out";
    if (!files.exists(outPath)) return true;
    const std::vector<std::string> report = readLines(files, outPath);
    return !report.empty() && report.back().starts_with("Kalvon leaves " + node + " undivided: ");
}

// Throws KalvonError naming the tree file's line where a child of two rows
// or more is neither split by a later line, nor waiting, nor left undivided
// at its turn: the lines or the queue entries that would name it are lost.
void checkNothingLost(FileSystem& files, const std::string& folder, const std::vector<std::string>& tree,
                      const std::string& tssPath, const PauseFile& pause, const std::string& stpPath) {
    std::unordered_set<std::string_view> accounted(pause.queue.begin(), pause.queue.end());
    for (const std::string& line : tree) accounted.insert(std::string_view(line).substr(0, line.find('\t')));
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const std::vector<std::string> fields = split(tree[i], '\t');
        // A node of two rows is split into single rows, its sizes left empty.
        if (fields[7].empty() && fields[8].empty()) continue;
        for (int side = 1; side <= 2; ++side) {
            const std::string& child = fields[side];
            const std::optional<std::int32_t> rows = tryParseInt32(fields[6 + side]);
            if (!rows)
                throw KalvonError("Error: the tree file's line gives \"" + child + "\" no count of rows" +
                                  whereInFile(tssPath, static_cast<long long>(i + 1)) + kStartAfresh);
            if (*rows < 2 || accounted.contains(child) || leftUndivided(files, folder, child)) continue;
            throw KalvonError("Error: the tree file names \"" + child + "\" of " + formatInt(*rows) +
                              " rows, which no later line splits and the pause file " + stpPath +
                              " does not wait for" + whereInFile(tssPath, static_cast<long long>(i + 1)) +
                              kStartAfresh);
        }
    }
}

// A stamp counts once its one line is whole, its CR LF written, as a
// log's CURRENT counts once it ends in a newline: a completion stopped while
// writing it leaves a tree that no stamp vouches for yet.
bool wholeStamp(FileSystem& files, const std::string& path) {
    if (!files.exists(path)) return false;
    try {
        return readBytes(files, path).ends_with("\r\n");
    } catch (const KalvonError&) {
        return false;
    }
}

// When the stamp at `prs` was written after every file at `others` that
// stands, by their modification times: a completion writes its stamp after
// the pause it ends, so a stamp older than a pause file or draft beside it
// was left by an earlier run, as a fresh run of an older build left it.
bool stampNewest(FileSystem& files, const std::string& prs, std::initializer_list<const std::string*> others) {
    const std::optional<FileStamp> stamp = files.stamp(prs);
    if (!stamp) return false;
    for (const std::string* other : others)
        if (const std::optional<FileStamp> o = files.stamp(*other); o && o->modifiedNs > stamp->modifiedNs)
            return false;
    return true;
}

} // namespace

void writePauseDraft(FileSystem& files, const RunPaths& paths, const PauseRecord& record) {
    const std::vector<std::string> lines = pauseLines(record);
    LineWriter draft(files.createAnew(paths.stpDraft), paths.stpDraft);
    draft.reserve(lines);
    for (const std::string& line : lines) draft.writeLine(line);
    draft.close();
}

RunFiles::RunFiles(FileSystem& files, const std::string& folder, std::string root)
    : files_(files), folder_(folder), root_(std::move(root)), paths_(folder_ + root_) {}

PausedRun RunFiles::readPaused(const std::string& stpPath) {
    PausedRun run;
    run.pause = readPauseFile(files_, stpPath, root_);
    run.tree = readPausedTree(files_, paths_.tss, root_);
    checkWaitingNodes(run.tree, paths_.tss, run.pause, stpPath, root_);
    checkNothingLost(files_, folder_, run.tree, paths_.tss, run.pause, stpPath);
    return run;
}

bool RunFiles::pauseDraftHolds() {
    try {
        readPaused(paths_.stpDraft);
        return true;
    } catch (const KalvonError&) {
        return false;
    }
}

RootState RunFiles::state() {
    using Stage = RootState::Stage;
    RootState s;
    if (files_.exists(paths_.tss))
        s.tree = files_.length(paths_.tss) > 1 ? RootState::Tree::Longer : RootState::Tree::AtMostOneByte;
    const bool treeDraft = files_.standsAt(paths_.tssDraft);
    if (!treeDraft && stampVouches()) {
        s.stage = Stage::Complete;
    } else if (!treeDraft && files_.standsAt(paths_.stpDraft) && pauseDraftHolds()) {
        s.stage = Stage::Paused;
    } else if (files_.exists(paths_.stp)) {
        try {
            readPaused(paths_.stp);
            s.stage = Stage::Paused;
        } catch (const KalvonError& e) {
            s.stage = Stage::Refused;
            s.refusal = e.what();
        }
    }
    return s;
}

void RunFiles::discard() {
    tree_.reset();
    for (const std::string* path : {&paths_.prs, &paths_.stp, &paths_.stpDraft, &paths_.tssDraft})
        if (files_.standsAt(*path)) files_.remove(*path);
}

LineWriter& RunFiles::startFresh() {
    discard();
    return tree_.emplace(files_, paths_.tss);
}

std::optional<PausedRun> RunFiles::startResume() {
    settle();
    if (stampVouches()) return std::nullopt;
    return readPaused(paths_.stp);
}

LineWriter& RunFiles::draftTree(const std::vector<std::string>& earlier) {
    LineWriter& tree = tree_.emplace(files_.createAnew(paths_.tssDraft), paths_.tssDraft);
    for (const std::string& line : earlier) tree.writeLine(line);
    return tree;
}

void RunFiles::pause(const std::string& queueLine) {
    // The tree is closed before the pause draft is whole: a whole pause
    // draft beside no tree draft tells that its tree is on the disk.
    tree_->close();
    files_.appendLine(paths_.stpDraft, queueLine);
    if (tree_->path() == paths_.tssDraft) files_.rename(paths_.tssDraft, paths_.tss); // the commit
    files_.rename(paths_.stpDraft, paths_.stp);
    tree_.reset();
}

void RunFiles::complete(const std::string& stampLine) {
    tree_->close();
    // The stamp before the tree: beside the tree draft it goes with it,
    // and beside the pause file alone it tells that the tree in place is
    // the completed one.
    writeLines(files_, paths_.prs, {stampLine});
    if (tree_->path() == paths_.tssDraft) files_.rename(paths_.tssDraft, paths_.tss); // the commit
    if (files_.exists(paths_.stp)) files_.remove(paths_.stp);
    tree_.reset();
}

void RunFiles::settle() {
    tree_.reset();
    if (files_.standsAt(paths_.tssDraft)) {
        // The tree draft goes last: as long as it is there, the drafts
        // beside it are known never to have been put in place.
        if (files_.standsAt(paths_.stpDraft)) files_.remove(paths_.stpDraft);
        if (files_.exists(paths_.prs)) files_.remove(paths_.prs);
        files_.remove(paths_.tssDraft);
    } else if (stampVouches()) {
        if (files_.standsAt(paths_.stpDraft)) files_.remove(paths_.stpDraft);
        if (files_.exists(paths_.stp)) files_.remove(paths_.stp);
    } else if (files_.standsAt(paths_.stpDraft)) {
        if (pauseDraftHolds()) files_.rename(paths_.stpDraft, paths_.stp);
        else files_.remove(paths_.stpDraft);
    }
}

bool RunFiles::stampVouches() {
    if (!wholeStamp(files_, paths_.prs)) return false;
    if (!files_.exists(paths_.stp) && !files_.standsAt(paths_.stpDraft)) return true;
    // Beside a pause, only a completion cut short: its tree is in place, and
    // its stamp was written after the pause it ended. An earlier run's stamp
    // stays where it is, harmless: the run's own completion overwrites it.
    return files_.exists(paths_.tss) && stampNewest(files_, paths_.prs, {&paths_.stp, &paths_.stpDraft});
}

} // namespace kalvon

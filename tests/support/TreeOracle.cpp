#include "support/TreeOracle.h"

#include "engine/Combinations.h"
#include "engine/DivisionChoice.h"
#include "engine/DivisionSearch.h"
#include "engine/GroupFile.h"
#include "engine/GroupLists.h"
#include "engine/Kmeans.h"
#include "engine/NodeFiles.h"
#include "engine/NodeSearch.h"
#include "engine/RunFiles.h"
#include "platform/ClockText.h"
#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "project/SourceTable.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

// The reference run. What makes the engine's overlap checkable is here with
// code of its own, so a change to how a node is split is made here too:
// - the order of the nodes, the tree file and the pause file written in
//   place, the pause's queue line appended to it;
// - a node's rows (its text kept up to the same size as the engine keeps
//   it), its groups written to its group file at its turn and read back, a
//   resume's saved search restored and walked on from, the scores computed
//   batch by batch as the walk goes, its report streamed with it, the status
//   text of each division made plainly, the note of a node left undivided,
//   and the result text;
// - the children streamed from the node's .src with linear membership, the
//   two-row children, and the routing of the annotation lines by position.
// It shares the kernels, each checked by tests of its own: the scores
// (NodeSearch, Evaluator), the k-means draws and grouping (drawKmeans), the
// group file's reader, the combination files, the choice rule of
// DivisionChoice.h (offerDivision, Fallback, withSides), the report and
// summary writers (SplitReport, writeSplitSummary), the run files' texts
// (pauseLines, readPauseFile, parseResumeText, queueLine, treeLine,
// completionLine), and the source table's and number texts' parsers.

namespace kalvon::test {
namespace {

const char* const kLeafResult = "0^^^^^^";
// A node's text up to this size is read once for its count, its grouping
// and its children; a larger one is read at each use.
constexpr std::size_t kKeptSourceBytes = std::size_t{1} << 20;

// A fresh node's rows: how many, and their ids where they were read.
struct NodeRows {
    long count = 0;
    std::vector<std::string> ids; // field 0 of every data line
};

NodeRows nodeRows(SourceTable table) {
    return {static_cast<long>(table.rows()), std::move(table.ids)};
}

std::string resultText(const ChosenDivision& d) {
    return "2^" + formatSingle(d.values.mii) + "^" + formatSingle(d.values.a) + "^" +
           formatSingle(d.values.b) + "^" + formatSingle(d.values.c) + "^" +
           formatInt(writtenCount(d.side1)) + "^" + formatInt(writtenCount(d.side2));
}

// What a node's preparation left for its search: its groups as read back
// from its group file, and the divisions of their number.
struct PreparedGroups {
    std::vector<Members> groups;
    Divisions divisions;
    std::string undividedWhy; // empty, or why the node stays undivided
};


// The project annotation lines, read once per run as the system keeps them.
struct AnnotationLines {
    std::string path;
    std::vector<std::string> lines;
    bool read = false;
};

// The project annotation lines after the header routed into a node's
// children's .ano files by position (the line after the header is row 1),
// up to the first empty line, which shows its box; a member of both sides
// goes to side 1, and a repeated id is one line.
void writeChildAnnotations(Workbench& wb, FileSystem& files, const std::string& node, const Members& side1,
                           const Members& side2, AnnotationLines& annotation) {
    const std::string path = wb.projectPath(wb.theAnoFile);
    if (!annotation.read || annotation.path != path) {
        annotation.lines = readLines(files, path);
        annotation.path = path;
        annotation.read = true;
    }
    const auto skip = tryParseInt32(wb.settings.theSrcHeaderLength);
    if (!skip || *skip < 0)
        throw KalvonError("Error: the setting theSrcHeaderLength (\"" + wb.settings.theSrcHeaderLength +
                          "\") of Kalvon.cfg is not a line count");
    const std::vector<std::string>& lines = annotation.lines;
    std::size_t end = static_cast<std::size_t>(*skip);
    while (end < lines.size() && !lines[end].empty()) ++end;
    const std::size_t ids = end - std::min(end, static_cast<std::size_t>(*skip));
    const auto has = [](const Members& side, int id) { return std::find(side.begin(), side.end(), id) != side.end(); };
    std::vector<std::size_t> routed[2];
    for (int id = 1; static_cast<std::size_t>(id) <= ids; ++id) {
        const std::size_t line = static_cast<std::size_t>(*skip) + static_cast<std::size_t>(id) - 1;
        if (has(side1, id)) routed[0].push_back(line);
        else if (has(side2, id)) routed[1].push_back(line);
    }
    if (end < lines.size()) wb.platform.messageBox("Error: Empty line");
    for (int child = 0; child < 2; ++child) {
        LineWriter out(files, wb.projectPath(node + (child == 0 ? "_1.ano" : "_2.ano")));
        for (const std::size_t line : routed[child]) out.writeLine(lines[line]);
        out.close();
    }
}

// The id of a node file's data line (field 0), if it is one.
std::optional<int> rowIdOf(const std::string& line) {
    return tryParseExactInt(std::string_view(line).substr(0, line.find('\t')));
}

// A searched node's children, streamed from its .src: every data line to
// the child of its id's side, side 1 asked first, a box for one on neither.
void writeSearchedChildren(Workbench& wb, FileSystem& files, const std::string& node, const Members& side1,
                           const Members& side2, AnnotationLines& annotation) {
    {
        LineReader in(files, wb.projectPath(node + ".src"));
        LineWriter out1(files, wb.projectPath(node + "_1.src"));
        LineWriter out2(files, wb.projectPath(node + "_2.src"));
        std::string line;
        if (in.next(line)) {
            out1.writeLine(line);
            out2.writeLine(line);
        }
        while (in.next(line)) {
            const std::optional<int> id = rowIdOf(line);
            if (id && std::find(side1.begin(), side1.end(), *id) != side1.end()) out1.writeLine(line);
            else if (id && std::find(side2.begin(), side2.end(), *id) != side2.end()) out2.writeLine(line);
            else wb.platform.messageBox("Error: unKnown Group!");
        }
        out1.close();
        out2.close();
    }
    wb.platform.setStatus(2, "Done");
    writeChildAnnotations(wb, files, node, side1, side2, annotation);
}

// A node of two rows: a child of each data line under the header.
void writeTwoRowChildren(Workbench& wb, FileSystem& files, const std::string& node, AnnotationLines& annotation) {
    std::vector<std::string> lines;
    {
        LineReader in(files, wb.projectPath(node + ".src"));
        std::string line;
        while (lines.size() < 3 && in.next(line)) lines.push_back(line);
    }
    if (lines.size() < 3)
        throw KalvonError("Error: " + wb.projectPath(node + ".src") + " does not hold two data lines");
    Members sides[2];
    for (int child = 0; child < 2; ++child) {
        writeLines(files, wb.projectPath(node + (child == 0 ? "_1.src" : "_2.src")),
                   {lines[0], lines[static_cast<std::size_t>(child) + 1]});
        if (const std::optional<int> id = rowIdOf(lines[static_cast<std::size_t>(child) + 1]))
            sides[child].push_back(*id);
    }
    writeChildAnnotations(wb, files, node, sides[0], sides[1], annotation);
}

// How a node's split ended, and what the driver takes from it.
enum class SplitCode { Paused, Leaf, TwoRows, Searched };
struct SplitOutcome {
    SplitCode code = SplitCode::Leaf;
    std::string result, statusText;
};

// The split of one node at its turn, step after step.
class OneNode {
public:
    OneNode(Workbench& wb, FileSystem& files, std::string root, std::string node, const RunOptions& options,
            CombinationFiles& combinations, ParsedRows& rows, AnnotationLines& children)
        : wb_(wb), ui_(wb.platform), files_(files), root_(std::move(root)), node_(std::move(node)),
          reports_(options.splitReports), batchOption_(options.batch), combinations_(combinations),
          rows_(rows), children_(children) {}

    SplitOutcome run(int no_grps, const std::string& resumeStr) {
        if (node_.empty()) {
            ui_.messageBox("Empty request");
            return ended(SplitCode::Leaf);
        }
        status(node_);
        if (wb_.RebuildTree) {
            restoreBest(resumeStr);
        } else {
            const NodeRows rows = readRows();
            if (rows.count <= 2) return smallNodeEnd(rows);
            if (no_grps < 1) ui_.messageBox("Error: wrong No. of groups");
            else writeGroups(no_grps, rows);
        }
        PreparedGroups prepared = readGroups();
        if (!prepared.undividedWhy.empty()) return undivided(prepared.undividedWhy);
        const NodeSearch s(wb_.simMatrix, prepared.groups, wb_.settings.scaleFactor, *prepared.divisions);
        const std::vector<Division>& divisions = *prepared.divisions;
        const std::size_t batch = batchSize(s.node.rows, batchOption_);
        const std::size_t start = resumeStart(divisions, s.evaluator, batch);
        std::optional<SplitReport> report;
        if (reports_) report.emplace(files_, wb_.projectPath(node_ + ".out"));
        std::size_t nextBatch = wb_.settings.StopSignal ? 1 : batch;
        const Evaluator::Texts texts = report ? Evaluator::Texts::Written : Evaluator::Texts::None;
        if (walk(divisions, s, start, batch, nextBatch, texts, report)) return ended(SplitCode::Paused);
        return finishSplit(divisions, s.search, report);
    }

private:
    std::string grpPath() const { return wb_.projectPath(node_ + ".grp"); }

    void status(const std::string& text) {
        ui_.setStatus(2, text);
        outcome_.statusText.assign(text);
    }

    SplitOutcome ended(SplitCode code) {
        outcome_.code = code;
        if (code == SplitCode::Paused) outcome_.result = "-1^^^^^^";
        else if (code == SplitCode::Leaf) outcome_.result = kLeafResult;
        else if (code == SplitCode::TwoRows) outcome_.result = "1^^^^^^";
        return outcome_;
    }

    void restoreBest(const std::string& resumeStr) {
        resume_ = std::make_unique<ResumeState>(parseResumeText(resumeStr, wb_.projectPath(root_ + ".stp")));
        wb_.settings.kmeansGrNo = resume_->kmeansGrNo;
        if (resume_->best) {
            bestMii_ = resume_->best->mii;
            best_ = Choice{{resume_->bestLine, resume_->bestComplement, parseMemberList(resume_->bestSide1),
                            parseMemberList(resume_->bestSide2), *resume_->best}};
        }
    }

    NodeRows readRows() {
        const std::string srcPath = wb_.projectPath(node_ + ".src");
        const std::optional<FileStamp> stamp = fileStamp(files_, srcPath);
        if (stamp && stamp->size <= kKeptSourceBytes) {
            srcLines_ = std::make_shared<const NodeLines>(readLines(files_, srcPath));
            if (srcLines_->empty()) throw KalvonError("Error: " + srcPath + " is empty");
            return {static_cast<long>(srcLines_->size() - 1), {}};
        }
        return nodeRows(readSourceTable(files_, srcPath, SourceCells::Skip));
    }

    SplitOutcome smallNodeEnd(const NodeRows& rows) {
        if (rows.count <= 1) return ended(SplitCode::Leaf);
        writeTwoRowChildren(wb_, files_, node_, children_);
        return ended(SplitCode::TwoRows);
    }

    void writeGroups(int no_grps, const NodeRows& rows) {
        std::vector<std::string> lines;
        if (rows.count < no_grps) {
            const std::vector<std::string> ids =
                srcLines_ ? nodeRows(parseSourceTable(wb_.projectPath(node_ + ".src"), *srcLines_, SourceCells::Skip)).ids
                          : rows.ids;
            for (const auto& id : ids) lines.push_back("^" + id);
        } else {
            lines = drawKmeans(wb_, files_, node_, no_grps, srcLines_.get(), srcLines_ ? &rows_ : nullptr)
                        .groupLines();
        }
        writeLines(files_, grpPath(), lines);
    }

    PreparedGroups readGroups() {
        PreparedGroups prepared;
        prepared.groups = readGroupFile(files_, wb_.simMatrix, grpPath());
        const std::size_t n = prepared.groups.size();
        if (n < 2) {
            prepared.undividedWhy = "its groups give " + std::to_string(n) + " core" + (n == 1 ? "" : "s") +
                                    ", and a division needs two.";
            return prepared;
        }
        prepared.divisions = combinations_.of(static_cast<int>(n));
        if (prepared.divisions->empty())
            prepared.undividedWhy = combinations_.path(static_cast<int>(n)) + " lists no division.";
        return prepared;
    }

    SplitOutcome undivided(const std::string& why) {
        wb_.RebuildTree = false;
        if (reports_) {
            SplitReport report(files_, wb_.projectPath(node_ + ".out"));
            report.writeNote("Kalvon leaves " + node_ + " undivided: " + why);
            report.close();
        }
        return ended(SplitCode::Leaf);
    }

    std::size_t resumeStart(const std::vector<Division>& divisions, const Evaluator& evaluator,
                            std::size_t batch) {
        if (!resume_) return 0;
        wb_.RebuildTree = false;
        std::size_t saved = 0;
        while (saved < divisions.size() && divisions[saved].line != resume_->resumePoint) ++saved;
        if (saved == divisions.size()) {
            best_.reset();
            bestMii_ = 0;
            return 0;
        }
        const std::size_t start = saved + 1;
        if (!best_) {
            for (std::size_t i = 0; i < start; i += batch) {
                const std::size_t to = std::min(start, i + batch);
                const Scores scores = evaluator.run(i, to, Evaluator::Texts::None);
                for (std::size_t j = i; j < to; ++j) fallback_.offer(divisions, j, scores.results[j - i]);
            }
        }
        return start;
    }

    // True when the run pauses.
    bool walk(const std::vector<Division>& divisions, const NodeSearch& s, std::size_t start, std::size_t batch,
              std::size_t nextBatch, Evaluator::Texts texts, std::optional<SplitReport>& report) {
        const int n = s.search.coreCount();
        // The status text of each division, made plainly: the engine counts
        // it on in place, which this reference checks.
        const std::string textBefore = node_ + " (";
        const std::string textAfter = "/" + formatDouble(std::pow(2.0, n - 1) - 1) + ")";
        float shownMii = 0;
        std::string shownMiiText, clock;
        WallTime clockAt = 0;
        bool overTime = false;
        for (std::size_t i = start; i < divisions.size();) {
            const std::size_t to = std::min(divisions.size(), i + nextBatch);
            nextBatch = batch;
            const Scores scored = s.evaluator.run(i, to, texts);
            for (std::size_t j = i; j < to; ++j) {
                const Division& d = divisions[j];
                const DivisionResult& r = scored.results[j - i];
                const std::string shown = textBefore + std::to_string(j + 1) + textAfter;
                ui_.setStatus(2, shown);
                if (bestMii_ != shownMii || shownMiiText.empty()) {
                    shownMii = bestMii_;
                    shownMiiText = formatSingle(bestMii_);
                }
                ui_.setStatus(3, shownMiiText);
                const WallTime now = ui_.now();
                if (now != clockAt || clock.empty()) {
                    clockAt = now;
                    clock = clockTimeText(now);
                    overTime = minuteBoundaries(wb_.StartTime, now) > wb_.settings.HowLong;
                }
                if (report)
                    report->writeDivision(d.line, d.complement, writtenCount(r.size1), writtenCount(r.size2),
                                          scored.texts[j - i], shownMiiText, clock);
                offerDivision(bestMii_, best_, fallback_, divisions, j, r);
                if (overTime) wb_.settings.StopSignal = true;
                if (wb_.settings.StopSignal) {
                    outcome_.statusText.assign(shown);
                    if (report) report->close();
                    writePause(divisions, s.search, d, valuesOf(r), clock, n);
                    wb_.settings.StopSignal = false;
                    return true;
                }
            }
            i = to;
        }
        return false;
    }

    void writePause(const std::vector<Division>& divisions, const DivisionSearch& search, const Division& current,
                    const MiiValues& values, const std::string& clock, int n) {
        PauseRecord pause;
        pause.root = root_;
        pause.kmeansGrNo = wb_.settings.kmeansGrNo;
        pause.clockTime = clock;
        pause.coreCount = n;
        pause.currentLine = current.line;
        pause.complement = current.complement;
        pause.current = values;
        if (best_) {
            const ChosenDivision& b = withSides(*best_, search, divisions);
            pause.best = b.values;
            pause.bestLine = b.line;
            pause.bestSide1 = toMemberList(b.side1);
            pause.bestComplement = b.complement;
            pause.bestSide2 = toMemberList(b.side2);
        }
        writeLines(files_, wb_.projectPath(root_ + ".stp"), pauseLines(pause));
    }

    SplitOutcome finishSplit(const std::vector<Division>& divisions, const DivisionSearch& search,
                             std::optional<SplitReport>& report) {
        if (!best_ && !fallback_.set) {
            if (report) {
                report->writeNote("Kalvon leaves " + node_ + " undivided: no division was scored.");
                report->close();
            }
            return ended(SplitCode::Leaf);
        }
        Choice& choice = best_ ? *best_ : fallback_.choice;
        const ChosenDivision& chosen = withSides(choice, search, divisions);
        if (report) {
            report->writeSummary(chosen);
            report->close();
            writeSplitSummary(files_, wb_.projectPath(node_ + ".ou2"), chosen);
        }
        writeSearchedChildren(wb_, files_, node_, chosen.side1, chosen.side2, children_);
        outcome_.statusText = "Done";
        outcome_.code = SplitCode::Searched;
        outcome_.result = resultText(chosen);
        return outcome_;
    }

    Workbench& wb_;
    Platform& ui_;
    FileSystem& files_;
    const std::string root_, node_;
    const bool reports_;
    const std::size_t batchOption_;
    CombinationFiles& combinations_;
    ParsedRows& rows_;
    AnnotationLines& children_;
    SplitOutcome outcome_;
    std::shared_ptr<const NodeLines> srcLines_;
    std::unique_ptr<ResumeState> resume_;
    float bestMii_ = 0;
    std::optional<Choice> best_;
    Fallback fallback_;
};

long underscores(const std::string& node) {
    return static_cast<long>(std::count(node.begin(), node.end(), '_'));
}

} // namespace

void writeChildrenAsTheReference(Workbench& wb, const std::string& node, const Members& side1,
                                 const Members& side2) {
    AnnotationLines annotation;
    writeSearchedChildren(wb, wb.files(), node, side1, side2, annotation);
}

RunEnd oneByOneTree(Workbench& wb, const std::string& startingSubset, const RunOptions& options) {
    wb.settings.StopSignal = false;
    wb.StartTime = wb.platform.now();
    Platform& ui = wb.platform;
    FileSystem& files = wb.files();
    const std::string root = startingSubset.empty() ? wb.srcFile : startingSubset;
    const std::string tssPath = wb.projectPath(root + ".tss");
    const std::string stpPath = wb.projectPath(root + ".stp");
    CombinationFiles combinations(files, wb.RootDir + "util/");
    ParsedRows rows;
    AnnotationLines children;
    std::vector<std::string> queue;
    std::size_t head = 0;
    std::string resumeText;
    std::optional<LineWriter> tss;
    if (!wb.RebuildTree) {
        // A fresh run leaves no run file of an earlier run beside its own.
        for (const std::string& path : {wb.projectPath(root + ".prs"), stpPath, stpPath + ".new", tssPath + ".new"})
            if (files.standsAt(path)) files.remove(path);
        queue.push_back(root);
        tss.emplace(files, tssPath);
    } else {
        const PauseFile pause = readPauseFile(files, stpPath, root);
        if (pause.firstLine != root) ui.messageBox("wrong source file name" + root + ", " + pause.firstLine);
        resumeText = pause.resumeText;
        queue = pause.queue;
        const std::vector<std::string> earlier = readLines(files, tssPath);
        tss.emplace(files, tssPath);
        for (const auto& line : earlier) tss->writeLine(line);
    }
    do {
        const std::string node = queue[head++];
        ui.setStatus(2, node);
        const bool atDepthLimit = underscores(node) + 2 > wb.settings.TreeDepth;
        if (atDepthLimit) wb.settings.StopSignal = true;
        const SplitOutcome step = OneNode(wb, files, root, node, options, combinations, rows, children)
                                      .run(wb.settings.kmeansGrNo, resumeText);
        if (step.code == SplitCode::Paused) {
            appendLine(files, stpPath, queueLine(queue, head - 1));
            tss->close();
            ui.setStatus(2, step.statusText + " .. Paused");
            if (atDepthLimit)
                ui.messageBox("Paused...(depth: " + formatInt(wb.settings.TreeDepth) + ") \r\n" +
                              "To explore further, please increase the depth limit.");
            else
                ui.messageBox("Paused...(time: " + formatInt(wb.settings.HowLong) + ") \r\n" +
                              "Explored depth: " + formatInt(underscores(node) + 1));
            return RunEnd::Paused;
        }
        if (step.code == SplitCode::Searched) {
            queue.push_back(node + "_1");
            queue.push_back(node + "_2");
        }
        if (step.code == SplitCode::TwoRows || step.code == SplitCode::Searched)
            tss->writeLine(treeLine(node, step.result));
    } while (head < queue.size());
    if (filePresent(files, wb.RootDir + wb.ProjDir, root + ".stp")) deleteFile(files, stpPath);
    tss->close();
    writeLines(files, wb.projectPath(root + ".prs"), {completionLine(root, ui.now())});
    wb.RebuildTree = false;
    return RunEnd::Completed;
}

} // namespace kalvon::test

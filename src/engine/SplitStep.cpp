#include "engine/SplitStep.h"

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
#include "platform/ParallelFor.h"
#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "project/SourceTable.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>

namespace kalvon {
namespace {

const char* const kLeafResult = "0^^^^^^";

constexpr std::size_t kKeptSourceBytes = std::size_t{1} << 20;
// A node taken ahead keeps its text until its turn only up to this size: a
// run holds a dozen such nodes at once, and their children are written from
// the file as well.
constexpr std::size_t kKeptAheadBytes = std::size_t{64} << 10;

void appendInt(std::string& s, std::size_t n) {
    char buf[24];
    s.append(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
}

// The status text of division k, prefix + k + suffix. The walk shows one for
// each of millions of divisions, one after another, so the next number is
// counted on in the text itself and the text is made anew only where the
// number gains a digit or jumps.
class DivisionText {
public:
    DivisionText(std::string prefix, std::string suffix) : prefix_(std::move(prefix)), suffix_(std::move(suffix)) {}

    const std::string& of(std::size_t k) {
        if (k != shown_ + 1 || !countOn()) make(k);
        shown_ = k;
        return text_;
    }

private:
    // Adds one to the number in the text; false when it needs another digit
    // (the text is then made anew).
    bool countOn() {
        if (text_.empty()) return false;
        for (std::size_t at = prefix_.size() + digits_; at-- > prefix_.size();) {
            if (text_[at] != '9') {
                ++text_[at];
                return true;
            }
            text_[at] = '0';
        }
        return false;
    }

    void make(std::size_t k) {
        text_.assign(prefix_);
        appendInt(text_, k);
        digits_ = text_.size() - prefix_.size();
        text_ += suffix_;
    }

    const std::string prefix_, suffix_;
    std::string text_;
    std::size_t digits_ = 0;
    std::size_t shown_ = 0; // the number in the text, 0 before the first
};

} // namespace

// The combination files of 2 to `groups` groups as a run's nodes taken ahead
// look them up: divisions[n], or failures[n] when the file of n could not be
// read.
struct CombinationTable {
    int groups = 0;
    std::vector<Divisions> divisions;
    std::vector<std::exception_ptr> failures;
    std::vector<std::string> paths; // of the file of n, for the note of a file that lists no division
};

namespace {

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

// The node a node was split from: its name up to its last "_".
std::string parentOf(const std::string& node) {
    const std::size_t cut = node.rfind('_');
    return cut == std::string::npos ? std::string() : node.substr(0, cut);
}

// The clock text each division's report line shows: clock from division
// `from` on, until the next.
struct ClockChange {
    std::size_t from;
    std::string clock;
};

// The three report lines of divisions [0, end) of a fresh search, from their
// scores and the clock texts the walk met them at.
void writeDivisionLines(SplitReport& report, const std::vector<Division>& divisions, const DivisionResult* results,
                        const ValueTexts* texts, std::size_t end, const std::vector<ClockChange>& clocks) {
    float bestMii = 0;
    std::string bestText = formatSingle(bestMii);
    std::size_t next = 0; // the next clock change
    std::string_view clock;
    for (std::size_t j = 0; j < end; ++j) {
        while (next < clocks.size() && clocks[next].from <= j) clock = clocks[next++].clock;
        const Division& d = divisions[j];
        const DivisionResult& r = results[j];
        report.writeDivision(d.line, d.complement, writtenCount(r.size1), writtenCount(r.size2), texts[j], bestText,
                             clock);
        if (r.mii > bestMii) {
            bestMii = r.mii;
            bestText = formatSingle(bestMii);
        }
    }
}

// What a node's preparation left for its search: its groups as read back
// from its group file, and the divisions of their number.
struct PreparedGroups {
    std::vector<Members> groups;
    Divisions divisions;
    std::string undividedWhy; // empty, or why the node stays undivided
};

// What the pool's scoring leaves for the walk: the scores, and the
// division the walk will choose (at chosenAt) with its sides.
struct Scored {
    std::unique_ptr<NodeSearch> search;
    std::vector<DivisionResult> results;
    std::vector<ValueTexts> texts;
    std::size_t chosenAt = SIZE_MAX;
    std::optional<Choice> chosen;
    std::optional<ChildFiles::Sources> children; // its children's lines, when the node's are kept
};

// All that the pool's task reads, made on the command thread before it
// starts and moved into it whole: the task reads nothing of the workbench,
// the memo or the node besides (the stop flag aside), and no one else reads
// this while it runs.
struct PoolInputs {
    const SimMatrix* matrix = nullptr; // the run's, which nothing changes while it runs
    float scaleFactor = 0;             // the setting as the node's turn would read it
    std::string node, srcPath, grpPath; // the node's name, and its files' paths for the messages
    // The node's k-means draws, dropped once its groups are made: their
    // profiles are the size of the node's table.
    std::optional<KmeansDraw> kmeans;
    std::vector<std::string> groupLines; // a row each, where the ids were read on the command thread
    bool idsOnPool = false;              // a row each, the ids to be parsed from srcLines
    std::shared_ptr<const NodeLines> srcLines; // the text kept: its ids and its children's lines
    std::optional<AnnotationSpan> span;        // where its children's annotation lines are routed too
    std::shared_ptr<const CombinationTable> combinations;
    std::size_t batch = 0;
    bool reports = false; // whether the texts of the scores are made
};

// What the pool's task leaves for the node's turn, in one place: written
// by the task alone, and read only once the task is seen finished.
struct Pooled {
    std::vector<std::string> groupLines; // the group file's
    std::vector<std::string> ids;        // of a node grouped a row each
    PreparedGroups prepared;
    std::unique_ptr<Scored> scored;
    std::exception_ptr groupFailure; // of the k-means, before the group file
    std::exception_ptr scoreFailure; // of the scoring, after it
};

// One node's split, step by step: the node's rows and groups, its cores, the
// resume point, the search and the files of its end. run() takes the steps
// one after another; start() and finish() take them in two halves, so that a
// tree run may prepare later nodes and score their divisions on the pool
// while this one's report is written.
class NodeSplit {
public:
    NodeSplit(Workbench& wb, std::string root, NodeJob job, TreeRunMemo& memo)
        : wb_(wb), ui_(wb.platform), root_(std::move(root)), node_(std::move(job.name)),
          handed_(std::move(job.lines)), memo_(memo) {}
    ~NodeSplit() { stopScoring(); }
    NodeSplit(const NodeSplit&) = delete;
    NodeSplit& operator=(const NodeSplit&) = delete;

    SplitOutcome run(int no_grps, const std::string& resumeStr) {
        if (node_.empty()) {
            // Only a damaged queue names an empty node; it has no files to split.
            ui_.messageBox("Empty request");
            return ended(SplitCode::Leaf);
        }
        status(node_);
        if (wb_.RebuildTree) {
            restoreBest(resumeStr);
        } else {
            rows_ = readRows();
            const NodeRows& rows = rows_;
            if (rows.count <= 2) return smallNodeEnd(rows, Files::Now);
            if (no_grps < 1) ui_.messageBox("Error: wrong No. of groups");
            else writeGroups(no_grps, rows);
        }
        PreparedGroups prepared = readGroups();
        if (!prepared.undividedWhy.empty()) return undivided(prepared.undividedWhy);
        const NodeSearch s(wb_.simMatrix, prepared.groups, wb_.settings.scaleFactor, *prepared.divisions);
        const std::vector<Division>& divisions = *prepared.divisions;
        const std::size_t batch = batchSize(s.node.rows, memo_.options.batch);
        const std::size_t start = resumeStart(divisions, s.evaluator, batch);
        std::optional<SplitReport> report;
        openReport(report);
        // A search that must pause after its first division evaluates only that.
        std::size_t nextBatch = wb_.settings.StopSignal ? 1 : batch;
        const Evaluator::Texts texts = report ? Evaluator::Texts::Written : Evaluator::Texts::None;
        const auto scores = [&](std::size_t from, std::size_t to) {
            to = std::min(to, from + nextBatch);
            nextBatch = batch;
            return std::make_pair(to, s.evaluator.run(from, to, texts));
        };
        if (searchDivisions(divisions, scores, s.search, start, report, [&](std::size_t) { closeReport(report); }))
            return ended(SplitCode::Paused);
        return finishSplit(divisions, s.search, report);
    }

    // The first half, for a node taken ahead of its turn: what draws from
    // the random generator or reads the node's files is done now, in queue
    // order; its grouping and the scores of its divisions are computed on
    // the pool, and its group file waits for finish(). A failure is kept
    // for finish(), where a one-by-one run would have met it. Requires a
    // fresh node (not a resume), a name and a group count of 1 or more.
    void start(int no_grps) {
        try {
            rows_ = readRows();
            if (rows_.count <= 2) return;
            auto in = std::make_shared<PoolInputs>();
            if (rows_.count < no_grps) {
                // A group per row: the ids are parsed on the pool where the
                // text is kept until then.
                if (keptAhead()) in->idsOnPool = true;
                else in->groupLines = perRowGroups(rowIds());
            } else if (srcLines_) {
                // Its cells are parsed on the pool, with the grouping.
                in->kmeans = drawKmeans(wb_, node_, no_grps, srcLines_, static_cast<std::size_t>(rows_.count),
                                        memo_.knownRows);
            } else {
                // A large node's rows are parsed anew: a memo of them would
                // hold the table's text beside the matrix for the whole run.
                in->kmeans = drawKmeans(wb_, files(), node_, no_grps, nullptr);
            }
            if (!keptAhead()) srcLines_.reset();
            // Its children's annotation lines are routed on the pool too.
            if (srcLines_) in->span = annotationSpan(wb_, memo_.files, memo_.children);
            in->matrix = &wb_.simMatrix;
            in->scaleFactor = wb_.settings.scaleFactor;
            in->node = node_;
            in->srcPath = wb_.projectPath(node_ + ".src");
            in->grpPath = grpPath();
            in->srcLines = srcLines_;
            in->combinations = combinationTable(no_grps);
            in->batch = memo_.options.batch;
            in->reports = reports_;
            scoring_ = startTask([this, in] { groupAndScore(*in); });
        } catch (...) {
            failure_ = std::current_exception();
        }
    }

    bool failed() const { return failure_ != nullptr; }

    // Read once finish() has thrown, with the scoring over: the one-by-one
    // k-means reads the node's cells before it draws, where the pool's
    // grouping reads them after the draws.
    bool failedBeforeItsDraws() const { return pooled_.groupFailure != nullptr; }

    bool awaitScores(std::chrono::nanoseconds patience) {
        // The task keeps its failures for finish().
        return !scoring_ || waitFor(*scoring_, patience);
    }

    // Read on the command thread: what the pool wrote is read only once
    // the scoring is seen finished.
    NodeForecast forecast() const {
        using Kind = NodeForecast::Kind;
        NodeForecast f;
        if (failure_) f.kind = Kind::EndsRun;
        else if (rows_.count <= 2) f.kind = Kind::NoChildren;
        else if (!scoring_) f.kind = Kind::Unknown;
        else if (!finished(*scoring_)) f.kind = Kind::Pending;
        else if (pooled_.groupFailure || pooled_.scoreFailure) f.kind = Kind::EndsRun;
        else if (!pooled_.prepared.undividedWhy.empty()) f.kind = Kind::NoChildren;
        else if (!pooled_.scored || !pooled_.scored->chosen || !pooled_.scored->children) f.kind = Kind::Unknown;
        else {
            f.kind = Kind::Children;
            f.children[0] = pooled_.scored->children->lines[0];
            f.children[1] = pooled_.scored->children->lines[1];
        }
        return f;
    }

    std::size_t rows() const { return static_cast<std::size_t>(std::max(rows_.count, 0L)); }

    // The second half, at the node's turn: the same status texts, files,
    // report, pause and children as run() gives.
    // The node's files wait for the pool where the node's text was kept:
    // the walk through its divisions gives only the status texts and notes
    // the clock, and its report, summary and children are written once its
    // turn is over, while later nodes take theirs. A node whose text is too
    // large to keep, a pause or a failure writes them at its turn.
    SplitOutcome finish() {
        status(node_);
        if (failure_) std::rethrow_exception(failure_);
        if (rows_.count <= 2) return smallNodeEnd(rows_, Files::Later);
        std::shared_ptr<Task> scoring = std::move(scoring_);
        waitFor(*scoring);
        // A cell that is no number stops its k-means before its group file.
        const Pooled& pooled = pooled_;
        if (pooled.groupFailure) std::rethrow_exception(pooled.groupFailure);
        const std::vector<Division>* divisions = pooled.prepared.divisions.get();
        const std::string& undividedWhy = pooled.prepared.undividedWhy;
        const bool later = srcLines_ && !pooled.scoreFailure && undividedWhy.empty();
        if (!later) writeLines(files(), grpPath(), pooled.groupLines);
        if (pooled.scoreFailure) std::rethrow_exception(pooled.scoreFailure);
        if (!undividedWhy.empty()) return undivided(undividedWhy);
        const Scored& scored = *pooled.scored;
        const NodeSearch& s = *scored.search;
        const auto scores = [&](std::size_t from, std::size_t to) {
            // Without a report there are no texts to point into.
            const ValueTexts* texts = scored.texts.empty() ? nullptr : scored.texts.data() + from;
            return std::make_pair(to, Scores{scored.results.data() + from, texts});
        };
        if (!later) {
            std::optional<SplitReport> report;
            openReport(report);
            if (searchDivisions(*divisions, scores, s.search, 0, report, [&](std::size_t) { closeReport(report); }))
                return ended(SplitCode::Paused);
            return finishSplit(*divisions, s.search, report);
        }
        const auto pauseReport = [&](std::size_t through) {
            writeLines(files(), grpPath(), pooled.groupLines);
            std::optional<SplitReport> report;
            openReport(report);
            if (!report) return;
            writeDivisionLines(*report, *divisions, scored.results.data(), scored.texts.data(), through + 1,
                               clocks_);
            report->close();
        };
        std::optional<SplitReport> none;
        if (searchDivisions(*divisions, scores, s.search, 0, none, pauseReport)) return ended(SplitCode::Paused);
        return finishLater();
    }

    // Stops a scoring in flight at its next batch and waits for it: a run
    // that pauses or fails before this node's turn needs none of it.
    void stopScoring() noexcept {
        if (!scoring_) return;
        stop_.store(true, std::memory_order_relaxed);
        try {
            waitFor(*scoring_);
        } catch (...) {
            // Its failure belongs to a turn that never comes.
        }
        scoring_.reset();
    }

private:
    std::string grpPath() const { return wb_.projectPath(node_ + ".grp"); }

    // The run's files: a run prepared by the one before it gets them when
    // its own turn comes, and its nodes taken ahead read none before.
    FileSystem& files() const {
        if (!memo_.files) throw runFault(node_, "its run has no files yet");
        return *memo_.files;
    }

    // Makes the node's split report X.out afresh, unless the run writes none.
    void openReport(std::optional<SplitReport>& report) const {
        if (reports_) report.emplace(files(), wb_.projectPath(node_ + ".out"));
    }
    static void closeReport(std::optional<SplitReport>& report) {
        if (report) report->close();
    }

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

    // The best division saved by the pause; the node's group file from
    // before the pause is used as it stands.
    void restoreBest(const std::string& resumeStr) {
        resume_ = std::make_unique<ResumeState>(parseResumeText(resumeStr, wb_.projectPath(root_ + ".stp")));
        wb_.settings.kmeansGrNo = resume_->kmeansGrNo;
        if (resume_->best) {
            bestMii_ = resume_->best->mii;
            best_ = Choice{{resume_->bestLine, resume_->bestComplement, parseMemberList(resume_->bestSide1),
                            parseMemberList(resume_->bestSide2), *resume_->best}};
        }
    }

    // Whether the node's text is kept until its turn (kKeptAheadBytes).
    bool keptAhead() const { return srcLines_ && srcLines_->fileBytes() <= kKeptAheadBytes; }

    // A fresh node's rows. A small node's rows are read once for the count,
    // the grouping and the children (nodes come by the thousand and the file
    // system dominates); a large node's text would sit beside the matrix, so
    // its file is read at each use.
    NodeRows readRows() {
        if (handed_) {
            // The lines its parent wrote to its .src, byte for byte.
            srcLines_ = std::move(handed_);
            return keptRows();
        }
        const std::string srcPath = wb_.projectPath(node_ + ".src");
        memo_.writes.settle(parentOf(node_));
        const std::optional<FileStamp> stamp = fileStamp(files(), srcPath);
        if (stamp && stamp->size <= kKeptSourceBytes) {
            srcLines_ = std::make_shared<const NodeLines>(readLines(files(), srcPath));
        }
        if (srcLines_) return keptRows();
        return nodeRows(readSourceTable(files(), srcPath, SourceCells::Skip));
    }

    // The rows of the text kept: every line after the header is one. Their
    // ids are taken only where a node needs them (rowIds).
    NodeRows keptRows() const {
        if (srcLines_->empty()) throw KalvonError("Error: " + wb_.projectPath(node_ + ".src") + " is empty");
        return {static_cast<long>(srcLines_->size() - 1), {}};
    }

    static std::vector<std::string> perRowGroups(const std::vector<std::string>& ids) {
        std::vector<std::string> lines;
        for (const auto& id : ids) lines.push_back("^" + id);
        return lines;
    }

    // The ids of a node's text kept, from its .src at srcPath; on any thread.
    static std::vector<std::string> keptIds(const std::string& srcPath, const NodeLines& srcLines) {
        return nodeRows(parseSourceTable(srcPath, srcLines, SourceCells::Skip)).ids;
    }

    const std::vector<std::string>& rowIds() {
        if (srcLines_ && rows_.ids.empty() && rows_.count > 0)
            rows_.ids = keptIds(wb_.projectPath(node_ + ".src"), *srcLines_);
        return rows_.ids;
    }

    // A node of one row is a leaf; one of two rows gets its two children,
    // written now or, from its lines, later on the pool.
    enum class Files { Now, Later };

    // The run's annotation span for a node of two rows whose children's
    // files wait for the pool, where routing them cannot fail.
    std::optional<AnnotationSpan> twoRowsAhead(Files when) {
        if (when == Files::Now || srcLines_->size() < 3) return std::nullopt;
        return annotationSpan(wb_, &files(), memo_.children);
    }

    SplitOutcome smallNodeEnd(const NodeRows& rows, Files when) {
        if (rows.count <= 1) return ended(SplitCode::Leaf);
        if (!srcLines_) {
            memo_.writes.settle(parentOf(node_));
            writeTwoRowChildren(wb_, files(), node_, &memo_.children);
        } else if (std::optional<AnnotationSpan> span = twoRowsAhead(when)) {
            // Its children are no turns of the run: only the box of the
            // routing is due now, and the files are made on the pool.
            showEmptyLine(wb_, span->endsEarly());
            outcome_.deferredWrite = [files = &files(), node = node_, lines = std::move(srcLines_),
                                      span = std::move(*span)] { ChildFiles::ofTwoRows(*files, node, *lines, span).write(); };
        } else {
            auto children = std::make_shared<const ChildFiles>(ChildFiles::ofTwoRows(wb_, files(), node_, *srcLines_, &memo_.children));
            if (when == Files::Now) {
                children->write();
            } else {
                // The node's lines go with its children's files, to be freed
                // on the pool.
                outcome_.deferredWrite = [children, lines = std::move(srcLines_)] { children->write(); };
            }
        }
        return ended(SplitCode::TwoRows);
    }

    // The group file: one group per row, or k-means.
    void writeGroups(int no_grps, const NodeRows& rows) {
        if (rows.count < no_grps) {
            writeLines(files(), grpPath(), perRowGroups(rowIds()));
        } else if (srcLines_) {
            writeLines(files(), grpPath(), drawKmeans(wb_, files(), node_, no_grps, srcLines_.get(), &memo_.rows).groupLines());
        } else {
            memo_.writes.settle(parentOf(node_));
            writeLines(files(), grpPath(), drawKmeans(wb_, files(), node_, no_grps, nullptr).groupLines());
        }
    }

    // The divisions of the node's groups, as divisionsOf(n) finds those of
    // n groups in the file at pathOf(n); or why the node stays undivided.
    template <typename DivisionsOf, typename PathOf>
    static void chooseDivisions(PreparedGroups& prepared, DivisionsOf&& divisionsOf, PathOf&& pathOf) {
        const std::size_t n = prepared.groups.size();
        if (n < 2) {
            prepared.undividedWhy = "its groups give " + std::to_string(n) + " core" + (n == 1 ? "" : "s") +
                            ", and a division needs two.";
            return;
        }
        prepared.divisions = divisionsOf(n);
        if (prepared.divisions->empty()) prepared.undividedWhy = pathOf(n) + " lists no division.";
    }

    // The groups the search divides, from the group file, and their
    // divisions.
    PreparedGroups readGroups() {
        PreparedGroups prepared;
        prepared.groups = readGroupFile(files(), wb_.simMatrix, grpPath());
        CombinationFiles& combinations = *memo_.combinationFiles;
        chooseDivisions(
            prepared, [&](std::size_t n) { return combinations.of(static_cast<int>(n)); },
            [&](std::size_t n) { return combinations.path(static_cast<int>(n)); });
        return prepared;
    }

    // The combination files of 2 to k groups, read on the command thread
    // once per run for the nodes grouped on the pool (which touch no file).
    std::shared_ptr<const CombinationTable> combinationTable(int no_grps) {
        if (memo_.combinations && memo_.combinations->groups == no_grps) return memo_.combinations;
        auto table = std::make_shared<CombinationTable>();
        table->groups = no_grps;
        table->divisions.resize(static_cast<std::size_t>(no_grps) + 1);
        table->failures.resize(static_cast<std::size_t>(no_grps) + 1);
        table->paths.resize(static_cast<std::size_t>(no_grps) + 1);
        for (int n = 2; n <= no_grps; ++n) {
            table->paths[static_cast<std::size_t>(n)] = memo_.combinationFiles->path(n);
            try {
                table->divisions[static_cast<std::size_t>(n)] = memo_.combinationFiles->of(n);
            } catch (...) {
                table->failures[static_cast<std::size_t>(n)] = std::current_exception();
            }
        }
        memo_.combinations = table;
        return table;
    }

    // The pool's task: the node's groups (the group file's lines, then read
    // back as readGroups reads them), then every division scored, with its
    // texts, batch by batch until stopScoring() asks it to stop. It reads
    // its own inputs and stop_, writes pooled_ alone, and leaves a failure
    // for finish() to report once the group file is written.
    void groupAndScore(PoolInputs& in) {
        Pooled& out = pooled_;
        try {
            out.groupLines = std::move(in.groupLines);
            if (in.idsOnPool) {
                out.ids = keptIds(in.srcPath, *in.srcLines);
                out.groupLines = perRowGroups(out.ids);
            }
            if (in.kmeans) {
                out.groupLines = in.kmeans->groupLines();
                in.kmeans.reset();
            }
        } catch (...) {
            out.groupFailure = std::current_exception();
            return;
        }
        try {
            out.prepared.groups = parseGroupLines(out.groupLines, *in.matrix, in.grpPath);
            const CombinationTable& table = *in.combinations;
            chooseDivisions(
                out.prepared,
                [&](std::size_t n) {
                    if (table.failures[n]) std::rethrow_exception(table.failures[n]);
                    return table.divisions[n];
                },
                [&](std::size_t n) { return table.paths[n]; });
            if (out.prepared.undividedWhy.empty()) out.scored = scoreAll(in, out.prepared);
        } catch (...) {
            out.scoreFailure = std::current_exception();
        }
    }

    std::unique_ptr<Scored> scoreAll(const PoolInputs& in, const PreparedGroups& prepared) const {
        const std::vector<Division>& divisions = *prepared.divisions;
        auto scored = std::make_unique<Scored>();
        scored->search = std::make_unique<NodeSearch>(*in.matrix, prepared.groups, in.scaleFactor, divisions);
        scored->results.resize(divisions.size());
        // Only a report shows the texts.
        if (in.reports) scored->texts.resize(divisions.size());
        const std::size_t batch = batchSize(scored->search->node.rows, in.batch);
        for (std::size_t i = 0; i < divisions.size() && !stop_.load(std::memory_order_relaxed); i += batch) {
            const std::size_t to = std::min(divisions.size(), i + batch);
            scored->search->evaluator.score(i, to, scored->results.data() + i,
                                            in.reports ? scored->texts.data() + i : nullptr);
        }
        if (!stop_.load(std::memory_order_relaxed))
            chooseAhead(*scored, divisions, in.srcLines.get(), in.span ? &*in.span : nullptr, in.node);
        return scored;
    }

    SplitOutcome undivided(const std::string& why) {
        wb_.RebuildTree = false;
        std::optional<SplitReport> report;
        openReport(report);
        if (report) report->writeNote("Kalvon leaves " + node_ + " undivided: " + why);
        closeReport(report);
        return ended(SplitCode::Leaf);
    }

    // The first division to evaluate: after the saved one on a resume.
    std::size_t resumeStart(const std::vector<Division>& divisions, const Evaluator& evaluator,
                            std::size_t batch) {
        if (!resume_) return 0;
        wb_.RebuildTree = false;
        std::size_t saved = 0;
        while (saved < divisions.size() && divisions[saved].line != resume_->resumePoint) ++saved;
        if (saved == divisions.size()) {
            // The saved division is not in the file (it changed since the
            // pause): its state cannot be trusted, so the search starts over.
            best_.reset();
            bestMii_ = 0;
            return 0;
        }
        const std::size_t start = saved + 1;
        if (!best_) {
            // No division had scored above 0 before the pause, and the pause
            // file cannot hold the first of the highest MII: the divisions
            // already tried are scored again, silently.
            for (std::size_t i = 0; i < start; i += batch) {
                const std::size_t to = std::min(start, i + batch);
                const Scores scores = evaluator.run(i, to, Evaluator::Texts::None);
                for (std::size_t j = i; j < to; ++j) fallback_.offer(divisions, j, scores.results[j - i]);
            }
        }
        return start;
    }

    // Walks the divisions from `start` in file order, writing each one's
    // report lines, or only noting the clock texts they show when there is
    // no report (the lines are written later from the scores, if the run
    // writes reports at all); true when the run pauses: closeReport(through)
    // then closes the report on the lines of divisions up to `through`, and
    // the pause file is written.
    // scores(from, to) gives the scores of divisions [from, end) for an end
    // of its choosing up to `to`.
    template <typename ScoresOf, typename CloseReport>
    bool searchDivisions(const std::vector<Division>& divisions, ScoresOf&& scores, const DivisionSearch& search,
                         std::size_t start, std::optional<SplitReport>& report, CloseReport&& closeReport) {
        const int n = search.coreCount();
        DivisionText text(node_ + " (", "/" + formatDouble(std::pow(2.0, n - 1) - 1) + ")");
        float shownMii = 0;
        std::string shownMiiText, clock;
        WallTime clockAt = 0;
        bool overTime = false; // as of the clock's last reading that changed
        for (std::size_t i = start; i < divisions.size();) {
            const auto [to, scored] = scores(i, divisions.size());
            for (std::size_t j = i; j < to; ++j) {
                const Division& d = divisions[j];
                const DivisionResult& r = scored.results[j - i];
                // The turn's outcome keeps the text only if the walk pauses here.
                const std::string& shown = text.of(j + 1);
                ui_.setStatus(2, shown);
                // Both texts change far more seldom than divisions are scored.
                if (bestMii_ != shownMii || shownMiiText.empty()) {
                    shownMii = bestMii_;
                    shownMiiText = formatSingle(bestMii_);
                }
                ui_.setStatus(3, shownMiiText);

                const WallTime now = ui_.now();
                if (now != clockAt || clock.empty()) {
                    clockAt = now;
                    clock = clockTimeText(now);
                    if (!report && reports_) clocks_.push_back({j, clock});
                    overTime = minuteBoundaries(wb_.StartTime, now) > wb_.settings.HowLong;
                }
                if (report)
                    report->writeDivision(d.line, d.complement, writtenCount(r.size1), writtenCount(r.size2),
                                          scored.texts[j - i], shownMiiText, clock);
                offerDivision(bestMii_, best_, fallback_, divisions, j, r);

                if (overTime) wb_.settings.StopSignal = true;
                if (wb_.settings.StopSignal) {
                    outcome_.statusText.assign(shown);
                    closeReport(j);
                    writePause(divisions, search, d, valuesOf(r), clock, n);
                    wb_.settings.StopSignal = false;
                    return true;
                }
            }
            i = to;
        }
        return false;
    }

    // Lines 1 to 14 of the root's pause file.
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
        writePauseFile(files(), wb_.projectPath(root_ + ".stp"), pause);
    }

    // The summary, the .ou2 and the children of the chosen division. When
    // no division scored above 0 (possible under signed similarities), the
    // first of the highest MII splits the node all the same.
    SplitOutcome finishSplit(const std::vector<Division>& divisions, const DivisionSearch& search,
                             std::optional<SplitReport>& report) {
        if (!best_ && !fallback_.set) {
            // Resumed after the last division with nothing scored: every
            // division was tried before the pause and is scored again, so
            // this is unreachable; kept as a guard for a damaged pause file.
            if (report) report->writeNote("Kalvon leaves " + node_ + " undivided: no division was scored.");
            closeReport(report);
            return ended(SplitCode::Leaf);
        }
        Choice& choice = best_ ? *best_ : fallback_.choice;
        const ChosenDivision& chosen = withSides(choice, search, divisions);
        if (report) {
            report->writeSummary(chosen);
            report->close();
            writeSplitSummary(files(), wb_.projectPath(node_ + ".ou2"), chosen);
        }
        if (srcLines_) {
            writeSearchedChildren(wb_, files(), node_, chosen.side1, chosen.side2, *srcLines_, &memo_.children);
        } else {
            memo_.writes.settle(parentOf(node_));
            writeSearchedChildren(wb_, files(), node_, chosen.side1, chosen.side2, &memo_.children);
        }
        // The children read the files just written.
        outcome_.children[0] = {node_ + "_1", nullptr};
        outcome_.children[1] = {node_ + "_2", nullptr};
        outcome_.statusText = "Done";
        outcome_.code = SplitCode::Searched;
        outcome_.result = resultText(chosen);
        return outcome_;
    }

    // The walk chooses from the scores alone, so the pool finds the same
    // division, and its sides, before the node's turn.
    static void chooseAhead(Scored& scored, const std::vector<Division>& divisions,
                            const NodeLines* srcLines, const AnnotationSpan* span,
                            const std::string& node) {
        float bestMii = 0;
        std::optional<Choice> best;
        Fallback fallback;
        for (std::size_t j = 0; j < divisions.size(); ++j)
            offerDivision(bestMii, best, fallback, divisions, j, scored.results[j]);
        if (!best && !fallback.set) return;
        Choice choice = best ? std::move(*best) : std::move(fallback.choice);
        scored.chosenAt = choice.index;
        withSides(choice, scored.search->search, divisions);
        if (srcLines)
            scored.children = ChildFiles::route(choice.division.side1, choice.division.side2, *srcLines, span, node);
        scored.chosen = std::move(choice);
    }

    // What a node's files are written from once its turn is over; dropped
    // where they are written, with the node's search.
    struct LaterFiles {
        FileSystem* files = nullptr;
        std::string grpPath, outPath, ou2Path; // the report paths empty where the run writes none
        Pooled pooled; // its group lines, divisions and scores
        std::vector<ClockChange> clocks;
        ChosenDivision chosen;
        std::optional<ChildFiles> children;
        std::shared_ptr<const NodeLines> srcLines;
        // Not written: freed with the rest, on the pool.
        std::vector<std::string> ids;

        void write() {
            // The search's tables are no longer needed, and a small node's
            // are its terms: the first thing given back.
            Scored& scored = *pooled.scored;
            scored.search.reset();
            writeLines(*files, grpPath, pooled.groupLines);
            if (!outPath.empty()) {
                const std::vector<Division>& divisions = *pooled.prepared.divisions;
                SplitReport report(*files, outPath);
                writeDivisionLines(report, divisions, scored.results.data(), scored.texts.data(), divisions.size(),
                                   clocks);
                report.writeSummary(chosen);
                report.close();
                writeSplitSummary(*files, ou2Path, chosen);
            }
            children->write();
        }
    };

    // The end of a searched node whose files are written on the pool: its
    // children's boxes and status texts now, in their place, and their
    // lines handed to them.
    SplitOutcome finishLater() {
        Pooled& pooled = pooled_;
        Scored& scored = *pooled.scored;
        const std::vector<Division>& divisions = *pooled.prepared.divisions;
        Choice& choice = best_ ? *best_ : fallback_.choice;
        std::optional<ChildFiles::Sources> routed;
        if (scored.chosen) {
            // The forecast named this division, and its children may be
            // taken ahead with its lines already.
            if (choice.index != scored.chosenAt) throw runFault(node_, "its turn chose another division");
            choice = std::move(*scored.chosen);
            routed = std::move(scored.children);
        }
        auto later = std::make_shared<LaterFiles>();
        later->chosen = withSides(choice, scored.search->search, divisions);
        const ChosenDivision& chosen = later->chosen;
        if (!routed) routed = ChildFiles::route(chosen.side1, chosen.side2, *srcLines_);
        later->children = ChildFiles::ofSearched(wb_, files(), node_, chosen.side1, chosen.side2, std::move(*routed),
                                                 &memo_.children);
        outcome_.children[0] = {node_ + "_1", later->children->source(0)};
        outcome_.children[1] = {node_ + "_2", later->children->source(1)};
        later->files = &files();
        later->grpPath = grpPath();
        if (reports_) {
            later->outPath = wb_.projectPath(node_ + ".out");
            later->ou2Path = wb_.projectPath(node_ + ".ou2");
        }
        later->ids = std::move(rows_.ids);
        later->pooled = std::move(pooled);
        later->clocks = std::move(clocks_);
        later->srcLines = std::move(srcLines_);
        outcome_.statusText = "Done";
        outcome_.code = SplitCode::Searched;
        outcome_.result = resultText(chosen);
        outcome_.deferredWrite = [later] { later->write(); };
        return outcome_;
    }

    Workbench& wb_;
    Platform& ui_;
    const std::string root_;
    const std::string node_;
    std::shared_ptr<const NodeLines> handed_; // by its job, until its rows are read
    TreeRunMemo& memo_;
    const bool reports_ = memo_.options.splitReports;
    SplitOutcome outcome_;
    std::shared_ptr<const NodeLines> srcLines_;
    // Only a resumed node has one: held apart, so that the thousands of
    // fresh nodes stay small blocks.
    std::unique_ptr<ResumeState> resume_;
    // The best division in the sense of the report: the first of the highest
    // MII above 0.
    float bestMii_ = 0;
    std::optional<Choice> best_;
    Fallback fallback_;
    // The two halves' state.
    NodeRows rows_;
    std::shared_ptr<Task> scoring_; // its inputs its own (PoolInputs)
    std::atomic<bool> stop_{false}; // the one thing the task reads that the command thread writes
    Pooled pooled_;                 // the task's output
    std::vector<ClockChange> clocks_; // as the walk met them, for the report written later
    std::exception_ptr failure_;      // of the first half
};

} // namespace

KalvonError runFault(const std::string& node, const std::string& why) {
    return KalvonError("Error: the tree run has lost its way at node " + node + ": " + why + ".");
}

SplitOutcome splitNode(Workbench& wb, const std::string& root, NodeJob treeSrc, int no_grps,
                       const std::string& resumeStr, TreeRunMemo& memo) {
    return NodeSplit(wb, root, std::move(treeSrc), memo).run(no_grps, resumeStr);
}

struct NodeAhead::Split : NodeSplit {
    using NodeSplit::NodeSplit;
};

NodeAhead::NodeAhead(Workbench& wb, const std::string& root, NodeJob node, int no_grps, TreeRunMemo& memo)
    : node_(node.name), split_(std::make_unique<Split>(wb, root, std::move(node), memo)) {
    split_->start(no_grps);
    drawnTo_ = wb.platform.randomPosition();
}

NodeAhead::~NodeAhead() = default;

bool NodeAhead::failed() const { return split_->failed(); }

bool NodeAhead::failedBeforeItsDraws() const { return split_->failedBeforeItsDraws(); }

std::size_t NodeAhead::rows() const { return split_->rows(); }

void NodeAhead::stop() noexcept { split_->stopScoring(); }

NodeForecast NodeAhead::forecast() const { return split_->forecast(); }

bool NodeAhead::awaitScores(std::chrono::nanoseconds patience) { return split_->awaitScores(patience); }

SplitOutcome NodeAhead::finish() { return split_->finish(); }

} // namespace kalvon

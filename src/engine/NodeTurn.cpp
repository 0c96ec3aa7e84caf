#include "engine/SplitParts.h"

#include "engine/DivisionText.h"
#include "engine/RunFiles.h"
#include "platform/ClockText.h"
#include "platform/NumberText.h"
#include "platform/Error.h"
#include "platform/TextFile.h"

#include <cmath>

namespace kalvon {
namespace {

const char* const kLeafResult = "0^^^^^^";

// The result text of a searched split.
std::string resultText(const ChosenDivision& d) {
    return "2^" + formatSingle(d.values.mii) + "^" + formatSingle(d.values.a) + "^" + formatSingle(d.values.b) +
           "^" + formatSingle(d.values.c) + "^" + formatInt(writtenCount(d.side1)) + "^" +
           formatInt(writtenCount(d.side2));
}

// Lines 1 to 14 of the root's pause file: the walk paused at division
// `current`, with `best` the best division so far, if any.
PauseRecord pauseRecord(const Workbench& wb, const std::string& root, std::optional<Choice>& best,
                        const std::vector<Division>& divisions, const DivisionSearch& search, const Division& current,
                        const MiiValues& values, const std::string& clock, int n) {
    PauseRecord pause;
    pause.root = root;
    pause.kmeansGrNo = wb.settings.kmeansGrNo;
    pause.clockTime = clock;
    pause.coreCount = n;
    pause.currentLine = current.line;
    pause.complement = current.complement;
    pause.current = values;
    if (best) {
        const ChosenDivision& b = withSides(*best, search, divisions);
        pause.best = b.values;
        pause.bestLine = b.line;
        pause.bestSide1 = toMemberList(b.side1);
        pause.bestComplement = b.complement;
        pause.bestSide2 = toMemberList(b.side2);
    }
    return pause;
}

// A node's turn on the command thread: it walks the scores in file order,
// showing each division's status texts and reading the clock as the walk
// one by one does, pauses there or decides the node's end, and hands what
// it decided to LaterFiles.
class NodeTurn {
public:
    NodeTurn(Workbench& wb, FileSystem& files, TreeRunContext& context, NodeSplit& node)
        : wb_(wb), ui_(wb.platform), files_(files), context_(context), p_(node), node_(node.node),
          reports_(context.options.splitReports) {}

    SplitOutcome run(const std::string& resumeText) {
        using Source = NodeSplit::Source;
        if (p_.source == Source::Unnamed) {
            // Only a damaged queue names an empty node; it has no files to split.
            ui_.messageBox("Empty request");
            return ended(SplitCode::Leaf);
        }
        status(node_);
        if (p_.failure) std::rethrow_exception(p_.failure);
        if (p_.source != Source::Resumed && p_.rows.count <= 2) return smallNodeEnd();
        if (p_.source != Source::Fresh) {
            if (p_.source == Source::FromFile) ui_.messageBox("Error: wrong No. of groups");
            const std::string why = scoreGroupFile(wb_, files_, context_, p_, resumeText);
            if (!why.empty()) return undivided(why, {});
        }
        start_ = p_.start.at;
        bestMii_ = p_.start.bestMii;
        best_ = std::move(p_.start.best);
        p_.scoring.wait();
        Pooled& pooled = p_.scoring.pooled();
        // A cell that is no number stops its k-means before its group file.
        if (pooled.groupFailure) std::rethrow_exception(pooled.groupFailure);
        if (pooled.scoreFailure) {
            const std::exception_ptr failure = pooled.scoreFailure;
            laterFiles(pooled, false).write(files_);
            std::rethrow_exception(failure);
        }
        if (!pooled.groups.undividedWhy.empty()) {
            const std::string why = pooled.groups.undividedWhy;
            return undivided(why, std::move(pooled));
        }
        if (walk(pooled)) return ended(SplitCode::Paused);
        return searched(pooled);
    }

private:
    std::string grpPath() const { return wb_.projectPath(node_ + ".grp"); }

    // The group file is the turn's to write where the node was grouped
    // afresh; a node read its own otherwise.
    bool writesGroupFile() const { return p_.source == NodeSplit::Source::Fresh; }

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

    // A node left undivided: its group file, where its turn writes it, and
    // a report of the note alone.
    SplitOutcome undivided(const std::string& why, Pooled pooled) {
        LaterFiles later = laterFiles(pooled, true);
        later.note = "Kalvon leaves " + node_ + " undivided: " + why;
        later.write(files_);
        return ended(SplitCode::Leaf);
    }

    // A node of one row is a leaf; one of two rows gets its two children,
    // from its lines later on the pool, or now from its file.
    SplitOutcome smallNodeEnd() {
        if (p_.rows.count <= 1) return ended(SplitCode::Leaf);
        std::shared_ptr<const NodeLines> lines = p_.srcLines ? std::move(p_.srcLines) : linesOfFile();
        if (lines->size() < 3)
            throw KalvonError("Error: " + wb_.projectPath(node_ + ".src") + " does not hold two data lines");
        // Routed with the run's span where it has one; else the settling
        // meets the failure of the annotation lines, as its turn would.
        const std::optional<AnnotationSpan> span = annotationSpan(wb_, files_, context_.children);
        auto children = std::make_shared<const ChildFiles>(ChildFiles::settle(
            wb_, files_, node_, ChildFiles::routeTwoRows(*lines, span ? &*span : nullptr, node_), &context_.children));
        // The node's lines go with its children's files, to be freed where
        // they are written.
        outcome_.deferredWrite = [children, lines = std::move(lines)] { children->write(); };
        return ended(SplitCode::TwoRows);
    }

    // The lines of a node whose text was not kept, read at its turn for its
    // children's routing only: they are dropped with its files.
    std::shared_ptr<const NodeLines> linesOfFile() {
        context_.writes.settle(parentOf(node_));
        return std::make_shared<const NodeLines>(readLines(files_, wb_.projectPath(node_ + ".src")));
    }

    // Walks the divisions from start_ in file order, showing each one's
    // status texts and noting the clock texts they show for the report;
    // true when the run pauses: the pause file is written, and the group
    // file and the report up to the division paused at.
    bool walk(Pooled& pooled) {
        const Scored& scored = *pooled.scored;
        const std::vector<Division>& divisions = *pooled.groups.divisions;
        const DivisionSearch& search = scored.search->search;
        const int n = search.coreCount();
        if (!best_) {
            // No division had scored above 0 before the pause, and the pause
            // file cannot hold the first of the highest MII: the divisions
            // already tried count again, silently.
            for (std::size_t j = 0; j < start_; ++j) fallback_.offer(divisions, j, scored.results[j]);
        }
        bestBefore_ = bestMii_;
        DivisionText text(node_ + " (", "/" + formatDouble(std::pow(2.0, n - 1) - 1) + ")");
        float shownMii = 0;
        std::string shownMiiText, clock;
        WallTime clockAt = 0;
        bool overTime = false; // as of the clock's last reading that changed
        for (std::size_t j = start_; j < divisions.size(); ++j) {
            const DivisionResult& r = scored.results[j];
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
                if (reports_) clocks_.push_back({j, clock});
                overTime = minuteBoundaries(wb_.StartTime, now) > wb_.settings.HowLong;
            }
            offerDivision(bestMii_, best_, fallback_, divisions, j, r);
            if (overTime) wb_.settings.StopSignal = true;
            if (wb_.settings.StopSignal) {
                outcome_.statusText.assign(shown);
                const PauseRecord pause =
                    pauseRecord(wb_, p_.root, best_, divisions, search, divisions[j], valuesOf(r), clock, n);
                LaterFiles paused = laterFiles(pooled, true);
                paused.through = j + 1;
                paused.write(files_);
                writePauseDraft(files_, RunPaths(wb_.projectPath(p_.root)), pause);
                wb_.settings.StopSignal = false;
                return true;
            }
        }
        return false;
    }

    // What the node's files are written from, the scores moved in: its
    // group file where the turn writes it, and withReports, its reports
    // where the run writes them (a turn that fails writes none).
    LaterFiles laterFiles(Pooled& pooled, bool withReports) {
        LaterFiles later;
        if (writesGroupFile()) later.grpPath = grpPath();
        if (withReports && reports_) {
            later.outPath = wb_.projectPath(node_ + ".out");
            later.ou2Path = wb_.projectPath(node_ + ".ou2");
        }
        later.pooled = std::move(pooled);
        later.from = start_;
        later.bestBefore = bestBefore_;
        later.clocks = std::move(clocks_);
        return later;
    }

    // The end of a searched node: the summary, the .ou2 and the children of
    // the chosen division, their boxes and status texts now, in their
    // place. Where the node's lines are kept, its files are left to the
    // pool and its children are handed their lines; else they are written
    // now, its children streamed from its file. When no division scored
    // above 0 (possible under signed similarities), the first of the
    // highest MII splits the node all the same.
    SplitOutcome searched(Pooled& pooled) {
        Scored& scored = *pooled.scored;
        const std::vector<Division>& divisions = *pooled.groups.divisions;
        auto later = std::make_shared<LaterFiles>(laterFiles(pooled, true));
        if (!best_ && !fallback_.set) {
            // Resumed after the last division with nothing scored: every
            // division was tried before the pause and counts again, so this
            // is unreachable; kept as a guard for a damaged pause file.
            later->note = "Kalvon leaves " + node_ + " undivided: no division was scored.";
            later->write(files_);
            return ended(SplitCode::Leaf);
        }
        Choice& choice = best_ ? *best_ : fallback_.choice;
        std::optional<ChildFiles::Sources> routed;
        if (scored.chosen) {
            // The forecast named this division, and its children may be
            // taken ahead with its lines already.
            if (choice.index != scored.chosenAt) throw runFault(node_, "its turn chose another division");
            choice = std::move(*scored.chosen);
            routed = std::move(scored.children);
        }
        later->chosen = withSides(choice, later->pooled.scored->search->search, divisions);
        const ChosenDivision& chosen = *later->chosen;
        // A large node's text is read for its routing alone, and its
        // children read their own files: none of it outlives its turn.
        const bool kept = p_.srcLines != nullptr;
        later->srcLines = kept ? std::move(p_.srcLines) : linesOfFile();
        if (!routed) routed = ChildFiles::route(chosen.side1, chosen.side2, *later->srcLines);
        later->children =
            ChildFiles::settle(wb_, files_, node_, std::move(*routed), &context_.children);
        later->ids = std::move(p_.rows.ids);
        for (int k = 0; k < 2; ++k)
            outcome_.children[k] = {node_ + (k == 0 ? "_1" : "_2"), kept ? later->children->source(k) : nullptr};
        if (kept) outcome_.deferredWrite = [later, files = &files_] { later->write(*files); };
        else later->write(files_);
        outcome_.statusText = "Done";
        outcome_.code = SplitCode::Searched;
        outcome_.result = resultText(chosen);
        return outcome_;
    }

    Workbench& wb_;
    Platform& ui_;
    FileSystem& files_;
    TreeRunContext& context_;
    NodeSplit& p_;
    const std::string& node_;
    const bool reports_;
    SplitOutcome outcome_;
    std::size_t start_ = 0; // the first division walked
    // The best division in the sense of the report: the first of the highest
    // MII above 0.
    float bestMii_ = 0;
    float bestBefore_ = 0; // bestMii_ as the walk began
    std::optional<Choice> best_;
    Fallback fallback_;
    std::vector<ClockChange> clocks_; // as the walk met them, for the report
};

} // namespace

SplitOutcome takeTurn(Workbench& wb, FileSystem& files, TreeRunContext& context, NodeSplit& node,
                      const std::string& resumeText) {
    return NodeTurn(wb, files, context, node).run(resumeText);
}

} // namespace kalvon

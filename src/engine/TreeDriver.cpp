#include "engine/TreeDriver.h"

#include "engine/RunFiles.h"
#include "engine/SplitStep.h"
#include "platform/ParallelFor.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace kalvon {
namespace {

long underscores(const std::string& node) {
    return static_cast<long>(std::count(node.begin(), node.end(), '_'));
}

// The waiting nodes: slots head..end hold them in breadth-first order. The
// vector grows as it must (the configured capacity is no limit here); taken
// slots are dropped in bulk once the head passes a tenth of the capacity.
class NodeQueue {
public:
    explicit NodeQueue(int capacity) : tenth_(capacity / 10.0) {}
    void push(std::string name) { slots_.push_back(std::move(name)); }
    bool empty() const { return head_ == slots_.size(); }
    const std::string& take() { return slots_[head_++]; }
    std::size_t waiting() const { return slots_.size() - head_; }
    // The k-th waiting node, 0 the next one taken.
    const std::string& waitingAt(std::size_t k) const { return slots_[head_ + k]; }
    // The names from the node taken last to the last waiting one.
    std::string pauseLine() const { return queueLine(slots_, head_ - 1); }
    void compact() {
        if (static_cast<double>(head_ + 1) > tenth_) {
            slots_.erase(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
    }

private:
    double tenth_;
    std::vector<std::string> slots_;
    std::size_t head_ = 0; // 0-based; the 1-based head is head_ + 1
};

bool gOverlap = true;

constexpr int kLeastRowRoom = 1024;

// The nodes taken ahead of their turn: the first ones waiting in the queue,
// in its order, each with its k-means done and its divisions being scored on
// the pool. A node is taken ahead only where the one-by-one run would do the
// same things with it: never a resumed node (it sets the group count the
// later ones use), one at the depth limit (the run pauses there, touching
// nothing after it), or one past a node whose preparation failed (the run
// ends there).
class Lookahead {
public:
    Lookahead(Workbench& wb, const std::string& root, TreeRunMemo& memo) : wb_(wb), root_(root), memo_(memo) {}
    ~Lookahead() { stop(); }

    bool takesAhead(const std::string& node) const {
        return gOverlap && !node.empty() && !wb_.RebuildTree && !wb_.settings.StopSignal &&
               wb_.settings.kmeansGrNo >= 1 && underscores(node) + 2 <= wb_.settings.TreeDepth;
    }

    // The node just taken from the queue: the one started ahead for it, or
    // one started now when it may be; null for the one-by-one step.
    std::unique_ptr<NodeAhead> take(const std::string& node) {
        if (!window_.empty()) {
            std::unique_ptr<NodeAhead> front = std::move(window_.front());
            window_.pop_front();
            return front;
        }
        if (!takesAhead(node)) return nullptr;
        return std::make_unique<NodeAhead>(wb_, root_, node, wb_.settings.kmeansGrNo, memo_);
    }

    // Starts the nodes waiting after the window, in queue order, while the
    // window has room: nodes enough to keep every core busy, and rows about
    // as many as the matrix has, so that what the nodes in flight hold (their
    // tables, sums and scores) stays well below the matrix itself. A small
    // matrix still lets the upper levels of its tree overlap: what a
    // thousand rows in flight hold is a few megabytes.
    void fill(const NodeQueue& queue, const NodeAhead& current) {
        const std::size_t room = 2 * static_cast<std::size_t>(coreCount());
        const std::size_t rowRoom = static_cast<std::size_t>(std::max(wb_.simMatrix.size(), kLeastRowRoom));
        if (current.failed()) return;
        std::size_t rows = current.rows();
        for (const auto& node : window_) rows += node->rows();
        while (window_.size() < room && window_.size() < queue.waiting() && rows < rowRoom) {
            if (!window_.empty() && window_.back()->failed()) return;
            const std::string& node = queue.waitingAt(window_.size());
            if (!takesAhead(node)) return;
            window_.push_back(std::make_unique<NodeAhead>(wb_, root_, node, wb_.settings.kmeansGrNo, memo_));
            rows += window_.back()->rows();
        }
    }

    // The run pauses or fails: the scores of the nodes ahead are not needed.
    void stop() noexcept {
        for (auto& node : window_) node->stop();
        window_.clear();
    }

private:
    Workbench& wb_;
    const std::string& root_;
    TreeRunMemo& memo_;
    std::deque<std::unique_ptr<NodeAhead>> window_;
};

} // namespace

void setNodeOverlap(bool overlap) { gOverlap = overlap; }

namespace {

// The run's nodes from the queue, breadth-first, until it is empty or the
// run pauses.
RunEnd runQueue(Workbench& wb, const std::string& root, NodeQueue& queue, LineWriter& tss,
                const std::string& resumeText, TreeRunMemo& memo, Lookahead& ahead) {
    Platform& ui = wb.platform;
    const std::string stpPath = wb.projectPath(root + ".stp");
    do {
        memo.writes.rethrowFailure();
        const std::string node = queue.take();
        ui.setStatus(2, node);
        const bool atDepthLimit = underscores(node) + 2 > wb.settings.TreeDepth;
        if (atDepthLimit) wb.settings.StopSignal = true;

        SplitOutcome step;
        if (std::unique_ptr<NodeAhead> current = ahead.take(node)) {
            // The later nodes' k-means run while this node's divisions are
            // scored.
            ahead.fill(queue, *current);
            step = current->finish();
        } else {
            step = splitNode(wb, root, node, wb.settings.kmeansGrNo, resumeText, memo);
        }

        if (step.code == SplitCode::Paused) {
            ahead.stop();
            memo.writes.finish();
            appendLine(wb.files(), stpPath, queue.pauseLine());
            tss.close();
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
            queue.push(node + "_1");
            queue.push(node + "_2");
        }
        if (step.code == SplitCode::TwoRows || step.code == SplitCode::Searched)
            memo.writes.treeLine(node, treeLine(node, step.result));
        queue.compact();
    } while (!queue.empty());

    memo.writes.finish();
    if (filePresent(wb.files(), wb.RootDir + wb.ProjDir, root + ".stp")) deleteFile(wb.files(), stpPath);
    tss.close();
    writeLines(wb.files(), wb.projectPath(root + ".prs"), {completionLine(root, ui.now())});
    wb.RebuildTree = false;
    return RunEnd::Completed;
}

} // namespace

RunEnd RunOrvandel(Workbench& wb, const std::string& startingSubset) {
    Platform& ui = wb.platform;
    const std::string root = startingSubset.empty() ? wb.srcFile : startingSubset;
    const std::string tssPath = wb.projectPath(root + ".tss");
    const std::string stpPath = wb.projectPath(root + ".stp");
    wb.settings.StopSignal = false;
    std::string resumeText;
    wb.StartTime = ui.now();
    NodeQueue queue(wb.settings.BFStackSize);
    std::optional<LineWriter> tss;

    if (!wb.RebuildTree) {
        queue.push(root);
        tss.emplace(wb.files(), tssPath);
    } else {
        const PauseFile pause = readPauseFile(wb.files(), stpPath, root);
        if (pause.firstLine != root)
            ui.messageBox("wrong source file name" + root + ", " + pause.firstLine);
        resumeText = pause.resumeText;
        for (const auto& name : pause.queue) queue.push(name);
        const std::vector<std::string> earlier = readLines(wb.files(), tssPath);
        tss.emplace(wb.files(), tssPath);
        for (const auto& line : earlier) tss->writeLine(line);
    }
    TreeRunMemo memo(*tss);
    Lookahead ahead(wb, root, memo);

    try {
        return runQueue(wb, root, queue, *tss, resumeText, memo, ahead);
    } catch (...) {
        // A node whose files failed on the pool came before this failure:
        // its failure is the one the run meets first.
        memo.writes.finish();
        throw;
    }
}

} // namespace kalvon

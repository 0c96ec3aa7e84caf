#pragma once

// The tree driver's queue of waiting nodes and the nodes it takes ahead of
// their turn. Only the driver includes it; the rules of its threads are
// written at the top of TreeDriver.cpp.

#include "engine/RunFiles.h"
#include "engine/SplitStep.h"
#include "platform/ParallelFor.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kalvon {

// The number of "_" in a node's name: its depth less one.
inline long underscores(const std::string& node) {
    return static_cast<long>(std::count(node.begin(), node.end(), '_'));
}

// The waiting nodes: slots head..end hold them in breadth-first order. The
// vector grows as it must (the configured capacity is no limit here); taken
// slots are dropped in bulk once the head passes a tenth of the capacity.
class NodeQueue {
public:
    explicit NodeQueue(int capacity) : tenth_(capacity / 10.0) {}
    void push(NodeJob job) { slots_.push_back(std::move(job)); }
    bool empty() const { return head_ == slots_.size(); }
    // The next job; its slot keeps the name alone (for the pause line).
    NodeJob take() {
        NodeJob& slot = slots_[head_++];
        return {slot.name, std::move(slot.lines), slot.resumed};
    }
    std::size_t waiting() const { return slots_.size() - head_; }
    // The k-th waiting job, 0 the next one taken.
    const NodeJob& waitingAt(std::size_t k) const { return slots_[head_ + k]; }
    // The names from the node taken last to the last waiting one.
    std::string pauseLine() const {
        std::vector<std::string> names;
        for (std::size_t k = head_ - 1; k < slots_.size(); ++k) names.push_back(slots_[k].name);
        return queueLine(names, 0);
    }
    void compact() {
        if (static_cast<double>(head_ + 1) > tenth_) {
            slots_.erase(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
    }

private:
    double tenth_;
    std::vector<NodeJob> slots_;
    std::size_t head_ = 0; // 0-based; the 1-based head is head_ + 1
};

// The rows the nodes ahead may hold, at the least: a small matrix still lets
// the upper levels of its tree overlap, and what a thousand rows in flight
// hold is a few megabytes.
constexpr int kLeastRowRoom = 1024;
// The nodes ahead per core: enough to keep every core busy; and, where the
// matrix has no more rows than the least row room, enough for a run's draws
// to end well before its turns do, so that the next run of a succession
// starts early. What that many nodes of a small matrix hold is small too.
constexpr std::size_t kWindowPerCore = 2;
constexpr std::size_t kSmallWindowPerCore = 8;

// A forecast not read yet.
constexpr int kUnread = -1;

// The nodes taken ahead of their turn: the first ones the queue will hold,
// in its order, each with its k-means done and its divisions being scored on
// the pool. A node is taken ahead only where the one-by-one run would do the
// same things with it: never a resumed node (it sets the group count the
// later ones use), one at the depth limit (the run pauses there, touching
// nothing after it), or one past a node whose preparation failed (the run
// ends there).
//
// The queue to come is the queue's waiting nodes, then the children that the
// forecasts of the node at its turn and of the nodes ahead name, in the
// order their turns will push them: so a node's children get their draws as
// soon as its scores are in and every node before them has drawn, not only
// once its turn is over. A forecast is read only once those of every node
// before it are.
class Lookahead {
public:
    Lookahead(Workbench& wb, std::string root, TreeRunContext& context)
        : wb_(wb), root_(std::move(root)), context_(context) {}
    ~Lookahead() { stop(); }
    Lookahead(const Lookahead&) = delete;
    Lookahead& operator=(const Lookahead&) = delete;

    // The run that follows this one, to prepare once this one's draws are
    // all made.
    void precede(RunSuccession* next) { next_ = next; }
    // The run's files, from its turn on: before, it takes ahead only nodes
    // with their lines, which read no file.
    void adopt(FileSystem& files) { files_ = &files; }

    bool takesAhead(const NodeJob& job) const {
        const std::string& node = job.name;
        return context_.options.overlap && !node.empty() && (files_ || job.lines) && !job.resumed &&
               !wb_.settings.StopSignal && wb_.settings.kmeansGrNo >= 1 &&
               underscores(node) + 2 <= wb_.settings.TreeDepth;
    }

    // The node just taken from the queue: the one started ahead for it, or
    // one prepared now, at its turn.
    std::unique_ptr<NodeAhead> take(NodeJob& job) {
        currentChildren_ = kUnread;
        currentResumed_ = job.resumed;
        // Once the run has made its last draw, a node prepared at its turn
        // draws nothing: a pause at it returns the generator there.
        drawnFrom_ = drawnTo_ = drawsEnd_;
        std::unique_ptr<NodeAhead> taken;
        if (!window_.empty()) {
            if (window_.front().node->node() != job.name)
                throw runFault(job.name, "the node taken ahead for its turn is " + window_.front().node->node());
            Ahead front = std::move(window_.front());
            window_.pop_front();
            if (read_ > 0) --read_;
            rows_ -= front.node->rows();
            bytes_ -= DivisionSearch::heldBytes(front.node->rows());
            scored_ -= scored(*front.node);
            currentChildren_ = front.children;
            drawnFrom_ = front.drawnFrom;
            drawnTo_ = front.drawnTo;
            taken = std::move(front.node);
        } else {
            drawnFrom_ = drawnBefore();
            taken = newNode(std::move(job));
            drawnTo_ = drawnAfter(*taken);
        }
        return taken;
    }

    // Where the generator stands after the draws of the node taken last, or
    // where the run leaves it at a failure: a turn that fails before its
    // k-means draws (a cell that is no number, which the one-by-one k-means
    // meets before it draws) leaves it before them.
    const std::optional<Random>& drawnTo() const { return drawnTo_; }
    void turnFailed(const NodeAhead& node) {
        if (node.failedBeforeItsDraws()) drawnTo_ = drawnFrom_;
    }

    // The run pauses or fails at the node taken last: the generator goes
    // back to where that node's draws left it, as if no node after it had
    // drawn.
    void takeBackDraws() {
        if (drawnTo_) wb_.platform.returnRandomTo(*drawnTo_);
    }

    // Before the turn of `current` (null before the run's first): reads the
    // forecasts that have come in, and starts the nodes to come after the
    // window, in queue order, while the window has room: nodes enough to
    // keep every core busy, rows about as many as the matrix has, and
    // copies of small nodes' terms within DivisionSearch::heldRoom, so
    // that what the nodes in flight hold (their tables, sums and scores)
    // stays well below the matrix itself. Once this run will draw no more,
    // the run that follows it may start drawing.
    void fill(const NodeQueue& queue, NodeAhead* current) {
        readForecasts(current);
        startAhead(queue, current);
        if (!next_) return;
        if (!drawsEnd_ && drawsDone(queue, current)) drawsEnd_ = wb_.platform.randomPosition();
        if (drawsEnd_) next_->idle()();
    }

    // The turn of the node taken last has ended as `step` says, before its
    // children are pushed: they must be the children its forecast named,
    // with the same lines, for those may be taken ahead already.
    void turnEnded(const std::string& node, const SplitOutcome& step) {
        const int foreseen = std::exchange(currentChildren_, kUnread);
        if (foreseen == kUnread) return;
        const int pushed = step.code == SplitCode::Searched ? 2 : 0;
        if (pushed != foreseen) throw runFault(node, "its turn gave other children than its forecast");
        for (int k = 0; k < pushed; ++k) {
            if (foreseen_.front().name != step.children[k].name || foreseen_.front().lines != step.children[k].lines)
                throw runFault(node, "its turn gave other children than its forecast");
            foreseen_.pop_front();
        }
    }

    // The run pauses or fails: the scores of the nodes ahead are not needed.
    void stop() noexcept {
        for (auto& ahead : window_) ahead.node->stop();
        window_.clear();
        read_ = rows_ = bytes_ = scored_ = 0;
        foreseen_.clear();
        currentChildren_ = kUnread;
        ended_ = false;
    }

private:
    struct Ahead {
        std::unique_ptr<NodeAhead> node;
        std::optional<Random> drawnFrom, drawnTo; // drawnBefore(), drawnAfter(node)
        int children = kUnread;                   // as its forecast named, once read
    };

    // Where the generator stands before and after a node's draws: once the
    // run has made its last draw, the next run's draws follow, and a node
    // taken later draws nothing.
    std::optional<Random> drawnBefore() const { return drawsEnd_ ? drawsEnd_ : wb_.platform.randomPosition(); }
    std::optional<Random> drawnAfter(const NodeAhead& node) const {
        return drawsEnd_ ? drawsEnd_ : node.drawnTo();
    }

    // A node of this run, prepared now: through the run's files once it has
    // them (always, at a node's turn); before, it reads its job's lines
    // alone, and takesAhead takes no job without them.
    std::unique_ptr<NodeAhead> newNode(NodeJob job) const {
        if (files_)
            return std::make_unique<NodeAhead>(wb_, root_, std::move(job), wb_.settings.kmeansGrNo, context_, *files_);
        return std::make_unique<NodeAhead>(wb_, root_, std::move(job.name), std::move(job.lines),
                                           wb_.settings.kmeansGrNo, context_);
    }

    // False when the forecast stops the reading: not in yet, or only the
    // node's turn can tell.
    bool read(NodeAhead& node, int& children) {
        if (children != kUnread) return true;
        NodeForecast f = node.forecast();
        switch (f.kind) {
        case NodeForecast::Kind::NoChildren:
            children = 0;
            return true;
        case NodeForecast::Kind::Children:
            foreseen_.push_back({node.node() + "_1", std::move(f.children[0])});
            foreseen_.push_back({node.node() + "_2", std::move(f.children[1])});
            children = 2;
            return true;
        case NodeForecast::Kind::EndsRun:
            ended_ = true;
            return false;
        case NodeForecast::Kind::Pending:
        case NodeForecast::Kind::Unknown:
            return false;
        }
        return false;
    }

    void readForecasts(NodeAhead* current) {
        if (ended_ || (current && !read(*current, currentChildren_))) return;
        while (read_ < window_.size() && read(*window_[read_].node, window_[read_].children)) ++read_;
    }

    // The k-th node of the queue to come: the queue's waiting nodes, then
    // the children the forecasts read so far name.
    const NodeJob& toCome(const NodeQueue& queue, std::size_t k) const {
        return k < queue.waiting() ? queue.waitingAt(k) : foreseen_[k - queue.waiting()];
    }

    // A node of one or two rows is scored by no one: it takes no room.
    static std::size_t scored(const NodeAhead& node) { return node.rows() > 2 ? 1 : 0; }

    // Starts the nodes to come after the window, in queue order, while it has
    // room. None while a resumed node waits for its turn: it sets the group
    // count that the later ones take.
    void startAhead(const NodeQueue& queue, const NodeAhead* current) {
        const std::size_t perCore = wb_.simMatrix.size() <= kLeastRowRoom ? kSmallWindowPerCore : kWindowPerCore;
        const std::size_t room = perCore * static_cast<std::size_t>(coreCount());
        const std::size_t rowRoom = static_cast<std::size_t>(std::max(wb_.simMatrix.size(), kLeastRowRoom));
        const std::size_t byteRoom = DivisionSearch::heldRoom(wb_.simMatrix);
        if (ended_ || currentResumed_ || (current && current->failed())) return;
        const std::size_t held = current ? current->rows() : 0;
        const std::size_t heldBytes = current ? DivisionSearch::heldBytes(current->rows()) : 0;
        while (scored_ < room && held + rows_ < rowRoom && heldBytes + bytes_ < byteRoom) {
            if (!window_.empty() && window_.back().node->failed()) return;
            const std::size_t at = window_.size();
            if (at >= queue.waiting() + foreseen_.size()) return;
            const NodeJob& job = toCome(queue, at);
            if (!takesAhead(job)) return;
            std::optional<Random> drawnFrom = drawnBefore();
            std::unique_ptr<NodeAhead> node = newNode(job);
            std::optional<Random> drawnTo = drawnAfter(*node);
            window_.push_back({std::move(node), std::move(drawnFrom), std::move(drawnTo)});
            rows_ += window_.back().node->rows();
            bytes_ += DivisionSearch::heldBytes(window_.back().node->rows());
            scored_ += scored(*window_.back().node);
        }
    }

    // A node of fewer rows than groups is grouped a row to a group, and one
    // of two rows or fewer not at all: it draws nothing, and neither does
    // any node below it, which has no more rows.
    bool drawless(std::size_t rows) const {
        return rows <= 2 || rows < static_cast<std::size_t>(wb_.settings.kmeansGrNo);
    }

    // A node whose forecast is unread may yet name children that draw; one
    // whose preparation failed, or whose rows only its turn reads, is left
    // to its turn.
    bool mayNameDrawing(const NodeAhead& node, int children) const {
        return children == kUnread && (node.failed() || !node.rowsKnown() || !drawless(node.rows()));
    }

    // The run will draw no more: every node it will take that draws is
    // taken ahead, and every forecast that could name such a node is read.
    // What is left draws nothing; so the run's last draw can come long
    // before its last turn. A pause or a failure after it is no hazard:
    // the next run is then made again (RunOrvandel), and the generator
    // goes back to drawsEnd_ at the latest.
    bool drawsDone(const NodeQueue& queue, const NodeAhead* current) const {
        if (ended_) return false;
        if (current && mayNameDrawing(*current, currentChildren_)) return false;
        for (std::size_t k = read_; k < window_.size(); ++k)
            if (mayNameDrawing(*window_[k].node, window_[k].children)) return false;
        const std::size_t coming = queue.waiting() + foreseen_.size();
        for (std::size_t at = window_.size(); at < coming; ++at) {
            const NodeJob& job = toCome(queue, at);
            // A node without lines reads its rows from its file at its turn.
            if (!job.lines || job.lines->empty() || !drawless(job.lines->size() - 1)) return false;
        }
        return true;
    }

    Workbench& wb_;
    const std::string root_;
    TreeRunContext& context_;
    FileSystem* files_ = nullptr; // the run's, once adopted
    RunSuccession* next_ = nullptr;
    std::deque<Ahead> window_;
    std::size_t read_ = 0;   // the window's first nodes whose forecasts are read
    std::size_t rows_ = 0;   // the window's rows
    std::size_t bytes_ = 0;  // what the window's searches hold (heldBytes)
    std::size_t scored_ = 0; // the window's nodes of more than two rows
    std::deque<NodeJob> foreseen_; // the children named, after the queue's nodes
    int currentChildren_ = kUnread; // of the node at its turn
    bool currentResumed_ = false;   // the node at its turn is the resumed one
    // The generator before and after the draws of the node at its turn.
    std::optional<Random> drawnFrom_, drawnTo_;
    std::optional<Random> drawsEnd_; // after the run's last draw, once it is made
    bool ended_ = false;            // a forecast failed: the run ends at its turn
};

} // namespace kalvon

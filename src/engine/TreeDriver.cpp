#include "engine/TreeDriver.h"

#include "engine/Combinations.h"
#include "engine/DivisionSearch.h"
#include "engine/Lookahead.h"
#include "engine/RunFiles.h"
#include "engine/SplitStep.h"
#include "platform/ParallelFor.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// How a tree run uses its threads. Every rule of the engine's concurrency is
// here; the code it names keeps it.
//
// The command thread owns the run: its queue of jobs, the nodes taken ahead
// (the window), the TreeRun with its options, files, combination files and
// what the children's files look up, the tree file, the workbench (its
// settings, paths and flags) and the platform. It alone draws from the
// generator, reads the clock, shows status texts and boxes, and reads or
// writes a node's files at the node's turn.
//
// The pool runs two kinds of task, and neither touches the platform or the
// workbench's mutable state:
// - a node, taken ahead or prepared at its turn (a run without overlap takes
//   none ahead), groups its rows and scores its divisions (NodeAhead):
//   it reads only what the command thread moved into it (PoolInputs: the
//   matrix, the setting scaleFactor and the node's paths read before it
//   starts, the node's lines, a choice among a text that no one changes,
//   shared by the node's whole descent, its k-means draws, the combination
//   table and the project annotation lines, all fixed while it runs) and
//   its stop flag, routes its children's lines and writes only its node's
//   results, which the command thread reads only once it has seen the task
//   finished (finished() or waitFor(), the edge that publishes them);
// - a node whose turn is over writes its own files (NodeWrites), from data
//   handed over whole, through the run's files, which take several writers
//   of distinct files at once; a worker takes this only when no node taken
//   ahead waits for one.
//
// The bytes are those of the one-by-one run because:
// - the generator's draws are made in queue order: nodes are taken ahead in
//   the order the queue will hold them, and draw when they are taken, on the
//   command thread; the next run of a succession draws once every node left
//   to this one draws nothing (it has fewer rows than groups, as have all
//   below it); a pause puts the generator back where the paused node's last
//   draw left it, taking back the draws of the nodes after it, and of a
//   next run prepared meanwhile (it is made again); a failure puts it where
//   the one-by-one run's failure leaves it: after the draws of the failing
//   node (before them where its cells fail, which the one-by-one k-means
//   reads before it draws), or of the node whose files failed on the pool
//   if that node came first;
// - every division's score is an exact sum in a slot of its own, and the
//   turn walks them in file order, so it meets the same texts, the same
//   clock readings and the same choice as the one-by-one walk;
// - a node's files are written later only from what its turn decided, and
//   a node settles its parent's writing before it reads its own .src;
// - the tree file gets a node's line once its files, and those of every
//   node before it, are written: in run order.
//
// Checked as the run goes: the window's front is the node taken, and a
// turn's children are the ones its forecast named, with the same lines (a
// node's children may be taken ahead on the forecast's word). A run made
// before its turn has no files until its turn hands them over (adopt), and
// takes ahead only nodes with their lines, which read none. A broken rule
// ends the run with an error (runFault), never a silent detour.

namespace kalvon {

// A run's queue, context and nodes ahead; made before the run when it is
// prepared by the one before. known: rows parsed before the run, if any.
struct TreeRun {
    TreeRun(Workbench& wb, std::string name, const RunOptions& options, std::shared_ptr<const ParsedRows> known,
            std::shared_ptr<CombinationFiles> combinations)
        : root(std::move(name)), queue(wb.settings.BFStackSize), ahead(wb, root, context) {
        context.options = options;
        // Nodes are taken ahead only where a pause can take their draws back.
        context.options.overlap = options.overlap && wb.platform.randomPosition().has_value();
        context.knownRows = std::move(known);
        context.combinationFiles = std::move(combinations);
    }
    // The run's nodes from the queue, breadth-first, until it is empty or
    // the run pauses; resumeText: the saved search of the resumed node.
    RunEnd runQueue(Workbench& wb, FileSystem& files, RunFiles& runFiles, const std::string& resumeText);

    const std::string root;
    NodeQueue queue;
    TreeRunContext context;
    Lookahead ahead;
};

RunSuccession::RunSuccession(Workbench& wb, FileSystem& files, std::shared_ptr<const ParsedRows> rows,
                             const RunOptions& options)
    : wb_(wb), rows_(std::move(rows)), options_(options),
      combinations_(std::make_shared<CombinationFiles>(files, wb.RootDir + "util/")) {}

RunSuccession::~RunSuccession() = default;

void RunSuccession::follow(std::string root, std::shared_ptr<const NodeLines> lines) {
    followingRoot_ = std::move(root);
    followingLines_ = std::move(lines);
}

void RunSuccession::advance() {
    if (!prepared_) {
        if (followingRoot_.empty() || !followingLines_) return;
        prepared_ = newRun(followingRoot_);
        prepared_->queue.push({followingRoot_, followingLines_});
    }
    prepared_->ahead.fill(prepared_->queue, nullptr);
}

std::unique_ptr<TreeRun> RunSuccession::newRun(const std::string& root) const {
    auto run = std::make_unique<TreeRun>(wb_, root, options_, rows_, combinations_);
    run->context.children.annotation = annotation_;
    return run;
}

std::unique_ptr<TreeRun> RunSuccession::adopt(const std::string& root) {
    std::unique_ptr<TreeRun> run = std::move(prepared_);
    if (run && run->root != root) run.reset();
    return run;
}

namespace {

// Waits for the node's scores, looking around (look()) now and then: a
// forecast that comes in meanwhile starts its children at once. It looks
// every few microseconds for as long as the pool's own waiters spin, then
// ever more seldom, sleeping in between.
template <typename Look>
void awaitScores(NodeAhead& node, Look&& look) {
    using namespace std::chrono_literals;
    constexpr std::chrono::nanoseconds kOften = 2us, kBusy = 50us, kSeldom = 500us;
    std::chrono::nanoseconds waited{0};
    for (auto patience = kOften; !node.awaitScores(patience);) {
        look();
        waited += patience;
        patience = waited < kBusy ? kOften : std::clamp(2 * patience, 2 * kBusy, kSeldom);
    }
}

} // namespace

RunEnd TreeRun::runQueue(Workbench& wb, FileSystem& files, RunFiles& runFiles, const std::string& resumeText) {
    Platform& ui = wb.platform;
    do {
        context.writes.rethrowFailure();
        NodeJob job = queue.take();
        const std::string node = job.name;
        ui.setStatus(2, node);
        const bool atDepthLimit = underscores(node) + 2 > wb.settings.TreeDepth;
        if (atDepthLimit) wb.settings.StopSignal = true;

        SplitOutcome step;
        const std::unique_ptr<NodeAhead> current = ahead.take(job);
        // The later nodes' k-means run while this node's divisions are
        // scored; once they are, its children's start before its turn.
        ahead.fill(queue, current.get());
        awaitScores(*current, [&] { ahead.fill(queue, current.get()); });
        ahead.fill(queue, current.get());
        try {
            step = current->finish(files, resumeText);
        } catch (...) {
            ahead.turnFailed(*current);
            throw;
        }

        if (step.code == SplitCode::Paused) {
            ahead.stop();
            ahead.takeBackDraws();
            context.writes.finish();
            runFiles.pause(queue.pauseLine());
            ui.setStatus(2, step.statusText + " .. Paused");
            if (atDepthLimit)
                ui.messageBox("Paused...(depth: " + formatInt(wb.settings.TreeDepth) + ") \r\n" +
                              "To explore further, please increase the depth limit.");
            else
                ui.messageBox("Paused...(time: " + formatInt(wb.settings.HowLong) + ") \r\n" +
                              "Explored depth: " + formatInt(underscores(node) + 1));
            return RunEnd::Paused;
        }
        if (step.deferredWrite) context.writes.start(node, std::move(step.deferredWrite), ahead.drawnTo());
        ahead.turnEnded(node, step);
        if (step.code == SplitCode::Searched) {
            queue.push(std::move(step.children[0]));
            queue.push(std::move(step.children[1]));
        }
        if (step.code == SplitCode::TwoRows || step.code == SplitCode::Searched)
            context.writes.treeLine(node, treeLine(node, step.result));
        queue.compact();
    } while (!queue.empty());

    context.writes.finish();
    runFiles.complete(completionLine(root, ui.now()));
    return RunEnd::Completed;
}

namespace {

std::string rootOf(const Workbench& wb, const std::string& startingSubset) {
    return startingSubset.empty() ? wb.srcFile : startingSubset;
}

// The run of `run`'s root, fresh (its queue holds the root when it was
// prepared) or resumed, as wb.RebuildTree says, which it clears; `next`,
// the run that follows it, if any.
RunEnd runTree(Workbench& wb, TreeRun& run, FileSystem& files, bool prepared, RunSuccession* next) {
    Platform& ui = wb.platform;
    const std::string& root = run.root;
    RunFiles runFiles(files, wb.RootDir + wb.ProjDir, root);
    const bool resumed = std::exchange(wb.RebuildTree, false);
    std::string resumeText;
    std::optional<PausedRun> paused;
    if (!resumed) {
        if (!prepared) run.queue.push({root, nullptr});
        runFiles.startFresh();
    } else {
        paused = runFiles.startResume();
        // A completion that had put its tree in place, stopped before the
        // pause file went: the settling has completed it.
        if (!paused) return RunEnd::Completed;
        if (paused->pause.firstLine != root)
            ui.messageBox("wrong source file name" + root + ", " + paused->pause.firstLine);
        resumeText = std::move(paused->pause.resumeText);
        // The first waiting node is the one paused: its search goes on.
        bool first = true;
        for (const auto& name : paused->pause.queue) run.queue.push({name, nullptr, std::exchange(first, false)});
    }
    try {
        // The paused run's tree stays whole on disk until this one's takes
        // its place.
        if (paused) runFiles.draftTree(std::exchange(paused->tree, {}));
        run.context.writes.attach(runFiles.tree());
        run.ahead.adopt(files);
        run.ahead.precede(next);
        return run.runQueue(wb, files, runFiles, resumeText);
    } catch (...) {
        // A node whose files failed on the pool came before this failure:
        // its failure is the one the run meets first. The generator goes
        // back to where the one-by-one run leaves it at the failure met.
        std::exception_ptr failure = std::current_exception();
        run.ahead.stop();
        try {
            run.context.writes.finish();
        } catch (...) {
            failure = std::current_exception();
        }
        if (const std::optional<Random>& at = run.context.writes.failedDrawnTo()) ui.returnRandomTo(*at);
        else run.ahead.takeBackDraws();
        // The folder goes back to the pause, or on to what this run had
        // put in place; what cannot be done now the next resume does.
        try {
            runFiles.settle();
        } catch (...) {
            // The failure on its way matters more.
        }
        std::rethrow_exception(failure);
    }
}

} // namespace

RunEnd RunOrvandel(Workbench& wb, const std::string& startingSubset, const RunOptions& options) {
    wb.settings.StopSignal = false;
    wb.StartTime = wb.platform.now();
    FileSystem& files = wb.files();
    TreeRun run(wb, rootOf(wb, startingSubset), options, nullptr,
                std::make_shared<CombinationFiles>(files, wb.RootDir + "util/"));
    return runTree(wb, run, files, false, nullptr);
}

RunEnd RunOrvandel(Workbench& wb, const std::string& startingSubset, FileSystem& files, RunSuccession& succession) {
    wb.settings.StopSignal = false;
    wb.StartTime = wb.platform.now();
    const std::string root = rootOf(wb, startingSubset);
    std::unique_ptr<TreeRun> run = !wb.RebuildTree ? succession.adopt(root) : nullptr;
    const bool prepared = run != nullptr;
    if (!prepared) run = succession.newRun(root);
    const RunEnd end = runTree(wb, *run, files, prepared, &succession);
    succession.annotation_ = run->context.children.annotation;
    // A run prepared while this one paused drew where no run draws: it is
    // made again after the pause.
    if (end == RunEnd::Paused) succession.prepared_.reset();
    succession.advance();
    return end;
}

} // namespace kalvon

#pragma once

// The parts of a node's split, by the thread each runs on, for the engine's
// own use: the command thread prepares a node in queue order and hands the
// pool its PoolInputs; the pool's task leaves Pooled; the node's turn walks
// the scores, pauses or decides (NodeTurn); LaterFiles writes what it
// decided, on the pool or at the turn.

#include "engine/DivisionChoice.h"
#include "engine/Kmeans.h"
#include "engine/NodeFiles.h"
#include "engine/NodeSearch.h"
#include "engine/SplitStep.h"
#include "platform/ParallelFor.h"
#include "project/SourceTable.h"

#include <atomic>
#include <cassert>
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kalvon {

// The combination files of 2 to `groups` groups as a run's nodes prepared
// on the command thread hand them to the pool: divisions[n], or failures[n]
// when the file of n could not be read, and paths[n] for the note of a file
// that lists no division.
struct CombinationTable {
    int groups = 0;
    std::vector<Divisions> divisions;
    std::vector<std::exception_ptr> failures;
    std::vector<std::string> paths;
};

// A fresh node's rows: how many, and their ids where they were read.
struct FreshNodeRows {
    long count = 0;
    std::vector<std::string> ids; // field 0 of every data line
};

// The groups the search divides and the divisions of their number; or why
// the node stays undivided.
struct NodeGroups {
    std::vector<Members> groups;
    Divisions divisions;
    std::string undividedWhy; // empty, or why the node stays undivided
};

// The groups of a fresh node, which its task makes on the pool (from its
// k-means draws, or a row each) before it scores them, and what it routes
// its children's lines with once it has chosen.
struct FreshGroups {
    std::string srcPath, grpPath; // the node's files' paths, for the messages
    // The node's k-means draws, dropped once its groups are made: their
    // profiles are the size of the node's table.
    std::optional<KmeansDraw> kmeans;
    std::vector<std::string> groupLines; // a row each, where the ids were read on the command thread
    bool idsOnPool = false;              // a row each, the ids to be parsed from srcLines
    std::shared_ptr<const NodeLines> srcLines; // the text kept: its ids and its children's lines
    std::optional<AnnotationSpan> span;        // where its children's annotation lines are routed too
    std::shared_ptr<const CombinationTable> combinations;
    bool chooseAhead = false; // whether the division the walk will choose is found too
};

// The groups a node read from its group file at its turn, with their
// divisions: its task only scores them.
struct ReadGroups {
    NodeGroups groups;
};

// All that the pool's task reads, made on the command thread before it
// starts and moved into it whole: the task reads nothing of the workbench,
// the run or the node besides its stop flag, and no one else reads this
// while it runs.
struct PoolInputs {
    const SimMatrix* matrix = nullptr; // the run's, which nothing changes while it runs
    float scaleFactor = 0;             // the setting as the node's turn would read it
    std::string node;                  // the node's name, for the messages
    std::variant<FreshGroups, ReadGroups> groups;
    std::size_t batch = 0;
    std::size_t scoreUpTo = SIZE_MAX; // the divisions scored: a walk that pauses at once needs no more
    bool reports = false;             // whether the texts of the scores are made
};

// What the pool's scoring leaves for the walk: the scores, and the division
// the walk will choose (at chosenAt) with its sides.
struct Scored {
    std::unique_ptr<NodeSearch> search;
    std::vector<DivisionResult> results;
    std::vector<ValueTexts> texts;
    std::size_t chosenAt = SIZE_MAX;
    std::optional<Choice> chosen;
    std::optional<ChildFiles::Sources> children; // its children's lines, when the node's are kept
};

// What the pool's task leaves for the node's turn, in one place.
struct Pooled {
    std::vector<std::string> groupLines; // the group file's
    std::vector<std::string> ids;        // of a node grouped a row each
    NodeGroups groups;
    std::unique_ptr<Scored> scored;
    std::exception_ptr groupFailure; // of the k-means, before the group file
    std::exception_ptr scoreFailure; // of the scoring, after it
};

// A node's task on the pool: it owns its inputs and is the one writer of
// its Pooled, which the command thread reads only once it has seen the
// task finished (the edge that publishes it). Destroying it stops the
// task at its next batch and waits for it.
class Scoring {
public:
    Scoring() = default;
    ~Scoring() { stop(); }
    Scoring(const Scoring&) = delete;
    Scoring& operator=(const Scoring&) = delete;

    void start(PoolInputs inputs);
    bool started() const { return task_ != nullptr; }
    // Whether it is finished; false before it starts.
    bool finished() const;
    // True once finished (or never started); false after `patience` of
    // waiting with nothing to help with.
    bool await(std::chrono::nanoseconds patience);
    // Waits for it; its failures are kept in Pooled, never thrown.
    void wait();
    // Stops it at its next batch and waits for it.
    void stop() noexcept;
    // Only once seen finished (or never started).
    Pooled& pooled() {
        assert(!started() || finished());
        return pooled_;
    }
    const Pooled& pooled() const {
        assert(!started() || finished());
        return pooled_;
    }

private:
    std::shared_ptr<Task> task_;
    std::atomic<bool> stop_{false}; // the one thing the task reads that the command thread writes
    Pooled pooled_;
};

// What the pool's task does with a node's groups, beside it in PoolTask.cpp;
// the command thread does the same where the node's text is not kept for
// the pool, or its group file is read at its turn.
//
// The group lines of a node grouped a row each.
std::vector<std::string> perRowGroups(const std::vector<std::string>& ids);
// The ids of a node's text, from its .src at srcPath; on any thread.
std::vector<std::string> keptIds(const std::string& srcPath, const NodeLines& srcLines);
// The divisions of the groups, from the file of their number as divisionsOf
// gives it and named by pathOf; or why the node stays undivided.
void chooseDivisions(NodeGroups& groups, const std::function<Divisions(std::size_t)>& divisionsOf,
                     const std::function<std::string(std::size_t)>& pathOf);

// The clock text each division's report line shows: clock from division
// `from` on, until the next.
struct ClockChange {
    std::size_t from;
    std::string clock;
};

// What a node's files are written from once its turn has decided, the one
// way its turn writes them: on the pool when its children's lines are
// routed, else at its turn. A node left undivided gets its group file and
// a report of the note alone; one whose scoring failed, its group file.
struct LaterFiles {
    std::string grpPath; // empty where the group file was there before the turn
    std::string outPath, ou2Path; // empty where no report is written
    Pooled pooled; // its group lines, divisions and scores (no scores where it stays undivided)
    std::size_t from = 0;          // the first division the walk met
    float bestBefore = 0;          // the best MII before it (a resume's)
    std::size_t through = SIZE_MAX; // past the last division the walk met
    std::vector<ClockChange> clocks;
    std::optional<ChosenDivision> chosen; // none: the walk paused
    std::string note;                     // why the node stays undivided, if it does
    std::optional<ChildFiles> children;
    std::shared_ptr<const NodeLines> srcLines; // freed with the rest, where written
    std::vector<std::string> ids;              // freed with the rest, where written

    void write(FileSystem& files);
};

// Where a node's walk begins: a resumed one after the division saved at
// the pause, with the best division saved then.
struct WalkStart {
    std::size_t at = 0;
    float bestMii = 0;
    std::optional<Choice> best;
};

// One node's split from its preparation to its turn: its rows and kept
// text, or the failure met, where its walk begins, and its scoring on the
// pool.
struct NodeSplit {
    // Where its groups come from. Fresh: made now (a row each, or k-means);
    // FromFile: its group file as it stands, read at its turn (no group
    // count); Resumed: the same, with the search saved at the pause;
    // Unnamed: none, a damaged queue's empty name.
    enum class Source { Fresh, FromFile, Resumed, Unnamed };
    std::string root, node;
    Source source = Source::Fresh;
    FreshNodeRows rows;
    std::shared_ptr<const NodeLines> srcLines; // the node's lines, where kept
    std::exception_ptr failure;                // of the preparation
    WalkStart start;
    Scoring scoring;
};

// At its turn, a node whose groups are its group file as it stands (a
// resumed one restores the search saved in resumeText first): its groups
// and their divisions read, its walk's start, and its scoring started on
// the pool. Returns why the node stays undivided, if it does.
std::string scoreGroupFile(Workbench& wb, FileSystem& files, TreeRunContext& context, NodeSplit& node,
                           const std::string& resumeText);

// The turn of a prepared node: its status texts, boxes, pause file and
// outcome, its files written now or left to the outcome's deferred writing.
SplitOutcome takeTurn(Workbench& wb, FileSystem& files, TreeRunContext& context, NodeSplit& node,
                      const std::string& resumeText);

// The node a node was split from: its name up to its last "_".
std::string parentOf(const std::string& node);

} // namespace kalvon

#pragma once

#include "engine/Kmeans.h"
#include "engine/NodeFiles.h"
#include "engine/NodeWrites.h"
#include "engine/RunOptions.h"
#include "platform/Error.h"
#include "project/Workbench.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kalvon {

// How a split step ended; the values are the outcome codes of the result text.
enum class SplitCode { Paused = -1, Leaf = 0, TwoRows = 1, Searched = 2 };

// A node of a tree run as its queue holds it: its name and, where its
// parent kept them, the lines of its .src (byte for byte what the parent
// writes there); without them the node reads its file.
struct NodeJob {
    std::string name;
    std::shared_ptr<const NodeLines> lines;
    // The paused node of a resumed run: its search goes on from the pause.
    bool resumed = false;
};

// What a split step returns to the driver: how it ended, the result text
// ("-1^^^^^^" paused, "0^^^^^^" leaf, "1^^^^^^" two-row split, or "2^" & MII
// & "^" & a & "^" & b & "^" & c & "^" & size 1 & "^" & size 2 for a searched
// split), the last text it left on status panel 2 (the driver adds
// " .. Paused" to it), the jobs of a searched node's two children, and the
// writing of the node's files that its turn left for later, if any.
struct SplitOutcome {
    SplitCode code = SplitCode::Leaf;
    std::string result;
    std::string statusText;
    NodeJob children[2];
    std::function<void()> deferredWrite;
};

class CombinationFiles;
struct CombinationTable;
struct NodeSplit;

// What a tree run's nodes share: its options; the combination files as
// read (once per run or succession), also as a table for the pool; what
// the children's files look up once; the node files being written. No
// files: a node gets the run's at its turn, and before it only where the
// run has them already.
struct TreeRunContext {
    RunOptions options;
    // Rows parsed before the run (a succession's table), which the nodes
    // grouped on the pool share.
    std::shared_ptr<const ParsedRows> knownRows;
    std::shared_ptr<CombinationFiles> combinationFiles;
    std::shared_ptr<const CombinationTable> combinations;
    ChildFilesMemo children;
    // Last, so that it is destroyed first: the writings under way hold none
    // of the above, but the run ends only once they are done.
    NodeWrites writes;
};

// A broken rule of the run's overlap (a node's turn against its forecast),
// as the failure that ends the run: never a silent detour.
inline KalvonError runFault(const std::string& node, const std::string& why) {
    return KalvonError("Error: the tree run has lost its way at node " + node + ": " + why + ".");
}

// What a node taken ahead will add to the queue at its turn, as far as its
// scores tell before it: its turn walks its divisions by their scores alone,
// so a node whose scores are in will be split by the division they choose,
// unless the run pauses at it.
struct NodeForecast {
    enum class Kind {
        Pending,    // its scores are not all in
        Children,   // it will be split: its children's .src lines below
        NoChildren, // it will stay a leaf, or get two children of a row each
        EndsRun,    // its turn will fail
        Unknown,    // only its turn will tell (its text was not kept, or its groups are read then)
    };
    Kind kind = Kind::Pending;
    std::shared_ptr<const NodeLines> children[2];
};

// One node of a tree run, prepared ahead of its turn or at it (the window
// of a run one by one is empty), so that nodes overlap. Its construction
// does at once, in queue order, all that draws from the random generator or
// reads the node's files (its rows, its k-means draws), and starts the rest
// on the pool: the parsing of its cells, the grouping, the scores of its
// divisions, the division chosen and its children's lines. finish(), at the
// node's turn, gives the status texts, boxes, pause and outcome of the
// node's split, and leaves its files (group file, report, summary,
// children) to the outcome's deferred writing where its children's lines
// are routed; else they are written at its turn. A resumed node (its job
// marked so) and a node without a group count read the group file as it
// stands, at their turn, and score their divisions then. A failure is kept
// for finish(), where the run meets it. Destroying it stops the scoring and
// waits for it.
class NodeAhead {
public:
    // A node of a run that has its files: what its job lacks (its lines, a
    // large node's cells) is read through them.
    NodeAhead(Workbench& wb, const std::string& root, NodeJob node, int no_grps, TreeRunContext& context,
              FileSystem& files);
    // A node of a run made before its turn, which has no files yet: it
    // reads nothing but its lines, which a node such a run takes ahead
    // always brings (never null), and the project annotation the run's
    // context holds.
    NodeAhead(Workbench& wb, const std::string& root, std::string node,
              std::shared_ptr<const NodeLines> lines, int no_grps, TreeRunContext& context);
    ~NodeAhead();
    NodeAhead(const NodeAhead&) = delete;
    NodeAhead& operator=(const NodeAhead&) = delete;

    const std::string& node() const { return node_; }
    // The generator's position after the node's draws, where a pause at
    // its turn returns it.
    const std::optional<Random>& drawnTo() const { return drawnTo_; }
    // True when preparing it failed: the run ends at its turn.
    bool failed() const;
    // Once finish() has thrown: true when the one-by-one run meets that
    // failure before the node's k-means draws (a cell that is no number).
    bool failedBeforeItsDraws() const;
    // The node's rows (0 when they could not be read, or are not read
    // before its turn).
    std::size_t rows() const;
    // False where its rows are read only at its turn (a resumed node).
    bool rowsKnown() const;
    // Stops the scoring at its next batch and waits for it (the node's turn
    // will not come).
    void stop() noexcept;
    // What its turn will add to the queue, as far as is known now; not
    // after finish().
    NodeForecast forecast() const;
    // True once its divisions are scored (or its preparation failed); false
    // when they are not after `patience` of waiting with nothing to help with.
    bool awaitScores(std::chrono::nanoseconds patience);
    // The node's turn, through the run's files; resumeText: the saved
    // search, for a resumed node.
    SplitOutcome finish(FileSystem& files, const std::string& resumeText);

private:
    std::string node_;
    Workbench& wb_;
    TreeRunContext& context_;
    std::unique_ptr<NodeSplit> split_;
    std::optional<Random> drawnTo_;
};

} // namespace kalvon

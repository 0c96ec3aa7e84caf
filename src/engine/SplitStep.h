#pragma once

#include "engine/Kmeans.h"
#include "project/Workbench.h"

#include <cstddef>
#include <set>
#include <string>

namespace kalvon {

// How a split step ended; the values are the outcome codes of the result text.
enum class SplitCode { Paused = -1, Leaf = 0, TwoRows = 1, Searched = 2 };

// What a split step returns to the driver: how it ended, the result text
// ("-1^^^^^^" paused, "0^^^^^^" leaf, "1^^^^^^" two-row split, or "2^" & MII
// & "^" & a & "^" & b & "^" & c & "^" & size 1 & "^" & size 2 for a searched
// split), and the last text it left on status panel 2 (the driver adds
// " .. Paused" to it).
struct SplitOutcome {
    SplitCode code = SplitCode::Leaf;
    std::string result;
    std::string statusText;
};

// What a tree run keeps from one node to the next: the rows its k-means has
// read, and the combination files it has already found unchanged (outside
// data that nothing writes during a run: each is looked at once per run).
struct TreeRunMemo {
    ParsedRows rows;
    std::set<std::pair<std::string, int>> checkedCombinations;
};

// Splits one node (RootDir & ProjDir & treeSrc & ".src") of the run of
// `root`, whose pause file (root & ".stp") gets lines 1 to 14 at a pause. A
// node whose groups leave fewer than two cores, or whose combination file
// lists no division, is a leaf: its .out says why. The step resumes the
// search saved in resumeStr while wb.RebuildTree is set, and clears it once
// it has. `memo` holds what the run has read so far. Throws
// KalvonError (file and line named) on missing or damaged input.
SplitOutcome splitNode(Workbench& wb, const std::string& root, const std::string& treeSrc, int no_grps,
                       const std::string& resumeStr, TreeRunMemo& memo);

// How many divisions are evaluated together (on all cores) before their
// results are walked in file order; 1 evaluates them one by one. Every byte
// written is the same for every size. 0 (the default) sizes the batches by
// the node: as many divisions as about 4 MB of voted sides hold, at least 64.
void setDivisionBatchSize(std::size_t size);

} // namespace kalvon

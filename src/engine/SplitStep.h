#pragma once

#include "project/Workbench.h"

#include <cstddef>
#include <string>

namespace kalvon {

// What a split step returns to the driver: the result text and the last text
// it left on status panel 2 (the driver adds " .. Paused" to it).
struct SplitOutcome {
    std::string result;
    std::string statusText;
};

// Splits one node (RootDir & ProjDir & treeSrc & ".src") and returns the
// result text: "-1^^^^^^" paused (pause-file lines 1 to 14 written for the
// root wb.runRoot), "0^^^^^^" leaf, "1^^^^^^" two-row split, or "2^" & MII &
// "^" & a & "^" & b & "^" & c & "^" & size 1 & "^" & size 2 for a searched
// split. A node whose groups leave fewer than two cores, or whose combination
// file lists no division, is a leaf too: its .out says why. `resumed` is not
// used: the step reads wb.RebuildTree, and clears it once it has resumed.
// Throws KalvonError (file and line named) on missing or damaged input.
std::string RunKalvon(Workbench& wb, const std::string& treeSrc, int no_grps, bool resumed,
                      const std::string& resumeStr);

// RunKalvon with the status text the driver needs at a pause.
SplitOutcome splitNode(Workbench& wb, const std::string& treeSrc, int no_grps,
                       const std::string& resumeStr);

// How many divisions are evaluated together (on all cores) before their
// results are walked in file order; 1 evaluates them one by one. Every byte
// written is the same for every size. 0 (the default) sizes the batches by
// the node: as many divisions as about 4 MB of voted sides hold, at least 64.
void setDivisionBatchSize(std::size_t size);
std::size_t divisionBatchSize();

} // namespace kalvon

#pragma once

#include "project/Workbench.h"

#include <string>

namespace kalvon {

// How a tree run ended. A failure is no ending of its own: it throws.
enum class RunEnd { Completed, Paused };

// Builds the divisive tree of one root (startingSubset, or srcFile when it is
// empty) breadth-first: a fresh run when wb.RebuildTree is false, else the
// resume of the paused run recorded in the root's .stp. Writes the .tss line
// of every split node; pauses at the depth or time limit (the .stp gets its
// queue line and a box says why); on completion deletes the .stp and writes
// the .prs. Drawing the tree is the caller's. A failure throws KalvonError
// with the .tss closed on the lines written so far.
RunEnd RunOrvandel(Workbench& wb, const std::string& startingSubset);

// Whether a run overlaps its nodes (the default): later nodes get their
// k-means and their divisions scored, and earlier nodes' files are written,
// while a node takes its turn. Every byte written, and every status text, is
// the same either way; false keeps the one-by-one run, to compare against.
void setNodeOverlap(bool overlap);

} // namespace kalvon

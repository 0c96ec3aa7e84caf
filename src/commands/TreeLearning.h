#pragma once

#include "engine/RunOptions.h"
#include "project/Workbench.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace kalvon {

// Project > Tree Learning > Input a Test Set: classifies every row of a
// chosen .tst with the project's tree drawn last and writes x.tst.out.
void testSet_Click(Workbench& wb);

// Project > Tree Learning > Leave-one-out Cross-validation: grows one tree
// per left-out row, places the row in it and writes srcFile & ".loo".
void LOOCV_Click(Workbench& wb);
// Leave-one-out with at most heldBudget bytes of a run's files in memory; the
// rest of them go to the disk. Its runs go about their nodes as options say.
void leaveOneOut(Workbench& wb, std::size_t heldBudget, const RunOptions& options = {});

// inum as text with leading "0" characters up to digits characters; a
// negative inum shows "Error: negative value" and gives empty text.
std::string iToStr(Platform& platform, long long inum, int digits);

// Where a descent through a tree ended.
struct TreePlacement {
    std::string node;      // the node reached
    int id = 0;            // the row of that node taken as the match
    int nodeRows = 0;      // 1 for a proper leaf; more for a node never split
    std::string className; // the matched row's class
};

// The two children of a node, or nothing for a node that was never split.
using ChildLookup = std::function<std::optional<std::pair<std::string, std::string>>(
    const std::string& node)>;

// Walks from root towards the rows of highest mean score. At each split node
// it reads the two children's .src files from dir and takes the child whose
// rows score higher on average, the second one on a tie; a child without rows
// is never taken. The walk ends at a child of one row, or at a node without
// children, where the row of best score wins (the later row on a tie).
//   score(id) must be defined for every row id from 1 to rowCount; any other
//   id in a node file is an error naming the file and line.
// className is left empty; the callers read it by their own rule.
TreePlacement descendTree(FileSystem& files, const std::string& dir, const std::string& root, int rowCount,
                          const std::function<double(int)>& score, const ChildLookup& children);

// Places row obj in the tree of root tssName by the node files of the
// project folder, scoring by simMatrix(obj, id).
TreePlacement placeRow(Workbench& wb, const std::string& tssName, int obj);
// The same through `files`, on any thread: it touches no platform.
TreePlacement placeRow(const Workbench& wb, FileSystem& files, const std::string& tssName, int obj);

// The status text that says a descent ended at a node that was never split.
std::string unsplitNote(const TreePlacement& p);

} // namespace kalvon

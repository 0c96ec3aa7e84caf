#pragma once

#include "engine/GroupLists.h"
#include "engine/RunOptions.h"
#include "engine/TreeDriver.h"
#include "project/Workbench.h"

#include <string>

namespace kalvon::test {

// A tree run as the system first made it: one node after another, each
// grouped, searched and written at its own turn on the command thread, its
// report streamed as the walk goes. The reference that the engine's runs,
// with nodes taken ahead or not, are checked against byte for byte and
// event for event; nothing outside the tests calls it. Takes the same
// workbench state and options as RunOrvandel (overlap aside), and ends,
// pauses and fails as it does.
RunEnd oneByOneTree(Workbench& wb, const std::string& startingSubset, const RunOptions& options = {});

// The files of a searched node's children as that run writes them,
// streamed from the node's .src, with their boxes and status text.
void writeChildrenAsTheReference(Workbench& wb, const std::string& node, const Members& side1,
                                 const Members& side2);

} // namespace kalvon::test

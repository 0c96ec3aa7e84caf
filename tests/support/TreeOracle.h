#pragma once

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

} // namespace kalvon::test

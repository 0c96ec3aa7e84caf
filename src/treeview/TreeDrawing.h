#pragma once

#include "project/Workbench.h"

#include <string>

namespace kalvon {

// Reads RootDir & ProjDir & root & ".tss" and draws the tree in the tree
// window.
void DrawTree(Workbench& wb, const std::string& root);

} // namespace kalvon

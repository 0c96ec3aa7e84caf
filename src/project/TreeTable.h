#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kalvon {

// One record of a tree file: the node, its first and second child, then the
// split's results (which nothing in the tree view reads).
struct TreeRecord {
    std::string node;
    std::string child1;
    std::string child2;
    std::vector<std::string> results;
};

// The records of the last drawn tree, in file order; the first is the root.
using TreeTable = std::vector<TreeRecord>;

// The hit band of one drawn entry, in canvas twips. A click matches when
// xLeft < x < xRight and yTop - 1 <= y <= yBottom + 1 (bounds rounded to
// whole twips).
struct BranchBand {
    std::string node;
    double xLeft = 0;
    double xRight = 0;
    double yTop = 0;
    double yBottom = 0;
};

// What the tree and chart windows remember between clicks. The marker is the
// click marker's top-left corner on the canvas; it sits centred on the last
// node click, which the chart window's mode button finds again from it.
struct TreeViewState {
    double markerLeft = 0;
    double markerTop = 0;
    std::int16_t highlo = 0;
    std::string modeCaption = "All";
    // RootDir & ProjDir when the tree was drawn: its node files lie there.
    std::string treeFolder;
};

} // namespace kalvon

#pragma once

#include "project/Workbench.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kalvon {

// One entry of a layout column: a node, the height and leaf count of its
// subtree (1 and 1 for a leaf), and how many columns it has been carried on
// without branching (the root starts carried once).
struct LevelEntry {
    std::string name;
    int levels = 0;
    std::int64_t leaves = 0;
    int carried = 0;
};

// One column of the layout: its level number counted from the right (the
// last column is 1, the root's is the tree's height) and its entries from
// top to bottom.
struct LevelColumn {
    int level = 0;
    std::vector<LevelEntry> entries;
};

// The text form of a column: L "|" entry "|" entry ..., an entry being
// name "^" levels "^" leaves followed by one "^*" per carried column.
std::string levelString(const LevelColumn& column);
LevelColumn parseLevelString(std::string_view text);

// Looks up a tree table by node name, and the height and leaves of subtrees,
// each computed once. Throws KalvonError when a node turns out to be its own
// descendant (a hand-made file), naming `where`.
class TreeIndex {
public:
    struct Shape {
        int levels = 0;
        std::int64_t leaves = 0;
    };

    TreeIndex(const TreeTable& tss, std::string where);
    // The first record of the node, or nullptr for a leaf.
    const TreeRecord* find(const std::string& node) const;
    Shape shape(const std::string& node);

private:
    const TreeTable& tss_;
    std::string where_;
    std::unordered_map<std::string, std::size_t> firstRows_;
    std::unordered_map<std::string, Shape> shapes_;
};

// Reads a tree file into a table, one record per non-empty line. Every empty
// line shows "empty line after" & the records read so far, and is skipped;
// then status panel 2 reads "Analysing...". Throws KalvonError when the file
// cannot be opened or a line lacks the node and its two children.
TreeTable readTreeFile(Platform& platform, const std::string& path);

// "^" & levels & "^" & leaves of the subtree of `node` over `tss`.
std::string DepthWidth(const TreeTable& tss, const std::string& node);

// The first column (depth 0: `nodes` is the root's name) or the column after
// the level string `nodes` whose level number is `depth`. An entry higher
// than its column shows "error in depth" and is dropped.
std::string nextBranches(Platform& platform, const TreeTable& tss, const std::string& nodes,
                         int depth);

// The column after `previous` (see nextBranches).
LevelColumn nextColumn(Platform& platform, TreeIndex& index, const LevelColumn& previous);

// "^" & first child & "^" & second child of the first record of `node`, or
// empty text when it has none.
std::string getNextNodes(const TreeTable& tss, const std::string& node);

// "0^" & node & "^" & first child & "^" & second child of the last record of
// `you` in the drawn tree, or empty text when it has none (a leaf).
std::string getTriFam(const Workbench& wb, const std::string& you);

// Draws the segment of one entry (w2 = 0) or the fork of two siblings in the
// canvas column currDepth (1 for the root's). baseWidth is the number of
// leaves above the first entry in its column, w1 and w2 the entries' leaves.
void DrawBranch(Platform& platform, std::int64_t baseWidth, std::int64_t w1, std::int64_t w2,
                int currDepth, double depthUnit, int widthUnit);

// Reads RootDir & ProjDir & tssFileName & ".tss" into TreeStn, lays the tree
// out left to right and draws it on the tree window's canvas, filling the hit
// bands BranchPtr and the units mdepthUnit and mwidthUnit. A file without any
// record draws nothing and says so. Throws KalvonError when the file cannot
// be read.
struct DrawOptions {
    // A command that draws many trees of which only the last is for the user
    // (leave-one-out) draws the others quietly: the drawing then stops at the
    // canvas limit, and skips an empty tree, without a box.
    bool quietCanvasLimit = false;
};
void DrawTree(Workbench& wb, const std::string& tssFileName, const DrawOptions& options = {});

// The widest column the canvas takes.
inline constexpr std::size_t kMaxColumnEntries = 1150;

} // namespace kalvon

#pragma once

#include "project/Workbench.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kalvon {

class TreeIndex;

// One entry of a layout column: a node (its id in the TreeIndex the column
// was laid out with), the height and leaf count of its subtree (1 and 1 for a
// leaf), and how many columns it has been carried on without branching (the
// root starts carried once).
struct LevelEntry {
    int node = 0;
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
std::string levelString(const TreeIndex& index, const LevelColumn& column);
LevelColumn parseLevelString(TreeIndex& index, std::string_view text);

// Looks up a tree table by node name, and the height and leaves of subtrees,
// each computed once. Every name is known by a small id, so that a layout
// column is plain numbers; the table must stay as it is while the index
// lives. Throws KalvonError when a node turns out to be its own descendant
// (a hand-made file), naming `where`.
class TreeIndex {
public:
    struct Shape {
        int levels = 0;
        std::int64_t leaves = 0;
    };

    TreeIndex(const TreeTable& tss, std::string where);
    // The id of a name; a name the table does not hold gets one of its own,
    // a leaf's. Ids go to names in the order they are met, the table's nodes
    // first in file order: the first record's node is 0.
    int idOf(std::string_view node);
    std::string_view name(int id) const { return nodes_[id].name; }
    // The first record of the node, or nullptr for a leaf.
    const TreeRecord* find(int id) const;
    // The children of the node's first record; only for a node find() gives.
    int child1(int id) const { return nodes_[id].child1; }
    int child2(int id) const { return nodes_[id].child2; }
    Shape shape(int id);

private:
    struct Node {
        std::string_view name;
        int record = -1;
        int child1 = -1;
        int child2 = -1;
        bool shaped = false;
        Shape shape;
    };

    // The id of a name that outlives the index.
    int intern(std::string_view name);

    const TreeTable& tss_;
    std::string where_;
    std::vector<Node> nodes_;
    std::unordered_map<std::string_view, int> ids_;
    // Names met outside the table (a column read from its text form).
    std::deque<std::string> foreign_;
};

// Reads a tree file into `table`, one record per non-empty line, reusing the
// room of the records there. Every empty line shows "empty line after" & the
// records read so far, and is skipped; then status panel 2 reads
// "Analysing...". Throws KalvonError, `table` left as it was, when the file
// cannot be opened or a line lacks the node and its two children.
void readTreeFile(Platform& platform, FileSystem& files, const std::string& path, TreeTable& table);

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

// Reads RootDir & ProjDir & tssFileName & ".tss" from `files` into TreeStn, lays the tree
// out left to right and draws it on the tree window's canvas, filling the hit
// bands BranchPtr and the units mdepthUnit and mwidthUnit. A file without any
// record draws nothing and says so. Throws KalvonError when the file cannot
// be read.
struct DrawOptions {
    // A command that draws many trees of which only the last is for the user
    // (leave-one-out) draws the others quietly: the drawing then stops at the
    // canvas limit, and skips an empty tree, without a box.
    bool quietCanvasLimit = false;
    // Called after each column is drawn, touching nothing the drawing
    // reads: leave-one-out lets the next run's nodes ahead draw meanwhile.
    std::function<void()> betweenColumns;
};
void DrawTree(Workbench& wb, FileSystem& files, const std::string& tssFileName, const DrawOptions& options = {});

// Forgets the drawn tree, its table and its hit bands, as if none had been
// drawn. A run about to rewrite the files of the drawn tree's nodes calls
// it, so that no click or test set reads the new run's files as the drawn
// tree's.
void forgetDrawnTree(Workbench& wb);

// The widest column the canvas takes.
inline constexpr std::size_t kMaxColumnEntries = 1150;

} // namespace kalvon

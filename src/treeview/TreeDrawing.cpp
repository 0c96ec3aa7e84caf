#include "treeview/TreeDrawing.h"

#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <string_view>

namespace kalvon {
namespace {

// Leaf counts saturate here: a hand-made file that shares subtrees can
// describe more leaves than any canvas shows, and the drawing stops long
// before (kMaxColumnEntries).
constexpr std::int64_t kLeafCap = 1'000'000'000'000;

constexpr Rgb kCanvasInk{0, 0, 0};

LevelEntry entryOf(TreeIndex& index, int node, int carried) {
    const TreeIndex::Shape shape = index.shape(node);
    return {node, shape.levels, shape.leaves, carried};
}

LevelColumn firstColumn(TreeIndex& index, int root) {
    LevelEntry entry = entryOf(index, root, 1);
    return {entry.levels, {entry}};
}

// The hit band of an entry of `leaves` leaves whose first leaf lies at
// `offset` in column n, written over `band` (whose name keeps its room). For
// an odd leaf count the band sits half a leaf above the entry's line; the
// click relies on exactly these bands.
void setBand(BranchBand& band, std::string_view node, std::int64_t offset, std::int64_t leaves,
             int n, double depthUnit, int widthUnit) {
    const double centre = static_cast<double>(widthUnit) * static_cast<double>(offset + leaves / 2);
    const double half = widthUnit / 2;
    band.node.assign(node);
    band.xLeft = depthUnit * n;
    band.xRight = depthUnit * (n + 1);
    band.yTop = centre - half;
    band.yBottom = centre + half;
}

// Whether the fields of a tree file line hold the node, its first child and
// its second child.
bool isTreeRecord(const std::vector<std::string_view>& fields) {
    return fields.size() >= 3 && !fields[0].empty() && !fields[1].empty() && !fields[2].empty();
}

} // namespace

std::string levelString(const TreeIndex& index, const LevelColumn& column) {
    std::string text = formatInt(column.level);
    for (const LevelEntry& e : column.entries) {
        text += '|';
        text += index.name(e.node);
        text += '^';
        text += formatInt(e.levels);
        text += '^';
        text += formatInt(e.leaves);
        for (int i = 0; i < e.carried; ++i) text += "^*";
    }
    return text;
}

LevelColumn parseLevelString(TreeIndex& index, std::string_view text) {
    std::vector<std::string> pieces = split(text, '|');
    LevelColumn column;
    column.level = tryParseInt32(pieces[0]).value_or(0);
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        std::vector<std::string> fields = split(pieces[i], '^');
        LevelEntry entry;
        entry.node = index.idOf(fields[0]);
        if (fields.size() > 1) entry.levels = tryParseInt32(fields[1]).value_or(0);
        if (fields.size() > 2) entry.leaves = tryParseInt32(fields[2]).value_or(0);
        for (std::size_t f = 3; f < fields.size(); ++f)
            if (fields[f] == "*") ++entry.carried;
        column.entries.push_back(entry);
    }
    return column;
}

TreeIndex::TreeIndex(const TreeTable& tss, std::string where) : tss_(tss), where_(std::move(where)) {
    nodes_.reserve(2 * tss_.size() + 1);
    ids_.reserve(2 * tss_.size() + 1);
    for (std::size_t i = 0; i < tss_.size(); ++i) {
        const int id = intern(tss_[i].node);
        if (nodes_[id].record < 0) nodes_[id].record = static_cast<int>(i);
    }
    // Only a node's first record counts, and every node has its id by now.
    const int named = static_cast<int>(nodes_.size());
    for (int id = 0; id < named; ++id) {
        const TreeRecord& record = tss_[nodes_[id].record];
        const int first = intern(record.child1);
        const int second = intern(record.child2);
        nodes_[id].child1 = first;
        nodes_[id].child2 = second;
    }
}

int TreeIndex::intern(std::string_view name) {
    const auto [it, fresh] = ids_.try_emplace(name, static_cast<int>(nodes_.size()));
    if (fresh) {
        Node& node = nodes_.emplace_back();
        node.name = name;
    }
    return it->second;
}

int TreeIndex::idOf(std::string_view node) {
    if (auto it = ids_.find(node); it != ids_.end()) return it->second;
    return intern(foreign_.emplace_back(node));
}

const TreeRecord* TreeIndex::find(int id) const {
    const int record = nodes_[id].record;
    return record < 0 ? nullptr : &tss_[record];
}

TreeIndex::Shape TreeIndex::shape(int id) {
    if (nodes_[id].shaped) return nodes_[id].shape;
    // A post-order walk on an explicit stack: a hand-made tree may be deeper
    // than the call stack, and it may loop, which must not hang the drawing.
    struct Frame {
        int node;
        bool expanded;
    };
    const auto settle = [this](int node, Shape shape) {
        nodes_[node].shape = shape;
        nodes_[node].shaped = true;
    };
    std::vector<Frame> stack{{id, false}};
    std::vector<char> onPath(nodes_.size(), 0);
    while (!stack.empty()) {
        Frame& top = stack.back();
        const Node& node = nodes_[top.node];
        if (node.record < 0) {
            settle(top.node, {1, 1});
            stack.pop_back();
        } else if (!top.expanded) {
            if (node.shaped) {
                stack.pop_back();
                continue;
            }
            top.expanded = true;
            onPath[top.node] = 1;
            for (const int child : {node.child1, node.child2}) {
                if (nodes_[child].shaped) continue;
                if (onPath[child])
                    throw KalvonError("Error: in " + where_ + " node " +
                                      std::string(nodes_[child].name) + " lies below itself.");
                stack.push_back({child, false});
            }
        } else {
            const Shape a = nodes_[node.child1].shape;
            const Shape b = nodes_[node.child2].shape;
            onPath[top.node] = 0;
            settle(top.node,
                   {1 + std::max(a.levels, b.levels), std::min(kLeafCap, a.leaves + b.leaves)});
            stack.pop_back();
        }
    }
    return nodes_[id].shape;
}

void readTreeFile(Platform& platform, FileSystem& files, const std::string& path, TreeTable& table) {
    LineReader reader(files, path);
    // The good lines one after another, and where each lies: the table is
    // only written once the whole file has passed.
    std::string text;
    std::vector<std::size_t> ends;
    std::vector<std::string_view> fields;
    std::string line;
    long long records = 0;
    // Every empty line is shown before the status, and the status before a
    // bad record is thrown, so the first bad line waits for the end.
    long badLine = 0;
    while (reader.next(line)) {
        if (line.empty()) {
            platform.messageBox("empty line after" + formatInt(records));
            continue;
        }
        ++records;
        if (badLine > 0) continue;
        splitViews(line, '\t', fields);
        if (!isTreeRecord(fields)) {
            badLine = reader.lineNumber();
            continue;
        }
        text += line;
        ends.push_back(text.size());
    }
    platform.setStatus(2, "Analysing...");
    if (badLine > 0)
        throw KalvonError("Error: line " + formatInt(badLine) + " of " + path +
                          " is not a tree record (node, first child, second child).");
    // Written over the records there, whose texts keep their room.
    table.resize(ends.size());
    for (std::size_t r = 0, begin = 0; r < ends.size(); begin = ends[r++]) {
        splitViews(std::string_view(text).substr(begin, ends[r] - begin), '\t', fields);
        TreeRecord& record = table[r];
        record.node.assign(fields[0]);
        record.child1.assign(fields[1]);
        record.child2.assign(fields[2]);
        record.results.assign(fields.begin() + 3, fields.end());
    }
}

std::string DepthWidth(const TreeTable& tss, const std::string& node) {
    TreeIndex index(tss, "the tree table");
    const TreeIndex::Shape shape = index.shape(index.idOf(node));
    return "^" + formatInt(shape.levels) + "^" + formatInt(shape.leaves);
}

LevelColumn nextColumn(Platform& platform, TreeIndex& index, const LevelColumn& previous) {
    const int a = previous.level;
    LevelColumn next{a - 1, {}};
    next.entries.reserve(previous.entries.size() * 2);
    for (const LevelEntry& entry : previous.entries) {
        if (entry.levels == a && index.find(entry.node)) {
            next.entries.push_back(entryOf(index, index.child1(entry.node), 0));
            next.entries.push_back(entryOf(index, index.child2(entry.node), 0));
        } else if (entry.levels <= a) {
            LevelEntry carried = entry;
            ++carried.carried;
            next.entries.push_back(carried);
        } else {
            platform.messageBox("error in depth");
        }
    }
    return next;
}

std::string nextBranches(Platform& platform, const TreeTable& tss, const std::string& nodes,
                         int depth) {
    TreeIndex index(tss, "the tree table");
    if (depth == 0) return levelString(index, firstColumn(index, index.idOf(nodes)));
    LevelColumn previous = parseLevelString(index, nodes);
    previous.level = depth;
    return levelString(index, nextColumn(platform, index, previous));
}

std::string getNextNodes(const TreeTable& tss, const std::string& node) {
    for (const TreeRecord& record : tss)
        if (record.node == node) return "^" + record.child1 + "^" + record.child2;
    return {};
}

std::string getTriFam(const Workbench& wb, const std::string& you) {
    for (auto it = wb.TreeStn.rbegin(); it != wb.TreeStn.rend(); ++it)
        if (it->node == you) return "0^" + it->node + "^" + it->child1 + "^" + it->child2;
    return {};
}

void DrawBranch(Platform& platform, std::int64_t baseWidth, std::int64_t w1, std::int64_t w2,
                int currDepth, double depthUnit, int widthUnit) {
    const double x0 = currDepth * depthUnit;
    const double x1 = (currDepth + 1) * depthUnit;
    const double y1 = widthUnit * (static_cast<double>(baseWidth) + static_cast<double>(w1) / 2);
    platform.drawCanvasLine(x0, y1, x1, y1, kCanvasInk);
    if (w2 == 0) return;
    const double y2 = roundHalfEven(
        widthUnit * (static_cast<double>(baseWidth + w1) + static_cast<double>(w2) / 2));
    platform.drawCanvasLine(x0, y2, x1, y2, kCanvasInk);
    platform.drawCanvasLine(x0, y1, x0, y2, kCanvasInk);
}

namespace {

// Why the tree of a root is empty. A root of one row is a leaf; a root of
// more rows is one only when the split step left it undivided, which with
// the supplied combination files means that its groups gave a single core
// (kmeansGrNo 1 gives one group). The root's .out says so too.
std::string emptyTreeText(const Workbench& wb, FileSystem& files, const std::string& root) {
    const std::string one = "Project " + root + " has an empty tree (one row).";
    if (!filePresent(files, wb.RootDir + wb.ProjDir, root + ".src")) return one;
    LineReader in(files, wb.projectPath(root + ".src"));
    std::string line;
    int lines = 0;
    while (lines < 3 && in.next(line)) ++lines; // the header and two rows
    if (lines < 3) return one;
    return "Project " + root + " has an empty tree: the groups of its rows gave a single core, "
           "and a division needs two.";
}

} // namespace

void forgetDrawnTree(Workbench& wb) {
    wb.TreeStn.clear();
    wb.BranchPtr.clear();
}

void DrawTree(Workbench& wb, FileSystem& files, const std::string& tssFileName, const DrawOptions& options) {
    const std::string path = wb.projectPath(tssFileName + ".tss");
    readTreeFile(wb.platform, files, path, wb.TreeStn);
    wb.treeView.treeFolder = wb.RootDir + wb.ProjDir;
    // The bands are written over the last drawing's, whose names keep their
    // room: a run of drawings (leave-one-out) then allocates almost nothing.
    std::vector<BranchBand> bands;
    bands.swap(wb.BranchPtr);
    if (wb.TreeStn.empty()) {
        if (!options.quietCanvasLimit)
            wb.platform.messageBox(emptyTreeText(wb, files, tssFileName));
        return;
    }

    TreeIndex index(wb.TreeStn, path);
    const int root = 0; // the first record's node
    const TreeIndex::Shape shape = index.shape(root);
    const int depth = shape.levels;
    const std::int64_t width = shape.leaves;

    // Columns only widen to the right, so none after the first one the canvas
    // cannot take is ever drawn; they are not built either.
    std::vector<LevelColumn> columns{firstColumn(index, root)};
    for (int n = 2; n <= depth; ++n) {
        wb.platform.setStatus(2, "Building the tree... " + formatInt(n) + " / " + formatInt(depth));
        if (columns.back().entries.size() <= kMaxColumnEntries)
            columns.push_back(nextColumn(wb.platform, index, columns.back()));
    }

    if (wb.platform.loadTreeWindow()) wb.treeView.markerLeft = wb.treeView.markerTop = 0;
    wb.platform.clearCanvas();

    wb.settings.mwidthUnit =
        width < 200 ? std::int16_t{50}
                    : static_cast<std::int16_t>(roundHalfEven(23000.0 / static_cast<double>(width)));
    wb.settings.mdepthUnit = depth < 16 ? 140.0 : 3000.0 / (depth + 1);
    const double depthUnit = wb.settings.mdepthUnit;
    const int widthUnit = wb.settings.mwidthUnit;

    std::size_t drawn = 0;
    const auto addBand = [&](const LevelEntry& entry, std::int64_t offset, int n) {
        if (drawn == bands.size()) bands.emplace_back();
        setBand(bands[drawn++], index.name(entry.node), offset, entry.leaves, n, depthUnit,
                widthUnit);
    };
    // The bands drawn so far become the workbench's.
    const auto keepBands = [&] {
        bands.resize(drawn);
        wb.BranchPtr = std::move(bands);
    };
    for (int n = 1; n <= static_cast<int>(columns.size()); ++n) {
        const std::vector<LevelEntry>& entries = columns[n - 1].entries;
        if (entries.size() > kMaxColumnEntries) {
            keepBands();
            if (!options.quietCanvasLimit)
                wb.platform.messageBox("Your canvas is too small to display all the leaves.\r\n"
                                       "Orvandel draws only to branching depth " +
                                       formatInt(n) + ".");
            return;
        }
        std::int64_t off = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const LevelEntry& first = entries[i];
            // Carried entries stand alone; fresh ones come as sibling pairs.
            // A lone fresh entry (its sibling dropped as too high) is drawn
            // as a plain segment.
            if (first.carried > 0 || i + 1 == entries.size() || entries[i + 1].carried > 0) {
                DrawBranch(wb.platform, off, first.leaves, 0, n, depthUnit, widthUnit);
                addBand(first, off, n);
                off += first.leaves;
                continue;
            }
            const LevelEntry& second = entries[++i];
            DrawBranch(wb.platform, off, first.leaves, second.leaves, n, depthUnit, widthUnit);
            addBand(first, off, n);
            addBand(second, off + first.leaves, n);
            off += first.leaves + second.leaves;
        }
        if (options.betweenColumns) options.betweenColumns();
    }
    keepBands();
}

} // namespace kalvon

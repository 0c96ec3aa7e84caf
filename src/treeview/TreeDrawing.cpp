#include "treeview/TreeDrawing.h"

#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <unordered_set>

namespace kalvon {
namespace {

// Leaf counts saturate here: a hand-made file that shares subtrees can
// describe more leaves than any canvas shows, and the drawing stops long
// before (kMaxColumnEntries).
constexpr std::int64_t kLeafCap = 1'000'000'000'000;

constexpr Rgb kCanvasInk{0, 0, 0};

LevelEntry entryOf(TreeIndex& index, const std::string& name, int carried) {
    const TreeIndex::Shape shape = index.shape(name);
    return {name, shape.levels, shape.leaves, carried};
}

LevelColumn firstColumn(TreeIndex& index, const std::string& root) {
    LevelEntry entry = entryOf(index, root, 1);
    return {entry.levels, {std::move(entry)}};
}

// The hit band of an entry of `leaves` leaves whose first leaf lies at
// `offset` in column n. For an odd leaf count the band sits half a leaf above
// the entry's line; the click relies on exactly these bands.
BranchBand bandOf(const std::string& node, std::int64_t offset, std::int64_t leaves, int n,
                  double depthUnit, int widthUnit) {
    const double centre = static_cast<double>(widthUnit) * static_cast<double>(offset + leaves / 2);
    const double half = widthUnit / 2;
    return {node, depthUnit * n, depthUnit * (n + 1), centre - half, centre + half};
}

} // namespace

std::string levelString(const LevelColumn& column) {
    std::string text = formatInt(column.level);
    for (const LevelEntry& e : column.entries) {
        text += '|';
        text += e.name;
        text += '^';
        text += formatInt(e.levels);
        text += '^';
        text += formatInt(e.leaves);
        for (int i = 0; i < e.carried; ++i) text += "^*";
    }
    return text;
}

LevelColumn parseLevelString(std::string_view text) {
    std::vector<std::string> pieces = split(text, '|');
    LevelColumn column;
    column.level = tryParseInt32(pieces[0]).value_or(0);
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        std::vector<std::string> fields = split(pieces[i], '^');
        LevelEntry entry;
        entry.name = fields[0];
        if (fields.size() > 1) entry.levels = tryParseInt32(fields[1]).value_or(0);
        if (fields.size() > 2) entry.leaves = tryParseInt32(fields[2]).value_or(0);
        for (std::size_t f = 3; f < fields.size(); ++f)
            if (fields[f] == "*") ++entry.carried;
        column.entries.push_back(std::move(entry));
    }
    return column;
}

TreeIndex::TreeIndex(const TreeTable& tss, std::string where) : tss_(tss), where_(std::move(where)) {
    for (std::size_t i = 0; i < tss_.size(); ++i) firstRows_.emplace(tss_[i].node, i);
}

const TreeRecord* TreeIndex::find(const std::string& node) const {
    auto it = firstRows_.find(node);
    return it == firstRows_.end() ? nullptr : &tss_[it->second];
}

TreeIndex::Shape TreeIndex::shape(const std::string& node) {
    if (auto it = shapes_.find(node); it != shapes_.end()) return it->second;
    // A post-order walk on an explicit stack: a hand-made tree may be deeper
    // than the call stack, and it may loop, which must not hang the drawing.
    struct Frame {
        std::string name;
        const TreeRecord* record;
        bool expanded;
    };
    std::vector<Frame> stack{{node, find(node), false}};
    std::unordered_set<std::string> onPath;
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (!top.record) {
            shapes_[top.name] = {1, 1};
            stack.pop_back();
        } else if (!top.expanded) {
            if (shapes_.count(top.name)) {
                stack.pop_back();
                continue;
            }
            top.expanded = true;
            onPath.insert(top.name);
            const TreeRecord* record = top.record;
            for (const std::string* child : {&record->child1, &record->child2}) {
                if (shapes_.count(*child)) continue;
                if (onPath.count(*child))
                    throw KalvonError("Error: in " + where_ + " node " + *child +
                                      " lies below itself.");
                stack.push_back({*child, find(*child), false});
            }
        } else {
            const Shape a = shapes_.at(top.record->child1);
            const Shape b = shapes_.at(top.record->child2);
            shapes_[top.name] = {1 + std::max(a.levels, b.levels),
                                 std::min(kLeafCap, a.leaves + b.leaves)};
            onPath.erase(top.name);
            stack.pop_back();
        }
    }
    return shapes_.at(node);
}

TreeTable readTreeFile(Platform& platform, const std::string& path) {
    LineReader reader(platform.files(), path);
    std::vector<std::pair<long, std::string>> lines;
    std::string line;
    while (reader.next(line)) {
        if (line.empty())
            platform.messageBox("empty line after" + formatInt(static_cast<long long>(lines.size())));
        else
            lines.emplace_back(reader.lineNumber(), line);
    }
    platform.setStatus(2, "Analysing...");
    TreeTable table;
    table.reserve(lines.size());
    for (auto& [number, text] : lines) {
        std::vector<std::string> fields = split(text, '\t');
        if (fields.size() < 3 || fields[0].empty() || fields[1].empty() || fields[2].empty())
            throw KalvonError("Error: line " + formatInt(number) + " of " + path +
                              " is not a tree record (node, first child, second child).");
        TreeRecord record{std::move(fields[0]), std::move(fields[1]), std::move(fields[2]), {}};
        record.results.assign(std::make_move_iterator(fields.begin() + 3),
                              std::make_move_iterator(fields.end()));
        table.push_back(std::move(record));
    }
    return table;
}

std::string DepthWidth(const TreeTable& tss, const std::string& node) {
    TreeIndex index(tss, "the tree table");
    const TreeIndex::Shape shape = index.shape(node);
    return "^" + formatInt(shape.levels) + "^" + formatInt(shape.leaves);
}

LevelColumn nextColumn(Platform& platform, TreeIndex& index, const LevelColumn& previous) {
    const int a = previous.level;
    LevelColumn next{a - 1, {}};
    next.entries.reserve(previous.entries.size() * 2);
    for (const LevelEntry& entry : previous.entries) {
        const TreeRecord* record = entry.levels == a ? index.find(entry.name) : nullptr;
        if (record) {
            next.entries.push_back(entryOf(index, record->child1, 0));
            next.entries.push_back(entryOf(index, record->child2, 0));
        } else if (entry.levels <= a) {
            LevelEntry carried = entry;
            ++carried.carried;
            next.entries.push_back(std::move(carried));
        } else {
            platform.messageBox("error in depth");
        }
    }
    return next;
}

std::string nextBranches(Platform& platform, const TreeTable& tss, const std::string& nodes,
                         int depth) {
    TreeIndex index(tss, "the tree table");
    if (depth == 0) return levelString(firstColumn(index, nodes));
    LevelColumn previous = parseLevelString(nodes);
    previous.level = depth;
    return levelString(nextColumn(platform, index, previous));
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
std::string emptyTreeText(const Workbench& wb, const std::string& root) {
    const std::string one = "Project " + root + " has an empty tree (one row).";
    if (!filePresent(wb.files(), wb.RootDir + wb.ProjDir, root + ".src")) return one;
    LineReader in(wb.files(), wb.projectPath(root + ".src"));
    std::string line;
    int lines = 0;
    while (lines < 3 && in.next(line)) ++lines; // the header and two rows
    if (lines < 3) return one;
    return "Project " + root + " has an empty tree: the groups of its rows gave a single core, "
           "and a division needs two.";
}

} // namespace

void DrawTree(Workbench& wb, const std::string& tssFileName, const DrawOptions& options) {
    const std::string path = wb.projectPath(tssFileName + ".tss");
    TreeTable table = readTreeFile(wb.platform, path);
    wb.TreeStn = std::move(table);
    wb.BranchPtr.clear();
    if (wb.TreeStn.empty()) {
        if (!options.quietCanvasLimit)
            wb.platform.messageBox(emptyTreeText(wb, tssFileName));
        return;
    }

    TreeIndex index(wb.TreeStn, path);
    const std::string& root = wb.TreeStn.front().node;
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

    for (int n = 1; n <= static_cast<int>(columns.size()); ++n) {
        const std::vector<LevelEntry>& entries = columns[n - 1].entries;
        if (entries.size() > kMaxColumnEntries) {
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
                wb.BranchPtr.push_back(bandOf(first.name, off, first.leaves, n, depthUnit, widthUnit));
                off += first.leaves;
                continue;
            }
            const LevelEntry& second = entries[++i];
            DrawBranch(wb.platform, off, first.leaves, second.leaves, n, depthUnit, widthUnit);
            wb.BranchPtr.push_back(bandOf(first.name, off, first.leaves, n, depthUnit, widthUnit));
            wb.BranchPtr.push_back(
                bandOf(second.name, off + first.leaves, second.leaves, n, depthUnit, widthUnit));
            off += first.leaves + second.leaves;
        }
    }
}

} // namespace kalvon

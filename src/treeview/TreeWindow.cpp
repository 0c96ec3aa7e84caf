#include "treeview/TreeWindow.h"

#include "engine/RunFiles.h"
#include "platform/CommandBoundary.h"
#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "project/ProjectFiles.h"
#include "treeview/NodeCharts.h"
#include "treeview/TreeDrawing.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

namespace kalvon {
namespace {

std::int32_t wholeTwips(double value) { return static_cast<std::int32_t>(roundHalfEven(value)); }

// The root of the drawn tree when it is a leave-one-out run's (the project's
// name, "-" and the row's number) whose files are gone: leave-one-out
// deletes every run's files and leaves the last run's tree drawn.
std::optional<std::string> finishedRunRoot(const Workbench& wb) {
    if (wb.TreeStn.empty() || wb.srcFile.empty()) return std::nullopt;
    const std::string& root = wb.TreeStn.front().node;
    const std::string prefix = wb.srcFile + "-";
    if (root.size() <= prefix.size() || root.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    for (std::size_t i = prefix.size(); i < root.size(); ++i)
        if (root[i] < '0' || root[i] > '9') return std::nullopt;
    if (filePresent(wb.files(), wb.RootDir + wb.ProjDir, root + ".src")) return std::nullopt;
    return root;
}

// The last name of a folder path: project creation names a project's folder
// after the project.
std::string folderName(std::string_view folder) {
    if (folder.ends_with('/')) folder.remove_suffix(1);
    return std::string(folder.substr(folder.rfind('/') + 1)); // npos + 1 is 0
}

// What Visualize Tree says of a chosen tree file `name` & ".tss" outside the
// current project's folder: the drawing and the charts read the current
// folder's files, never the chosen one's.
std::string foreignTreeText(const Workbench& wb, const std::string& chosen, const std::string& folder,
                            const std::string& name) {
    const std::string dir = wb.RootDir + wb.ProjDir;
    const std::string current = dir.empty() ? "a current project: Load Data Set left none"
                                            : "the current project " + wb.srcFile + " (" + dir + ")";
    const std::string project = folderName(folder);
    // A subset's tree lies in its project's folder under a name of its own.
    const std::string remedy = name == project
                                   ? "Open Project draws the tree of " + project + "."
                                   : "after Open Project of " + project + ", Visualize Tree draws it.";
    return "Error: the tree file " + chosen + " does not belong to " + current + "; " + remedy;
}

// The rows a band answers to, both ends included: one twip beyond each edge.
struct BandRows {
    std::int32_t top;
    std::int32_t bottom;
};

BandRows rowsOf(const BranchBand& band) {
    return {wholeTwips(band.yTop) - 1, wholeTwips(band.yBottom) + 1};
}

bool inColumn(const BranchBand& band, double x) {
    return wholeTwips(band.xLeft) < x && x < wholeTwips(band.xRight);
}

// The last band holding the point, or nullptr.
const BranchBand* lastBandAt(const Workbench& wb, double x, std::int32_t y) {
    const BranchBand* found = nullptr;
    for (const BranchBand& band : wb.BranchPtr) {
        const BandRows rows = rowsOf(band);
        if (inColumn(band, x) && rows.top <= y && y <= rows.bottom) found = &band;
    }
    return found;
}

// Of the bands at x that share a row with first..last, the one whose centre
// lies nearest `centre` (the later one of two as near, as where bands
// overlap), or nullptr.
const BranchBand* nearestBand(const Workbench& wb, double x, std::int32_t first, std::int32_t last,
                              double centre) {
    const BranchBand* nearest = nullptr;
    double distance = 0;
    for (const BranchBand& band : wb.BranchPtr) {
        const BandRows rows = rowsOf(band);
        if (!inColumn(band, x) || rows.bottom < first || last < rows.top) continue;
        const double d = std::abs((rows.top + rows.bottom) / 2.0 - centre);
        if (!nearest || d <= distance) {
            nearest = &band;
            distance = d;
        }
    }
    return nearest;
}

} // namespace

std::optional<std::string> unchartedTreeText(const Workbench& wb) {
    const std::string& folder = wb.treeView.treeFolder;
    if (folder != wb.RootDir + wb.ProjDir) {
        const std::string project = folderName(folder);
        return "The tree drawn belongs to project " + project + ", whose folder " + folder +
               " is no longer current; Open Project draws the tree of " + project + ".";
    }
    if (const std::optional<std::string> run = finishedRunRoot(wb))
        return "The tree drawn belongs to the finished leave-one-out run " + *run +
               ", whose files are deleted; Open Project draws the tree of " + wb.srcFile + " itself.";
    return std::nullopt;
}

std::string getSrc(const Workbench& wb, double x1, std::int32_t y1) {
    const BranchBand* band = lastBandAt(wb, x1, y1);
    return band ? getTriFam(wb, band->node) : std::string();
}

std::int32_t pixelClickRow(const Workbench& wb, double x, double yTop, double yBottom) {
    const std::int32_t first = wholeTwips(yTop);
    const std::int32_t last = std::max(first, wholeTwips(yBottom) - 1);
    if (lastBandAt(wb, x, first)) return first;
    const BranchBand* band = nearestBand(wb, x, first, last, (yTop + yBottom) / 2);
    if (!band) return first;
    // Its rows within the pixel, from its centre outwards; where a later
    // band overlaps a row, the exact test finds that one instead.
    const BandRows rows = rowsOf(*band);
    const std::int32_t from = std::max(first, rows.top);
    const std::int32_t to = std::min(last, rows.bottom);
    const std::int32_t middle = std::clamp((rows.top + rows.bottom) / 2, from, to);
    for (std::int32_t step = 0; middle - step >= from || middle + step <= to; ++step)
        for (const std::int32_t row : {middle - step, middle + step})
            if (from <= row && row <= to && lastBandAt(wb, x, row) == band) return row;
    return middle;
}

void treeCanvasClick(Workbench& wb, double x, double y) {
    guarded(wb.platform, "the node click", [&] {
        const std::int32_t row = wholeTwips(y);
        const std::string family = getSrc(wb, x, row);
        if (family.empty()) return;
        if (const std::optional<std::string> why = unchartedTreeText(wb)) {
            wb.platform.messageBox(*why);
            return;
        }
        wb.treeView.markerLeft = x - kMarkerHalf;
        wb.treeView.markerTop = row - kMarkerHalf;
        wb.platform.moveClickMarker(wb.treeView.markerLeft, wb.treeView.markerTop);
        if (wb.platform.loadChartWindow()) wb.treeView.modeCaption = "All";
        popChart(wb, family, wb.treeView.modeCaption == "All" ? 1 : 0);
    });
}

void pressCommand2(Workbench& wb) {
    guarded(wb.platform, "the chart mode", [&] { Command2_Click(wb); });
}

void VisualizeTree_Click(Workbench& wb) {
    const std::string chosen =
        OpenFile(wb, "Kalvon Tree Structure Files", "(*.tss)|*.tss");
    if (chosen.empty()) return;
    const std::string path = chosen.substr(0, chosen.size() < 4 ? 0 : chosen.size() - 4);
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string projectDir = wb.RootDir + wb.ProjDir;
    if (projectDir.empty() || !sameFile(folder, projectDir))
        throw KalvonError(foreignTreeText(wb, chosen, folder, name));
    initFiles(wb, wb.srcFile);

    const RootState s = RunFiles(wb.files(), folder, name).state();
    // A tree file of a root of one row holds nothing worth drawing.
    const bool hasTree = s.tree == RootState::Tree::Longer;

    if (s.paused() && s.tree != RootState::Tree::Absent) {
        if (!hasTree) return;
        const Answer answer = wb.platform.messageBox(
            "Project " + name + " is an incompletely analysed file.\r\n"
            "Would you like to visualize the intermediate result?",
            Buttons::YesNo, "Confirmation of Action!");
        if (answer != Answer::Yes) return;
    } else if (s.stage == RootState::Stage::Complete && s.tree != RootState::Tree::Absent) {
        if (!hasTree) return;
        wb.platform.messageBox("Visualizing completely analysed Project.");
    } else {
        wb.platform.messageBox("Project " + name + "  seems to be not analyzed yet!\r\n"
                               "Please build Kalvon first before visualization!");
        return;
    }
    wb.platform.setStatus(2, "Drawing Kalvon..");
    DrawTree(wb, wb.files(), name);
    wb.platform.setStatus(2, "Drawing Completed!");
}

} // namespace kalvon

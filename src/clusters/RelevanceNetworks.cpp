#include "clusters/RelevanceNetworks.h"

#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "project/Matrix.h"
#include "project/ProjectFiles.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

namespace kalvon {

bool openChosenMatrix(Workbench& wb, const std::string& path) {
    Platform& ui = wb.platform;
    // Paths are built as RootDir & ProjDir & name, so the file must lie below
    // the workspace; any depth will do.
    const std::optional<std::vector<std::string>> pieces = belowWorkspace(wb, path);
    if (!pieces) {
        ui.messageBox("Error: " + path + " is not inside the workspace folder " + wb.workspace);
        return false;
    }
    const std::string& name = pieces->back();
    if (name.size() < 4) throw KalvonError("Error: " + path + " has no extension to take off");
    // The folders above the file joined, then the separator: "/" alone for a
    // file in the workspace itself.
    std::string folder;
    for (std::size_t i = 0; i + 1 < pieces->size(); ++i) folder += (i > 0 ? "/" : "") + (*pieces)[i];
    // The last project's tree must not stand under this project's name.
    ui.closeChildWindows();
    wb.RootDir = wb.workspace;
    wb.ProjDir = folder + "/";
    initFiles(wb, name.substr(0, name.size() - 4));
    ui.messageBox(wb.RootDir + "," + wb.ProjDir + "," + wb.srcFile);
    return LoadMatrix(wb);
}

bool isAllTrue(const std::vector<char>& arr) {
    return std::all_of(arr.begin(), arr.end(), [](char flag) { return flag != 0; });
}

int rel1(const std::vector<char>& arr) {
    auto it = std::find(arr.begin(), arr.end(), char{0});
    return it == arr.end() ? 0 : static_cast<int>(it - arr.begin()) + 1;
}

Partition relevanceGroups(const SimMatrix& m, float threshold, const RelevanceProgress& progress) {
    const int n = m.size();
    // visited[k - 1] is row k's flag. A row is marked when it is queued; the
    // first row of a group only when its expansion ends.
    std::vector<char> visited(static_cast<std::size_t>(n), 0);
    int visitedCount = 0;
    // Flags are only ever set, so the first unset one (rel1) never moves back.
    int lowestFree = 1;
    // Every row placed, group after group, in discovery order; the queue of
    // the group being built is its tail from `expand` on.
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(n));
    std::vector<std::size_t> starts;
    std::size_t expand = 0;

    // Counting the flags set stands for isAllTrue: the search stops as soon
    // as every row is placed, even with rows still queued (they would link
    // nothing new).
    while (visitedCount < n) {
        if (expand == order.size()) {
            while (visited[static_cast<std::size_t>(lowestFree - 1)]) ++lowestFree;
            starts.push_back(order.size());
            order.push_back(lowestFree);
        }
        const int r = order[expand++];
        const float* sims = m.row(r); // row r holds column r too: the matrix is symmetric
        for (int k = 1; k <= n; ++k) {
            char& flag = visited[static_cast<std::size_t>(k - 1)];
            if (k != r && sims[k - 1] > threshold && !flag) {
                flag = 1;
                ++visitedCount;
                order.push_back(k);
            }
        }
        char& own = visited[static_cast<std::size_t>(r - 1)];
        if (!own) {
            own = 1;
            ++visitedCount;
        }
        if (progress) progress(static_cast<int>(starts.size()), static_cast<int>(order.size()) + 1);
    }

    Partition groups(starts.size());
    for (std::size_t g = 0; g < starts.size(); ++g) {
        const std::size_t end = g + 1 < starts.size() ? starts[g + 1] : order.size();
        groups[g].assign(order.begin() + static_cast<std::ptrdiff_t>(starts[g]),
                         order.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return groups;
}

void writeRelevanceFiles(const Workbench& wb, float threshold, const Partition& groups) {
    const SimMatrix& m = wb.simMatrix;
    const std::string stem = wb.RootDir + wb.ProjDir + wb.srcFile;
    LineWriter report(wb.files(), stem + ".rnw");
    LineWriter dot(wb.files(), stem + ".dot");
    report.writeLine("Kalvon Relevance Networks Analysis");
    report.writeLine("Project Name: " + wb.srcFile + ", " + wb.RootDir + wb.ProjDir + wb.theMatrix + ", ");
    report.writeLine("Threshold: " + formatSingle(threshold));
    dot.writeLine("graph Kalvon {");

    // Every linked pair n > m, by n then m. The edge is as long as the
    // reciprocal similarity, so that close rows are drawn near.
    std::string line;
    char number[32];
    auto append = [&](char* end) { line.append(number, static_cast<std::size_t>(end - number)); };
    const int n = m.size();
    for (int i = 2; i <= n; ++i) {
        const float* sims = m.row(i);
        for (int j = 1; j < i; ++j) {
            const float s = sims[j - 1];
            if (!(s > threshold)) continue;
            line.clear();
            append(std::to_chars(number, number + sizeof number, i).ptr);
            line += "--";
            append(std::to_chars(number, number + sizeof number, j).ptr);
            line += "[len=";
            append(formatSingleTo(number, 1.0f / s));
            line += "];";
            dot.writeLine(line);
        }
    }

    std::string ids;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        report.writeLine("Gr " + formatInt(static_cast<long long>(g + 1)) + ":");
        ids.clear();
        for (const int id : groups[g]) {
            ids += ' ';
            ids += formatInt(id);
        }
        report.writeLine(ids);
    }
    dot.writeLine("}");
    report.close();
    dot.close();
}

namespace {

// The command from the threshold on, on the loaded matrix.
void relevanceNetworks(Workbench& wb) {
    Platform& ui = wb.platform;
    const int n = wb.simMatrix.size();
    if (!wb.simMatrix.loaded() || n == 0)
        throw KalvonError("Error: no similarity matrix is loaded for the project " + wb.srcFile +
                          "; open the project first");

    const std::string answer = ui.inputBox("Running Relevance Network for " + formatInt(n) +
                                               " objects!\r\nInput your threshold.",
                                           "Relevance Networks Threshold", "0");
    // An empty answer (a cancelled box) is no number either.
    const std::optional<float> parsed = tryParseSingle(answer);
    if (!parsed) throw KalvonError("Error: the threshold \"" + answer + "\" is not a number");
    // Out-of-range answers are taken as a strict default, not refused.
    const float threshold = *parsed < 0 || *parsed > 1 ? 0.99f : *parsed;

    const std::string at = "RN at " + formatSingle(threshold) + ": (";
    const std::string of = "/" + formatInt(n);
    const Partition groups = relevanceGroups(wb.simMatrix, threshold, [&](int group, int placed) {
        ui.setStatus(2, at + formatInt(group) + ") " + formatInt(placed) + of);
    });
    writeRelevanceFiles(wb, threshold, groups);
}

} // namespace

void RelNetworks_Click(Workbench& wb) {
    if (filePresent(wb.files(), wb.RootDir + wb.ProjDir, wb.srcFile + ".src")) {
        relevanceNetworks(wb);
        return;
    }
    FileDialogRequest request;
    request.filter = "Kalvon Files(*.mtx)|*.mtx";
    request.filterIndex = 1;
    const std::string path = wb.platform.openFileDialog(request).value_or("");
    if (path.empty()) return;
    // From the dialog on, an error ends the command without a word.
    try {
        if (openChosenMatrix(wb, path)) relevanceNetworks(wb);
    } catch (const KalvonError&) {
    }
}

} // namespace kalvon

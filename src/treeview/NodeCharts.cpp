#include "treeview/NodeCharts.h"

#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "project/SourceTable.h"
#include "treeview/TreeDrawing.h"
#include "treeview/TreeWindow.h"

#include <array>

namespace kalvon {
namespace {

// Above this many lines (header included) a node is charted as a band in
// either mode: all-rows mode shows at most 199 profiles.
constexpr std::size_t kMaxProfileLines = 200;

constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};

// Where the red circle marks the entry whose annotation is shown: the node's
// stem, the first child, the second child.
constexpr std::array<std::array<double, 2>, 3> kCirclePositions{{{360, 360}, {960, 0}, {960, 720}}};

std::string notANumber(const std::string& text, long line, const std::string& path) {
    return "Error: not a number: \"" + text + "\" in line " + formatInt(line) + " of " + path;
}

// The split's values MII, MIIa, MIIb and MIIc: field 1 of lines 9 to 12 of
// the node's .ou2.
std::array<float, 4> readSplitValues(FileSystem& files, const std::string& path) {
    const std::vector<std::string> lines = readLines(files, path);
    if (lines.size() < 12)
        throw KalvonError("Error: " + path + " ends after line " + formatInt(lines.size()) +
                          "; the split's values are in lines 9 to 12.");
    std::array<float, 4> values{};
    for (int i = 0; i < 4; ++i) {
        const long line = 9 + i;
        const std::vector<std::string> fields = split(lines[line - 1], '\t');
        const std::string field = fields.size() > 1 ? fields[1] : "";
        const std::optional<float> value = tryParseSingle(field);
        if (!value) throw KalvonError(notANumber(field, line, path));
        values[i] = *value;
    }
    return values;
}

struct ChartPlan {
    bool band = false;
    int rows = 0;
    ChartGrid grid;
};

} // namespace

NodeRows readNodeRows(FileSystem& files, const std::string& path) {
    const SourceTable table = readSourceTable(files, path);
    NodeRows node;
    node.lines = static_cast<long>(table.rows()) + 1;
    node.columns = static_cast<int>(table.columns);
    for (std::size_t r = 0; r < table.rows(); ++r) {
        if (table.emptyLine(r)) continue;
        std::vector<std::optional<double>>& row = node.rows.emplace_back(table.columns);
        for (std::size_t c = 0; c < table.columns; ++c)
            if (table.has(r, c)) row[c] = table.row(r)[c];
    }
    node.badCell = table.firstNotNumber();
    return node;
}

ChartGrid bandGrid(const NodeRows& node) {
    ChartGrid grid(node.columns, 3);
    for (int c = 0; c < node.columns; ++c) {
        long count = 0;
        double sum = 0;
        double sumsq = 0;
        for (const auto& row : node.rows) {
            if (!row[c]) continue;
            ++count;
            sum += *row[c];
            sumsq += *row[c] * *row[c];
        }
        // A column without any value has no mean: it stays a gap rather than
        // a 0 / 0 that no chart can draw.
        if (count == 0) continue;
        const double mean = sum / count;
        const double band =
            count < 2 ? 0.0 : (count * sumsq - sum * sum) / ((count - 1.0) * count);
        grid.at(c + 1, 1) = mean + band;
        grid.at(c + 1, 2) = mean;
        grid.at(c + 1, 3) = mean - band;
    }
    return grid;
}

ChartGrid allRowsGrid(const NodeRows& node) {
    ChartGrid grid(node.columns, static_cast<int>(node.rows.size()) + 1);
    for (std::size_t j = 0; j < node.rows.size(); ++j)
        for (int c = 0; c < node.columns; ++c)
            grid.at(c + 1, static_cast<int>(j) + 2) = node.rows[j][c];
    return grid;
}

float weightedSimilarity(int r1, int r2, float miiA, float miiB, float miiC) {
    const double r = static_cast<double>(r1) + r2;
    // Fewer than two rows have no pair to average over.
    if (r < 2) return 0.0f;
    const double pairs = r1 * static_cast<double>(r2) * miiA +
                         r1 * (r1 - 1.0) / 2 * miiB + r2 * (r2 - 1.0) / 2 * miiC;
    return static_cast<float>(pairs / (r * (r - 1) / 2));
}

void popChart(Workbench& wb, const std::string& charts, int mode) {
    const std::vector<std::string> fields = split(charts, '^');
    const std::optional<std::int16_t> highlo =
        fields.empty() ? std::nullopt : tryParseInt16(fields[0]);
    if (fields.size() < 4 || !highlo || *highlo < 0 || *highlo > 2)
        throw KalvonError("Error: not a node and its two children: \"" + charts + "\"");
    const std::array<std::string, 3> entries{fields[1], fields[2], fields[3]};

    // Read everything first: a missing or broken file must leave the charts
    // and the annotation as they were.
    std::optional<std::array<float, 4>> splitValues;
    std::array<ChartPlan, 3> plans;
    for (int k = 0; k < 3; ++k) {
        const NodeRows node = readNodeRows(wb.files(), wb.projectPath(entries[k] + ".src"));
        // A node of three rows or more has been searched and has a summary.
        if (k == 0 && node.lines > 3)
            splitValues = readSplitValues(wb.files(), wb.projectPath(entries[0] + ".ou2"));
        ChartPlan& plan = plans[k];
        plan.rows = static_cast<int>(node.rows.size());
        plan.band = node.rows.size() + 1 > kMaxProfileLines || mode == 0;
        if (plan.band && !node.badCell.empty()) throw KalvonError(node.badCell);
        plan.grid = plan.band ? bandGrid(node) : allRowsGrid(node);
    }
    const std::string& shown = entries[*highlo];
    const std::vector<std::string> annotation = readLines(wb.files(), wb.projectPath(shown + ".ano"));

    // Without a summary the values show as empty text and count as 0.
    const std::array<float, 4> mii = splitValues.value_or(std::array<float, 4>{});
    const auto value = [&](int i) { return splitValues ? formatSingle(mii[i]) : std::string(); };
    const float weighted = weightedSimilarity(plans[1].rows, plans[2].rows, mii[1], mii[2], mii[3]);

    Platform& p = wb.platform;
    if (p.loadChartWindow()) wb.treeView.modeCaption = "All";
    for (int k = 0; k < 3; ++k) {
        if (plans[k].band) {
            p.setChartPen(k, 1, kGreen, 1);
            p.setChartPen(k, 2, kBlue, 30);
            p.setChartPen(k, 3, kGreen, 1);
        }
        p.setChartData(k, plans[k].grid);
    }
    p.setChartLabel(3, "Parent(" + formatInt(plans[0].rows) + ")\n" + formatSingle(weighted));
    p.setChartLabel(1, "(" + formatInt(plans[1].rows) + ") " + value(2));
    p.setChartLabel(2, "(" + formatInt(plans[2].rows) + ") " + value(3));
    p.setChartLabel(4, "MII:\n" + value(0) + "\n" + value(1));
    p.moveChartCircle(kCirclePositions[*highlo][0], kCirclePositions[*highlo][1]);
    wb.treeView.highlo = *highlo;

    p.loadAnotWindow();
    p.clearAnot();
    for (const std::string& line : annotation) p.printAnotLine(line);
    p.setAnotCaption("Source Anotation: " + shown);
    p.focusChartWindow();
}

void Command2_Click(Workbench& wb) {
    const std::string found = getSrc(wb, wb.treeView.markerLeft + kMarkerHalf,
                                     static_cast<std::int32_t>(wb.treeView.markerTop + kMarkerHalf));
    if (found.empty()) return;
    if (const std::optional<std::string> why = unchartedTreeText(wb)) {
        wb.platform.messageBox(*why);
        return;
    }
    const bool toAll = wb.treeView.modeCaption == "SD";
    popChart(wb, found, toAll ? 1 : 0);
    wb.treeView.modeCaption = toAll ? "All" : "SD";
    wb.platform.setModeCaption(wb.treeView.modeCaption);
}

} // namespace kalvon

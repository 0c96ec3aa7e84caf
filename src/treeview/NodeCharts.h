#pragma once

#include "platform/Platform.h"
#include "project/Workbench.h"

#include <optional>
#include <string>
#include <vector>

namespace kalvon {

// The value rows of a node's .src: `columns` value columns (the header's
// fields less the id), one row per non-empty line after the header, a cell
// absent where it is empty, missing at the end of a short line, or not a
// number (then `badCell` holds the error naming the first such cell).
struct NodeRows {
    long lines = 0; // every line, the header and empty ones included
    int columns = 0;
    std::vector<std::vector<std::optional<double>>> rows;
    std::string badCell;
};

// Reads a node's .src. Throws KalvonError when the file cannot be opened or
// is empty.
NodeRows readNodeRows(FileSystem& files, const std::string& path);

// Band mode: one point per value column, series 1 = mean + band, 2 = mean,
// 3 = mean - band, the band being the column's sample variance (0 below two
// values). A column without any value is a gap in all three series.
ChartGrid bandGrid(const NodeRows& node);

// All-rows mode: one point per value column; series 1 is empty and series
// j + 1 is row j.
ChartGrid allRowsGrid(const NodeRows& node);

// The node's mean similarity over all its pairs of rows, from the split's
// values and the two sides' sizes; 0 when the sides hold fewer than two rows.
float weightedSimilarity(int r1, int r2, float miiA, float miiB, float miiC);

// Fills the three charts and the labels of the chart window from the node
// files of `charts` ("0^" node "^" first child "^" second child), in band
// mode (mode 0) or all-rows mode (mode 1), and prints the node's .ano in the
// annotation window. Every file is read before anything is shown, so a
// missing or bad one leaves the windows as they were (KalvonError).
void popChart(Workbench& wb, const std::string& charts, int mode);

// The chart window's mode button: charts the last clicked node again in the
// other mode and names the new mode on the button ("All" or "SD"). Does
// nothing when the marker no longer lies on a node, nor, after a box that
// says why, when the drawn tree cannot be charted (unchartedTreeText).
void Command2_Click(Workbench& wb);

} // namespace kalvon

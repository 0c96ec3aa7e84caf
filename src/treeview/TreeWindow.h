#pragma once

#include "project/Workbench.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kalvon {

// Half the click marker's side: the marker is centred on the clicked point,
// which the chart window's mode button finds again from it.
inline constexpr double kMarkerHalf = 30;

// The hit test over BranchPtr at a canvas point in twips: for every band
// with xLeft < x1 < xRight and yTop - 1 <= y1 <= yBottom + 1 (bounds rounded
// to whole twips) the result becomes getTriFam of its node, so the last
// matching band wins, even a leaf's (empty text).
std::string getSrc(const Workbench& wb, double x1, std::int32_t y1);

// The canvas row a desktop click at x stands for. The mouse moves a whole
// pixel at a time, taller than a band of a wide tree, so a click stands for
// its pixel, the twips yTop <= y < yBottom: the pixel's own point yTop when
// a band holds it; otherwise the band sharing a row with the pixel whose
// centre lies nearest the pixel's centre, at its row nearest its own centre
// that getSrc finds it at; yTop when no band reaches the pixel.
std::int32_t pixelClickRow(const Workbench& wb, double x, double yTop, double yBottom);

// Why the nodes of the drawn tree cannot be charted, when they cannot: its
// folder is no longer the current project's (Load Data Set empties it, the
// batch partitioning moves it), or it is a finished leave-one-out run's,
// whose files are deleted. The text names the project whose Open Project
// draws a tree that can be.
std::optional<std::string> unchartedTreeText(const Workbench& wb);

// A click on the tree canvas at (x, y) canvas twips: finds the node under
// it, moves the marker there and charts the node and its children (all rows
// when the mode button reads "All", else the band). A click beside every
// band or on a leaf does nothing, and so does one on a tree that
// unchartedTreeText says cannot be charted, after a box that says why. A
// failure is shown in a message box.
void treeCanvasClick(Workbench& wb, double x, double y);

// A press of the chart window's mode button; a failure is shown in a box.
void pressCommand2(Workbench& wb);

// Visualize Tree: draws a chosen tree file of the current project after
// testing, from the run files beside it, that its analysis is paused (asks
// first) or complete. A tree file outside the current project's folder is
// refused (KalvonError) before anything is shown.
void VisualizeTree_Click(Workbench& wb);

} // namespace kalvon

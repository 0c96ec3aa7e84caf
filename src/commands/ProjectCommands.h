#pragma once

#include "project/Workbench.h"

namespace kalvon {

// Project > Open Project: makes the project of a chosen .mtx current, loads
// its matrix and reports how far it has been analysed, offering to draw its
// tree or to analyse it.
void OpenProject_Click(Workbench& wb);

// Project > Kalvon Analysis (Unsupervised): analyses the whole project or a
// subset .src of it: a fresh run, the resume of a paused one, or the drawing
// of a finished tree.
void analyse_Click(Workbench& wb);

// Project > ReBuilding Kalvon: drops the last run's stamp and pause file and
// analyses the whole project again.
void Rebuild_Click(Workbench& wb);

} // namespace kalvon

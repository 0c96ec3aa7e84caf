#pragma once

#include "project/Workbench.h"

#include <string>

namespace kalvon {

// The start-up of the main window: fixes the run-state values, sets RootDir
// and the workspace to currentDir & "/" and fills the nine settings from
// RootDir & "Kalvon.cfg" when a look-up finds exactly that name (a key it
// lacks keeps its built-in default), else from the built-in defaults.
void MDIForm_Load(Workbench& wb, const std::string& currentDir);

// The built-in defaults of the nine settings.
Settings defaultSettings();

} // namespace kalvon

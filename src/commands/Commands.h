#pragma once

#include "project/Workbench.h"

#include <string>

namespace kalvon {

// A menu command: a plain function of the workbench.
using Command = void (*)(Workbench&);

// The command of a menu item (by control name), or nullptr for an item
// without a handler.
Command findCommand(const std::string& item);

// Runs the command of a menu item. This is the command boundary: a failure
// that escapes the command is shown in one message box and the command ends;
// files already written stay as they are. Items without a handler do nothing.
void runMenuCommand(Workbench& wb, const std::string& item);

// Exit: says goodbye and closes the main window.
void Exit_Click(Workbench& wb);

} // namespace kalvon

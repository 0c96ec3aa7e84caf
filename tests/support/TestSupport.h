#pragma once

#include "platform/ScriptedPlatform.h"
#include "project/Workbench.h"
#include "support/PlatformSupport.h"

namespace kalvon::test {

// A scripted platform that keeps its events, with a workbench whose
// workspace is a temp folder and whose settings are the built-in defaults.
struct Bench {
    Bench();
    TempDir dir;
    ScriptedPlatform platform;
    Workbench wb{platform};
};

// A command: a plain function of the workbench.
using Command = void (*)(Workbench&);

// Runs a command as its menu item does, behind the command boundary: a
// failure that escapes it is shown in one box and the command ends.
void runCommand(Workbench& wb, Command command);

} // namespace kalvon::test

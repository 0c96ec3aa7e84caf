#pragma once

#include "platform/ScriptedPlatform.h"
#include "project/Workbench.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace kalvon {

// Runs the lines of a script against a started workbench whose platform is
// `platform`: "file PATH", "file", "input TEXT", "input",
// "button Yes|No|OK|Cancel", "menu ITEM", "click X Y" (a click on the tree
// canvas at X, Y canvas twips), "press Command2" (the chart window's mode
// button), "fetch TEXT" (the next page fetch returns TEXT, in which \n, \r,
// \t and \\ stand for LF, CR, TAB and a backslash), "fetchfile PATH" (the
// next fetch returns the file's content as it stands), "fetchfail" (the next
// fetch fails; so does any fetch left without an answer), "launchfail" (the
// next program launch fails; the others start nothing and succeed),
// "# comment". Returns 0, or 2 after
// writing a line to `errors` when a box lacked its answer, a line was not
// understood, an answer was left unused or the transcript could not be
// written (a write or the flush at the end failed).
int runScriptLines(Workbench& wb, ScriptedPlatform& platform,
                   const std::vector<std::string>& lines, std::ostream& errors);

// `kalvon --script FILE`: starts a workbench on the current folder with a
// ScriptedPlatform whose transcript goes to `out`, then runs FILE.
int runScriptFile(const std::string& scriptPath, std::ostream& out, std::ostream& errors);

} // namespace kalvon

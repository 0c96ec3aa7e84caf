#pragma once

#include "project/Workbench.h"

#include <string>

namespace kalvon {

// Asks for one existing file through the open-file dialog with the filter
// fmsg & ftype (description, then the pattern part beginning with "|") and
// filter index 1; returns its full path, or empty text when cancelled.
std::string OpenFile(Workbench& wb, const std::string& fmsg, const std::string& ftype);

// Makes s the current project's base name: srcFile, theSrcFile, theMatrix,
// theAnoFile and the caption "Orvandel: Project - " & s. ProjDir is untouched.
void initFiles(Workbench& wb, const std::string& s);

// True when srcFile and ProjDir are set and the three file names belong to
// srcFile (Load Data Set leaves the project uninitialised).
bool projectInitialised(const Workbench& wb);

} // namespace kalvon

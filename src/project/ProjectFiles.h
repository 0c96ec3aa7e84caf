#pragma once

#include "project/Workbench.h"

#include <optional>
#include <string>
#include <vector>

namespace kalvon {

// Asks for one existing file through the open-file dialog with the filter
// fmsg & ftype (description, then the pattern part beginning with "|") and
// filter index 1; returns its full path, or empty text when cancelled.
std::string OpenFile(Workbench& wb, const std::string& fmsg, const std::string& ftype);

// Makes s the current project's base name: srcFile, theSrcFile, theMatrix,
// theAnoFile and the caption "Orvandel: Project - " & s. ProjDir is untouched.
void initFiles(Workbench& wb, const std::string& s);

// The pieces, split at "/", of the part of `path` below the workspace
// folder; nothing when `path` does not lie inside it. A command that makes
// the file's project current sets RootDir to the workspace again.
std::optional<std::vector<std::string>> belowWorkspace(const Workbench& wb, const std::string& path);

// True when srcFile and ProjDir are set and the three file names belong to
// srcFile (Load Data Set leaves the project uninitialised).
bool projectInitialised(const Workbench& wb);

} // namespace kalvon

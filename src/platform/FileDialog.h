#pragma once

#include "platform/Platform.h"

#include <string>

namespace kalvon {

// The name an open-file dialog starts from: the name chosen last when the
// preselected filter lists it, otherwise that file's folder with an empty
// name ("folder/"), so that a name typed there cannot resolve into a file the
// filter hides; empty when nothing has been chosen yet. A filter index out of
// range preselects the first filter. Patterns ("*.tss", "*.txt;*.src")
// match the file name without regard to case, as the dialog lists files;
// "*.*" and an empty filter list every file.
std::string dialogStartName(const FileDialogRequest& request, const std::string& lastFile);

} // namespace kalvon

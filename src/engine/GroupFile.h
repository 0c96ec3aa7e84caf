#pragma once

#include "engine/GroupLists.h"
#include "platform/FileSystem.h"
#include "project/Matrix.h"

#include <string>
#include <vector>

namespace kalvon {

// The node's groups from its group file's lines: every line that is not
// empty and holds "^", its members after the first "^"-piece, each a row id
// of the matrix.
// path names the file in the errors.
std::vector<Members> parseGroupLines(const std::vector<std::string>& lines, const SimMatrix& m,
                                     const std::string& path);
// The same, read from the file at path.
std::vector<Members> readGroupFile(FileSystem& files, const SimMatrix& m, const std::string& path);

} // namespace kalvon

/*
 * Turns a group file's lines into the node's groups. readGroupFile reads the file and hands its
 * lines to parseGroupLines, which makes one group from each line that holds "^". Each group's
 * members are row ids checked against the matrix's size.
 */
#include "engine/GroupFile.h"

#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"

namespace kalvon {

std::vector<Members> parseGroupLines(const std::vector<std::string>& lines, const SimMatrix& m,
                                     const std::string& path) {
    const int size = m.size();
    std::vector<Members> groups;
    std::vector<std::string_view> pieces;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const std::string& line = lines[l];
        // Empty lines and lines without "^" are skipped, so they make no group.
        if (line.empty() || line.find('^') == std::string::npos) continue;
        splitViews(line, '^', pieces);
        Members g;
        // Piece 0, the text before the first "^", is never read as a member.
        for (std::size_t i = 1; i < pieces.size(); ++i) {
            auto id = tryParseExactInt(pieces[i]);
            // An id that is not an exact integer from 1 to size aborts the whole read. The error
            // names the line, counted from 1 (l + 1).
            if (!id || *id < 1 || *id > size)
                throw KalvonError("Error: the row id \"" + std::string(pieces[i]) +
                                  "\" is not in the similarity matrix (rows 1 to " +
                                  std::to_string(size) + ")" + whereInFile(path, static_cast<long long>(l + 1)));
            g.push_back(*id);
        }
        groups.push_back(std::move(g));
    }
    return groups;
}

std::vector<Members> readGroupFile(FileSystem& files, const SimMatrix& m, const std::string& path) {
    return parseGroupLines(readLines(files, path), m, path);
}

} // namespace kalvon

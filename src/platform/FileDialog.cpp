/*
 * Picks where the open dialog starts by splitting the filter into description and pattern pairs,
 * taking the preselected pair's patterns, and matching the last file's bare name against them with
 * case-folded fnmatch.
 */
#include "platform/FileDialog.h"

#include "platform/TextFile.h"

#include <fnmatch.h>

namespace kalvon {
namespace {

// The patterns of the preselected filter; none for an empty filter text.
std::vector<std::string> selectedPatterns(const FileDialogRequest& request) {
    const std::vector<std::string> pieces = split(request.filter, '|');
    // Pieces alternate description and patterns: "Text|*.txt;*.src|All|*.*" gives 4 pieces and 2
    // pairs, and an odd count rounds up.
    const std::size_t pairs = (pieces.size() + 1) / 2;
    if (request.filter.empty() || pairs == 0) return {};
    const std::size_t index =
        request.filterIndex >= 1 && static_cast<std::size_t>(request.filterIndex) <= pairs
            ? static_cast<std::size_t>(request.filterIndex) - 1
            : 0;
    // A final description with no patterns after it gives empty text, so no patterns and every
    // name listed.
    std::string text = 2 * index + 1 < pieces.size() ? pieces[2 * index + 1] : "";
    for (char& c : text)
        if (c == ';') c = ' ';
    std::vector<std::string> patterns;
    for (const std::string& piece : split(text, ' '))
        if (!piece.empty()) patterns.push_back(trimSpaces(piece));
    return patterns;
}

bool listed(const std::vector<std::string>& patterns, const std::string& name) {
    if (patterns.empty()) return true;
    for (const std::string& pattern : patterns)
        if (pattern == "*.*" || fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
            return true;
    return false;
}

} // namespace

std::string dialogStartName(const FileDialogRequest& request, const std::string& lastFile) {
    if (lastFile.empty()) return {};
    const std::size_t slash = lastFile.rfind('/');
    const std::string name = slash == std::string::npos ? lastFile : lastFile.substr(slash + 1);
    if (listed(selectedPatterns(request), name)) return lastFile;
    // A bare name has no folder, so the start is empty.
    return slash == std::string::npos ? std::string() : lastFile.substr(0, slash + 1);
}

} // namespace kalvon

#include "tools/Table.h"

#include "platform/Error.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <optional>

namespace kalvon {

std::string fileNameOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

TableReader::TableReader(FileSystem& files, const std::string& path) : in_(files, path) {}

void TableReader::readHeader() {
    if (!in_.next(headerLine_)) throw KalvonError("Error: " + path() + " is empty");
    // An empty header line still counts as one field, the text before any TAB.
    headerFields_ =
        static_cast<std::size_t>(std::count(headerLine_.begin(), headerLine_.end(), '\t')) + 1;
}

bool TableReader::next() {
    if (!in_.next(line_)) {
        fields_.clear();
        return false;
    }
    splitViews(line_, '\t', fields_);
    return true;
}

double TableReader::number(std::size_t f) const {
    // A field past the end of the line parses as empty text, so it throws the not-a-number message
    // instead of reading outside the fields.
    const std::string_view text = f < fields_.size() ? fields_[f] : std::string_view{};
    const std::optional<double> value = tryParseDouble(text);
    if (!value)
        throw KalvonError("Error: " + path() + ", line " + formatInt(lineNumber()) + ", field " +
                          formatInt(static_cast<long long>(f + 1)) + ": \"" + std::string(text) +
                          "\" is not a number");
    return *value;
}

void TableReader::requireFields(std::size_t count) const {
    if (fields_.size() < count)
        fail("the line has " + formatInt(static_cast<long long>(fields_.size())) +
             " fields, expected at least " + formatInt(static_cast<long long>(count)));
}

void TableReader::fail(const std::string& what) const {
    throw KalvonError("Error: " + path() + ", line " + formatInt(lineNumber()) + ": " + what);
}

} // namespace kalvon

#include "tools/RandomSplit.h"

#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace kalvon {

namespace {

constexpr int kMaxParts = 10;
const char* const kConflict = "Error: conflict in the number of splits";

} // namespace

std::string splitPartPath(const std::string& fName, int part) {
    return fName.substr(0, fName.size() - std::min<std::size_t>(4, fName.size())) + "_S" +
           formatInt(part) + ".txt";
}

void SplitSources(Workbench& wb, const std::string& fName, std::int16_t no_splits) {
    LineReader in(wb.files(), fName);
    const int created = std::clamp<int>(no_splits, 2, kMaxParts);
    std::vector<std::unique_ptr<LineWriter>> parts;
    for (int k = 1; k <= created; ++k)
        parts.push_back(std::make_unique<LineWriter>(wb.files(), splitPartPath(fName, k)));

    std::string line;
    if (!in.next(line)) throw KalvonError("Error: " + fName + " is empty");
    for (auto& part : parts) part->writeLine(line);

    while (in.next(line)) {
        // The product of a small integer and a 24-bit fraction is exact in a
        // double, so Int never rounds up to no_splits itself.
        const double drawn = std::floor(static_cast<double>(no_splits) * wb.platform.random()) + 1;
        if (drawn < 1 || drawn > created) throw KalvonError(kConflict);
        parts[static_cast<std::size_t>(drawn) - 1]->writeLine(line);
    }
    for (auto& part : parts) part->close();
}

void SplitFiles_Click(Workbench& wb) {
    FileDialogRequest request;
    request.filter = "Kalvon Files(*.txt)|*.txt";
    request.filterIndex = 1;
    request.flags = 4;
    const std::string path = wb.platform.openFileDialog(request).value_or("");
    if (path.empty()) return;

    const std::string answer = wb.platform.inputBox("Input the number of splits of file, " + path);
    if (answer.empty()) return;
    const std::int16_t n = parseInt16(answer);
    if (n > kMaxParts) {
        wb.platform.messageBox("too many splits");
        return;
    }
    // No part number can be drawn for a negative count; refuse it before
    // any part is created.
    if (n < 0) throw KalvonError(kConflict);
    SplitSources(wb, path, n);
}

} // namespace kalvon

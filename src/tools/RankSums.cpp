#include "tools/RankSums.h"

#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "project/ProjectFiles.h"
#include "tools/Table.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace kalvon {

std::vector<std::int16_t> getRanks(std::span<const double> s) {
    // The count of greater values, read off one ascending copy, equals the
    // incremental count of countBigger and updateRank in O(N log N).
    std::vector<double> sorted(s.begin(), s.end());
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::int16_t> ranks(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto notGreater =
            std::upper_bound(sorted.begin(), sorted.end(), s[i]) - sorted.begin();
        ranks[i] = static_cast<std::int16_t>(1 + static_cast<long>(s.size()) - notGreater);
    }
    return ranks;
}

std::int16_t countBigger(std::span<const double> arr_s, int fx, double fy) {
    std::int16_t count = 0;
    for (int j = 0; j < fx; ++j)
        if (arr_s[j] > fy) ++count;
    return count;
}

void updateRank(std::span<const double> arr_s, std::vector<std::int16_t>& arr_r, int fx,
                double fy) {
    for (int j = 0; j < fx; ++j)
        if (arr_s[j] < fy) ++arr_r[j];
}

std::optional<std::vector<int>> parsePartition(const std::string& answer) {
    const std::vector<std::string> pieces = split(answer, ':');
    if (pieces.size() < 2) return std::nullopt;
    std::vector<int> sizes;
    for (std::size_t g = 1; g < pieces.size(); ++g) {
        // A group is a count of columns: a fraction, 0 or a negative size
        // would divide the columns into nothing sensible.
        const std::optional<double> value = tryParseDouble(pieces[g]);
        if (!value || *value != std::floor(*value) || *value < 1 || *value > 32767)
            return std::nullopt;
        sizes.push_back(static_cast<int>(*value));
    }
    return sizes;
}

RankGroups rankGroups(std::span<const std::int16_t> ranks, std::span<const int> sizes) {
    RankGroups result;
    double s = 0;
    std::size_t next = 0;
    for (const int size : sizes) {
        long sum = 0;
        for (int k = 0; k < size; ++k) sum += ranks[next++];
        assert(next <= ranks.size());
        result.sums.push_back(sum);
        result.averages.push_back(static_cast<double>(sum) / size);
        s += static_cast<double>(sum) * static_cast<double>(sum) / size;
    }
    const double n = static_cast<double>(ranks.size());
    result.h = 12 * s / (n * n + n) - 3 * (n + 1);
    return result;
}

void addRanks_Click(Workbench& wb) {
    Platform& ui = wb.platform;
    const std::string path = OpenFile(wb, "Open File to rank (*.avd)", "|*.avd");
    if (path.empty()) {
        ui.messageBox("Error: Empty file name");
        return;
    }
    TableReader in(wb.files(), path);
    LineWriter out(wb.files(), path + ".rnk");
    in.readHeader();
    const std::size_t n = in.headerFieldCount() - 1;
    // Ranks are 16-bit numbers.
    if (n > 32767)
        throw KalvonError("Error: " + path + " has " + formatInt(static_cast<long long>(n)) +
                          " value columns; ranks are counted to 32767");

    const std::string answer =
        ui.inputBox("partition members to groups:", "Rank Sum Analysis", ":3:3:3");
    if (answer.empty()) return; // a cancelled box
    const std::optional<std::vector<int>> sizes = parsePartition(answer);
    if (!sizes) {
        out.close();
        ui.messageBox("Warning: Illegal expression");
        return;
    }
    long total = 0;
    for (const int size : *sizes) total += size;
    if (total != static_cast<long>(n)) {
        out.close();
        ui.messageBox("Warning: Partition mismatch: " + formatInt(total) + " vs. " +
                      formatInt(static_cast<long long>(n)));
        return;
    }

    std::string text = in.headerLine();
    for (std::size_t k = 1; k <= n; ++k) text += "\tRank" + formatInt(static_cast<long long>(k));
    for (std::size_t g = 1; g <= sizes->size(); ++g) {
        const std::string number = formatInt(static_cast<long long>(g));
        text += "\tRankSum" + number + "\tRankAvg" + number;
    }
    text += "\tHStatistic";
    out.writeLine(text);

    std::vector<double> values(n);
    while (in.next()) {
        in.requireFields(n + 1);
        for (std::size_t i = 0; i < n; ++i) values[i] = in.number(i + 1);
        const std::vector<std::int16_t> ranks = getRanks(values);
        const RankGroups groups = rankGroups(ranks, *sizes);
        text = in.line();
        for (const std::int16_t rank : ranks) {
            text += '\t';
            text += formatInt(rank);
        }
        for (std::size_t g = 0; g < sizes->size(); ++g) {
            text += '\t';
            text += formatInt(groups.sums[g]);
            text += '\t';
            text += formatDouble(groups.averages[g]);
        }
        text += '\t';
        text += formatDouble(groups.h);
        out.writeLine(text);
    }
    out.close();
    ui.messageBox("Done");
}

} // namespace kalvon

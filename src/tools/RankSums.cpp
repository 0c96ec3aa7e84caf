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

namespace {

// The mid-ranks of one line's values (a tie of t values shares the mean of
// the t ranks it spans, counted from the largest value) and the tie sum
// sum of (t^3 - t) over its ties.
struct MidRanks {
    std::vector<double> ranks;
    double tieSum = 0;
};

MidRanks midRanks(std::span<const double> s) {
    std::vector<double> sorted(s.begin(), s.end());
    std::sort(sorted.begin(), sorted.end());
    MidRanks result;
    result.ranks.resize(s.size());
    const auto n = static_cast<double>(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto range = std::equal_range(sorted.begin(), sorted.end(), s[i]);
        const auto notGreater = static_cast<double>(range.second - sorted.begin());
        const auto tied = static_cast<double>(range.second - range.first);
        result.ranks[i] = n - notGreater + (tied + 1) / 2;
    }
    for (auto run = sorted.begin(); run != sorted.end();) {
        const auto end = std::upper_bound(run, sorted.end(), *run);
        const auto t = static_cast<double>(end - run);
        result.tieSum += t * t * t - t;
        run = end;
    }
    return result;
}

} // namespace

RankGroups rankGroups(std::span<const double> values, std::span<const std::int16_t> ranks,
                      std::span<const int> sizes) {
    assert(values.size() == ranks.size());
    const MidRanks mid = midRanks(values);
    RankGroups result;
    double s = 0;
    std::size_t next = 0;
    for (const int size : sizes) {
        long sum = 0;
        double midSum = 0;
        for (int k = 0; k < size; ++k) {
            midSum += mid.ranks[next];
            sum += ranks[next++];
        }
        assert(next <= ranks.size());
        result.sums.push_back(sum);
        result.averages.push_back(static_cast<double>(sum) / size);
        s += midSum * midSum / size;
    }
    const double n = static_cast<double>(ranks.size());
    result.h = 12 * s / (n * n + n) - 3 * (n + 1);
    // Without ties the mid-ranks are the ranks and H stands as it is. When
    // every value ties the ranks tell the groups nothing apart: the sum of
    // squares above is 0 and so is H, rather than the 0 / 0 of the divisor.
    const double divisor = 1 - mid.tieSum / (n * n * n - n);
    if (mid.tieSum > 0 && divisor > 0) result.h /= divisor;
    else if (mid.tieSum > 0) result.h = 0;
    return result;
}

void addRanks_Click(Workbench& wb) {
    Platform& ui = wb.platform;
    const std::string path = OpenFile(wb, "Open File to rank (*.avd)", "|*.avd");
    if (path.empty()) {
        ui.messageBox("Error: Empty file name");
        return;
    }
    const std::string outPath = path + ".rnk";
    TableReader in(wb.files(), path);
    in.readHeader();
    const std::size_t n = in.headerFieldCount() - 1;
    // Ranks are 16-bit numbers.
    if (n > 32767)
        throw KalvonError("Error: " + path + " has " + formatInt(static_cast<long long>(n)) +
                          " value columns; ranks are counted to 32767");

    const std::string answer =
        ui.inputBox("partition members to groups:", "Rank Sum Analysis", ":3:3:3");
    // The rank table is created only once the partition is good, so a
    // refused answer keeps an earlier table of the same input.
    if (answer.empty()) {
        ui.messageBox("Warning: Empty partition; " + outPath + " is left as it was");
        return;
    }
    const std::optional<std::vector<int>> sizes = parsePartition(answer);
    if (!sizes) {
        ui.messageBox("Warning: Illegal expression");
        return;
    }
    long total = 0;
    for (const int size : *sizes) total += size;
    if (total != static_cast<long>(n)) {
        ui.messageBox("Warning: Partition mismatch: " + formatInt(total) + " vs. " +
                      formatInt(static_cast<long long>(n)));
        return;
    }

    LineWriter out(wb.files(), outPath);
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
        const RankGroups groups = rankGroups(values, ranks, *sizes);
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

#include "engine/Kmeans.h"

#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace kalvon {
namespace {

// The profiles of a node: rows x cols values in one block, with a mask of
// the present cells (an empty field is missing).
struct Profiles {
    std::size_t rows = 0;
    std::size_t cols = 0;
    std::vector<std::string> ids;      // field 0 of every row, as read
    std::vector<double> values;        // rows x cols, row-major
    std::vector<unsigned char> present;

    double value(std::size_t r, std::size_t c) const { return values[r * cols + c]; }
    bool has(std::size_t r, std::size_t c) const { return present[r * cols + c] != 0; }
};

// Reads the node file once and walks it twice, as the grouping always has:
// once to count the lines (the last line fixes the column count), then the
// rows themselves.
Profiles readProfiles(const std::string& path) {
    const std::vector<std::string> text = readLines(path);
    std::vector<std::string_view> fields;
    const long lines = static_cast<long>(text.size());
    Profiles p;
    if (lines < 2) return p;
    splitViews(text.back(), '\t', fields);
    const std::size_t lastFields = fields.size();
    p.rows = static_cast<std::size_t>(lines - 1);
    p.cols = lastFields - 1;
    p.ids.reserve(p.rows);
    p.values.assign(p.rows * p.cols, maxDouble);
    p.present.assign(p.rows * p.cols, 0);

    for (std::size_t r = 0; r < p.rows; ++r) {
        const long lineNumber = static_cast<long>(r) + 2; // after the header
        splitViews(text[r + 1], '\t', fields);
        if (fields.size() < p.cols + 1)
            throw KalvonError("Error: " + path + " line " + formatInt(lineNumber) + " has " +
                              formatInt(static_cast<long long>(fields.size())) +
                              " fields, expected at least " +
                              formatInt(static_cast<long long>(p.cols + 1)));
        p.ids.emplace_back(fields[0]);
        for (std::size_t c = 0; c < p.cols; ++c) {
            const std::string_view cell = fields[c + 1];
            if (cell.empty()) continue;
            auto v = tryParseDouble(cell);
            if (!v)
                throw KalvonError("Error: " + path + " line " + formatInt(lineNumber) +
                                  " field " + formatInt(static_cast<long long>(c + 1)) +
                                  ": not a number: \"" + std::string(cell) + "\"");
            p.values[r * p.cols + c] = *v;
            p.present[r * p.cols + c] = 1;
        }
    }
    return p;
}

// k centres of cols values each, with their own mask.
struct Centres {
    std::vector<double> values;
    std::vector<unsigned char> present;
};

// Assigns every row to its nearest centre and returns the member lists (row
// positions, 0-based, in file order). Euclidean distance over the columns
// present in both; the best distance starts at 1E17 and only a strictly
// smaller one replaces it, so the lowest-numbered of equally near centres
// wins. A row at 1E17 or more from every centre joins centre 1.
std::vector<std::vector<std::size_t>> assign(const Profiles& p, const Centres& centres, std::size_t k) {
    std::vector<std::vector<std::size_t>> members(k);
    for (std::size_t r = 0; r < p.rows; ++r) {
        double best = 1E17;
        std::size_t winner = 0;
        for (std::size_t n = 0; n < k; ++n) {
            double sum = 0;
            for (std::size_t c = 0; c < p.cols; ++c) {
                if (!p.has(r, c) || !centres.present[n * p.cols + c]) continue;
                const double d = centres.values[n * p.cols + c] - p.value(r, c);
                sum += d * d;
            }
            const double distance = std::sqrt(sum);
            if (distance < best) {
                best = distance;
                winner = n;
            }
        }
        members[winner].push_back(r);
    }
    return members;
}

// Moves every centre to the mean of its members' present values, column by
// column; where no member has a value (and for a centre without members) the
// centre keeps its value.
void update(const Profiles& p, const std::vector<std::vector<std::size_t>>& members, Centres& centres) {
    for (std::size_t n = 0; n < members.size(); ++n) {
        for (std::size_t c = 0; c < p.cols; ++c) {
            double sum = 0;
            std::size_t count = 0;
            for (std::size_t r : members[n]) {
                if (!p.has(r, c)) continue;
                sum += p.value(r, c);
                ++count;
            }
            if (count == 0) continue;
            centres.values[n * p.cols + c] = sum / static_cast<double>(count);
            centres.present[n * p.cols + c] = 1;
        }
    }
}

constexpr int kRestarts = 4;
constexpr int kMaxPasses = 101;

} // namespace

void Kmeans(Workbench& wb, const std::string& src, int no_centroids) {
    const std::string path = wb.projectPath(src + ".src");
    if (no_centroids < 1)
        throw KalvonError("Error: k-means of " + path + " needs at least one group, not " +
                          formatInt(no_centroids));
    const Profiles p = readProfiles(path);
    const std::size_t k = static_cast<std::size_t>(no_centroids);

    std::vector<std::vector<std::size_t>> members(k);
    for (int restart = 0; restart < kRestarts && p.rows > 0; ++restart) {
        Centres centres{std::vector<double>(k * p.cols), std::vector<unsigned char>(k * p.cols)};
        for (std::size_t n = 0; n < k; ++n) {
            // Int(R * r) + 1, formed in single as the runtime does; a product
            // that rounds up to R would name a row past the end.
            const float r = wb.platform.random();
            std::size_t row = static_cast<std::size_t>(std::floor(static_cast<float>(p.rows) * r));
            row = std::min(row, p.rows - 1);
            for (std::size_t c = 0; c < p.cols; ++c) {
                centres.values[n * p.cols + c] = p.value(row, c);
                centres.present[n * p.cols + c] = p.has(row, c) ? 1 : 0;
            }
        }
        std::vector<std::vector<std::size_t>> previous;
        for (int pass = 1; pass <= kMaxPasses; ++pass) {
            members = assign(p, centres, k);
            update(p, members, centres);
            if (pass > 1 && members == previous) break;
            previous = members;
        }
    }

    LineWriter out(wb.projectPath(src + ".grp"));
    for (const auto& group : members) {
        if (group.empty()) continue;
        std::string line;
        for (std::size_t r : group) {
            line += '^';
            line += p.ids[r];
        }
        out.writeLine(line);
    }
    out.close();
}

} // namespace kalvon

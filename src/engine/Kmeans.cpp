#include "engine/Kmeans.h"

#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/Random.h"
#include "platform/TextFile.h"
#include "project/SourceTable.h"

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
    bool complete = false;             // no cell missing

    double value(std::size_t r, std::size_t c) const { return values[r * cols + c]; }
    bool has(std::size_t r, std::size_t c) const { return present[r * cols + c] != 0; }
};

// The profiles of a node's .src, every row as long as the header.
Profiles readProfiles(SourceTable table) {
    table.requireFullRows();
    Profiles p;
    p.rows = table.rows();
    p.cols = table.columns;
    p.complete = table.complete();
    p.ids = std::move(table.ids);
    p.values = std::move(table.values);
    p.present = std::move(table.present);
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
    std::vector<char> complete(k, 0);
    for (std::size_t n = 0; n < k && p.complete; ++n)
        complete[n] = std::all_of(centres.present.begin() + static_cast<std::ptrdiff_t>(n * p.cols),
                                  centres.present.begin() + static_cast<std::ptrdiff_t>((n + 1) * p.cols),
                                  [](unsigned char x) { return x != 0; });
    for (std::size_t r = 0; r < p.rows; ++r) {
        double best = 1E17;
        std::size_t winner = 0;
        for (std::size_t n = 0; n < k; ++n) {
            double sum = 0;
            if (complete[n]) {
                // The same sum in the same order, without the cell tests.
                const double* centre = centres.values.data() + n * p.cols;
                const double* row = p.values.data() + r * p.cols;
                for (std::size_t c = 0; c < p.cols; ++c) {
                    const double d = centre[c] - row[c];
                    sum += d * d;
                }
            } else {
                for (std::size_t c = 0; c < p.cols; ++c) {
                    if (!p.has(r, c) || !centres.present[n * p.cols + c]) continue;
                    const double d = centres.values[n * p.cols + c] - p.value(r, c);
                    sum += d * d;
                }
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

void checkGroupCount(const std::string& path, int no_centroids) {
    if (no_centroids < 1)
        throw KalvonError("Error: k-means of " + path + " needs at least one group, not " +
                          formatInt(no_centroids));
}

constexpr int kRestarts = 4;
constexpr int kMaxPasses = 101;

void groupProfiles(Workbench& wb, const std::string& src, int no_centroids, const Profiles& p) {
    const std::size_t k = static_cast<std::size_t>(no_centroids);

    std::vector<std::vector<std::size_t>> members(k);
    for (int restart = 0; restart < kRestarts && p.rows > 0; ++restart) {
        Centres centres{std::vector<double>(k * p.cols), std::vector<unsigned char>(k * p.cols)};
        for (std::size_t n = 0; n < k; ++n) {
            const std::size_t row = static_cast<std::size_t>(
                drawnPosition(static_cast<int>(p.rows), wb.platform.random()) - 1);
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

    LineWriter out(wb.files(), wb.projectPath(src + ".grp"));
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

} // namespace

void Kmeans(Workbench& wb, const std::string& src, int no_centroids) {
    const std::string path = wb.projectPath(src + ".src");
    checkGroupCount(path, no_centroids);
    groupProfiles(wb, src, no_centroids, readProfiles(readSourceTable(wb.files(), path)));
}

void Kmeans(Workbench& wb, const std::string& src, int no_centroids,
            const std::vector<std::string>& srcLines) {
    const std::string path = wb.projectPath(src + ".src");
    checkGroupCount(path, no_centroids);
    groupProfiles(wb, src, no_centroids, readProfiles(parseSourceTable(path, srcLines)));
}

} // namespace kalvon

#include "engine/Kmeans.h"

#include "platform/ParallelFor.h"
#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/Random.h"
#include "platform/TextFile.h"
#include "project/SourceTable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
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
    // The branch-free form of the cells (Centres): value or 0, mask as 1 or 0.
    std::vector<double> zeroed, weight;
    bool finite = true;                // no present value is an infinity or NaN

    double value(std::size_t r, std::size_t c) const { return values[r * cols + c]; }
    bool has(std::size_t r, std::size_t c) const { return present[r * cols + c] != 0; }
};

// The profiles of a node's .src, every row as long as the header.
Profiles readProfiles(SourceTable table) {
    table.requireFullRows();
    Profiles p;
    p.rows = table.rows();
    p.cols = table.columns;
    p.ids = std::move(table.ids);
    p.values = std::move(table.values);
    p.present = std::move(table.present);
    return p;
}

// The branch-free form of the cells, built only when the groups are
// computed: a node drawn ahead of its turn holds its profiles until a core
// is free, and this form is twice the size of the rest.
void addBranchFreeForm(Profiles& p) {
    if (p.zeroed.size() == p.values.size()) return;
    p.zeroed.resize(p.values.size());
    p.weight.resize(p.values.size());
    for (std::size_t i = 0; i < p.values.size(); ++i) {
        p.zeroed[i] = p.present[i] ? p.values[i] : 0.0;
        p.weight[i] = p.present[i] ? 1.0 : 0.0;
        if (p.present[i] && !std::isfinite(p.values[i])) p.finite = false;
    }
}

// k centres of cols values each, with their own mask. Beside each value
// array lies its branch-free form: the value where present, else 0, and the
// mask as 1 or 0.
struct Centres {
    std::vector<double> values;
    std::vector<unsigned char> present;
    std::vector<double> zeroed, weight;
    bool finite = true; // no value an infinity or NaN (a mean may overflow)
};

// A row's distance sums to all k centres at once: for each centre, over the
// columns present in both, in column order, of (centre value - row value)^2.
// Where a cell is missing the difference is multiplied by 0 and adds +0,
// which leaves a sum of squares exactly as it was; where both are present it
// is multiplied by 1. So each sum has the bits of the one that skips the
// missing cells, without a branch, provided every value is finite (a 0 times
// an infinity would not be 0). The centres are held column by column
// (byColumn[c * k + n]), so that the k sums advance together.
//
// K > 0 is k known when compiled: the K sums then stay in registers and
// advance side by side, instead of each term waiting on the store of the one
// before. Every sum takes the same terms in the same order either way, so
// the bits are the same.
template <std::size_t K>
void distanceSums(const double* __restrict byColumn, const double* __restrict weightByColumn,
                  const double* __restrict row, const double* __restrict rowWeight, std::size_t cols, std::size_t k,
                  double* __restrict sums) {
    const std::size_t count = K > 0 ? K : k;
    double held[K > 0 ? K : 1] = {};
    double* const s = K > 0 ? held : sums;
    if constexpr (K == 0) std::fill_n(sums, k, 0.0);
    for (std::size_t c = 0; c < cols; ++c) {
        const double value = row[c], weight = rowWeight[c];
        const double* centre = byColumn + c * count;
        const double* centreWeight = weightByColumn + c * count;
#pragma GCC unroll 16
        for (std::size_t n = 0; n < count; ++n) {
            const double d = (centre[n] - value) * (centreWeight[n] * weight);
            s[n] += d * d;
        }
    }
    if constexpr (K > 0) std::copy_n(held, count, sums);
}

using DistanceSums = decltype(&distanceSums<0>);

// The kernel for k centres: one of its own up to the largest group count
// the combination files list, the general one beyond.
constexpr std::size_t kFixedCentres = 16;

template <std::size_t... K>
constexpr std::array<DistanceSums, sizeof...(K)> fixedKernels(std::index_sequence<K...>) {
    return {distanceSums<K + 1>...};
}

DistanceSums distanceSumsFor(std::size_t k) {
    static constexpr auto kernels = fixedKernels(std::make_index_sequence<kFixedCentres>());
    return k >= 1 && k <= kFixedCentres ? kernels[k - 1] : distanceSums<0>;
}

// The same sum by the cell tests, for tables that hold an infinity.
double distanceSumTested(const Profiles& p, const Centres& centres, std::size_t n, std::size_t r) {
    double sum = 0;
    for (std::size_t c = 0; c < p.cols; ++c) {
        if (!p.has(r, c) || !centres.present[n * p.cols + c]) continue;
        const double d = centres.values[n * p.cols + c] - p.value(r, c);
        sum += d * d;
    }
    return sum;
}

// Below this many distance terms per thread (some 20 microseconds) a pass
// runs on fewer threads: waking a worker costs more than its share.
constexpr double kTermsPerThread = 2e4;

int threadsFor(double terms) {
    return std::max(1, std::min(coreCount(), static_cast<int>(terms / kTermsPerThread)));
}

// Assigns every row to its nearest centre: winner[r] is the centre of row r.
// Euclidean distance over the columns present in both; the best distance
// starts at 1E17 and only a strictly smaller one replaces it, so the
// lowest-numbered of equally near centres wins. A row at 1E17 or more from
// every centre joins centre 1. Each row is its own task, so the winners do
// not depend on the number of threads.
void assign(const Profiles& p, const Centres& centres, std::size_t k, std::vector<std::uint32_t>& winner) {
    winner.assign(p.rows, 0);
    const bool branchFree = p.finite && centres.finite;
    std::vector<double> byColumn, weightByColumn;
    if (branchFree) {
        byColumn.resize(k * p.cols);
        weightByColumn.resize(k * p.cols);
        for (std::size_t n = 0; n < k; ++n)
            for (std::size_t c = 0; c < p.cols; ++c) {
                byColumn[c * k + n] = centres.zeroed[n * p.cols + c];
                weightByColumn[c * k + n] = centres.weight[n * p.cols + c];
            }
    }
    const double terms = static_cast<double>(p.rows) * static_cast<double>(k) * static_cast<double>(p.cols);
    const DistanceSums sumsOf = distanceSumsFor(k);
    parallelFor(p.rows, threadsFor(terms), [&](std::size_t begin, std::size_t end) {
        std::vector<double> sums(k);
        for (std::size_t r = begin; r < end; ++r) {
            if (branchFree)
                sumsOf(byColumn.data(), weightByColumn.data(), p.zeroed.data() + r * p.cols,
                             p.weight.data() + r * p.cols, p.cols, k, sums.data());
            else
                for (std::size_t n = 0; n < k; ++n) sums[n] = distanceSumTested(p, centres, n, r);
            double best = 1E17;
            std::uint32_t won = 0;
            for (std::size_t n = 0; n < k; ++n) {
                const double distance = std::sqrt(sums[n]);
                if (distance < best) {
                    best = distance;
                    won = static_cast<std::uint32_t>(n);
                }
            }
            winner[r] = won;
        }
    });
}

// Moves every centre to the mean of its members' present values, column by
// column; where no member has a value (and for a centre without members) the
// centre keeps its value. The rows are taken in file order, so each column's
// sum adds its members' values in the order they are listed. A missing cell
// adds +0 to the sum and 0 to the count: a sum that starts at +0 is never
// -0, so adding +0 leaves it exactly as it was.
void update(const Profiles& p, const std::vector<std::uint32_t>& winner, std::size_t k, Centres& centres) {
    std::vector<double> sums(k * p.cols, 0.0), counts(k * p.cols, 0.0);
    for (std::size_t r = 0; r < p.rows; ++r) {
        double* sum = sums.data() + winner[r] * p.cols;
        double* count = counts.data() + winner[r] * p.cols;
        const double* value = p.zeroed.data() + r * p.cols;
        const double* weight = p.weight.data() + r * p.cols;
        for (std::size_t c = 0; c < p.cols; ++c) {
            sum[c] += value[c];
            count[c] += weight[c];
        }
    }
    for (std::size_t i = 0; i < k * p.cols; ++i) {
        if (counts[i] == 0) continue;
        centres.values[i] = sums[i] / counts[i];
        centres.present[i] = 1;
        centres.zeroed[i] = centres.values[i];
        centres.weight[i] = 1.0;
        if (!std::isfinite(centres.values[i])) centres.finite = false;
    }
}

void checkGroupCount(const std::string& path, int no_centroids) {
    if (no_centroids < 1)
        throw KalvonError("Error: k-means of " + path + " needs at least one group, not " +
                          formatInt(no_centroids));
}

constexpr int kRestarts = 4;
constexpr int kMaxPasses = 101;

// The numbers the restarts draw. Only the last restart's groups are kept,
// and a restart draws its k starting rows whatever the earlier restarts
// found: the earlier ones are their draws alone, which leaves the generator
// where the full restarts would. A node without rows draws nothing.
std::vector<float> drawStarts(Platform& ui, std::size_t k, std::size_t rows) {
    std::vector<float> drawn;
    if (rows == 0) return drawn;
    for (int restart = 0; restart < kRestarts - 1; ++restart)
        for (std::size_t n = 0; n < k; ++n) ui.random();
    drawn.resize(k);
    for (float& number : drawn) number = ui.random();
    return drawn;
}

std::vector<std::string> groupLines(const Profiles& p, std::size_t k, const std::vector<std::uint32_t>& winner);

// The last restart from the rows its numbers name.
std::vector<std::string> groupProfiles(Profiles& p, std::size_t k, const std::vector<float>& drawn) {
    std::vector<std::uint32_t> winner, previous;
    if (p.rows == 0) return groupLines(p, k, winner);
    addBranchFreeForm(p);
    const std::size_t cells = k * p.cols;
    Centres centres{std::vector<double>(cells), std::vector<unsigned char>(cells), std::vector<double>(cells),
                    std::vector<double>(cells)};
    for (std::size_t n = 0; n < k; ++n) {
        const std::size_t row = static_cast<std::size_t>(drawnPosition(static_cast<int>(p.rows), drawn[n]) - 1);
        for (std::size_t c = 0; c < p.cols; ++c) {
            const std::size_t i = n * p.cols + c;
            centres.values[i] = p.value(row, c);
            centres.present[i] = p.has(row, c) ? 1 : 0;
            centres.zeroed[i] = p.zeroed[row * p.cols + c];
            centres.weight[i] = p.weight[row * p.cols + c];
        }
    }
    for (int pass = 1; pass <= kMaxPasses; ++pass) {
        assign(p, centres, k, winner);
        update(p, winner, k, centres);
        if (pass > 1 && winner == previous) break;
        previous = winner;
    }
    return groupLines(p, k, winner);
}

// The group file: the groups of the last restart, each in file order.
std::vector<std::string> groupLines(const Profiles& p, std::size_t k, const std::vector<std::uint32_t>& winner) {
    std::vector<std::vector<std::size_t>> members(k);
    for (std::size_t r = 0; r < winner.size(); ++r) members[winner[r]].push_back(r);
    std::vector<std::string> lines;
    for (const auto& group : members) {
        if (group.empty()) continue;
        std::string& line = lines.emplace_back();
        for (std::size_t r : group) {
            line += '^';
            line += p.ids[r];
        }
    }
    return lines;
}

} // namespace

struct KmeansDraw::Impl {
    Profiles profiles;
    std::size_t k = 0;
    std::vector<float> drawn;
    // The lines whose cells are still to be parsed into the profiles.
    std::string path;
    std::shared_ptr<const NodeLines> lines;
    std::shared_ptr<const ParsedRows> known; // rows parsed before, if any
};

void kmeansDistanceSums(const double* centres, const double* centreWeights, const double* row,
                        const double* rowWeight, std::size_t cols, std::size_t k, double* sums) {
    distanceSumsFor(k)(centres, centreWeights, row, rowWeight, cols, k, sums);
}

KmeansDraw::KmeansDraw(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
KmeansDraw::KmeansDraw(KmeansDraw&&) noexcept = default;
KmeansDraw& KmeansDraw::operator=(KmeansDraw&&) noexcept = default;
KmeansDraw::~KmeansDraw() = default;

std::vector<std::string> KmeansDraw::groupLines() {
    if (impl_->lines) {
        impl_->profiles = readProfiles(impl_->known ? parseSourceTable(impl_->path, *impl_->lines, *impl_->known)
                                                    : parseSourceTable(impl_->path, *impl_->lines, SourceCells::Read));
        impl_->lines.reset();
        impl_->known.reset();
    }
    return groupProfiles(impl_->profiles, impl_->k, impl_->drawn);
}

KmeansDraw drawKmeans(Workbench& wb, FileSystem& files, const std::string& src, int no_centroids,
                      const NodeLines* srcLines, ParsedRows* cache) {
    const std::string path = wb.projectPath(src + ".src");
    checkGroupCount(path, no_centroids);
    auto impl = std::make_unique<KmeansDraw::Impl>();
    impl->profiles = readProfiles(srcLines ? parseSourceTable(path, *srcLines, SourceCells::Read, cache)
                                           : readSourceTable(files, path, SourceCells::Read, cache));
    impl->k = static_cast<std::size_t>(no_centroids);
    impl->drawn = drawStarts(wb.platform, impl->k, impl->profiles.rows);
    return KmeansDraw(std::move(impl));
}

KmeansDraw drawKmeans(Workbench& wb, const std::string& src, int no_centroids,
                      std::shared_ptr<const NodeLines> srcLines, std::size_t rows,
                      std::shared_ptr<const ParsedRows> known) {
    auto impl = std::make_unique<KmeansDraw::Impl>();
    impl->path = wb.projectPath(src + ".src");
    checkGroupCount(impl->path, no_centroids);
    impl->lines = std::move(srcLines);
    impl->known = std::move(known);
    impl->k = static_cast<std::size_t>(no_centroids);
    impl->drawn = drawStarts(wb.platform, impl->k, rows);
    return KmeansDraw(std::move(impl));
}

void Kmeans(Workbench& wb, const std::string& src, int no_centroids, ParsedRows* cache) {
    writeLines(wb.files(), wb.projectPath(src + ".grp"),
               drawKmeans(wb, wb.files(), src, no_centroids, nullptr, cache).groupLines());
}

} // namespace kalvon

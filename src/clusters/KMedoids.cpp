#include "clusters/KMedoids.h"

#include "engine/GroupLists.h"
#include "platform/ParallelFor.h"
#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/Random.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>

namespace kalvon {
namespace {

// The starts of the running maxima (assignment, medoid, best score): no
// similarity, mean or score of a Pearson-based matrix lies below them.
constexpr float kAssignStart = -1000000.0f;
constexpr float kHighestStart = -100000.0f;
constexpr float kScoreStart = -1000000.0f;

constexpr double kVoteFractions[] = {0.5, 0.8, 0.9, 0.95};

// Members of a cluster below which the medoid means are not worth a thread.
constexpr std::size_t kParallelMembers = 384;
// Matrix terms of a voting pass below which its core sums stay on one thread.
constexpr std::size_t kParallelTerms = 1 << 16;

// Slot c takes the row Int(N * r) + 1; a row already drawn in this restart
// is drawn again for the same slot.
void drawMedoids(Platform& ui, int n, std::vector<int>& medoids) {
    const std::size_t k = medoids.size();
    for (std::size_t c = 0; c < k; ++c) {
        for (;;) {
            const int row = drawnPosition(n, ui.random());
            if (std::find(medoids.begin(), medoids.begin() + static_cast<std::ptrdiff_t>(c), row) ==
                medoids.begin() + static_cast<std::ptrdiff_t>(c)) {
                medoids[c] = row;
                break;
            }
        }
    }
}

// Every row to the medoid of highest similarity, the first of equal ones
// (strictly greater replaces), rows appended in ascending order. A row with
// no similarity above the start (NaN) stays with slot 1, so that the clusters
// still hold every row once.
void assign(const SimMatrix& m, const std::vector<int>& medoids, Partition& clusters) {
    for (Members& cluster : clusters) cluster.clear();
    const int n = m.size();
    const std::size_t k = medoids.size();
    for (int row = 1; row <= n; ++row) {
        const float* values = m.row(row);
        float best = kAssignStart;
        std::size_t slot = 0;
        for (std::size_t c = 0; c < k; ++c) {
            const float v = values[medoids[c] - 1];
            if (v > best) {
                best = v;
                slot = c;
            }
        }
        clusters[slot].push_back(row);
    }
}

// The mean of member s[p] against the others, in double, in list order.
double memberMeanOf(const SimMatrix& m, const Members& s, std::size_t p) {
    const float* row = m.row(s[p]);
    double sum = 0;
    for (std::size_t q = 0; q < s.size(); ++q)
        if (q != p) sum += static_cast<double>(row[s[q] - 1]);
    return sum / static_cast<double>(s.size() - 1);
}

} // namespace

Members votingCore(const SimMatrix& m, const Members& group, double scaleFactor) {
    return trimCore(m, group, scaleFactor, group.size() < kParallelMembers ? 1 : coreCount());
}

std::optional<std::string> clusterCountProblem(int k, int n) {
    if (n < 2)
        return "Error: a matrix of " + formatInt(n) + " rows cannot be partitioned; it needs at least 2 rows.";
    if (k < 1 || k >= n)
        return "Error: a matrix of " + formatInt(n) + " rows is partitioned into 1 to " + formatInt(n - 1) +
               " clusters, not " + formatInt(k) + ".";
    return std::nullopt;
}

int clusterCountOf(std::string_view text) {
    const std::optional<std::int32_t> k = tryParseInt32(text);
    if (!k) throw KalvonError("Error: the number of clusters is not a whole number: \"" + std::string(text) + "\"");
    return *k;
}

int getHighest(const SimMatrix& m, const Members& s) {
    assert(!s.empty());
    if (s.size() == 1) return s[0];
    checkIds(m, s);
    std::vector<double> means(s.size());
    auto fill = [&](std::size_t begin, std::size_t end) {
        for (std::size_t p = begin; p < end; ++p) means[p] = memberMeanOf(m, s, p);
    };
    // Each mean is its own sum; only the scan below depends on the order.
    if (s.size() >= kParallelMembers) parallelFor(s.size(), coreCount(), fill);
    else fill(0, s.size());

    // A mean below the start (or NaN) never replaces it: the first member
    // then stands, so that the medoid is always a member.
    float best = kHighestStart;
    int highest = s[0];
    for (std::size_t p = 0; p < s.size(); ++p) {
        if (means[p] > static_cast<double>(best)) {
            best = static_cast<float>(means[p]);
            highest = s[p];
        }
    }
    return highest;
}

double getKmmMii(const SimMatrix& m, const Partition& kml) {
    double within = 0;
    double pairs = 0;
    for (const Members& cluster : kml) {
        within += static_cast<double>(matTriSum(m, cluster));
        const double size = static_cast<double>(cluster.size());
        pairs += size * (size - 1) / 2;
    }
    return within / static_cast<double>(static_cast<std::int32_t>(pairs));
}

Partition MVote(const SimMatrix& m, const Partition& sArr, const Members& sTrash, double scaleFactor) {
    std::size_t members = 0;
    for (const Members& group : sArr) {
        checkIds(m, group);
        members += group.size();
    }
    // Every core is its own: they are cut side by side.
    Partition groups(sArr.size());
    auto cut = [&](std::size_t begin, std::size_t end) {
        for (std::size_t j = begin; j < end; ++j) groups[j] = votingCore(m, sArr[j], scaleFactor);
    };
    if (sArr.size() > 1 && members >= kParallelMembers) parallelFor(sArr.size(), coreCount(), cut);
    else cut(0, sArr.size());
    Members all;
    Members cores;
    for (std::size_t j = 0; j < sArr.size(); ++j) {
        all.insert(all.end(), sArr[j].begin(), sArr[j].end());
        cores.insert(cores.end(), groups[j].begin(), groups[j].end());
    }
    Members outcasts = subtractMembers(all, cores);
    outcasts.insert(outcasts.end(), sTrash.begin(), sTrash.end());
    checkIds(m, outcasts);
    if (groups.empty()) return groups;

    // An outcast's sum against a group runs over the core first, then over
    // the outcasts the group has taken, in that order. The core part is the
    // same for every outcast whatever the earlier votes were, so it is
    // formed beforehand for all of them at once (each sum its own, in core
    // order: the same bits on any number of threads); the vote itself then
    // only goes on with the members taken since.
    const std::size_t g = groups.size();
    std::vector<float> coreSums(outcasts.size() * g);
    auto sumCores = [&](std::size_t begin, std::size_t end) {
        for (std::size_t p = begin; p < end; ++p) {
            const float* row = m.row(outcasts[p]);
            for (std::size_t j = 0; j < g; ++j) {
                float sum = 0;
                for (int member : groups[j]) sum += row[member - 1];
                coreSums[p * g + j] = sum;
            }
        }
    };
    if (outcasts.size() * all.size() >= kParallelTerms) parallelFor(outcasts.size(), coreCount(), sumCores);
    else sumCores(0, outcasts.size());

    std::vector<std::size_t> coreSizes(g);
    for (std::size_t j = 0; j < g; ++j) coreSizes[j] = groups[j].size();
    for (std::size_t p = 0; p < outcasts.size(); ++p) {
        const float* row = m.row(outcasts[p]);
        std::size_t chosen = 0;
        bool found = false;
        double highest = 0;
        for (std::size_t j = 0; j < g; ++j) {
            const Members& group = groups[j];
            if (group.empty()) continue;
            float sum = coreSums[p * g + j];
            for (std::size_t q = coreSizes[j]; q < group.size(); ++q) sum += row[group[q] - 1];
            const double mean = static_cast<double>(sum) / static_cast<double>(group.size());
            if (!found || mean > highest) {
                found = true;
                highest = mean;
                chosen = j;
            }
        }
        groups[chosen].push_back(outcasts[p]);
    }
    return groups;
}

Partition votingPasses(const SimMatrix& m, const Partition& clusters) {
    Partition voted = clusters;
    for (double fraction : kVoteFractions) voted = MVote(m, voted, {}, fraction);
    return voted;
}

Partition KMMedioids(Platform& ui, const SimMatrix& m, int no_KMM, int DoVote) {
    if (auto problem = clusterCountProblem(no_KMM, m.size())) throw KalvonError(*problem);
    const std::size_t k = static_cast<std::size_t>(no_KMM);

    Partition best(k);
    float bestScore = kScoreStart;
    std::vector<int> medoids(k);
    std::vector<int> moved(k);
    Partition clusters(k);
    for (int restart = 1; restart <= kKmmRestarts; ++restart) {
        drawMedoids(ui, m.size(), medoids);
        bool abandoned = false;
        for (int t = 1; t <= kKmmMaxIterations; ++t) {
            assign(m, medoids, clusters);
            // A medoid whose own row went to an equal twin leaves its cluster
            // empty: such a restart is not scored.
            if (std::any_of(clusters.begin(), clusters.end(), [](const Members& c) { return c.empty(); })) {
                abandoned = true;
                break;
            }
            bool converged = true;
            for (std::size_t c = 0; c < k; ++c) {
                moved[c] = getHighest(m, clusters[c]);
                if (moved[c] != medoids[c]) converged = false;
            }
            medoids.swap(moved);
            if (converged) {
                ui.setStatus(2, "Converged after " + formatInt(t) + " iterations.");
                if (DoVote == 1) clusters = votingPasses(m, clusters);
                break;
            }
        }
        // A restart that never converged is scored on its last assignment.
        if (abandoned) continue;

        const float score = static_cast<float>(getKmmMii(m, clusters));
        if (score > bestScore) {
            bestScore = score;
            best = clusters;
        }
        ui.setStatus(3, formatSingle(bestScore) + " (" + formatInt(restart) + "/" + formatInt(kKmmRestarts) + ")");
    }
    return best;
}

} // namespace kalvon

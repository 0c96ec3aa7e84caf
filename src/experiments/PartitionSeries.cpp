#include "experiments/PartitionSeries.h"

#include "clusters/Partitioning.h"
#include "platform/Error.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <deque>
#include <string_view>

namespace kalvon {
namespace {

std::string where(const std::string& path, long line) {
    return "Error: " + path + ", line " + formatInt(line) + ": ";
}

// A member as getMIIMenu writes it: digits without a leading zero. The
// comparison is defined on the texts of the lists, so "07" and "7" would be
// different members there; taking only the one spelling keeps the integer
// form equal to it.
std::optional<int> plainRowId(std::string_view piece) {
    if (piece.empty() || piece.size() > 9 || piece.front() == '0') return std::nullopt;
    int id = 0;
    for (char ch : piece) {
        if (ch < '0' || ch > '9') return std::nullopt;
        id = id * 10 + (ch - '0');
    }
    return id;
}

std::int64_t pairsOf(std::int64_t n) { return n * (n - 1) / 2; }

// The rows of two comparable partitions numbered 0..N-1 (in ascending id
// order) with the cluster of each row in A and in B, 0-based.
struct Labels {
    std::vector<int> ids;
    std::vector<int> inA;
    std::vector<int> inB;

    int row(int id) const {
        return static_cast<int>(std::lower_bound(ids.begin(), ids.end(), id) - ids.begin());
    }
};

std::vector<int> sortedIds(const Partition& p) {
    std::vector<int> ids;
    for (const Members& cluster : p) ids.insert(ids.end(), cluster.begin(), cluster.end());
    std::sort(ids.begin(), ids.end());
    return ids;
}

Labels labelsOf(const Partition& A, const Partition& B) {
    Labels labels;
    labels.ids = sortedIds(A);
    labels.inA.resize(labels.ids.size());
    labels.inB.resize(labels.ids.size());
    for (std::size_t c = 0; c < A.size(); ++c)
        for (int id : A[c]) labels.inA[labels.row(id)] = static_cast<int>(c);
    for (std::size_t g = 0; g < B.size(); ++g)
        for (int id : B[g]) labels.inB[labels.row(id)] = static_cast<int>(g);
    return labels;
}

// counts[g] = the members of cluster c of A that lie in cluster g of B.
void intersections(const Labels& labels, const Members& c, std::vector<int>& counts) {
    std::fill(counts.begin(), counts.end(), 0);
    for (int id : c) ++counts[labels.inB[labels.row(id)]];
}

CoMembership coMembership(const Labels& labels, const Partition& A, const Partition& B) {
    CoMembership counts;
    counts.T = pairsOf(static_cast<std::int64_t>(labels.ids.size()));
    for (const Members& g : B) counts.pB += pairsOf(static_cast<std::int64_t>(g.size()));
    // A pair of an A cluster agrees when both rows lie in one B cluster, so
    // the agreeing pairs of c are the pairs within each of its intersections.
    std::vector<int> inter(B.size());
    for (const Members& c : A) {
        counts.pA += pairsOf(static_cast<std::int64_t>(c.size()));
        intersections(labels, c, inter);
        for (int n : inter) counts.agree += pairsOf(n);
    }
    counts.split = counts.pA - counts.agree;
    return counts;
}

std::vector<int> matchClusters(const Labels& labels, const Partition& A, const Partition& B) {
    const std::size_t K = B.size();
    std::vector<int> match(K, 0);
    std::vector<std::int64_t> matchDiff(K, 0);
    std::deque<int> queue;
    for (std::size_t c = 1; c <= A.size(); ++c) queue.push_back(static_cast<int>(c));

    std::vector<int> inter(K);
    std::vector<std::int64_t> diff(K);
    std::vector<std::size_t> order(K);
    while (!queue.empty()) {
        const int c = queue.front();
        queue.pop_front();
        const Members& cluster = A[static_cast<std::size_t>(c - 1)];
        intersections(labels, cluster, inter);
        for (std::size_t g = 0; g < K; ++g)
            diff[g] = static_cast<std::int64_t>(cluster.size()) + static_cast<std::int64_t>(B[g].size()) -
                      2 * inter[g];
        auto nearer = [&](std::size_t g, std::size_t h) {
            if (diff[g] != diff[h]) return diff[g] < diff[h];
            if (inter[g] != inter[h]) return inter[g] > inter[h];
            return g < h;
        };
        // Locks only ever pile up while one A cluster is turned away again
        // and again (it stays at the front of the queue), and every match
        // clears them. So one turn of c walks its B clusters from the
        // nearest, passing those held at a difference no larger than its
        // own, until one is free or held by a farther A cluster. Every B
        // cluster is a candidate, however far: a bound on the difference
        // would leave clusters of very large partitions unmatched.
        // Most turns end at the nearest B cluster; the full order is only
        // needed when that one turns c away.
        std::size_t nearest = 0;
        for (std::size_t g = 1; g < K; ++g)
            if (nearer(g, nearest)) nearest = g;
        auto turnsAway = [&](std::size_t g) { return match[g] != 0 && matchDiff[g] <= diff[g]; };
        std::size_t taken = K;
        if (K > 0 && !turnsAway(nearest)) {
            taken = nearest;
        } else if (K > 0) {
            for (std::size_t g = 0; g < K; ++g) order[g] = g;
            std::sort(order.begin(), order.end(), nearer);
            auto it = std::find_if_not(order.begin(), order.end(), turnsAway);
            if (it != order.end()) taken = *it;
        }
        if (taken < K) {
            if (match[taken] != 0) queue.push_back(match[taken]);
            match[taken] = c;
            matchDiff[taken] = diff[taken];
        }
        // With as many B clusters as A clusters some B cluster is always
        // free or held by a farther A cluster, so no turn ends unmatched.
    }
    return match;
}

std::string statisticsLine(const CoMembership& p) {
    std::string line;
    for (std::int64_t value : {p.T, p.pA, p.T - p.pA, p.pB, p.T - p.pB, p.agree, p.pB - p.agree,
                               p.split, p.T - p.pB - p.split}) {
        if (!line.empty()) line += '\t';
        line += formatInt(value);
    }
    return line;
}

// The record: "*", the statistics, K, the K atomic units (the members of B
// cluster g, in g's order, that lie in the A cluster matched to it) and the
// share of the rows they cover.
std::vector<std::string> recordLines(const Labels& labels, const CoMembership& counts,
                                     const std::vector<int>& match, const Partition& B) {
    std::vector<std::string> lines{"*", statisticsLine(counts), formatInt(B.size())};
    std::int64_t covered = 0;
    Members unit;
    for (std::size_t g = 0; g < B.size(); ++g) {
        unit.clear();
        for (int id : B[g])
            if (labels.inA[labels.row(id)] + 1 == match[g]) unit.push_back(id);
        covered += static_cast<std::int64_t>(unit.size());
        lines.push_back(toMemberList(unit));
    }
    const auto rows = static_cast<std::int64_t>(labels.ids.size());
    lines.push_back(formatDouble(static_cast<double>(covered) / static_cast<double>(rows)) + "\t" +
                    formatInt(covered) + "/" + formatInt(rows));
    return lines;
}

// The next line of a series; the series must hold a line for every k.
std::string nextLine(LineReader& in, int k) {
    std::string line;
    if (!in.next(line))
        throw KalvonError("Error: " + in.path() + " ends after line " + formatInt(in.lineNumber()) +
                          " before k = " + formatInt(k) + "; a series runs from k = " +
                          formatInt(kSeriesFirstK) + " to " + formatInt(kSeriesLastK));
    return line;
}

std::int16_t seriesIndex(const SeriesLine& line, const LineReader& in) {
    auto index = tryParseInt16(line.index);
    if (!index)
        throw KalvonError(where(in.path(), in.lineNumber()) + "the index \"" + line.index +
                          "\" is not a number");
    return *index;
}

} // namespace

std::string partitionSeriesLine(int k, const Partition& partition) {
    std::string line = formatInt(k);
    for (const Members& cluster : partition) {
        line += '|';
        line += toMemberList(cluster);
    }
    return line;
}

SeriesLine parseSeriesLine(const std::string& line, const std::string& path, long lineNumber) {
    std::vector<std::string_view> pieces;
    splitViews(line, '|', pieces);
    SeriesLine out;
    out.index = std::string(pieces.front());
    std::vector<std::string_view> members;
    for (std::size_t k = 1; k < pieces.size(); ++k) {
        Members cluster;
        if (!pieces[k].empty()) {
            splitViews(pieces[k], '^', members);
            if (!members.front().empty())
                throw KalvonError(where(path, lineNumber) + "the cluster \"" + std::string(pieces[k]) +
                                  "\" does not begin with \"^\"");
            for (std::size_t m = 1; m < members.size(); ++m) {
                auto id = plainRowId(members[m]);
                if (!id)
                    throw KalvonError(where(path, lineNumber) + "\"" + std::string(members[m]) +
                                      "\" is not a row id");
                cluster.push_back(*id);
            }
        }
        out.partition.push_back(std::move(cluster));
    }
    return out;
}

std::vector<std::pair<int, int>> combination(const Members& s) {
    std::vector<std::pair<int, int>> pairs;
    if (s.size() < 2) return pairs;
    pairs.reserve(s.size() * (s.size() - 1) / 2);
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
        for (std::size_t j = i + 1; j < s.size(); ++j) pairs.emplace_back(s[i], s[j]);
    return pairs;
}

bool comparablePartitions(const Partition& A, const Partition& B) {
    if (A.size() != B.size()) return false;
    const std::vector<int> rowsA = sortedIds(A);
    // No rows: the coverage E / N has no value.
    if (rowsA.empty()) return false;
    if (std::adjacent_find(rowsA.begin(), rowsA.end()) != rowsA.end()) return false;
    return rowsA == sortedIds(B);
}

CoMembership coMembership(const Partition& A, const Partition& B) {
    return coMembership(labelsOf(A, B), A, B);
}

std::vector<int> matchClusters(const Partition& A, const Partition& B) {
    return matchClusters(labelsOf(A, B), A, B);
}

std::vector<std::string> atomRecord(const Partition& A, const Partition& B) {
    const Labels labels = labelsOf(A, B);
    const CoMembership counts = coMembership(labels, A, B);
    return recordLines(labels, counts, matchClusters(labels, A, B), B);
}

void atomCluster(Platform& platform, const Partition& A, const Partition& B, LineWriter& out) {
    if (!comparablePartitions(A, B)) {
        platform.messageBox("Error:");
        return;
    }
    const Labels labels = labelsOf(A, B);
    const CoMembership counts = coMembership(labels, A, B);
    platform.setStatus(2, "selecting atomic units");
    const std::vector<int> match = matchClusters(labels, A, B);
    platform.setStatus(2, "selecting conjunctive atomic units");
    for (const std::string& line : recordLines(labels, counts, match, B)) out.writeLine(line);
}

void getMIIMenu(Workbench& wb, const Partitioner& partition) {
    const std::string path = wb.RootDir + wb.ProjDir + wb.srcFile + ".atm";
    std::optional<LineWriter> out;
    for (int k = kSeriesFirstK; k <= kSeriesLastK; ++k) {
        const std::optional<Partition> clusters = partition(wb, 1, k, 1);
        if (!clusters) {
            if (!out) return;
            throw KalvonError("Error: the partitioning into " + formatInt(k) +
                              " clusters gave no result; " + path + " holds k = " +
                              formatInt(kSeriesFirstK) + " to " + formatInt(k - 1));
        }
        if (!out) out.emplace(wb.files(), path);
        out->writeLine(partitionSeriesLine(k, *clusters));
    }
    out->close();
}

void getMIIMenu_Click(Workbench& wb) { getMIIMenu(wb, MPartitioning); }

void MTX_Click(Workbench& wb) {
    const std::string first = siteFolder(wb.RootDir, wb.sites.seriesFirstFolder);
    const std::string second = siteFolder(wb.RootDir, wb.sites.seriesSecondFolder);
    LineReader inA(wb.files(), first + "coloncancer.atm");
    LineReader inB(wb.files(), second + "colonnormal.atm");
    LineWriter out(wb.files(), first + "coloncancer.ato");
    for (int k = kSeriesFirstK; k <= kSeriesLastK; ++k) {
        wb.platform.setStatus(1, formatInt(k));
        const std::string lineA = nextLine(inA, k);
        const std::string lineB = nextLine(inB, k);
        const SeriesLine a = parseSeriesLine(lineA, inA.path(), inA.lineNumber());
        const SeriesLine b = parseSeriesLine(lineB, inB.path(), inB.lineNumber());
        const std::int16_t indexA = seriesIndex(a, inA);
        const std::int16_t indexB = seriesIndex(b, inB);
        if (indexA != k || indexB != k) wb.platform.messageBox("Error: wrong index" + a.index + ";" + b.index);
        atomCluster(wb.platform, a.partition, b.partition, out);
    }
    out.close();
}

void extractAtoStats(Workbench& wb) {
    const std::string folder = siteFolder(wb.RootDir, wb.sites.seriesFirstFolder);
    LineReader in(wb.files(), folder + "coloncancer.ato~2");
    LineWriter out(wb.files(), folder + "coloncancer.ato~3");
    std::string line;
    while (in.next(line)) {
        if (line != "*") {
            wb.platform.messageBox("Error");
            continue;
        }
        const long start = in.lineNumber();
        auto need = [&] {
            if (!in.next(line))
                throw KalvonError("Error: " + in.path() + " ends inside the record of line " +
                                  formatInt(start));
        };
        need();
        out.writeLine(line);
        need();
        const auto K = tryParseInt16(line);
        if (!K || *K < 0)
            throw KalvonError(where(in.path(), in.lineNumber()) + "\"" + line +
                              "\" is not a number of clusters");
        for (int skip = 0; skip <= *K; ++skip) need();
    }
    out.close();
}

} // namespace kalvon

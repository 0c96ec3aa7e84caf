#include "engine/SmallNodeSearch.h"
#include "platform/ParallelFor.h"

#include <algorithm>
#include <bit>

namespace kalvon {

namespace {

// Every sum that a small node's search reads is a sum of at most rows^2
// terms; with rows^2 times the largest term within 2^62 it fits 64 bits
// with room for the 1 that a member's mean takes off.
constexpr std::int64_t kNarrowBound = std::int64_t{1} << 62;

// A small node's sums are formed modulo 2^64, so that no partial sum can
// overflow; a sum that is read is within kNarrowBound and is its own residue.
std::int64_t narrow(std::uint64_t x) { return static_cast<std::int64_t>(x); }
std::uint64_t wrap(std::int64_t x) { return static_cast<std::uint64_t>(x); }

// The sum of row[at[0..count)] modulo 2^64.
std::uint64_t gatherSum(const std::uint64_t* row, const std::uint32_t* at, std::size_t count) {
    std::uint64_t sum = 0;
    for (std::size_t t = 0; t < count; ++t) sum += row[at[t]];
    return sum;
}

} // namespace

// What one thread reuses from one small division to the next; each list has
// room for every row (or core) of the node, so none grows per division.
struct SmallNodeSearch::Scratch {
    std::vector<std::uint64_t> sum[2]; // each node row's sum against side k's joined cores
    std::vector<float> means;
    std::vector<std::uint64_t> keys;
    std::vector<char> removed;
    std::vector<std::uint32_t> core[2], trimmed[2], won[2], voters; // node rows
    std::vector<std::uint64_t> voteSum[2];                          // per voter
    std::vector<std::uint64_t> residueOff[2]; // each residue row's sum against side k's trimmed members
    std::vector<std::size_t> groupsOf[2];
    std::vector<char> onSide1;
    std::vector<std::uint32_t> masks; // side 1's cores, five to an entry

    void fit(std::size_t rows, std::size_t groups) {
        if (means.size() < rows) {
            for (int k = 0; k < 2; ++k) {
                sum[k].resize(rows);
                core[k].resize(rows);
                trimmed[k].resize(rows);
                won[k].resize(rows);
                voteSum[k].resize(rows);
                residueOff[k].resize(rows);
            }
            means.resize(rows);
            keys.resize(rows);
            removed.resize(rows);
            voters.resize(rows);
        }
        if (onSide1.size() < groups) {
            groupsOf[0].resize(groups);
            groupsOf[1].resize(groups);
            onSide1.resize(groups);
            masks.resize((groups + 4) / 5);
        }
    }
};

// One small division's counts and sums, from stage to stage; the node rows
// they count are in the Scratch.
struct SmallNodeSearch::Division {
    std::size_t groups[2] = {0, 0}; // the cores of each side, in groupsOf
    // Each joined side's core and trimmed members, the voters (the trimmed
    // members of both sides, then the residue) and those each side won.
    std::size_t core[2] = {0, 0}, trimmed[2] = {0, 0}, voters = 0, won[2] = {0, 0};
    // Side k's core against itself, every pair both ways and its own terms
    // (against its whole joined side until the vote), and those own terms.
    std::uint64_t kk[2] = {0, 0}, diagonal[2] = {0, 0};
    // Side k's core against the voters it won, and their own pairs.
    std::uint64_t kv[2] = {0, 0}, pairs[2] = {0, 0};
    std::uint64_t between = 0; // the voted sides against each other
    // The voters side k won: their sums against every voter (each one's
    // against itself included), added up, and their own terms.
    std::uint64_t wonAll[2] = {0, 0}, wonDiagonal[2] = {0, 0};
};

bool SmallNodeSearch::hold(const SimMatrix& m, std::span<const int> nodeIds, std::span<const std::size_t> starts,
                           double factor, int threads, std::vector<ExactSum>& S) {
    const std::size_t n = nodeIds.size();
    if (n > kMaxRows) return false;
    ids = nodeIds;
    start = starts;
    groups = starts.size() - 1;
    scaleFactor = factor;
    cells = std::make_unique_for_overwrite<std::uint64_t[]>(n * n);
    std::vector<std::int64_t> largest(n, 0);
    std::vector<char> inRange(n, 1);
    parallelFor(n, threads, [&](std::size_t begin, std::size_t end) {
        for (std::size_t u = begin; u < end; ++u) {
            const float* const row = m.row(ids[u]);
            std::uint64_t* const out = cells.get() + u * n;
            bool fine = true;
            std::int64_t most = 0;
            for (std::size_t v = 0; v < n; ++v) {
                const float x = row[ids[v] - 1];
                fine &= exactInRange(x);
                const std::int64_t term = fine ? exactTermInRange(x) : 0;
                most = std::max(most, term < 0 ? -term : term);
                out[v] = wrap(term);
            }
            largest[u] = most;
            inRange[u] = fine ? 1 : 0;
        }
    });
    const std::int64_t most = n == 0 ? 0 : *std::max_element(largest.begin(), largest.end());
    if (std::find(inRange.begin(), inRange.end(), 0) != inRange.end() ||
        static_cast<ExactSum>(n) * static_cast<ExactSum>(n) * most > kNarrowBound) {
        cells.reset();
        return false;
    }
    sumHeldRows(threads, S);
    held_ = true;
    return true;
}

void SmallNodeSearch::sumHeldRows(int threads, std::vector<ExactSum>& S) {
    const std::size_t n = ids.size();
    S.assign(n * groups, 0);
    chunks = (groups + 4) / 5;
    subsetSums.assign(n * chunks * 32, 0);
    wholeSums.assign(n, 0);
    diagonals.assign(n, 0);
    std::vector<char> mirrored(n, 1);
    parallelFor(n, threads, [&](std::size_t begin, std::size_t end) {
        for (std::size_t u = begin; u < end; ++u) {
            const std::uint64_t* const row = cells.get() + u * n;
            std::uint64_t* const tables = subsetSums.data() + u;
            std::uint64_t whole = 0;
            for (std::size_t g = 0; g < groups; ++g) {
                std::uint64_t sum = 0;
                for (std::size_t v = start[g]; v < start[g + 1]; ++v) sum += row[v];
                S[u * groups + g] = narrow(sum);
                whole += sum;
            }
            for (std::size_t v = start[groups]; v < n; ++v) whole += row[v];
            wholeSums[u] = whole;
            diagonals[u] = row[u];
            bool same = true;
            for (std::size_t v = 0; v < u; ++v) same &= row[v] == cells[v * n + u];
            mirrored[u] = same ? 1 : 0;
            for (std::size_t c = 0; c < chunks; ++c)
                for (unsigned mask = 1; mask < 32; ++mask) {
                    const std::size_t g = c * 5 + static_cast<std::size_t>(std::countr_zero(mask));
                    const std::uint64_t core = g < groups ? wrap(static_cast<std::int64_t>(S[u * groups + g])) : 0;
                    tables[(c * 32 + mask) * n] = tables[(c * 32 + (mask & (mask - 1))) * n] + core;
                }
        }
    });
    symmetric = std::find(mirrored.begin(), mirrored.end(), 0) == mirrored.end();
}

void SmallNodeSearch::takeTotals(const std::vector<ExactSum>& total, const std::vector<ExactSum>& W) {
    for (ExactSum t : total) rowTotals.push_back(wrap(static_cast<std::int64_t>(t)));
    for (ExactSum w : W) crossSums.push_back(wrap(static_cast<std::int64_t>(w)));
}

inline std::uint64_t SmallNodeSearch::pairsOf(const std::uint32_t* own, std::size_t count) const {
    std::uint64_t pairs = 0;
    for (std::size_t a = 1; a < count; ++a) pairs += gatherSum(cells.get() + own[a] * ids.size(), own, a);
    return pairs;
}

// The stages below are inline and called from here alone: a small division
// is short, and calls from stage to stage would show in its time.
std::size_t SmallNodeSearch::evaluate(const std::vector<int>* const* lines, std::size_t count, DivisionResult* out,
                                      bool keepSides) const {
    thread_local Scratch s;
    s.fit(ids.size(), groups);
    for (std::size_t k = 0; k < count; ++k) {
        // A group named twice joins its rows twice, which the lists sized by
        // the node cannot hold; a group outside the cores is an error, which
        // one place reports.
        Division d;
        if (!placeGroups(*lines[k], s, d)) return k;
        sumJoined(s, d);
        for (int side = 0; side < 2; ++side) trim(side, s, d);
        sumVoters(s, d);
        vote(s, d);
        sumVotersPairs(s, d);
        score(s, d, out[k], keepSides);
    }
    return count;
}

inline bool SmallNodeSearch::placeGroups(const std::vector<int>& line, Scratch& s, Division& d) const {
    std::fill(s.onSide1.begin(), s.onSide1.begin() + static_cast<std::ptrdiff_t>(groups), 0);
    for (int g : line) {
        if (g < 1 || static_cast<std::size_t>(g) > groups) return false;
        const auto group = static_cast<std::size_t>(g - 1);
        if (s.onSide1[group]) return false;
        s.onSide1[group] = 1;
        s.groupsOf[0][d.groups[0]++] = group;
    }
    for (std::size_t g = 0; g < groups; ++g)
        if (!s.onSide1[g]) s.groupsOf[1][d.groups[1]++] = g;
    return true;
}

inline void SmallNodeSearch::sumJoined(Scratch& s, const Division& d) const {
    std::uint32_t* const masks = s.masks.data();
    std::fill(masks, masks + chunks, 0);
    for (std::size_t i = 0; i < d.groups[0]; ++i) masks[s.groupsOf[0][i] / 5] |= 1u << (s.groupsOf[0][i] % 5);
    std::uint64_t* const side1 = s.sum[0].data();
    std::uint64_t* const side2 = s.sum[1].data();
    const std::size_t n = ids.size();
    std::fill(side1, side1 + n, 0);
    for (std::size_t c = 0; c < chunks; ++c) {
        const std::uint64_t* const table = subsetSums.data() + (c * 32 + masks[c]) * n;
        for (std::size_t u = 0; u < n; ++u) side1[u] += table[u];
    }
    for (std::size_t u = 0; u < n; ++u) side2[u] = rowTotals[u] - side1[u];
}

inline void SmallNodeSearch::trim(int k, Scratch& s, Division& d) const {
    const std::uint64_t* const sum = s.sum[k].data();
    const std::size_t* const groupsOf = s.groupsOf[k].data();
    std::size_t joined = 0;
    for (std::size_t i = 0; i < d.groups[k]; ++i) joined += start[groupsOf[i] + 1] - start[groupsOf[i]];
    // Below four members nothing is cut.
    const bool cut = joined >= 4;
    if (cut) {
        std::size_t q = 0;
        for (std::size_t i = 0; i < d.groups[k]; ++i)
            for (std::size_t u = start[groupsOf[i]]; u < start[groupsOf[i] + 1]; ++u)
                s.means[q++] = narrowMemberMean(narrow(sum[u]), joined);
        cutMaskOfMeans(s.means.data(), joined, scaleFactor, s.removed.data(), s.keys.data());
    }
    std::uint32_t* const core = s.core[k].data();
    std::uint32_t* const trimmed = s.trimmed[k].data();
    std::size_t coreSize = 0, trimmedSize = 0, q = 0;
    std::uint64_t kk = 0, diagonal = 0;
    for (std::size_t i = 0; i < d.groups[k]; ++i)
        for (std::size_t u = start[groupsOf[i]]; u < start[groupsOf[i] + 1]; ++u, ++q) {
            if (cut && s.removed[q]) {
                trimmed[trimmedSize++] = static_cast<std::uint32_t>(u);
            } else {
                core[coreSize++] = static_cast<std::uint32_t>(u);
                kk += sum[u];
                diagonal += diagonals[u];
            }
        }
    d.core[k] = coreSize;
    d.trimmed[k] = trimmedSize;
    d.kk[k] = kk;
    d.diagonal[k] = diagonal;
}

inline void SmallNodeSearch::sumVoters(Scratch& s, Division& d) const {
    const std::size_t n = ids.size();
    std::uint32_t* const voters = s.voters.data();
    std::size_t count = 0;
    for (int k = 0; k < 2; ++k)
        for (std::size_t t = 0; t < d.trimmed[k]; ++t) voters[count++] = s.trimmed[k][t];
    const std::size_t trimmed = count;
    for (std::size_t u = start[groups]; u < n; ++u) voters[count++] = static_cast<std::uint32_t>(u);
    // On a symmetric node the residue's sums against the trimmed members are
    // the trimmed members' rows over the residue, which lie side by side.
    const std::size_t gathered = symmetric ? trimmed : count;
    for (std::size_t v = 0; v < gathered; ++v) {
        const std::uint64_t* const row = cells.get() + voters[v] * n;
        for (int k = 0; k < 2; ++k)
            s.voteSum[k][v] = s.sum[k][voters[v]] - gatherSum(row, s.trimmed[k].data(), d.trimmed[k]);
    }
    if (gathered < count) {
        const std::size_t first = start[groups], residue = n - first;
        for (int k = 0; k < 2; ++k) {
            std::uint64_t* const off = s.residueOff[k].data();
            std::fill(off, off + residue, 0);
            for (std::size_t t = 0; t < d.trimmed[k]; ++t) {
                const std::uint64_t* const row = cells.get() + s.trimmed[k][t] * n + first;
                for (std::size_t r = 0; r < residue; ++r) off[r] += row[r];
            }
            for (std::size_t r = 0; r < residue; ++r) s.voteSum[k][trimmed + r] = s.sum[k][first + r] - off[r];
        }
    }
    d.voters = count;
}

inline void SmallNodeSearch::vote(Scratch& s, Division& d) const {
    // Each voter's sum against its own side's core goes to that side's
    // pairs, against the other's to the between-side sum; its sum against
    // every voter is its whole sum less those against the two side cores.
    std::size_t wonSize[2] = {0, 0};
    std::uint64_t kv[2] = {0, 0}, kk[2] = {d.kk[0], d.kk[1]}, between = 0;
    for (std::size_t v = 0; v < d.voters; ++v) {
        const int k = narrowVotesForSide1(narrow(s.voteSum[0][v]), d.core[0], narrow(s.voteSum[1][v]), d.core[1])
                          ? 0
                          : 1;
        const std::uint32_t u = s.voters[v];
        s.won[k][wonSize[k]++] = u;
        kv[k] += s.voteSum[k][v];
        between += s.voteSum[1 - k][v];
        d.wonAll[k] += wholeSums[u] - s.voteSum[0][v] - s.voteSum[1][v];
        d.wonDiagonal[k] += diagonals[u];
    }
    // KxK = the core members' getAvg sums less KxT, the trimmed voters'
    // sums against their own side's core. Between: J1xJ2 from the cross
    // sums, less T1xJ2, less T2xK1, gives K1xK2.
    for (std::size_t t = 0; t < d.trimmed[0]; ++t) {
        kk[0] -= s.voteSum[0][t];
        between -= s.sum[1][s.trimmed[0][t]];
    }
    for (std::size_t t = d.trimmed[0]; t < d.trimmed[0] + d.trimmed[1]; ++t) {
        kk[1] -= s.voteSum[1][t];
        between -= s.voteSum[0][t];
    }
    for (std::size_t i = 0; i < d.groups[0]; ++i)
        for (std::size_t j = 0; j < d.groups[1]; ++j)
            between += crossSums[s.groupsOf[0][i] * groups + s.groupsOf[1][j]];
    for (int k = 0; k < 2; ++k) {
        d.won[k] = wonSize[k];
        d.kv[k] = kv[k];
        d.kk[k] = kk[k];
    }
    d.between = between;
}

inline void SmallNodeSearch::sumVotersPairs(const Scratch& s, Division& d) const {
    if (symmetric) {
        sumVotersPairsSymmetric(s, d);
        return;
    }
    const std::size_t n = ids.size();
    for (int k = 0; k < 2; ++k) d.pairs[k] = pairsOf(s.won[k].data(), d.won[k]);
    std::uint64_t between = d.between;
    for (std::size_t a = 0; a < d.won[0]; ++a)
        between += gatherSum(cells.get() + s.won[0][a] * n, s.won[1].data(), d.won[1]);
    d.between = between;
}

// With every cell equal to its mirror, write A(X) for the sum over voters x
// in X of x's sum against every voter, P(X) for the pairs within X and D(X)
// for X's own terms. For all the voters V, A(V) = 2 P(V) + D(V); for the
// voters S won by one side, A(S) = 2 P(S) + D(S) + the pairs across. Summing
// P(S) of the smaller side settles the rest: the other side's pairs are
// P(V) - P(S) - the pairs across, and (w1 + w2)^2 / 2 terms become
// min(w1, w2)^2 / 2. Every sum is formed modulo 2^64, and each one read
// (2 P(V) among them) is within kNarrowBound, so the halving is exact on its
// signed value.
inline void SmallNodeSearch::sumVotersPairsSymmetric(const Scratch& s, Division& d) const {
    const int few = d.won[0] <= d.won[1] ? 0 : 1;
    const std::uint64_t pairs = pairsOf(s.won[few].data(), d.won[few]);
    const std::uint64_t all = d.wonAll[0] + d.wonAll[1] - d.wonDiagonal[0] - d.wonDiagonal[1];
    const std::uint64_t across = d.wonAll[few] - 2 * pairs - d.wonDiagonal[few];
    d.pairs[few] = pairs;
    d.pairs[1 - few] = wrap(narrow(all) / 2) - pairs - across;
    d.between += across;
}

inline void SmallNodeSearch::score(const Scratch& s, const Division& d, DivisionResult& r, bool keepSides) const {
    std::int64_t tri[2];
    for (int k = 0; k < 2; ++k) tri[k] = narrow(wrap(narrow(d.kk[k] - d.diagonal[k]) / 2) + d.kv[k] + d.pairs[k]);
    r.size1 = d.core[0] + d.won[0];
    r.size2 = d.core[1] + d.won[1];
    if (keepSides) {
        for (int k = 0; k < 2; ++k) {
            Members& side = k == 0 ? r.side1 : r.side2;
            side.clear();
            side.reserve(d.core[k] + d.won[k]);
            for (std::size_t q = 0; q < d.core[k]; ++q) side.push_back(ids[s.core[k][q]]);
            for (std::size_t q = 0; q < d.won[k]; ++q) side.push_back(ids[s.won[k][q]]);
        }
    }
    setScores(r, narrowExactToSingle(narrow(d.between)), narrowExactToSingle(tri[0]), narrowExactToSingle(tri[1]));
    // The terms the stages of a large node sum for the same division: each
    // voter against both sides' trimmed members, and the voters' pairs.
    const auto count = [](std::size_t x) { return static_cast<long long>(x); };
    r.terms = count(d.voters) * count(d.trimmed[0] + d.trimmed[1]) +
              count(d.won[0]) * (count(d.won[0]) - 1) / 2 + count(d.won[1]) * (count(d.won[1]) - 1) / 2 +
              count(d.won[0]) * count(d.won[1]);
}

} // namespace kalvon

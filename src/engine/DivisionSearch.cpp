#include "engine/DivisionSearch.h"
#include "platform/ParallelFor.h"

#include "engine/ExactSum.h"
#include "platform/Error.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <system_error>

namespace kalvon {

namespace {

int threadCount(int requested) { return requested > 0 ? requested : coreCount(); }

// The threads that read a node's rows at construction: only where the work
// (about rows^2 reads) outweighs starting them.
int constructionThreads(std::size_t rows) {
    constexpr double kTermsPerThread = 2e5;
    const double reads = static_cast<double>(rows) * static_cast<double>(rows);
    return std::max(1, std::min(threadCount(0), static_cast<int>(reads / kTermsPerThread)));
}

ExactSum sumOver(const ExactSum* s, const std::vector<std::size_t>& groups) {
    ExactSum total = 0;
    for (std::size_t g : groups) total += s[g];
    return total;
}

// One division on its way through the stages of a batch.
struct Pending {
    std::vector<std::size_t> groupsOf[2]; // the line's groups, then the complement
    struct Side {
        std::vector<std::size_t> joined;   // node rows in joined order
        std::vector<ExactSum> joinedSum;   // each one's getAvg sum within the side
        std::vector<char> trimmed;
        std::vector<int> trimmedCols;      // ascending ids - 1
        std::size_t coreSize = 0;
        std::vector<int> votedCols;        // the voters won, ascending ids - 1
    } side[2];
    std::vector<std::size_t> voters;       // trimmed off side 1, off side 2, the residue
    std::vector<ExactSum> voteSum[2];      // each voter's sums against the side cores
    std::vector<char> toSide1;
    ExactSum votersPairs[2] = {0, 0};      // pairs within each side's voters
    ExactSum votersBetween = 0;            // side 1's voters against side 2's
    long long terms = 0;

    // Empties every list but keeps its storage: a thread evaluates thousands
    // of divisions, and allocating afresh for each cost a quarter of the time.
    void reset() {
        for (int k = 0; k < 2; ++k) {
            groupsOf[k].clear();
            Side& s = side[k];
            s.joined.clear();
            s.joinedSum.clear();
            s.trimmed.clear();
            s.trimmedCols.clear();
            s.coreSize = 0;
            s.votedCols.clear();
            voteSum[k].clear();
            votersPairs[k] = 0;
        }
        voters.clear();
        toSide1.clear();
        votersBetween = 0;
        terms = 0;
    }
};


// A row's work in a batch: which division, and which of its entries.
struct RowTask {
    int row;             // matrix id
    std::uint32_t item;  // the division in the batch
    std::uint32_t index; // a voter (vote stage) or a voted position (pair stage)
    std::uint32_t kind;  // pair stage: the side
};

// What one thread reuses from batch to batch.
struct Scratch {
    std::vector<Pending> batch;
    std::vector<char> onSide1;
    std::vector<float> values;
    std::vector<std::uint64_t> keys;
    std::vector<RowTask> tasks;
    std::vector<RowTask> sortedTasks;
    std::vector<std::uint32_t> rowStarts;
    std::size_t footprint = 0; // about the bytes held, as batches x node rows x 48
};

Scratch& threadScratch() {
    thread_local Scratch scratch;
    return scratch;
}

// Small nodes come by the thousand and keep their storage from batch to
// batch; a large node's batch lets it go at once, so that it never stays
// beside the matrix (its allocations are nothing beside its sums).
constexpr std::size_t kKeptScratch = std::size_t{256} << 10;

void releaseLargeScratch() {
    Scratch& scratch = threadScratch();
    if (scratch.footprint > kKeptScratch) scratch = Scratch{};
}

// Below this many matrix cells the whole matrix stays in cache, and visiting
// rows in order would cost more than it saves.
constexpr std::size_t kCachedCells = std::size_t{1} << 20;

// Puts scratch.tasks in ascending row in linear time. Every task fills a
// slot of its own or adds to an exact sum, so the order only decides which
// rows are read while in cache and no ties need breaking the same way.
void sortTasks(Scratch& scratch, const SimMatrix& m) {
    const auto rows = static_cast<std::size_t>(m.size());
    if (rows * rows <= kCachedCells) return;
    std::vector<RowTask>& tasks = scratch.tasks;
    std::vector<std::uint32_t>& starts = scratch.rowStarts;
    starts.assign(rows + 2, 0);
    for (const RowTask& t : tasks) ++starts[static_cast<std::size_t>(t.row) + 1];
    for (std::size_t r = 1; r < starts.size(); ++r) starts[r] += starts[r - 1];
    scratch.sortedTasks.resize(tasks.size());
    for (const RowTask& t : tasks) scratch.sortedTasks[starts[static_cast<std::size_t>(t.row)]++] = t;
    tasks.swap(scratch.sortedTasks);
}

// A node of at most this many rows keeps its own similarities as exact
// counts (2 MB at most, while it is searched) and is searched in 64-bit sums
// where they provably fit: the 511 divisions of such a node cost little more
// than their matrix terms, where lists built and sorted per division cost
// many times as much, and the rows of a node in a large matrix lie far apart.
constexpr std::size_t kSmallRows = 512;
// Every sum that a small node's search reads is a sum of at most rows^2
// terms; with rows^2 times the largest term within 2^62 it fits 64 bits
// with room for the 1 that a member's mean takes off.
constexpr std::int64_t kNarrowBound = std::int64_t{1} << 62;

// What one thread reuses from one small division to the next; each list has
// room for every row (or core) of the node, so none grows per division.
struct SmallScratch {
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
// they count are in the SmallScratch.
struct SmallDivision {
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

SmallScratch& smallScratch() {
    thread_local SmallScratch scratch;
    return scratch;
}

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

void throwBadGroup(int g, std::size_t groups) {
    throw KalvonError("Error: group " + std::to_string(g) + " of a division is not among the " +
                      std::to_string(groups) + " cores");
}

// getMII's pieces of the voted sides' sums, as the split step reads them back.
void setScores(DivisionResult& r, float between, float tri1, float tri2) {
    const MiiParts parts = miiParts(between, tri1, tri2, r.size1, r.size2);
    // As the split step reads getMII's text back: three double texts and
    // a single text, each converted to single.
    r.mii = singleViaDoubleText(parts.mii);
    r.a = singleViaDoubleText(parts.a);
    r.b = singleViaDoubleText(parts.b);
    r.c = singleViaSingleText(parts.c);
    r.scored = parts.scored;
}

} // namespace


// How one division is evaluated without re-reading the node's rows.
//
// Every node row u (the core members, then the residue) has its exact sum
// against every core g, S[u][g], and every pair of cores its cross sum
// W[g][h]. For a division with joined sides J1 and J2:
//  - a member's getAvg sum within J1 is the sum of its S over the side's
//    cores; trimming J1 removes T1 and leaves the side core K1;
//  - a voter's sum against K1 is its sum against J1 minus its similarities to
//    T1 (|T1| terms), and likewise for side 2;
//  - with voted sides K1 + V1 and K2 + V2, the between-side sum is
//    K1xK2 + K1xV2 + V1xK2 + V1xV2, where K1xK2 comes from W and the trimmed
//    members' S, K1xV2 and V1xK2 are the voters' sums of the vote, and only
//    V1xV2 is summed afresh; the within-side pair sums are found the same way
//    from the getAvg sums, the vote sums and the voters' own pairs.
// The sums are exact (ExactSum.h), so these rearrangements give the very bits
// of Vote and getMII on the texts. A small node takes the same steps one
// division at a time, on a copy of its own terms (kSmallRows).
struct DivisionSearch::Impl {
    explicit Impl(const SimMatrix& matrix) : m(matrix) {}
    const SimMatrix& m;
    std::vector<Members> cores;
    Members residue;
    double scaleFactor = 0;
    std::size_t groups = 0;
    std::vector<int> ids;           // node rows: the cores in order, then the residue
    std::vector<std::size_t> start; // first node row of core g; start[groups] = residue
    std::vector<ExactSum> S;        // ids.size() x groups
    std::vector<ExactSum> W;        // groups x groups
    std::vector<ExactSum> total;    // each node row's S over every core
    long long precomputeTerms = 0;

    // A small node (kSmallRows, kNarrowBound) keeps besides, in 64 bits:
    bool small = false;
    // rows x rows: node row u's term of node row v at u * rows + v. Left
    // uninitialised: the fill overwrites every cell at once, and zeroing
    // up to 2 MB first only costs.
    std::unique_ptr<std::uint64_t[]> cells;
    // Each node row's sums over every subset of five cores (cores 5c to
    // 5c + 4 for the c-th table, bit b for core 5c + b): a side's sum is a
    // few look-ups, whatever its cores. A subset's sums of all rows lie side
    // by side, so that a division reads a few runs of memory.
    std::size_t chunks = 0;
    std::vector<std::uint64_t> subsetSums; // chunks x 32 x rows
    std::vector<std::uint64_t> rowTotals; // total
    std::vector<std::uint64_t> crossSums; // W
    // Each node row's sum against every node row, the residue included, and
    // its own term.
    std::vector<std::uint64_t> wholeSums, diagonals;
    // Every cell equals its mirror: the residue's sums against the trimmed
    // members are then read along the trimmed members' rows, and most of the
    // voters' pairs follow from their sums (sumVotersSmall,
    // sumVotersPairsSymmetric). A matrix edited by hand may not be, and is
    // summed pair by pair.
    bool symmetric = false;

    // Holds the node's terms when it is small and every sum fits; false
    // (and nothing held) otherwise.
    bool holdSmall();
    // The held rows' sums: against each core (S, at full width), over every
    // subset of five cores and against the whole node; their own terms; and
    // whether the cells equal their mirrors.
    void sumHeldRows(int threads);
    // S of any node, on the worker pool where it is large; throws for a
    // similarity beyond the exact range.
    void sumLarge();
    void evaluateSmall(const std::vector<int>& line, SmallScratch& s, DivisionResult& r, bool keepSides) const;

    // The stages of evaluateSmall, in order, for one division.
    // Each side's cores; false for a group named twice.
    bool placeGroups(const std::vector<int>& line, SmallScratch& s, SmallDivision& d) const;
    // Every node row's sums against both joined sides: side 1's from the
    // subset tables, side 2's the rest of the row's total.
    void sumJoinedSmall(SmallScratch& s, const SmallDivision& d) const;
    // Side k's trim: the joined side's means in joined order, cut; the side
    // core's own getAvg sums and diagonal on the way.
    void trimSmall(int k, SmallScratch& s, SmallDivision& d) const;
    // The voters, trimmed off side 1, off side 2, then the residue, and their
    // sums against both side cores.
    void sumVotersSmall(SmallScratch& s, SmallDivision& d) const;
    // The votes, and the side core and between-side sums they settle.
    void voteSmall(SmallScratch& s, SmallDivision& d) const;
    // The voters' own pairs, within each side and across.
    void sumVotersPairsSmall(const SmallScratch& s, SmallDivision& d) const;
    // The same on a symmetric node, summing the pairs of the smaller side alone.
    void sumVotersPairsSymmetric(const SmallScratch& s, SmallDivision& d) const;
    // The sides' sizes, members and scores.
    void scoreSmall(const SmallScratch& s, const SmallDivision& d, DivisionResult& r, bool keepSides) const;

    const ExactSum* sums(std::size_t u) const { return S.data() + u * groups; }

    // The pairs within the node rows own[0..count), each in the later one's row.
    std::uint64_t pairsOf(const std::uint32_t* own, std::size_t count) const {
        std::uint64_t pairs = 0;
        for (std::size_t a = 1; a < count; ++a) pairs += gatherSum(cells.get() + own[a] * ids.size(), own, a);
        return pairs;
    }

    // Row u's sums against the cores of either side: the side of fewer
    // groups is summed, and the other is the rest of the row's total.
    void sidesSums(std::size_t u, const std::vector<std::size_t> (&groupsOf)[2], ExactSum (&out)[2]) const {
        const int few = groupsOf[0].size() <= groupsOf[1].size() ? 0 : 1;
        out[few] = sumOver(sums(u), groupsOf[few]);
        out[1 - few] = total[u] - out[few];
    }

    // Evaluates lines[0..count) into out[0..count).
    void evaluateBatch(const std::vector<int>* const* lines, std::size_t count, DivisionResult* out,
                       bool keepSides) const;
    // The same through the stages below, for any node.
    void evaluateStages(const std::vector<int>* const* lines, std::size_t count, DivisionResult* out,
                        bool keepSides) const;
    void evaluateAll(const std::vector<int>* const* lines, std::size_t count, DivisionResult* out, int threads,
                     bool keepSides, const std::function<void(std::size_t, std::size_t)>* then = nullptr) const;

    // The stages of a batch, in order, over scratch.batch[0..count).
    // The joined sides, their getAvg values and the trims.
    void joinAndTrim(const std::vector<int>* const* lines, std::size_t count, Scratch& scratch) const;
    // Every voter's sums against both side cores: its sum against the joined
    // side less its similarities to the side's trimmed members.
    void sumVoters(std::size_t count, Scratch& scratch) const;
    // The votes and the voted sides (the side core in joined order, then the
    // voters it won, in voter order).
    void vote(std::size_t count, Scratch& scratch, DivisionResult* out, bool keepSides) const;
    // The voters' own pairs, within each side and across.
    void sumVotersPairs(Scratch& scratch) const;
    // The sums of the voted sides and the MII.
    void score(std::size_t count, Scratch& scratch, DivisionResult* out) const;
};

void DivisionSearch::Impl::evaluateBatch(const std::vector<int>* const* lines, std::size_t count,
                                         DivisionResult* out, bool keepSides) const {
    if (small) {
        SmallScratch& s = smallScratch();
        s.fit(ids.size(), groups);
        for (std::size_t d = 0; d < count; ++d) evaluateSmall(*lines[d], s, out[d], keepSides);
        return;
    }
    evaluateStages(lines, count, out, keepSides);
}

// Evaluates a batch of divisions. The matrix is far larger than any cache, so
// the rows that the divisions sum over are visited once per batch in
// ascending id, each serving every division of the batch that needs it while
// it is in cache; exact sums make that order free of consequence.
void DivisionSearch::Impl::evaluateStages(const std::vector<int>* const* lines, std::size_t count,
                                          DivisionResult* out, bool keepSides) const {
    Scratch& scratch = threadScratch();
    if (scratch.batch.size() < count) scratch.batch.resize(count);
    scratch.footprint = std::max(scratch.footprint, count * ids.size() * 48);
    joinAndTrim(lines, count, scratch);
    sumVoters(count, scratch);
    vote(count, scratch, out, keepSides);
    sumVotersPairs(scratch);
    score(count, scratch, out);
    releaseLargeScratch();
}

void DivisionSearch::Impl::joinAndTrim(const std::vector<int>* const* lines, std::size_t count,
                                       Scratch& scratch) const {
    std::vector<Pending>& batch = scratch.batch;
    std::vector<char>& onSide1 = scratch.onSide1;
    std::vector<float>& values = scratch.values;
    for (std::size_t d = 0; d < count; ++d) {
        Pending& p = batch[d];
        p.reset();
        onSide1.assign(groups, 0);
        for (int g : *lines[d]) {
            if (g < 1 || static_cast<std::size_t>(g) > groups) throwBadGroup(g, groups);
            onSide1[static_cast<std::size_t>(g - 1)] = 1;
            p.groupsOf[0].push_back(static_cast<std::size_t>(g - 1));
        }
        for (std::size_t g = 0; g < groups; ++g)
            if (!onSide1[g]) p.groupsOf[1].push_back(g);
        for (int k = 0; k < 2; ++k) {
            auto& s = p.side[k];
            for (std::size_t g : p.groupsOf[k])
                for (std::size_t u = start[g]; u < start[g + 1]; ++u) s.joined.push_back(u);
            const std::size_t n = s.joined.size();
            s.joinedSum.resize(n);
            values.assign(n, 0.0f);
            for (std::size_t q = 0; q < n; ++q) {
                ExactSum against[2];
                sidesSums(s.joined[q], p.groupsOf, against);
                s.joinedSum[q] = against[k];
                if (n >= 4) values[q] = memberMean(s.joinedSum[q], n);
            }
            s.trimmed.resize(n);
            if (scratch.keys.size() < n) scratch.keys.resize(n);
            cutMaskOfMeans(values.data(), n, scaleFactor, s.trimmed.data(), scratch.keys.data());
            for (std::size_t q = 0; q < n; ++q) {
                if (s.trimmed[q]) {
                    p.voters.push_back(s.joined[q]);
                    s.trimmedCols.push_back(ids[s.joined[q]] - 1);
                } else {
                    ++s.coreSize;
                }
            }
            std::sort(s.trimmedCols.begin(), s.trimmedCols.end());
        }
        for (std::size_t u = start[groups]; u < ids.size(); ++u) p.voters.push_back(u);
        p.voteSum[0].resize(p.voters.size());
        p.voteSum[1].resize(p.voters.size());
        p.toSide1.resize(p.voters.size());
    }
}

void DivisionSearch::Impl::sumVoters(std::size_t count, Scratch& scratch) const {
    std::vector<Pending>& batch = scratch.batch;
    std::vector<RowTask>& tasks = scratch.tasks;
    tasks.clear();
    for (std::size_t d = 0; d < count; ++d)
        for (std::size_t v = 0; v < batch[d].voters.size(); ++v)
            tasks.push_back({ids[batch[d].voters[v]], static_cast<std::uint32_t>(d),
                             static_cast<std::uint32_t>(v), 0});
    sortTasks(scratch, m);
    for (const RowTask& t : tasks) {
        Pending& p = batch[t.item];
        const float* row = m.row(t.row);
        ExactSum against[2];
        sidesSums(p.voters[t.index], p.groupsOf, against);
        for (int k = 0; k < 2; ++k) {
            const auto& cols = p.side[k].trimmedCols;
            p.voteSum[k][t.index] = against[k] - exactRowSum<true>(row, cols.data(), cols.size());
            p.terms += static_cast<long long>(cols.size());
        }
    }
}

void DivisionSearch::Impl::vote(std::size_t count, Scratch& scratch, DivisionResult* out,
                                bool keepSides) const {
    std::vector<Pending>& batch = scratch.batch;
    std::vector<RowTask>& tasks = scratch.tasks;
    tasks.clear();
    for (std::size_t d = 0; d < count; ++d) {
        Pending& p = batch[d];
        DivisionResult& r = out[d];
        for (std::size_t v = 0; v < p.voters.size(); ++v)
            p.toSide1[v] = votesForSide1(p.voteSum[0][v], p.side[0].coreSize, p.voteSum[1][v],
                                         p.side[1].coreSize) ? 1 : 0;
        for (int k = 0; k < 2; ++k) {
            const auto& s = p.side[k];
            for (std::size_t v = 0; v < p.voters.size(); ++v)
                if ((p.toSide1[v] != 0) == (k == 0)) p.side[k].votedCols.push_back(ids[p.voters[v]] - 1);
            (k == 0 ? r.size1 : r.size2) = s.coreSize + s.votedCols.size();
            if (keepSides) {
                Members& side = k == 0 ? r.side1 : r.side2;
                side.clear();
                side.reserve(s.coreSize + s.votedCols.size());
                for (std::size_t q = 0; q < s.joined.size(); ++q)
                    if (!s.trimmed[q]) side.push_back(ids[s.joined[q]]);
                for (std::size_t v = 0; v < p.voters.size(); ++v)
                    if ((p.toSide1[v] != 0) == (k == 0)) side.push_back(ids[p.voters[v]]);
            }
            auto& cols = p.side[k].votedCols;
            std::sort(cols.begin(), cols.end());
            for (std::size_t q = 0; q < cols.size(); ++q)
                tasks.push_back({cols[q] + 1, static_cast<std::uint32_t>(d), static_cast<std::uint32_t>(q),
                                 static_cast<std::uint32_t>(k)});
        }
    }
}

void DivisionSearch::Impl::sumVotersPairs(Scratch& scratch) const {
    std::vector<Pending>& batch = scratch.batch;
    std::vector<RowTask>& tasks = scratch.tasks;
    sortTasks(scratch, m);
    for (const RowTask& t : tasks) {
        Pending& p = batch[t.item];
        const float* row = m.row(t.row);
        const auto& own = p.side[t.kind].votedCols;
        // Each pair within a side once: the lower id's column in the higher's row.
        p.votersPairs[t.kind] += exactRowSum<true>(row, own.data(), t.index);
        p.terms += static_cast<long long>(t.index);
        if (t.kind == 0) {
            const auto& other = p.side[1].votedCols;
            p.votersBetween += exactRowSum<true>(row, other.data(), other.size());
            p.terms += static_cast<long long>(other.size());
        }
    }
}

void DivisionSearch::Impl::score(std::size_t count, Scratch& scratch, DivisionResult* out) const {
    std::vector<Pending>& batch = scratch.batch;
    for (std::size_t d = 0; d < count; ++d) {
        Pending& p = batch[d];
        DivisionResult& r = out[d];
        ExactSum tri[2];
        for (int k = 0; k < 2; ++k) {
            const auto& s = p.side[k];
            // KxK = (the core members' getAvg sums) - KxT, where KxT is the
            // trimmed voters' sums against their own side's core.
            ExactSum kk = 0, diagonal = 0, kv = 0;
            for (std::size_t q = 0; q < s.joined.size(); ++q)
                if (!s.trimmed[q]) {
                    kk += s.joinedSum[q];
                    const int id = ids[s.joined[q]];
                    diagonal += exactTerm(m.at(id, id));
                }
            const std::size_t first = k == 0 ? 0 : p.side[0].trimmedCols.size();
            for (std::size_t t = 0; t < s.trimmedCols.size(); ++t) kk -= p.voteSum[k][first + t];
            for (std::size_t v = 0; v < p.voters.size(); ++v)
                if ((p.toSide1[v] != 0) == (k == 0)) kv += p.voteSum[k][v];
            tri[k] = (kk - diagonal) / 2 + kv + p.votersPairs[k];
        }

        // Between: J1xJ2 from the cross sums, less T1xJ2, less T2xK1, gives
        // K1xK2; then the voters against the other side's core, and the
        // voters' pairs across.
        ExactSum between = 0;
        for (std::size_t g : p.groupsOf[0])
            for (std::size_t h : p.groupsOf[1]) between += W[g * groups + h];
        const auto& s1 = p.side[0];
        for (std::size_t q = 0; q < s1.joined.size(); ++q)
            if (s1.trimmed[q]) between -= total[s1.joined[q]] - s1.joinedSum[q];
        for (std::size_t t = 0; t < p.side[1].trimmedCols.size(); ++t)
            between -= p.voteSum[0][s1.trimmedCols.size() + t];
        for (std::size_t v = 0; v < p.voters.size(); ++v) between += p.voteSum[p.toSide1[v] ? 1 : 0][v];
        between += p.votersBetween;

        setScores(r, exactToSingle(between), exactToSingle(tri[0]), exactToSingle(tri[1]));
        r.terms = p.terms;
    }
}

// The stages of a batch for one division of a small node, on its own terms
// and in 64-bit sums: the same sums, so the same bits.
void DivisionSearch::Impl::evaluateSmall(const std::vector<int>& line, SmallScratch& s, DivisionResult& r,
                                         bool keepSides) const {
    SmallDivision d;
    if (!placeGroups(line, s, d)) {
        // A group named twice joins its rows twice, which the lists sized by
        // the node cannot hold; the general stages take it.
        const std::vector<int>* one = &line;
        evaluateStages(&one, 1, &r, keepSides);
        return;
    }
    sumJoinedSmall(s, d);
    for (int k = 0; k < 2; ++k) trimSmall(k, s, d);
    sumVotersSmall(s, d);
    voteSmall(s, d);
    sumVotersPairsSmall(s, d);
    scoreSmall(s, d, r, keepSides);
}

bool DivisionSearch::Impl::placeGroups(const std::vector<int>& line, SmallScratch& s, SmallDivision& d) const {
    std::fill(s.onSide1.begin(), s.onSide1.begin() + static_cast<std::ptrdiff_t>(groups), 0);
    for (int g : line) {
        if (g < 1 || static_cast<std::size_t>(g) > groups) throwBadGroup(g, groups);
        const auto group = static_cast<std::size_t>(g - 1);
        if (s.onSide1[group]) return false;
        s.onSide1[group] = 1;
        s.groupsOf[0][d.groups[0]++] = group;
    }
    for (std::size_t g = 0; g < groups; ++g)
        if (!s.onSide1[g]) s.groupsOf[1][d.groups[1]++] = g;
    return true;
}

void DivisionSearch::Impl::sumJoinedSmall(SmallScratch& s, const SmallDivision& d) const {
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

void DivisionSearch::Impl::trimSmall(int k, SmallScratch& s, SmallDivision& d) const {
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

void DivisionSearch::Impl::sumVotersSmall(SmallScratch& s, SmallDivision& d) const {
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

void DivisionSearch::Impl::voteSmall(SmallScratch& s, SmallDivision& d) const {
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

void DivisionSearch::Impl::sumVotersPairsSmall(const SmallScratch& s, SmallDivision& d) const {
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
void DivisionSearch::Impl::sumVotersPairsSymmetric(const SmallScratch& s, SmallDivision& d) const {
    const int few = d.won[0] <= d.won[1] ? 0 : 1;
    const std::uint64_t pairs = pairsOf(s.won[few].data(), d.won[few]);
    const std::uint64_t all = d.wonAll[0] + d.wonAll[1] - d.wonDiagonal[0] - d.wonDiagonal[1];
    const std::uint64_t across = d.wonAll[few] - 2 * pairs - d.wonDiagonal[few];
    d.pairs[few] = pairs;
    d.pairs[1 - few] = wrap(narrow(all) / 2) - pairs - across;
    d.between += across;
}

void DivisionSearch::Impl::scoreSmall(const SmallScratch& s, const SmallDivision& d, DivisionResult& r,
                                      bool keepSides) const {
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

std::size_t DivisionSearch::heldBytes(std::size_t rows) {
    return rows <= kSmallRows ? rows * rows * sizeof(std::uint64_t) : 0;
}

std::size_t DivisionSearch::heldRoom(const SimMatrix& m) {
    const auto n = static_cast<std::size_t>(m.size());
    return std::max(n * n * sizeof(float) / 16, std::size_t{2} << 20);
}

bool DivisionSearch::Impl::holdSmall() {
    const std::size_t n = ids.size();
    if (n > kSmallRows) return false;
    const int threads = constructionThreads(n);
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
    // The general stages (a line naming a group twice takes them) and the
    // node's totals start from the same sums at full width.
    sumHeldRows(threads);
    small = true;
    return true;
}

void DivisionSearch::Impl::sumHeldRows(int threads) {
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

DivisionSearch::DivisionSearch(const SimMatrix& m, std::vector<Members> cores, Members residue,
                               double scaleFactor) {
    auto impl = std::make_unique<Impl>(m);
    Impl& d = *impl;
    d.cores = std::move(cores);
    d.residue = std::move(residue);
    d.scaleFactor = scaleFactor;
    d.groups = d.cores.size();
    for (const auto& core : d.cores) {
        checkIds(m, core);
        d.start.push_back(d.ids.size());
        d.ids.insert(d.ids.end(), core.begin(), core.end());
    }
    checkIds(m, d.residue);
    d.start.push_back(d.ids.size());
    d.ids.insert(d.ids.end(), d.residue.begin(), d.residue.end());

    const std::size_t rows = d.ids.size();
    if (!d.holdSmall()) d.sumLarge();
    d.precomputeTerms = static_cast<long long>(rows) * static_cast<long long>(d.start[d.groups]);

    d.total.assign(rows, 0);
    for (std::size_t u = 0; u < rows; ++u)
        for (std::size_t g = 0; g < d.groups; ++g) d.total[u] += d.S[u * d.groups + g];

    d.W.assign(d.groups * d.groups, 0);
    for (std::size_t g = 0; g < d.groups; ++g)
        for (std::size_t u = d.start[g]; u < d.start[g + 1]; ++u)
            for (std::size_t h = 0; h < d.groups; ++h) d.W[g * d.groups + h] += d.S[u * d.groups + h];

    if (d.small) {
        for (ExactSum t : d.total) d.rowTotals.push_back(wrap(static_cast<std::int64_t>(t)));
        for (ExactSum w : d.W) d.crossSums.push_back(wrap(static_cast<std::int64_t>(w)));
    }
    impl_ = std::move(impl);
}

void DivisionSearch::Impl::sumLarge() {
    std::vector<std::vector<int>> coreCols(groups);
    for (std::size_t g = 0; g < groups; ++g)
        for (int id : cores[g]) coreCols[g].push_back(id - 1);

    const std::size_t rows = ids.size();
    std::vector<int> nodeCols(rows);
    for (std::size_t u = 0; u < rows; ++u) nodeCols[u] = ids[u] - 1;
    std::sort(nodeCols.begin(), nodeCols.end());
    // The search sums without clamping (ExactSum.h), so it first makes sure
    // that no similarity within the node needs it; the first such row wins.
    std::vector<std::size_t> badColumn(rows, SIZE_MAX);
    S.assign(rows * groups, 0);
    const int threads = constructionThreads(rows);
    parallelFor(rows, threads, [&](std::size_t begin, std::size_t end) {
        for (std::size_t u = begin; u < end; ++u) {
            const float* row = m.row(ids[u]);
            bool inRange = true;
            for (int c : nodeCols) inRange &= exactInRange(row[c]);
            if (!inRange) {
                for (std::size_t c = 0; c < rows && badColumn[u] == SIZE_MAX; ++c)
                    if (!exactInRange(row[nodeCols[c]])) badColumn[u] = static_cast<std::size_t>(nodeCols[c]);
                continue;
            }
            for (std::size_t g = 0; g < groups; ++g)
                S[u * groups + g] = exactRowSum<true>(row, coreCols[g].data(), coreCols[g].size());
        }
    });
    for (std::size_t u = 0; u < rows; ++u)
        if (badColumn[u] != SIZE_MAX)
            throw KalvonError("Error: the similarity of rows " + formatInt(ids[u]) + " and " +
                              formatInt(static_cast<long long>(badColumn[u] + 1)) + " is " +
                              formatSingle(m.at(ids[u], static_cast<int>(badColumn[u] + 1))) +
                              ", outside -32767 to 32767");
}

DivisionSearch::~DivisionSearch() = default;

int DivisionSearch::coreCount() const { return static_cast<int>(impl_->groups); }

long long DivisionSearch::precomputeTerms() const { return impl_->precomputeTerms; }

DivisionResult DivisionSearch::evaluate(const std::vector<int>& side1Groups) const {
    DivisionResult result;
    const std::vector<int>* line = &side1Groups;
    impl_->evaluateBatch(&line, 1, &result, true);
    return result;
}

std::vector<DivisionResult> DivisionSearch::evaluateAll(const std::vector<std::vector<int>>& lines) const {
    return evaluateAll(lines, 0);
}

std::vector<DivisionResult> DivisionSearch::evaluateAll(const std::vector<std::vector<int>>& lines,
                                                        int threads) const {
    std::vector<const std::vector<int>*> pointers;
    for (const auto& line : lines) pointers.push_back(&line);
    std::vector<DivisionResult> results(lines.size());
    impl_->evaluateAll(pointers.data(), lines.size(), results.data(), threads, true);
    return results;
}

void DivisionSearch::evaluateScores(const std::vector<int>* const* lines, std::size_t count, DivisionResult* out,
                                    int threads, const std::function<void(std::size_t, std::size_t)>* then) const {
    impl_->evaluateAll(lines, count, out, threads, false, then);
}

void DivisionSearch::Impl::evaluateAll(const std::vector<int>* const* lines, std::size_t count, DivisionResult* out,
                                       int threads, bool keepSides,
                                       const std::function<void(std::size_t, std::size_t)>* then) const {
    if (count == 0) return;
    // Each result goes to its own slot; a failure is kept and rethrown for the
    // first failing batch, as a one-thread run would meet it.
    // A division in flight holds about 48 bytes per node row. Larger batches
    // read each matrix row for more divisions at once, so the batches of all
    // threads together share up to 8 MB, and no more than heldRoom, so that
    // they stay small beside the matrix; and there are batches enough for
    // every thread.
    const int workers = std::max(1, std::min(threadCount(threads), static_cast<int>(count)));
    const std::size_t perDivision = 48 * std::max<std::size_t>(ids.size(), 1);
    const std::size_t share = (count + static_cast<std::size_t>(workers) - 1) / static_cast<std::size_t>(workers);
    const std::size_t room = std::min(DivisionSearch::heldRoom(m), std::size_t{8} << 20);
    const std::size_t batch =
        std::clamp<std::size_t>(std::min(room / (perDivision * static_cast<std::size_t>(workers)), share), 1, 16);
    const std::size_t batches = (count + batch - 1) / batch;
    if (batches == 1) {
        evaluateBatch(lines, count, out, keepSides);
        if (then) (*then)(0, count);
        return;
    }
    std::vector<std::exception_ptr> failures(batches);
    // Each thread takes the next batch not yet taken: a worker woken late
    // finds the work done by those that came first, instead of holding up
    // the call with a share fixed in advance. A batch fills its own results,
    // so who evaluates it changes no bit.
    std::atomic<std::size_t> next{0};
    const int takers = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(workers), batches));
    parallelFor(static_cast<std::size_t>(takers), takers, [&](std::size_t, std::size_t) {
        for (std::size_t b; (b = next.fetch_add(1, std::memory_order_relaxed)) < batches;) {
            const std::size_t first = b * batch;
            try {
                const std::size_t size = std::min(batch, count - first);
                evaluateBatch(lines + first, size, out + first, keepSides);
                if (then) (*then)(first, first + size);
            } catch (...) {
                failures[b] = std::current_exception();
            }
        }
    });
    for (auto& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

} // namespace kalvon

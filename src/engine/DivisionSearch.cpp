#include "engine/DivisionSearch.h"
#include "engine/SmallNodeSearch.h"
#include "platform/ParallelFor.h"

#include "engine/ExactSum.h"
#include "platform/Error.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <atomic>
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

void throwBadGroup(int g, std::size_t groups) {
    throw KalvonError("Error: group " + std::to_string(g) + " of a division is not among the " +
                      std::to_string(groups) + " cores");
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
// division at a time, on a copy of its own terms (SmallNodeSearch).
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

    // The node's search on its own terms where it is small (SmallNodeSearch.h).
    SmallNodeSearch small;

    // S of any node, on the worker pool where it is large; throws for a
    // similarity beyond the exact range.
    void sumLarge(int threads);

    const ExactSum* sums(std::size_t u) const { return S.data() + u * groups; }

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
    if (!small.held()) {
        evaluateStages(lines, count, out, keepSides);
        return;
    }
    // A line the held terms cannot take goes through the stages alone, in
    // its turn, so that a failure comes where a one-by-one run meets it.
    std::size_t d = 0;
    while ((d += small.evaluate(lines + d, count - d, out + d, keepSides)) < count) {
        evaluateStages(lines + d, 1, out + d, keepSides);
        ++d;
    }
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

std::size_t DivisionSearch::heldBytes(std::size_t rows) {
    return rows <= SmallNodeSearch::kMaxRows ? rows * rows * sizeof(std::uint64_t) : 0;
}

std::size_t DivisionSearch::heldRoom(const SimMatrix& m) {
    const auto n = static_cast<std::size_t>(m.size());
    return std::max(n * n * sizeof(float) / 16, std::size_t{2} << 20);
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
    const int threads = constructionThreads(rows);
    if (!d.small.hold(m, d.ids, d.start, scaleFactor, threads, d.S)) d.sumLarge(threads);
    d.precomputeTerms = static_cast<long long>(rows) * static_cast<long long>(d.start[d.groups]);

    d.total.assign(rows, 0);
    for (std::size_t u = 0; u < rows; ++u)
        for (std::size_t g = 0; g < d.groups; ++g) d.total[u] += d.S[u * d.groups + g];

    d.W.assign(d.groups * d.groups, 0);
    for (std::size_t g = 0; g < d.groups; ++g)
        for (std::size_t u = d.start[g]; u < d.start[g + 1]; ++u)
            for (std::size_t h = 0; h < d.groups; ++h) d.W[g * d.groups + h] += d.S[u * d.groups + h];

    if (d.small.held()) d.small.takeTotals(d.total, d.W);
    impl_ = std::move(impl);
}

void DivisionSearch::Impl::sumLarge(int threads) {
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

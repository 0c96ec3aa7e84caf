/*
 * Picks the members to cut as singletons from a cluster file and writes the partition without
 * them. SingletonGen reads a count, the .mmp file and its companion .src table, turns the table
 * into profile rows (profilesOf), and pickSingletons scores members by their correlation to group
 * centroids, keeping the n lowest scores in a sorted fixed-length PickList through putSort.
 * withoutPicked then drops those members from every group. One Correlator's copy buffers are
 * reused for every correlation of a run.
 */
#include "clusters/Singletons.h"

#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "project/Correlation.h"
#include "project/ProjectFiles.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_set>

namespace kalvon {
namespace {

// True when every value equals the first; also true for an empty span, since the lambda is then
// never called.
bool flat(std::span<const double> values) {
    return std::all_of(values.begin(), values.end(), [&](double v) { return v == values[0]; });
}

// correlNoMissing on copies, so that the profiles and centroids stay as they
// are; nothing when the correlation does not exist. Callers skip flat series
// first, which is what makes correlNoMissing refuse; the catch is for series
// whose spread underflows.
class Correlator {
public:
    // Both spans are copied into the reused buffers a_ and b_ before each call.
    std::optional<double> operator()(std::span<const double> x, std::span<const double> y) {
        a_.assign(x.begin(), x.end());
        b_.assign(y.begin(), y.end());
        try {
            return correlNoMissing(a_, b_);
        } catch (const KalvonError&) {
            return std::nullopt;
        }
    }

private:
    std::vector<double> a_, b_;
};

// The mean of the members' profiles, nothing for an empty group.
std::optional<std::vector<double>> centroidOf(const Members& members, const ProfileMatrix& profiles) {
    if (members.empty()) return std::nullopt;
    std::vector<double> sum(profiles.columns(), 0.0);
    for (int m : members) {
        const auto row = profiles.row(static_cast<std::size_t>(m));
        for (std::size_t c = 0; c < sum.size(); ++c) sum[c] += row[c];
    }
    for (double& v : sum) v /= static_cast<double>(members.size());
    return sum;
}

// The mean correlation of the members' profiles with their centroid. An empty group scores 0.0,
// not nothing. It gives nothing when the centroid or any member's profile is flat, or when any one
// correlation fails.
std::optional<double> homoAvg(const Members& members, const ProfileMatrix& profiles,
                              Correlator& correl) {
    const auto centroid = centroidOf(members, profiles);
    if (!centroid) return 0.0;
    if (flat(*centroid)) return std::nullopt;
    double sum = 0;
    for (int m : members) {
        const auto row = profiles.row(static_cast<std::size_t>(m));
        if (flat(row)) return std::nullopt;
        const auto r = correl(*centroid, row);
        if (!r) return std::nullopt;
        sum += *r;
    }
    return sum / static_cast<double>(members.size());
}

// A copy of members with every occurrence of m left out, in the original order.
Members without(const Members& members, int m) {
    Members rest;
    rest.reserve(members.size());
    for (int x : members)
        if (x != m) rest.push_back(x);
    return rest;
}

// The most data rows a member number can name.
constexpr std::size_t kMostRows = 32767;

std::string cutErrorText(const std::string& typed) {
    return "Error: the number of members to cut must be a whole number of 1 or more, not \"" +
           typed + "\"";
}

} // namespace

// Row r of the table (1-based) fills the slice starting at (r - 1) * columns, so the matrix is
// row-major with as many rows as the table.
ProfileMatrix profilesOf(const SourceTable& table) {
    if (table.columns == 0)
        throw KalvonError("Error: " + table.path + ", line 1: the header names no value column");
    const auto columns = static_cast<std::size_t>(table.columns);
    std::vector<double> values(table.rows() * columns);
    for (std::size_t r = 1; r <= table.rows(); ++r)
        rowValues(table, static_cast<int>(r), std::span<double>(values).subspan((r - 1) * columns, columns));
    return ProfileMatrix(table.rows(), columns, std::move(values));
}

// Keeps eleArr sorted ascending by score at a fixed length. newEle goes in front of the first
// entry whose score is strictly greater, shifting the later entries back and dropping the last
// one. It is discarded when no entry scores higher. Example: inserting 0.5 into [0.2, 0.5, 0.9]
// gives [0.2, 0.5, 0.5].
void putSort(PickList& eleArr, PickEntry newEle) {
    auto at = std::find_if(eleArr.begin(), eleArr.end(),
                           [&](const PickEntry& e) { return e.score > newEle.score; });
    if (at == eleArr.end()) return;
    std::move_backward(at, eleArr.end() - 1, eleArr.end());
    *at = newEle;
}

// Uses a fresh Correlator, so its buffers live only for this call.
std::optional<double> getHomoAvg(const Members& eleArr, const ProfileMatrix& fgrPtr) {
    Correlator correl;
    return homoAvg(eleArr, fgrPtr, correl);
}

PickList pickSingletons(const ProfileMatrix& profiles, const Partition& partition,
                        SingletonMode mode, std::size_t n) {
    PickList picks(n);
    Correlator correl;
    std::vector<std::optional<std::vector<double>>> centroids;
    centroids.reserve(partition.size());
    for (const Members& group : partition) {
        auto centroid = centroidOf(group, profiles);
        // A flat centroid correlates with nothing.
        if (centroid && flat(*centroid)) centroid.reset();
        centroids.push_back(std::move(centroid));
    }
    const auto profileOf = [&](int m) { return profiles.row(static_cast<std::size_t>(m)); };

    // Low scores are the ones kept, so each mode scores its most cuttable members lowest.
    switch (mode) {
    // Scores each member by its correlation with its own group's centroid, so the least correlated
    // members are picked.
    case SingletonMode::CutOutliers:
        for (std::size_t g = 0; g < partition.size(); ++g) {
            if (!centroids[g]) continue;
            for (int m : partition[g]) {
                if (flat(profileOf(m))) continue;
                if (const auto r = correl(*centroids[g], profileOf(m))) putSort(picks, {m, *r});
            }
        }
        break;
    // Scores a member only when removing it raises the group's mean, by h0 - h1, which is
    // negative, so the largest gain sorts first. Removing the sole member leaves an empty group,
    // which scores 0.0.
    case SingletonMode::HomoAvgMaximizer:
        for (const Members& group : partition) {
            const auto h0 = homoAvg(group, profiles, correl);
            if (!h0) continue;
            for (int m : group) {
                const auto h1 = homoAvg(without(group, m), profiles, correl);
                if (h1 && *h1 > *h0) putSort(picks, {m, *h0 - *h1});
            }
        }
        break;
    // Scores each member by the gap between its best and second-best positive correlation with any
    // centroid, its own included. Example: 0.7, 0.9, 0.2 gives best 0.9, second 0.7, score 0.2.
    // Correlations at or below 0 never count.
    case SingletonMode::CutConflict:
        for (const Members& group : partition) {
            for (int m : group) {
                if (flat(profileOf(m))) continue;
                double best = 0, second = 0;
                for (const auto& centroid : centroids) {
                    if (!centroid) continue;
                    const auto r = correl(*centroid, profileOf(m));
                    if (!r || *r <= second) continue;
                    if (*r > best) {
                        second = best;
                        best = *r;
                    } else {
                        second = *r;
                    }
                }
                putSort(picks, {m, std::fabs(best - second)});
            }
        }
        break;
    }
    return picks;
}

// Every picked member leaves every group. The groups keep their order and stay in place even when
// they end up empty.
Partition withoutPicked(const Partition& partition, const PickList& picked) {
    std::unordered_set<int> out;
    for (const PickEntry& e : picked) out.insert(e.member);
    Partition trimmed;
    trimmed.reserve(partition.size());
    for (const Members& group : partition) {
        Members kept;
        kept.reserve(group.size());
        for (int m : group)
            if (!out.count(m)) kept.push_back(m);
        trimmed.push_back(std::move(kept));
    }
    return trimmed;
}

void SingletonGen(Workbench& wb, SingletonMode mode) {
    const std::string typed = wb.platform.inputBox("#");
    // An empty answer, such as a cancelled box, ends the command quietly.
    if (typed.empty()) return;
    const auto n = tryParseInt32(typed);
    if (!n || *n < 1) throw KalvonError(cutErrorText(typed));

    const std::string path = OpenFile(wb, "Open Cluster File (*.mmp)", "|*.mmp");
    if (path.empty()) return;

    // The companion table: the cluster path up to the first "." of its file
    // name (folders may hold dots of their own), then ".src".
    const std::size_t nameStart = path.rfind('/') + 1; // npos + 1 is 0
    const std::string srcPath = path.substr(0, path.find('.', nameStart)) + ".src";
    const SourceTable table = readSourceTable(wb.files(), srcPath);
    const ProfileMatrix profiles = profilesOf(table);
    const Partition partition = readClusterFile(wb.files(), path);
    checkMembers(partition, path, table);
    std::size_t members = 0;
    for (const Members& group : partition) members += group.size();
    // Picks beyond the members are shown as empty entries. A list longer than
    // both the members and the most rows a member can name would only be a
    // box of empty entries too large to hold.
    if (static_cast<std::size_t>(*n) > std::max<std::size_t>(members, kMostRows)) {
        throw KalvonError("Error: " + path + " holds " + formatInt(static_cast<long long>(members)) +
                          " members; cannot cut " + typed);
    }

    const PickList picks = pickSingletons(profiles, partition, mode, static_cast<std::size_t>(*n));
    std::string text;
    // Each pick is shown as "member:score, ", in ascending score order.
    for (const PickEntry& e : picks) text += formatInt(e.member) + ":" + formatDouble(e.score) + ", ";
    wb.platform.messageBox(text);

    // The last three characters ("mmp") are replaced with "tr", the count exactly as typed, and
    // ".mmp". Example: "x.mmp" cut by 5 becomes "x.tr5.mmp".
    const std::string trimmedPath = path.substr(0, path.size() - std::min<std::size_t>(3, path.size())) +
                                    "tr" + typed + ".mmp";
    writeClusterFile(wb.files(), trimmedPath, withoutPicked(partition, picks));
}

// Each menu command runs SingletonGen with one of the three scoring modes.
void cutOutliers_Click(Workbench& wb) { SingletonGen(wb, SingletonMode::CutOutliers); }
void minHomoAve_Click(Workbench& wb) { SingletonGen(wb, SingletonMode::HomoAvgMaximizer); }
void cutConflict_Click(Workbench& wb) { SingletonGen(wb, SingletonMode::CutConflict); }

} // namespace kalvon

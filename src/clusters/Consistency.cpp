#include "clusters/Consistency.h"

#include "clusters/ClusterFile.h"
#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "project/ProjectFiles.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace kalvon {
namespace {

// Member texts to dense ids, shared by every file of one command so that the
// pair counts compare integers, not texts.
class MemberIds {
public:
    int idOf(std::string_view text) {
        auto it = ids_.find(text);
        if (it != ids_.end()) return it->second;
        const int id = static_cast<int>(ids_.size());
        ids_.emplace(std::string(text), id);
        texts_.emplace_back(text);
        return id;
    }
    std::size_t size() const { return ids_.size(); }
    const std::string& textOf(int id) const { return texts_[static_cast<std::size_t>(id)]; }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, int, Hash, std::equal_to<>> ids_;
    std::vector<std::string> texts_;
};

// The members shown of those found in one clustering only.
constexpr std::size_t kMembersShown = 10;

// One cluster file as the comparison needs it. A bad line is kept as its
// message and thrown only when the file is compared, after the line-count
// warning, as a reader that counts the lines first would report it.
struct LoadedClusters {
    long lines = 0;
    IdGroups groups;
    std::string error;
};

// Compares cluster files, reading each file once however often it is used.
class ConsistencyRun {
public:
    explicit ConsistencyRun(Platform& platform) : platform_(platform) {}

    std::string compare(const std::string& f1, const std::string& f2) {
        if (f1.empty() || f2.empty()) return {};
        const LoadedClusters& a = load(f1);
        const LoadedClusters& b = load(f2);
        if (a.lines != b.lines) platform_.messageBox("Warning: Unbalanced Data!");
        if (!a.error.empty()) throw KalvonError(a.error);
        if (!b.error.empty()) throw KalvonError(b.error);
        checkSameMembers(f1, a, f2, b);
        return consistencyText(countPairs(a.groups, b.groups, ids_.size()));
    }

private:
    // Pair counts of two clusterings of different members mean nothing (the
    // pairs "in neither" can come out negative): such a comparison is
    // refused, naming members that stand in one of them only.
    void checkSameMembers(const std::string& f1, const LoadedClusters& a, const std::string& f2,
                          const LoadedClusters& b) const {
        std::vector<char> inA(ids_.size(), 0), inB(ids_.size(), 0);
        for (const auto& group : a.groups)
            for (int id : group) inA[static_cast<std::size_t>(id)] = 1;
        for (const auto& group : b.groups)
            for (int id : group) inB[static_cast<std::size_t>(id)] = 1;
        const std::string onlyA = membersOnlyIn(a, inB);
        const std::string onlyB = membersOnlyIn(b, inA);
        if (onlyA.empty() && onlyB.empty()) return;
        std::string message = "Error: " + f1 + " and " + f2 + " do not cluster the same members";
        if (!onlyA.empty()) message += "; only in " + f1 + ": " + onlyA;
        if (!onlyB.empty()) message += "; only in " + f2 + ": " + onlyB;
        throw KalvonError(message);
    }

    // The members of x missing from `other`, in file order, the first
    // kMembersShown of them and the count of the rest.
    std::string membersOnlyIn(const LoadedClusters& x, const std::vector<char>& other) const {
        std::vector<char> listed(ids_.size(), 0);
        std::string text;
        std::size_t count = 0;
        for (const auto& group : x.groups) {
            for (int id : group) {
                const auto i = static_cast<std::size_t>(id);
                if (other[i] || listed[i]) continue;
                listed[i] = 1;
                if (++count > kMembersShown) continue;
                if (!text.empty()) text += ", ";
                text += ids_.textOf(id);
            }
        }
        if (count > kMembersShown)
            text += " and " + formatInt(static_cast<long long>(count - kMembersShown)) + " more";
        return text;
    }

    const LoadedClusters& load(const std::string& path) {
        auto it = cache_.find(path);
        if (it != cache_.end()) return it->second;
        LoadedClusters loaded;
        {
            LineReader in(platform_.files(), path);
            std::string line;
            while (in.next(line)) ++loaded.lines;
        }
        std::vector<std::string> lists;
        try {
            lists = readClusterLists(platform_.files(), path);
        } catch (const KalvonError& e) {
            loaded.error = e.what();
        }
        std::vector<std::string_view> pieces;
        loaded.groups.reserve(lists.size());
        for (const std::string& list : lists) {
            splitViews(list, '^', pieces);
            std::vector<int> group;
            group.reserve(pieces.size());
            // The piece before the leading "^" is not a member.
            for (std::size_t k = 1; k < pieces.size(); ++k) group.push_back(ids_.idOf(pieces[k]));
            loaded.groups.push_back(std::move(group));
        }
        return cache_.emplace(path, std::move(loaded)).first->second;
    }

    Platform& platform_;
    MemberIds ids_;
    std::map<std::string, LoadedClusters> cache_;
};

std::int64_t pairsOf(std::size_t size) {
    const auto s = static_cast<std::int64_t>(size);
    return s * (s - 1) / 2;
}

bool shareAny(const std::vector<int>& x, const std::vector<int>& y) {
    auto i = x.begin(), j = y.begin();
    while (i != x.end() && j != y.end()) {
        if (*i == *j) return true;
        if (*i < *j) ++i;
        else ++j;
    }
    return false;
}

// A path of the form stem.NN.ext, its file name cut at its dots; folders may
// hold dots of their own.
struct SeriesName {
    std::string stem; // folder and the name up to its first "."
    std::string index;
};

std::optional<SeriesName> seriesName(const std::string& path) {
    const std::size_t nameStart = path.rfind('/') + 1; // npos + 1 is 0
    const std::vector<std::string> pieces = split(std::string_view(path).substr(nameStart), '.');
    if (pieces.size() != 3) return std::nullopt;
    return SeriesName{path.substr(0, nameStart) + pieces[0], pieces[1]};
}

// stem.07.mmp for 7 and width 2, stem.007.mmp for width 3, stem.123.mmp for
// 123: the index padded with zeros to the width of the index the user chose,
// so that x.001.mmp and x.1.mmp name their own series.
std::string seriesFile(const std::string& stem, int index, std::size_t width, const std::string& ext) {
    const std::string digits = formatInt(index);
    return stem + "." + std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits + ext;
}

std::string withTabs(std::string text) {
    std::replace(text.begin(), text.end(), '^', '\t');
    return text;
}

} // namespace

PairCounts countPairs(const IdGroups& a, const IdGroups& b, std::size_t idCount) {
    PairCounts counts;
    for (const auto& group : a) {
        counts.n += static_cast<std::int64_t>(group.size());
        counts.nA += pairsOf(group.size());
    }
    for (const auto& group : b) counts.nB += pairsOf(group.size());

    // The group of B each member stands in, -1 for none.
    std::vector<int> home(idCount, -1);
    bool overlapping = false;
    for (std::size_t g = 0; g < b.size(); ++g) {
        for (int id : b[g]) {
            if (home[id] < 0) home[id] = static_cast<int>(g);
            else if (home[id] != static_cast<int>(g)) overlapping = true;
        }
    }

    if (!overlapping) {
        // Positions of one A group that fall into one B group pair up there.
        std::vector<std::int64_t> inGroup(b.size(), 0);
        std::vector<int> touched;
        for (const auto& group : a) {
            for (int id : group) {
                const int h = home[id];
                if (h < 0) continue;
                if (inGroup[h]++ == 0) touched.push_back(h);
            }
            for (int h : touched) {
                counts.nAB += inGroup[h] * (inGroup[h] - 1) / 2;
                inGroup[h] = 0;
            }
            touched.clear();
        }
        return counts;
    }

    // A member in several groups of B: a pair counts once when any group of B
    // holds both.
    std::vector<std::vector<int>> homes(idCount);
    for (std::size_t g = 0; g < b.size(); ++g) {
        for (int id : b[g]) {
            auto& list = homes[id];
            if (list.empty() || list.back() != static_cast<int>(g)) list.push_back(static_cast<int>(g));
        }
    }
    for (const auto& group : a) {
        for (std::size_t p = 0; p < group.size(); ++p) {
            for (std::size_t q = p + 1; q < group.size(); ++q) {
                if (shareAny(homes[group[p]], homes[group[q]])) ++counts.nAB;
            }
        }
    }
    return counts;
}

std::string consistencyText(const PairCounts& counts) {
    const double n = static_cast<double>(counts.n);
    const double pairs = n * (n - 1) / 2;
    const double nA = static_cast<double>(counts.nA);
    const double nAB = static_cast<double>(counts.nAB);
    const double neither = pairs - nA - static_cast<double>(counts.nB) + nAB;
    // Fewer than two members leave no pair, so none on which A and B differ.
    const double r = pairs > 0 ? 100 * (nAB + neither) / pairs : 100;
    return "^" + formatInt(counts.nAB) + "^" + formatInt(counts.nB - counts.nAB) + "^" +
           formatDouble(nA - nAB) + "^" + formatDouble(neither) + "^" + formatDouble(r) + "^" +
           formatInt(counts.n) + "^" + formatDouble(nA) + "^" + formatInt(counts.nB);
}

std::string clusterConsistancyCheck(Platform& platform, const std::string& f1,
                                    const std::string& f2) {
    ConsistencyRun run(platform);
    return run.compare(f1, f2);
}

void clConsistancy_Click(Workbench& wb) {
    const std::string f1 = OpenFile(wb, "Open File 1 (*.mmp)", "|*.mmp");
    const std::string f2 = OpenFile(wb, "Open File to compare to " + f1 + " (*.mmp)", "|*.mmp");
    if (f1.empty() || f2.empty()) return;

    ConsistencyRun run(wb.platform);
    const auto s1 = seriesName(f1);
    const auto s2 = seriesName(f2);
    std::optional<std::int16_t> i1, i2;
    if (s1 && s2 && s1->stem == s2->stem) {
        i1 = tryParseInt16(s1->index);
        i2 = tryParseInt16(s2->index);
    }
    // Wide: the square of two 16-bit indexes far apart overflows an int.
    const auto gap = i1 && i2 ? std::int64_t{*i1} - std::int64_t{*i2} : 0;
    const bool series = gap * gap > 1;
    if (!series) {
        std::string text = run.compare(f1, f2);
        std::replace(text.begin(), text.end(), '^', '\n');
        wb.platform.messageBox(text);
        return;
    }

    const int lo = std::min<int>(*i1, *i2);
    const int hi = std::max<int>(*i1, *i2);
    const std::size_t width = s1->index.size();
    LineWriter out(wb.files(), seriesFile(s1->stem, 0, std::max<std::size_t>(width, 2), ".cst"));
    for (int n = lo; n <= hi; ++n) {
        for (int m = lo; m <= hi; ++m) {
            wb.platform.setStatus(2, formatInt(m) + "/" + formatInt(n) + "/" + formatInt(hi));
            if (m > n) {
                out.writeLine(withTabs(run.compare(seriesFile(s1->stem, n, width, ".mmp"),
                                                   seriesFile(s1->stem, m, width, ".mmp"))));
            }
        }
    }
    out.close();
}

void batchGen_Click(Workbench& wb) {
    struct DataSet {
        std::string folder;
        std::string folderLetter;
        std::string stemLetter;
    };
    const DataSet dataSets[] = {
        {siteFolder(siteFolder(wb.RootDir, wb.sites.secondWorkspace), wb.sites.secondDataSet), "F",
         "f"},
        {siteFolder(siteFolder(wb.RootDir, wb.sites.firstWorkspace), wb.sites.firstDataSet), "Y",
         "y"},
    };
    constexpr int kReplicates = 30;
    int position = 0;
    for (const DataSet& set : dataSets) {
        ++position;
        for (int n = 1; n <= 5; ++n) {
            const std::string k = formatInt(10 * n);
            const std::string folder = set.folder + set.folderLetter + k + "/";
            for (const std::string& suffix : {std::string(), "_K_G" + k, "_SOM_G1-" + k}) {
                const std::string stem = folder + set.stemLetter + k + suffix;
                // Each series has its own members; a fresh run keeps the
                // cache to one series.
                ConsistencyRun run(wb.platform);
                LineWriter out(wb.files(), seriesFile(stem, 0, 2, ".cst"));
                for (int m = 1; m <= kReplicates; ++m) {
                    for (int v = m + 1; v <= kReplicates; ++v) {
                        wb.platform.setStatus(2, formatInt(position) + "/" + formatInt(n) + "/" +
                                                     suffix + "/" + formatInt(m) + "/" +
                                                     formatInt(v));
                        out.writeLine(withTabs(run.compare(seriesFile(stem, m, 2, ".mmp"),
                                                           seriesFile(stem, v, 2, ".mmp"))));
                    }
                }
                out.close();
            }
        }
    }
}

} // namespace kalvon

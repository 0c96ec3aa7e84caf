#include "engine/GroupLists.h"

#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/ParallelFor.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>

namespace kalvon {
namespace {

// FindMinIndex's start value: nothing at or above it is ever the minimum.
constexpr double kMinStart = 99999999.9;

} // namespace

void checkIds(const SimMatrix& m, const Members& ids) {
    for (int id : ids)
        if (id < 1 || id > m.size())
            throw KalvonError("Error: row id " + formatInt(id) + " is outside the matrix of " +
                              formatInt(m.size()) + " rows");
}

Members subtractMembers(const Members& s1, const Members& s2) {
    Members sorted(s2);
    std::sort(sorted.begin(), sorted.end());
    Members out;
    out.reserve(s1.size());
    for (int id : s1)
        if (!std::binary_search(sorted.begin(), sorted.end(), id)) out.push_back(id);
    return out;
}

float singleViaSingleText(float x) {
    char buffer[32];
    char* end = formatSingleTo(buffer, x);
    float value = x;
    std::from_chars(buffer, end, value);
    return value;
}

float singleViaDoubleText(double x) {
    // The text holds x to 15 digits, within 5E-15 of it relatively; when x
    // lies further than twice that from either midpoint to the singles
    // beside its nearest one, the text reads back as that single, and no
    // text need be written. Off the normal range of singles, and near a
    // midpoint, the text decides.
    const float nearest = static_cast<float>(x);
    const double magnitude = std::fabs(x);
    if (magnitude >= 2.0 * static_cast<double>(std::numeric_limits<float>::min()) &&
        magnitude <= 0.5 * static_cast<double>(std::numeric_limits<float>::max())) {
        const double f = nearest;
        const double below = (f + static_cast<double>(std::nextafter(nearest, -INFINITY))) / 2;
        const double above = (f + static_cast<double>(std::nextafter(nearest, INFINITY))) / 2;
        const double margin = 1e-14 * magnitude;
        if (x - below > margin && above - x > margin) return nearest;
    }
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 15);
    float value = static_cast<float>(x);
    std::from_chars(buffer, result.ptr, value);
    return value;
}

float memberMean(ExactSum sum, std::size_t n) {
    return static_cast<float>(exactToDouble(sum - kExactOne) / static_cast<double>(n));
}

float memberAverage(ExactSum sum, std::size_t n) { return singleViaSingleText(memberMean(sum, n)); }

namespace {

// How many members a group of n loses to its core: none below four members,
// else n - Int(scaleFactor * n), the product in double from the factor as
// passed (so a single 0.9 keeps 8 of 10). Zero or less means none.
double removalCount(std::size_t n, double scaleFactor) {
    if (n < 4) return 0;
    return static_cast<double>(n) - std::floor(scaleFactor * static_cast<double>(n));
}

} // namespace

std::vector<char> cutMask(const std::vector<float>& values, std::size_t n, double scaleFactor) {
    std::vector<char> removed(n, 0);
    const double removals = removalCount(n, scaleFactor);
    if (!(removals > 0)) return removed;

    // Repeatedly taking the first smallest is taking a prefix of the order by
    // (value, position) among the values FindMinIndex can pick.
    std::vector<std::size_t> order;
    order.reserve(n);
    for (std::size_t k = 0; k < n && k < values.size(); ++k)
        if (static_cast<double>(values[k]) < kMinStart) order.push_back(k);
    const std::size_t take =
        removals >= static_cast<double>(order.size()) ? order.size() : static_cast<std::size_t>(removals);
    auto byValue = [&](std::size_t x, std::size_t y) {
        return values[x] < values[y] || (values[x] == values[y] && x < y);
    };
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(take), order.end(), byValue);
    for (std::size_t k = 0; k < take; ++k) removed[order[k]] = 1;
    return removed;
}

namespace {

// A mean and its position as one integer that orders as (mean, position) do,
// so the cut compares plain integers: the float's bits made monotone, -0
// taken as +0 (the two compare equal), then the position.
std::uint64_t meanKey(float mean, std::size_t position) {
    std::uint32_t bits;
    const float value = mean + 0.0f;
    std::memcpy(&bits, &value, sizeof bits);
    bits = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
    return (static_cast<std::uint64_t>(bits) << 32) | static_cast<std::uint32_t>(position);
}

std::size_t keyPosition(std::uint64_t key) { return static_cast<std::size_t>(key & 0xffffffffu); }

// Up to this many keys a quickselect without branches on the keys beats
// std::nth_element, whose partition mispredicts about every other key; the
// many small groups of a tree's lower levels are cut thousands of times.
constexpr std::size_t kSmallSelect = 256;

// Leaves the take smallest of keys[0..count) (distinct, take < count) in
// keys[0..take) and the next smallest in keys[take], as nth_element does.
void selectSmallest(std::uint64_t* keys, std::size_t count, std::size_t take) {
    // A few removals (a group of a dozen members loses two or three): as
    // many passes for the least key left, and one for the next.
    if (take < 6) {
        for (std::size_t i = 0; i <= take; ++i) {
            std::size_t least = i;
            std::uint64_t best = keys[i];
            for (std::size_t j = i + 1; j < count; ++j) {
                const std::uint64_t x = keys[j];
                least = x < best ? j : least;
                best = x < best ? x : best;
            }
            keys[least] = keys[i];
            keys[i] = best;
        }
        return;
    }
    std::size_t lo = 0, hi = count;
    while (hi - lo > 1) {
        // The median of the first, middle and last key, moved to the end.
        const std::size_t mid = lo + (hi - lo) / 2;
        if (keys[mid] < keys[lo]) std::swap(keys[mid], keys[lo]);
        if (keys[hi - 1] < keys[lo]) std::swap(keys[hi - 1], keys[lo]);
        if (keys[mid] < keys[hi - 1]) std::swap(keys[mid], keys[hi - 1]);
        const std::uint64_t pivot = keys[hi - 1];
        std::size_t store = lo;
        for (std::size_t i = lo; i + 1 < hi; ++i) {
            const std::uint64_t x = keys[i];
            keys[i] = keys[store];
            keys[store] = x;
            store += x < pivot ? 1 : 0;
        }
        keys[hi - 1] = keys[store];
        keys[store] = pivot;
        if (store == take) return;
        if (store < take) lo = store + 1;
        else hi = store;
    }
}

} // namespace

void cutMaskOfMeans(const float* means, std::size_t n, double scaleFactor, char* removed, std::uint64_t* keys) {
    std::fill(removed, removed + n, 0);
    const double removals = removalCount(n, scaleFactor);
    if (!(removals > 0)) return;

    std::size_t eligible = 0;
    for (std::size_t k = 0; k < n; ++k)
        if (means[k] < 9e7f || static_cast<double>(singleViaSingleText(means[k])) < kMinStart)
            keys[eligible++] = meanKey(means[k], k);
    const std::size_t take =
        removals >= static_cast<double>(eligible) ? eligible : static_cast<std::size_t>(removals);
    if (take < eligible && take > 0) {
        std::uint64_t* const cut = keys + take;
        if (eligible <= kSmallSelect) selectSmallest(keys, eligible, take);
        else std::nth_element(keys, cut, keys + eligible);
        const std::size_t last = keyPosition(*std::max_element(keys, cut));
        const std::size_t kept = keyPosition(*cut);
        // When the texts of the last value removed and the first one kept
        // differ, the cut by texts is the cut by values. Values further apart
        // than many steps of the seventh digit have different texts without
        // writing them.
        const double removedMean = means[last], keptMean = means[kept];
        const bool apart = keptMean - removedMean > 1e-5 * std::max(std::fabs(removedMean), std::fabs(keptMean));
        if (!apart && !(singleViaSingleText(means[last]) < singleViaSingleText(means[kept]))) {
            std::vector<float> values(n);
            for (std::size_t k = 0; k < n; ++k) values[k] = singleViaSingleText(means[k]);
            const std::vector<char> byTexts = cutMask(values, n, scaleFactor);
            std::copy(byTexts.begin(), byTexts.end(), removed);
            return;
        }
    }
    for (std::size_t k = 0; k < take; ++k) removed[keyPosition(keys[k])] = 1;
}

std::vector<char> cutMaskOfMeans(const std::vector<float>& means, std::size_t n, double scaleFactor) {
    std::vector<char> removed(n);
    std::vector<std::uint64_t> keys(n);
    cutMaskOfMeans(means.data(), n, scaleFactor, removed.data(), keys.data());
    return removed;
}

Members trimCore(const SimMatrix& m, const Members& group, double scaleFactor, int threads) {
    checkIds(m, group);
    if (group.size() < 4) return group;
    const std::vector<int> cols = memberColumns(group);
    std::vector<float> means(group.size());
    // Each mean is its own exact sum, so the core does not depend on threads.
    parallelFor(group.size(), threads, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k)
            means[k] = memberMean(exactRowSum(m.row(group[k]), cols.data(), cols.size()), group.size());
    });
    const std::vector<char> removed = cutMaskOfMeans(means, group.size(), scaleFactor);
    Members kept;
    kept.reserve(group.size());
    for (std::size_t k = 0; k < group.size(); ++k)
        if (!removed[k]) kept.push_back(group[k]);
    return kept;
}

float matSum(const SimMatrix& m, const Members& s1, const Members& s2) {
    checkIds(m, s1);
    checkIds(m, s2);
    const std::vector<int> cols = memberColumns(s2);
    ExactSum total = 0;
    for (int i : s1) total += exactRowSum(m.row(i), cols.data(), cols.size());
    return exactToSingle(total);
}

float matTriSum(const SimMatrix& m, const Members& s) {
    checkIds(m, s);
    const std::vector<int> cols = memberColumns(s);
    ExactSum total = 0;
    // Each pair once: member j before member i in list order.
    for (std::size_t p = 1; p < s.size(); ++p) total += exactRowSum(m.row(s[p]), cols.data(), p);
    return exactToSingle(total);
}

MiiParts miiParts(float betweenSum, float triSum1, float triSum2, std::size_t size1,
                  std::size_t size2) {
    MiiParts parts;
    const double n1 = static_cast<double>(size1);
    const double n2 = static_cast<double>(size2);
    if (size1 > 0 && size2 > 0) parts.a = static_cast<double>(betweenSum) / (n1 * n2);
    const double p1 = n1 * (n1 - 1) / 2;
    const double p2 = static_cast<double>(static_cast<long long>(size2) * (static_cast<long long>(size2) - 1) / 2);
    parts.b = p1 == 0 ? 0.0 : static_cast<double>(triSum1) / p1;
    parts.c = p2 == 0 ? 0.0f : static_cast<float>(static_cast<double>(triSum2) / p2);
    parts.scored = size1 > 0 && size2 > 0 && p1 + p2 > 0 && parts.a != 0 && std::isfinite(parts.a);
    if (parts.scored)
        parts.mii = (p1 / (p1 + p2) * parts.b + p2 / (p1 + p2) * static_cast<double>(parts.c)) / parts.a;
    return parts;
}

std::string miiText(const MiiParts& parts) {
    return "^" + formatDouble(parts.mii) + "^" + formatDouble(parts.a) + "^" +
           formatDouble(parts.b) + "^" + formatSingle(parts.c);
}

bool votesForSide1(ExactSum sum1, std::size_t n1, ExactSum sum2, std::size_t n2) {
    return votesForSide1OfDoubles(exactToDouble(sum1), n1, exactToDouble(sum2), n2);
}

// ---- Text interfaces --------------------------------------------------------

std::string getMII(const SimMatrix& m, const std::string& s1, const std::string& s2) {
    const Members side1 = parseMemberList(s1);
    const Members side2 = parseMemberList(s2);
    return miiText(miiParts(matSum(m, side1, side2), matTriSum(m, side1), matTriSum(m, side2),
                            side1.size(), side2.size()));
}

} // namespace kalvon

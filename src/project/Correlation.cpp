#include "project/Correlation.h"

#include "platform/Error.h"
#include "platform/NumberText.h"
#include "project/Workbench.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace kalvon {
namespace {

// A series has no spread when all its values are equal. Tested on the values
// themselves, not on the centred sum of squares: a constant such as 0.1 does
// not centre to exact zeros, and its tiny leftovers would yield an arbitrary r.
template <typename Values>
bool allEqual(const Values& values) {
    for (const double v : values)
        if (v != *values.begin()) return false;
    return true;
}

constexpr const char* kNoSpread = "Error: correlation of a series without spread";

} // namespace

double correlNoMissing(std::span<double> a1, std::span<double> a2) {
    const std::size_t u = a1.size();
    if (u == 0 || a2.size() < u) throw KalvonError("Error: correlation of an empty series");
    if (allEqual(a1) || allEqual(a2.first(u))) throw KalvonError(kNoSpread);
    double m1 = 0, m2 = 0;
    for (std::size_t i = 0; i < u; ++i) {
        m1 += a1[i];
        m2 += a2[i];
    }
    m1 /= static_cast<double>(u);
    m2 /= static_cast<double>(u);
    double sxy = 0, sxx = 0, syy = 0;
    for (std::size_t i = 0; i < u; ++i) {
        a1[i] -= m1;
        a2[i] -= m2;
        sxy += a1[i] * a2[i];
        sxx += a1[i] * a1[i];
        syy += a2[i] * a2[i];
    }
    // A flat series has no correlation; say so rather than return NaN.
    if (sxx == 0 || syy == 0) throw KalvonError(kNoSpread);
    return sxy / std::sqrt(sxx * syy);
}

bool correlNoMissing(Platform& platform, const std::vector<std::string>& /*a1*/,
                     const std::vector<std::string>& /*a2*/, double& /*r*/) {
    // The routine takes series of doubles only; table fields are text, even
    // when they read as numbers, so they are refused before anything else.
    platform.messageBox("Parameters must have double types");
    return false;
}

void checkSliceBalance(Platform& platform, int ub1, int x1, int ub2, int x2) {
    if (ub2 - x2 == ub1 - x1) return;
    const std::string text = "Error: unbalanced data!" + std::to_string(ub1) + "-" + std::to_string(x1) +
                             ", " + std::to_string(ub2) + "-" + std::to_string(x2);
    // Going on would read past the second slice's end.
    if (ub2 - x2 < ub1 - x1) throw KalvonError(text);
    platform.messageBox(text);
}

double correlOfPresent(std::span<const double> a1, std::span<const double> a2) {
    assert(a2.size() >= a1.size());
    const std::size_t len = a1.size();
    int n = 0;
    double sum1 = 0, sum2 = 0;
    // Spread is judged on the complete pairs' values, as in allEqual.
    bool spread1 = false, spread2 = false;
    std::size_t first = len;
    for (std::size_t i = 0; i < len; ++i) {
        if (a1[i] == maxDouble || a2[i] == maxDouble) continue;
        if (first == len) first = i;
        spread1 = spread1 || a1[i] != a1[first];
        spread2 = spread2 || a2[i] != a2[first];
        ++n;
        sum1 += a1[i];
        sum2 += a2[i];
    }
    if (n == 0) throw KalvonError("Error: correlation without a complete pair of values");
    if (!spread1 || !spread2) throw KalvonError(kNoSpread);
    const double mean1 = sum1 / n, mean2 = sum2 / n;
    double s11 = 0, s22 = 0, s12 = 0;
    for (std::size_t i = 0; i < len; ++i) {
        if (a1[i] == maxDouble || a2[i] == maxDouble) continue;
        s11 += (a1[i] - mean1) * (a1[i] - mean1);
        s22 += (a2[i] - mean2) * (a2[i] - mean2);
        s12 += (a2[i] - mean2) * (a1[i] - mean1);
    }
    if (s11 == 0 || s22 == 0) throw KalvonError(kNoSpread);
    return s12 / std::sqrt(s22 * s11);
}

double getCorrel(Platform& platform, const std::vector<std::string>& a1, int x1,
                 const std::vector<std::string>& a2, int x2) {
    const int ub1 = static_cast<int>(a1.size()) - 1;
    const int ub2 = static_cast<int>(a2.size()) - 1;
    checkSliceBalance(platform, ub1, x1, ub2, x2);
    assert(x1 >= 0 && x2 >= 0);
    // A slice that starts past its array's end holds no pair.
    const int len = std::max(ub1 - x1 + 1, 0);
    std::vector<double> p(len, maxDouble), q(len);
    // The second slice is converted whole before any pair is looked at, so a
    // field that is no number fails even where the first slice is empty.
    for (int i = 0; i < len; ++i) {
        const std::string& f2 = a2[x2 + i];
        q[i] = f2.empty() ? maxDouble : parseDouble(f2);
    }
    for (int i = 0; i < len; ++i) {
        const std::string& f1 = a1[x1 + i];
        if (!f1.empty() && q[i] != maxDouble) p[i] = parseDouble(f1);
    }
    return correlOfPresent(p, q);
}

} // namespace kalvon

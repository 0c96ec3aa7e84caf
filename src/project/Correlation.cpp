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

double getCorrel(Platform& platform, const std::vector<std::string>& a1, int x1,
                 const std::vector<std::string>& a2, int x2) {
    const int ub1 = static_cast<int>(a1.size()) - 1;
    const int ub2 = static_cast<int>(a2.size()) - 1;
    if (ub2 - x2 != ub1 - x1) {
        const std::string text = "Error: unbalanced data!" + std::to_string(ub1) + "-" +
                                 std::to_string(x1) + ", " + std::to_string(ub2) + "-" +
                                 std::to_string(x2);
        // Going on would read past the second slice's end.
        if (ub2 - x2 < ub1 - x1) throw KalvonError(text);
        platform.messageBox(text);
    }
    assert(x1 >= 0 && x2 >= 0);
    // A slice that starts past its array's end holds no pair.
    const int len = std::max(ub1 - x1 + 1, 0);
    std::vector<double> p(len), q(len);
    std::vector<char> complete(len, 0);
    int n = 0;
    double sum1 = 0, sum2 = 0;
    // Spread is judged on the complete pairs' values, as in allEqual.
    bool spread1 = false, spread2 = false;
    int first = -1;
    // The second slice is converted whole before any pair is looked at, so a
    // field that is no number fails even where the first slice is empty.
    for (int i = 0; i < len; ++i) {
        const std::string& f2 = a2[x2 + i];
        q[i] = f2.empty() ? maxDouble : parseDouble(f2);
    }
    for (int i = 0; i < len; ++i) {
        const std::string& f1 = a1[x1 + i];
        if (f1.empty() || q[i] == maxDouble) continue;
        p[i] = parseDouble(f1);
        // A value equal to the missing marker counts as missing too.
        if (p[i] == maxDouble) continue;
        complete[i] = 1;
        if (first < 0) first = i;
        spread1 = spread1 || p[i] != p[first];
        spread2 = spread2 || q[i] != q[first];
        ++n;
        sum1 += p[i];
        sum2 += q[i];
    }
    if (n == 0) throw KalvonError("Error: correlation without a complete pair of values");
    if (!spread1 || !spread2) throw KalvonError(kNoSpread);
    const double mean1 = sum1 / n, mean2 = sum2 / n;
    double s11 = 0, s22 = 0, s12 = 0;
    for (int i = 0; i < len; ++i) {
        if (!complete[i]) continue;
        s11 += (p[i] - mean1) * (p[i] - mean1);
        s22 += (q[i] - mean2) * (q[i] - mean2);
        s12 += (q[i] - mean2) * (p[i] - mean1);
    }
    if (s11 == 0 || s22 == 0) throw KalvonError(kNoSpread);
    return s12 / std::sqrt(s22 * s11);
}

} // namespace kalvon

#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace kalvon {

// Matrix sums of the engine, accumulated exactly.
//
// Every similarity x counts as the integer x * 2^40 (truncated toward zero
// where x * 2^40 has a fraction, that is below 2^-16 in magnitude) and the
// counts are added as 128-bit integers. Integer addition is exact and
// associative, so a sum does not depend on the order of its terms: the text
// helpers, the fast division search and any number of threads give the same
// bits, and a sum may be formed from partial sums and differences ("the
// joined side minus its trimmed members") without any rounding. The grid step
// (about 9.1E-13) is far below a single's resolution of the sums and means
// that are stored, compared and printed; a single-precision running sum, by
// contrast, stops growing once it is about 2^24 times larger than its terms.
//
// Similarities are Pearson-based values within [-1, 1]. The text helpers
// clamp a value beyond +-kExactSumLimit (and count NaN as 0); the division
// search refuses a node holding one.
using ExactSum = __int128;

inline constexpr float kExactSumLimit = 32767.0f;
inline constexpr double kExactSumInverse = 1.0 / 1099511627776.0; // 2^-40

// The count of a similarity known to lie within +-kExactSumLimit.
inline std::int64_t exactTermInRange(float x) { return static_cast<std::int64_t>(x * 1099511627776.0f); }

// The count of any similarity.
inline std::int64_t exactTerm(float x) {
    if (!(x >= -kExactSumLimit && x <= kExactSumLimit)) x = x > 0 ? kExactSumLimit : (x < 0 ? -kExactSumLimit : 0.0f);
    return exactTermInRange(x);
}

// True when the similarity may go to exactTermInRange.
inline bool exactInRange(float x) { return x >= -kExactSumLimit && x <= kExactSumLimit; }

// The exact sum as the nearest double. Converting an integer rounds it to
// the nearest double whatever its width, so a sum that fits 64 bits (every
// sum of similarities within [-1, 1] over fewer than 2^23 terms) takes the
// machine's conversion instead of the far slower 128-bit one, to the same
// bits. The narrow forms take a sum already known to fit.
inline double narrowExactToDouble(std::int64_t s) { return static_cast<double>(s) * kExactSumInverse; }
inline double exactToDouble(ExactSum s) {
    const auto narrow = static_cast<std::int64_t>(s);
    if (static_cast<ExactSum>(narrow) == s) return narrowExactToDouble(narrow);
    return static_cast<double>(s) * kExactSumInverse;
}

// The exact sum rounded to a single, through the double.
inline float exactToSingle(ExactSum s) { return static_cast<float>(exactToDouble(s)); }
inline float narrowExactToSingle(std::int64_t s) { return static_cast<float>(narrowExactToDouble(s)); }

// The count of 1, the diagonal of the matrix.
inline constexpr ExactSum kExactOne = static_cast<ExactSum>(1) << 40;

// Sum of row[idx[k]] for k in [0, n), one term at a time: one matrix row
// (0-based columns) against a list of 0-based columns. InRange: every value
// is known to lie within +-kExactSumLimit.
template <bool InRange = false>
inline ExactSum scalarExactRowSum(const float* row, const int* idx, std::size_t n) {
    auto term = [](float x) { return InRange ? exactTermInRange(x) : exactTerm(x); };
    ExactSum total = 0;
    std::size_t k = 0;
    // Four 64-bit lanes for instruction-level parallelism, folded into the
    // 128-bit total every 1024 terms. A term is at most (2^15 - 1) * 2^40 in
    // magnitude and a lane takes at most 256 of them, so a lane stays within
    // (2^15 - 1) * 2^40 * 256 = 2^63 - 2^48 < 2^63. The last block's tail of
    // up to 3 terms has a lane of its own: added to a full lane it would
    // overflow it.
    while (k < n) {
        const std::size_t end = (n - k > 1024) ? k + 1024 : n;
        std::int64_t l0 = 0, l1 = 0, l2 = 0, l3 = 0, tail = 0;
        for (; k + 4 <= end; k += 4) {
            l0 += term(row[idx[k]]);
            l1 += term(row[idx[k + 1]]);
            l2 += term(row[idx[k + 2]]);
            l3 += term(row[idx[k + 3]]);
        }
        for (; k < end; ++k) tail += term(row[idx[k]]);
        total += static_cast<ExactSum>(l0) + l1 + l2 + l3 + tail;
    }
    return total;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define KALVON_EXACT_SUM_AVX512 1

// True when the processor has AVX-512 F and DQ, asked once per process.
inline bool avx512ExactSums() {
    static const bool has = [] {
        __builtin_cpu_init(); // needed where a static initialiser asks before the runtime has
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
    }();
    return has;
}

// scalarExactRowSum<true> eight terms at a time, to the same bits: only
// where avx512ExactSums(). A product by 2^40 is exact for a single within
// the range, and its conversion truncates toward zero as the cast does.
// The floats are loaded one by one: a gather is slower on the processors
// measured.
__attribute__((target("avx512f,avx512dq"))) inline ExactSum avx512ExactRowSum(const float* row, const int* idx,
                                                                                 std::size_t n) {
    const __m256 scale = _mm256_set1_ps(1099511627776.0f);
    ExactSum total = 0;
    std::size_t k = 0;
    // Eight 64-bit lanes, folded into the 128-bit total every 2048 terms:
    // a lane again takes at most 256 terms of at most (2^15 - 1) * 2^40, so
    // it stays within 2^63 - 2^48 < 2^63; the tail of up to 7 terms has a
    // lane of its own.
    while (k < n) {
        const std::size_t end = (n - k > 2048) ? k + 2048 : n;
        __m512i lanes = _mm512_setzero_si512();
        for (; k + 8 <= end; k += 8) {
            const __m256 x = _mm256_set_ps(row[idx[k + 7]], row[idx[k + 6]], row[idx[k + 5]], row[idx[k + 4]],
                                           row[idx[k + 3]], row[idx[k + 2]], row[idx[k + 1]], row[idx[k]]);
            lanes = _mm512_add_epi64(lanes, _mm512_cvttps_epi64(_mm256_mul_ps(x, scale)));
        }
        std::int64_t tail = 0;
        for (; k < end; ++k) tail += exactTermInRange(row[idx[k]]);
        alignas(64) std::int64_t lane[8];
        _mm512_store_si512(lane, lanes);
        total += static_cast<ExactSum>(tail);
        for (std::int64_t l : lane) total += l;
    }
    return total;
}
#endif

// Sum of row[idx[k]] for k in [0, n): one matrix row (0-based columns)
// against a list of 0-based columns. InRange: every value is known to lie
// within +-kExactSumLimit, and eight terms go at a time where the processor
// allows.
template <bool InRange = false>
inline ExactSum exactRowSum(const float* row, const int* idx, std::size_t n) {
#ifdef KALVON_EXACT_SUM_AVX512
    if constexpr (InRange)
        if (avx512ExactSums()) return avx512ExactRowSum(row, idx, n);
#endif
    return scalarExactRowSum<InRange>(row, idx, n);
}

} // namespace kalvon

#include "platform/NumberText.h"

#include "platform/Error.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace kalvon {
namespace {

// printf's %G rule puts the exponent form below 1E-04 and from 1E+precision
// on; to_chars follows it and is exact and fast, and only its letters differ:
// %G writes them in upper case ("E", "INF", "NAN").
// `room` is what the caller promised to hold at out; the longest text of the
// precision must fit in it.
template <typename T>
char* formatGeneral(char* out, std::size_t room, T value, int precision) {
    if (value == 0) { // also turns -0 into "0"
        *out = '0';
        return out + 1;
    }
    auto result = std::to_chars(out, out + room, value, std::chars_format::general, precision);
    for (char* p = out; p != result.ptr; ++p)
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    return result.ptr;
}

// The least double whose 15-digit text rounds past the largest double.
constexpr double kFirstPastMaxText = std::bit_cast<double>(std::uint64_t{0x7feffffffffffffc});

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

template <typename T>
std::optional<T> parseFloating(std::string_view text) {
    text = trimBlanks(text);
    // from_chars takes a "-" and no "+"; so the one "+" is dropped here, and
    // a "-" behind it ("+-1") is no number.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    T value{};
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

template <typename Int>
std::optional<Int> parseInteger(std::string_view text) {
    auto value = parseFloating<double>(text);
    if (!value) return std::nullopt;
    double rounded = roundHalfEven(*value);
    if (rounded < std::numeric_limits<Int>::min() || rounded > std::numeric_limits<Int>::max())
        return std::nullopt;
    return static_cast<Int>(rounded);
}

template <typename T>
T orThrow(std::optional<T> value, std::string_view text) {
    if (!value) throw KalvonError("Error: not a number: \"" + std::string(text) + "\"");
    return *value;
}

// The fixed form of formatGeneral for a single with 7 significant digits,
// which %G takes from 1E-04 up to below 1E+07 (after the rounding): a tree
// run writes millions of them. The value is m / 2^shift with m below 2^24,
// so m * 10^(6 - d) is exact in 64 bits and its integer part, rounded half
// to even as printf and to_chars round, is the seven digits. Nothing (null)
// outside that range.
char* fixedSingle(char* out, float value) {
    const float magnitude = std::fabs(value);
    if (!(magnitude >= 9e-5f && magnitude < 1e7f)) return nullptr;
    constexpr std::uint64_t kPowers[] = {1,         10,         100,         1000,
                                         10000,     100000,     1000000,     10000000,
                                         100000000, 1000000000, 10000000000, 100000000000};
    std::uint32_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    const std::uint64_t m = (bits & 0x7fffffu) | 0x800000u;
    const int shift = 150 - static_cast<int>(bits >> 23); // 0 to 38 in this range
    // d: the decimal exponent, 10^d <= magnitude < 10^(d+1), found exactly
    // from a first guess by the binary exponent (log10 of 2 is about
    // 1233 / 4096), which is at most one off.
    const int binary = static_cast<int>(bits >> 23) - 127;
    int d = binary >= 0 ? (binary * 1233) >> 12 : -((-binary * 1233 + 4095) >> 12);
    std::uint64_t scaled = 0, digits = 0;
    for (;;) {
        d = std::clamp(d, -5, 6);
        scaled = m * kPowers[6 - d];
        digits = scaled >> shift;
        if (digits < 1000000 && d > -5) --d;
        else if (digits >= 10000000 && d < 6) ++d;
        else break;
    }
    if (shift > 0) {
        const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1), half = std::uint64_t{1} << (shift - 1);
        if (rest > half || (rest == half && (digits & 1) != 0)) ++digits;
    }
    if (digits == 10000000) {
        digits = 1000000;
        ++d;
    }
    if (digits < 1000000 || d < -4 || d > 6) return nullptr;
    char text[7];
    for (int k = 6; k >= 0; --k, digits /= 10) text[k] = static_cast<char>('0' + digits % 10);
    int last = 6; // the last digit written: trailing zeros of the fraction go
    while (last > std::max(d, 0) && text[last] == '0') --last;
    if (value < 0) *out++ = '-';
    if (d < 0) {
        *out++ = '0';
        *out++ = '.';
        for (int k = -1; k > d; --k) *out++ = '0';
        for (int k = 0; k <= last; ++k) *out++ = text[k];
        return out;
    }
    for (int k = 0; k <= d; ++k) *out++ = text[k];
    if (last > d) {
        *out++ = '.';
        for (int k = d + 1; k <= last; ++k) *out++ = text[k];
    }
    return out;
}

} // namespace

// The longest single text, "-1.234567E-38", has 13 characters.
char* formatSingleTo(char* out, float value) {
    if (char* end = fixedSingle(out, value)) return end;
    return formatGeneral(out, 16, value, 7);
}

std::string formatSingle(float value) {
    char buffer[16];
    return std::string(buffer, formatSingleTo(buffer, value));
}

std::string formatDouble(double value) {
    // The longest, "-1.23456789012345E-308", has 22 characters.
    char buffer[32];
    // A whole number below 1E+15 is its digits, as %G writes it; drawings
    // are made of them, and the integer conversion is many times faster.
    if (std::fabs(value) < 1e15 && value == std::trunc(value) && value != 0)
        return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value)).ptr);
    // From kFirstPastMaxText up (eight doubles of each sign) the text would
    // round to 1.79769313486232E+308, past the largest double, which no reader
    // takes; they are written one unit lower in the last digit instead.
    if (std::fabs(value) >= kFirstPastMaxText && std::isfinite(value))
        return value < 0 ? "-1.79769313486231E+308" : "1.79769313486231E+308";
    return std::string(buffer, formatGeneral(buffer, sizeof buffer, value, 15));
}

std::string formatInt(long long value) { return std::to_string(value); }

double roundHalfEven(double value) { return std::nearbyint(value); }

std::optional<double> tryParseDouble(std::string_view text) { return parseFloating<double>(text); }
std::optional<float> tryParseSingle(std::string_view text) { return parseFloating<float>(text); }
std::optional<std::int16_t> tryParseInt16(std::string_view text) { return parseInteger<std::int16_t>(text); }
std::optional<std::int32_t> tryParseInt32(std::string_view text) { return parseInteger<std::int32_t>(text); }

std::optional<int> tryParseExactInt(std::string_view text) {
    int value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

double parseDouble(std::string_view text) { return orThrow(tryParseDouble(text), text); }
float parseSingle(std::string_view text) { return orThrow(tryParseSingle(text), text); }
std::int16_t parseInt16(std::string_view text) { return orThrow(tryParseInt16(text), text); }

} // namespace kalvon

#include "platform/NumberText.h"

#include "platform/Error.h"

#include <charconv>
#include <cstddef>
#include <cmath>
#include <limits>

namespace kalvon {
namespace {

// printf's %G rule puts the exponent form below 1E-04 and from 1E+precision
// on; to_chars follows it and is exact and fast. Only the letter is changed.
// `room` is what the caller promised to hold at out; the longest text of the
// precision must fit in it.
template <typename T>
char* formatGeneral(char* out, std::size_t room, T value, int precision) {
    if (value == 0) { // also turns -0 into "0"
        *out = '0';
        return out + 1;
    }
    auto result = std::to_chars(out, out + room, value, std::chars_format::general, precision);
    for (char* p = out; p != result.ptr; ++p) {
        if (*p == 'e') *p = 'E';
        else if (*p == 'i' || *p == 'n') *p = static_cast<char>(*p - 'a' + 'A');
    }
    return result.ptr;
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

template <typename T>
std::optional<T> parseFloating(std::string_view text) {
    text = trimBlanks(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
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

} // namespace

// The longest single text, "-1.234567E-38", has 13 characters.
char* formatSingleTo(char* out, float value) { return formatGeneral(out, 16, value, 7); }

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
std::int32_t parseInt32(std::string_view text) { return orThrow(tryParseInt32(text), text); }

} // namespace kalvon

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kalvon {

// Text of a single: at most 7 significant digits, no trailing zeros, exponent
// form (1.5E-05) below 1E-04 and from 1E+07 on; "INF", "-INF" and "NAN"
// ("-NAN" with the sign bit) as %G writes them. Every finite single's text
// reads back.
std::string formatSingle(float value);

// Text of a double: at most 15 significant digits, no trailing zeros, exponent
// form (1.5E-05) below 1E-04 and from 1E+15 on; the non-finite as for a
// single. Every finite double's text reads back: the largest, whose digits
// would round past the range, are written (-)1.79769313486231E+308.
std::string formatDouble(double value);

// Writes formatSingle(value) at out (room for 16 characters); returns the end.
char* formatSingleTo(char* out, float value);

// Plain decimal text of an integer.
std::string formatInt(long long value);

// Text to number. Blanks (spaces and tabs) around the number are allowed;
// empty, non-numeric or out-of-range text gives nothing. Integer conversion
// takes the nearest integer, an exact half going to the even one.
std::optional<double> tryParseDouble(std::string_view text);
std::optional<float> tryParseSingle(std::string_view text);
std::optional<std::int16_t> tryParseInt16(std::string_view text);
std::optional<std::int32_t> tryParseInt32(std::string_view text);

// The same, throwing KalvonError ("Error: not a number: \"x\"") on failure;
// callers that know the file and line rethrow with them.
double parseDouble(std::string_view text);
float parseSingle(std::string_view text);
std::int16_t parseInt16(std::string_view text);

// An integer exactly as this system writes one: an optional '-' and decimal
// digits, nothing around them, within int's range. For the ids and group
// numbers of the files the engine writes and reads back: the lenient parsers
// above round "7.4" and skip blanks, which would let a damaged field name a
// real row.
std::optional<int> tryParseExactInt(std::string_view text);

// Nearest integer, an exact half going to the even one.
double roundHalfEven(double value);

} // namespace kalvon

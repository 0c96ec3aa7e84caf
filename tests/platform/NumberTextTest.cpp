/*
 * Checks the text forms of numbers. Singles are written with seven significant digits and doubles
 * with fifteen, as the library's %G with a capital E, apart from zero, the non-numbers and the
 * largest doubles, and written texts read back to the same text. Reading accepts surrounding
 * spaces, a plus sign and a bare leading point, and refuses the other texts tried. The 16-bit
 * reader rounds half to even within its range, and the exact reader takes digits with an optional
 * leading minus.
 */
#include "platform/NumberText.h"

#include "support/PlatformSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace kalvon {
namespace {

// One expected text: when single is set, the value is first narrowed to float, so the text is that
// of the nearest single, not of the double written here.
struct FormatCase {
    double value;
    bool single;
    const char* text;
};

TEST(NumberText, FormatsSinglesAndDoubles) {
    const FormatCase cases[] = {
        {0.8660254037844386, true, "0.8660254"},
        {-0.25, true, "-0.25"},
        {1.5e-05, true, "1.5E-05"},
        {1.0, true, "1"},
        {0.0, true, "0"},
        {-0.0, true, "0"},
        {0.375, true, "0.375"},
        {0.8, true, "0.8"},
        {12345678.0, true, "1.234568E+07"},
        {0.0001, true, "0.0001"}, // the single below, rounded up into the fixed form
        {0.00012345678, true, "0.0001234568"},
        {1024.0625, true, "1024.062"}, // a tie goes to the even digit
        {1024.1875, true, "1024.188"},
        {9999999.0, true, "9999999"},
        {-1.234567e-38, true, "-1.234567E-38"}, // the longest single text
        {1.79769313486231E+308, false, "1.79769313486231E+308"},
        {0.1 + 0.2, false, "0.3"},
        {1.0 / 3.0, false, "0.333333333333333"},
        {123456789012345.0, false, "123456789012345"},
        {-140.0, false, "-140"},
        {1e15, false, "1E+15"},
        {-2.5e-10, false, "-2.5E-10"},
        {-1.23456789012345e-300, false, "-1.23456789012345E-300"}, // the longest double text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The second check parses the expected text and formats it again, so a text that rounds to
        // a neighbouring value would show up as a different text.
        EXPECT_EQ(c.single ? formatSingle(static_cast<float>(c.value)) : formatDouble(c.value), c.text);
        // Reading the text back and writing it again gives the same text.
        EXPECT_EQ(c.single ? formatSingle(parseSingle(c.text)) : formatDouble(parseDouble(c.text)),
                  c.text);
    }
}

// A single's text is the C++ library's %G text of seven digits, on seeded
// singles from below the fixed form's range to beyond it.
TEST(NumberText, SinglesAreTheLibrarysText) {
    // A fixed seed keeps the 200000 values the same on every run, so a failure names a repeatable
    // bit pattern.
    std::mt19937 gen(3);
    const float from = 5e-5f, to = 2e7f;
    std::uint32_t low, high;
    // Positive floats order their bit patterns as their values, so drawing patterns uniformly
    // between these two bounds covers every exponent from below the fixed form to beyond it.
    std::memcpy(&low, &from, sizeof low);
    std::memcpy(&high, &to, sizeof high);
    std::uniform_int_distribution<std::uint32_t> pattern(low, high);
    for (int trial = 0; trial < 200000; ++trial) {
        // Odd trials set the sign bit, so half the values are the negatives of drawn patterns.
        const std::uint32_t bits = pattern(gen) | (trial % 2 == 0 ? 0u : 0x80000000u);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        char expected[32];
        // General format with precision 7 is the library's %G text; its lowercase exponent letter
        // is then raised to match the expected form.
        char* end = std::to_chars(expected, expected + sizeof expected, value, std::chars_format::general, 7).ptr;
        std::replace(expected, end, 'e', 'E');
        ASSERT_EQ(formatSingle(value), std::string(expected, end)) << "bits " << bits;
    }
}

TEST(NumberText, ReadsEveryWrittenFormAndRefusesOthers) {
    EXPECT_EQ(parseDouble(" 1.5e-05 "), 1.5e-05);
    EXPECT_EQ(parseDouble("+3"), 3.0);
    EXPECT_EQ(parseDouble(".5"), 0.5);
    for (const char* bad : {"", " ", "abc", "1,5", "1.5x", "inf", "nan", "1e999", "+-1", "-+1",
                            "++1", "+", "+ 1", "-", "INF", "NAN", "1.79769313486232E+308"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(tryParseDouble(bad));
        EXPECT_FALSE(tryParseSingle(bad));
        EXPECT_FALSE(tryParseInt32(bad));
    }
}

// The non-numbers keep their sign, so a negated NaN is written with its minus.
TEST(NumberText, NonNumbersAreWrittenInCapitals) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {INFINITY, "INF"}, {-INFINITY, "-INF"}, {std::nan(""), "NAN"}, {-std::nan(""), "-NAN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formatDouble(c.value), c.text);
        EXPECT_EQ(formatSingle(static_cast<float>(c.value)), c.text);
    }
}

// The 15-digit text of the largest doubles would round past the range.
TEST(NumberText, TheLargestDoublesAndSinglesReadBack) {
    for (const double sign : {1.0, -1.0}) {
        // The sixteen largest finite doubles by bit pattern; each text must parse and format to
        // itself.
        for (std::uint64_t bits = 0x7feffffffffffff0; bits <= 0x7fefffffffffffff; ++bits) {
            const double value = sign * std::bit_cast<double>(bits);
            const std::string text = formatDouble(value);
            SCOPED_TRACE(text);
            const std::optional<double> back = tryParseDouble(text);
            ASSERT_TRUE(back);
            EXPECT_EQ(formatDouble(*back), text);
            // The top four share the largest double's fifteen-digit text, which reads back as
            // itself rather than overflowing.
            if (bits >= 0x7feffffffffffffc) {
                EXPECT_EQ(text, sign > 0 ? "1.79769313486231E+308" : "-1.79769313486231E+308");
            }
        }
        const float top = std::numeric_limits<float>::max();
        // Steps down one single at a time from the largest finite float until within a tenth of a
        // percent of it.
        for (float value = top; value > 0.999f * top; value = std::nextafter(value, 0.0f)) {
            const std::string text = formatSingle(static_cast<float>(sign) * value);
            SCOPED_TRACE(text);
            const std::optional<float> back = tryParseSingle(text);
            ASSERT_TRUE(back);
            EXPECT_EQ(formatSingle(*back), text);
        }
    }
    EXPECT_EQ(formatSingle(std::numeric_limits<float>::max()), "3.402823E+38");
}

// Every other double keeps the C++ library's %G text of fifteen digits, and
// every finite double's text reads back, on seeded patterns of every exponent.
TEST(NumberText, DoublesAreTheLibrarysTextAndReadBack) {
    std::mt19937_64 gen(5);
    for (int trial = 0; trial < 200000; ++trial) {
        const double value = std::bit_cast<double>(gen());
        // Non-finite values and those at or above the fourth-largest double are skipped, since
        // their text is not the library's.
        if (!std::isfinite(value) || std::fabs(value) >= std::bit_cast<double>(std::uint64_t{0x7feffffffffffffc}))
            continue;
        char expected[32];
        char* end = std::to_chars(expected, expected + sizeof expected, value, std::chars_format::general, 15).ptr;
        std::replace(expected, end, 'e', 'E');
        const std::string text = formatDouble(value);
        // Zero of either sign is expected as "0", where the library would write "-0" for negative
        // zero.
        ASSERT_EQ(text, value == 0 ? "0" : std::string(expected, end));
        ASSERT_TRUE(tryParseDouble(text)) << text;
    }
}

// 12.5 goes to 12 and 13.5 to 14; 32767.5 rounds to the even 32768, which is outside int16, so it
// gives no value.
TEST(NumberText, IntegersRoundHalfToEvenWithinRange) {
    struct Case { const char* text; std::optional<std::int16_t> value; };
    const Case cases[] = {
        {"12.5", 12}, {"13.5", 14}, {"-2.5", -2}, {"30", 30}, {" 7 ", 7},
        {"32767", 32767}, {"32767.5", std::nullopt}, {"-32768", -32768}, {"40000", std::nullopt},
        {"x", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tryParseInt16(c.text), c.value);
    }
    EXPECT_EQ(tryParseInt32("40000"), 40000);
    // parseInt16 throws where tryParseInt16 gives nothing, and the message quotes the text.
    EXPECT_EQ(test::errorOf([] { parseInt16("1e6"); }), "Error: not a number: \"1e6\"");
}

TEST(NumberText, ExactIntegersAreDigitsAndNothingElse) {
    struct Case { const char* text; std::optional<int> value; };
    const Case cases[] = {
        {"7", 7}, {"-12", -12}, {"0", 0}, {"007", 7},
        {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}, {"2147483648", std::nullopt},
        {"", std::nullopt}, {" 7", std::nullopt}, {"7 ", std::nullopt}, {"7\r", std::nullopt},
        {"+7", std::nullopt}, {"7.4", std::nullopt}, {"7.0", std::nullopt}, {"1e3", std::nullopt},
        {"-", std::nullopt}, {"0x1A", std::nullopt}, {"7a", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tryParseExactInt(c.text), c.value);
    }
    // A field cut from a longer line ends where the view ends.
    EXPECT_EQ(tryParseExactInt(std::string_view("123\t9").substr(0, 3)), 123);
}

} // namespace
} // namespace kalvon

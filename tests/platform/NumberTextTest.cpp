#include "platform/NumberText.h"

#include "support/PlatformSupport.h"

#include <gtest/gtest.h>

namespace kalvon {
namespace {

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
        {0.0001, true, "0.0001"},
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
        EXPECT_EQ(c.single ? formatSingle(static_cast<float>(c.value)) : formatDouble(c.value), c.text);
        // Reading the text back and writing it again gives the same text.
        EXPECT_EQ(c.single ? formatSingle(parseSingle(c.text)) : formatDouble(parseDouble(c.text)),
                  c.text);
    }
}

TEST(NumberText, ReadsEveryWrittenFormAndRefusesOthers) {
    EXPECT_EQ(parseDouble(" 1.5e-05 "), 1.5e-05);
    EXPECT_EQ(parseDouble("+3"), 3.0);
    EXPECT_EQ(parseDouble(".5"), 0.5);
    for (const char* bad : {"", " ", "abc", "1,5", "1.5x", "inf", "nan", "1e999"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(tryParseDouble(bad));
    }
}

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

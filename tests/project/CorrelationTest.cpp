/*
 * Checks the correlation functions. correlNoMissing on numbers centres both series in place and
 * returns r, or throws for a series without spread. Its text-field overload refuses text with a
 * box and leaves r as it was. getCorrel pairs two slices of text fields, each from its own start
 * index, drops pairs with an empty field or the missing marker, and throws when nothing usable is
 * left. correlOfPresent takes values already converted, with maxDouble as the gap, and must match
 * getCorrel exactly.
 */
#include "project/Correlation.h"

#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/ScriptedPlatform.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace kalvon {
namespace {

using test::errorOf;

using Fields = std::vector<std::string>;

// The message of the KalvonError that f throws, or "(no error)".
TEST(CorrelNoMissing, GivesRAndLeavesBothSeriesCentred) {
    std::vector<double> a1{1, 2, 3, 4}, a2{2, 4, 6, 8};
    EXPECT_TRUE(test::near(correlNoMissing(a1, a2), 1.0));
    EXPECT_EQ(a1, (std::vector<double>{-1.5, -0.5, 0.5, 1.5}));
    EXPECT_EQ(a2, (std::vector<double>{-3, -1, 1, 3}));
    EXPECT_TRUE(test::near(correlNoMissing(a1, a2), 1.0)) << "centring again changes nothing";

    // Centred, these are -1, 0, 1 and 1, -1, 0; the sum of products is -1 and each sum of squares
    // is 2, so r = -1 / 2 = -0.5.
    std::vector<double> b1{1, 2, 3}, b2{3, 1, 2};
    EXPECT_TRUE(test::near(correlNoMissing(b1, b2), -0.5));
}

TEST(CorrelNoMissing, RefusesTextAndSeriesWithoutSpread) {
    ScriptedPlatform platform;
    platform.keepEvents();
    double r = 7;
    // Text is never of the double type, even where it reads as a number.
    EXPECT_FALSE(correlNoMissing(platform, Fields{"a", "2"}, Fields{"1", "2"}, r));
    EXPECT_FALSE(correlNoMissing(platform, Fields{"1", "2", "3"}, Fields{"2", "4", "7"}, r));
    EXPECT_EQ(platform.boxTexts(),
              (Fields{"Parameters must have double types", "Parameters must have double types"}));
    EXPECT_EQ(r, 7);

    struct Case {
        const char* name;
        std::vector<double> a1, a2;
    };
    const Case flat[] = {
        {"first constant", {5, 5, 5}, {1, 2, 3}},
        {"second constant", {1, 2, 3}, {0, 0, 0}},
        // 0.1 does not centre to exact zeros: the leftovers must not pass as spread.
        {"constant 0.1", {0.1, 0.1, 0.1}, {1, 2, 4}},
    };
    for (const Case& c : flat) {
        SCOPED_TRACE(c.name);
        std::vector<double> a1 = c.a1, a2 = c.a2;
        EXPECT_EQ(errorOf([&] { correlNoMissing(a1, a2); }),
                  "Error: correlation of a series without spread");
    }
}

TEST(GetCorrel, CorrelatesTheCompletePairsOfTwoSlices) {
    struct Case {
        const char* name;
        Fields a1;
        int x1;
        Fields a2;
        int x2;
        double r;
        Fields boxes;
    };
    // "slices from 2 and 1" pairs 1, 2, 3 with 2, 4, 7: centred products sum to 5 and the sums of
    // squares are 2 and 114/9, so r = 5 / sqrt(228/9), about 0.9934. A pair with an empty field or
    // the marker "1.79769313486231E+308" is dropped, and text in the first slice facing an empty
    // field is never converted. A longer second slice shows a box and is cut to the first slice's
    // length, so its 99 is left out and r stays 1.
    const Case cases[] = {
        {"slices from 2 and 1", {"id", "x", "1", "2", "3"}, 2, {"id", "2", "4", "7"}, 1,
         0.99339926779878, {}},
        {"empty field in either slice", {"1", "", "3", "4"}, 0, {"2", "9", "6", "8"}, 0, 1.0, {}},
        {"empty field in the second", {"1", "5", "3", "4"}, 0, {"2", "", "6", "8"}, 0, 1.0, {}},
        {"text in the first facing an empty field", {"1", "abc", "3", "4"}, 0, {"2", "", "6", "8"}, 0,
         1.0, {}},
        {"the missing marker as a value", {"1", "1.79769313486231E+308", "3", "4"}, 0,
         {"2", "9", "6", "8"}, 0, 1.0, {}},
        {"longer second slice", {"id", "x", "1", "2", "3", "4", "5"}, 2,
         {"id", "2", "4", "6", "8", "10", "99"}, 1, 1.0, {"Error: unbalanced data!6-2, 6-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPlatform platform;
        platform.keepEvents();
    platform.keepEvents();
        const Fields a1 = c.a1, a2 = c.a2;
        EXPECT_TRUE(test::near(getCorrel(platform, a1, c.x1, a2, c.x2), c.r));
        EXPECT_EQ(platform.boxTexts(), c.boxes);
        EXPECT_EQ(a1, c.a1) << "the fields are not changed";
    }
}

TEST(GetCorrel, StopsWithAClearError) {
    struct Case {
        const char* name;
        Fields a1;
        int x1;
        Fields a2;
        int x2;
        const char* error;
    };
    // Unlike a longer second slice, a shorter one throws. A slice starting past the end counts as
    // having no complete pair. "constant over the complete pairs" keeps only (4, 1) and (4, 3),
    // whose first values never vary.
    const Case cases[] = {
        {"shorter second slice", {"id", "1", "2", "3", "4", "5", "6"}, 1,
         {"id", "x", "1", "2", "3", "4", "5"}, 2, "Error: unbalanced data!6-1, 6-2"},
        {"no complete pair", {"1", "", "3"}, 0, {"", "2", ""}, 0,
         "Error: correlation without a complete pair of values"},
        {"slice past the end", {"id"}, 1, {"id"}, 1,
         "Error: correlation without a complete pair of values"},
        {"constant over the complete pairs", {"4", "1", "4"}, 0, {"1", "", "3"}, 0,
         "Error: correlation of a series without spread"},
        {"constant 0.1", {"0.1", "0.1", "0.1"}, 0, {"1", "2", "4"}, 0,
         "Error: correlation of a series without spread"},
        {"non-numeric field", {"1", "2", "abc"}, 0, {"1", "2", "3"}, 0,
         "Error: not a number: \"abc\""},
        // The second slice is converted whole, the first only where it pairs.
        {"non-numeric second field facing an empty one", {"1", "", "3", "4"}, 0,
         {"2", "n/a", "6", "8"}, 0, "Error: not a number: \"n/a\""},
        {"second slice converted first", {"x", "2", "3"}, 0, {"1", "2", "y"}, 0,
         "Error: not a number: \"y\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPlatform platform;
        platform.keepEvents();
    platform.keepEvents();
        EXPECT_EQ(errorOf([&] { getCorrel(platform, c.a1, c.x1, c.a2, c.x2); }), c.error);
        // None of these failures shows a box; they only throw.
        EXPECT_TRUE(platform.boxTexts().empty());
    }
}

// Fields already converted give getCorrel's r to the last bit: the numbers of
// seeded slices with gaps, both ways.
TEST(CorrelOfPresent, EqualsGetCorrelOnTheSameValues) {
    // Fixed seeds give the same 50 trials on every run, with about one field in five left empty.
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> value(-5, 5);
    std::bernoulli_distribution gap(0.2);
    for (int trial = 0; trial < 50; ++trial) {
        SCOPED_TRACE(trial);
        // Slices of 3 to 22 values.
        const std::size_t len = 3 + trial % 20;
        // t1 carries two leading fields and t2 one, so starts 2 and 1 put both slices on their
        // first value.
        Fields t1{"id", "class"}, t2{"id"};
        std::vector<double> v1, v2;
        for (std::size_t i = 0; i < len; ++i) {
            // Each value goes through formatDouble and parseDouble, so v1 and v2 hold exactly the
            // numbers getCorrel reads from the text, and an empty field becomes maxDouble.
            t1.push_back(gap(gen) ? "" : formatDouble(value(gen)));
            t2.push_back(gap(gen) ? "" : formatDouble(value(gen)));
            v1.push_back(t1.back().empty() ? maxDouble : parseDouble(t1.back()));
            v2.push_back(t2.back().empty() ? maxDouble : parseDouble(t2.back()));
        }
        ScriptedPlatform platform;
        platform.keepEvents();
    platform.keepEvents();
        double fromText = 0, fromValues = 0;
        // The error texts must match, "(no error)" included; where both throw, both results stay 0
        // and still compare equal.
        const std::string textError = errorOf([&] { fromText = getCorrel(platform, t1, 2, t2, 1); });
        EXPECT_EQ(errorOf([&] { fromValues = correlOfPresent(v1, v2); }), textError);
        EXPECT_EQ(fromValues, fromText);
    }
}

} // namespace
} // namespace kalvon

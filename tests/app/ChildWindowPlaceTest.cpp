/*
 * Table test for childWindowPlace, which places a child window of a given size near a wanted point
 * inside an area while keeping a tree window in sight. Each case compares the result as text. For
 * a non-empty area, every case also checks two rules: the result lies within the area, and it does
 * not cover all of the tree's visible part.
 */
#include "app/ChildWindowPlace.h"

#include <gtest/gtest.h>

#include <string>

namespace kalvon {
namespace {

// Compared as text so a failure shows position and size in one readable string.
std::string text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

TEST(ChildWindowPlace, BesideTheTreeWhereItFitsElseWithinTheAreaOverPartOfIt) {
    const QRect wide(0, 0, 1180, 730);
    const QRect tall(0, 0, 1180, 1100);
    const QRect small(0, 0, 584, 360); // the area of a 600 x 450 main window
    const QRect tree(0, 0, 484, 446);
    const QSize chart(516, 410);
    const QSize anot(371, 600);
    // Example: with the tree dragged right to x 700, the 516-wide chart fits left of it at 700 -
    // 516 = 184. In the small area, it is cut to 360 high and set at 584 - 516 = 68 so that it
    // ends at the area's right edge.
    const struct Case {
        const char* what;
        QSize size;
        QPoint wanted;
        QRect area;
        QRect tree;
        QRect expected;
    } cases[] = {
        {"beside the tree", chart, {484, 0}, wide, tree, {484, 0, 516, 410}},
        {"no tree: the area's corner", chart, {0, 0}, wide, {}, {0, 0, 516, 410}},
        {"below the charts", anot, {484, 410}, tall, tree, {484, 410, 371, 600}},
        {"tree dragged right: left of it", chart, {1184, 0}, wide, {700, 0, 484, 446}, {184, 0, 516, 410}},
        {"no room on either side: against the roomier side's edge", chart, {784, 0}, {0, 0, 900, 600},
         {300, 0, 484, 446}, {0, 0, 516, 410}},
        {"small area: cut to its height, over part of the tree", chart, {484, 0}, small, tree,
         {68, 0, 516, 360}},
        {"small area: the annotation within it", {371, 628}, {68, 360}, small, tree, {213, 0, 371, 360}},
        {"a small tree is never covered whole: cut to its middle", chart, {350, 0}, {0, 0, 600, 400},
         {250, 50, 100, 100}, {300, 0, 300, 400}},
        {"in the area but over the whole tree: beside it", anot, {484, 410}, tall, {500, 420, 100, 100},
         {600, 410, 371, 600}},
        {"tree scrolled out of the area: moved in the least way", chart, {-116, 0}, wide,
         {-600, 0, 484, 446}, {0, 0, 516, 410}},
        {"an empty area: at the wanted place, whole", chart, {484, 0}, {}, tree, {484, 0, 516, 410}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect got = childWindowPlace(c.size, c.wanted, c.area, c.tree);
        EXPECT_EQ(text(got), text(c.expected));
        // An empty area gives nothing to check containment against; the expected rectangle alone
        // covers this case.
        if (c.area.isEmpty()) continue;
        EXPECT_TRUE(c.area.contains(got)) << "within the area";
        // Only the part of the tree inside the area counts. A tree scrolled fully out of the area
        // leaves nothing to keep in sight.
        const QRect seen = c.tree.intersected(c.area);
        // Covering part of the tree is allowed; covering all of its visible part is not.
        EXPECT_FALSE(!seen.isEmpty() && got.contains(seen)) << "leaves some of the tree in sight";
    }
}

} // namespace
} // namespace kalvon

/*
 * Picks where a child window opens in the area. The size is first cut to fit the area. The wanted
 * place is kept when it lies inside the area and does not cover all of the tree in sight.
 * Otherwise the function tries, in turn, the nearest place inside the area, the spot right of the
 * tree, the spot left of it, and finally the area's edge on the roomier side.
 */
#include "app/ChildWindowPlace.h"

#include <algorithm>

namespace kalvon {

QRect childWindowPlace(QSize size, QPoint wanted, const QRect& area, const QRect& tree) {
    // An area not laid out yet holds nothing to fit in.
    if (area.isEmpty()) return {wanted, size};
    const QSize fitted = size.boundedTo(area.size());
    const QRect seen = tree.intersected(area);
    const auto coversTree = [&](const QRect& place) { return !seen.isEmpty() && place.contains(seen); };
    const QRect there(wanted, fitted);
    if (area.contains(there) && !coversTree(there)) return there;

    // The least move that brings an edge inside: the area holds the fitted size.
    const auto inside = [](int at, int length, int low, int high) {
        // Right and bottom are inclusive. For an area from 0 to 99 and a length of 30 this gives
        // 70 to 99. Since the size was bounded to the area, high - length + 1 is never below low.
        return std::clamp(at, low, high - length + 1);
    };
    const int top = inside(wanted.y(), fitted.height(), area.top(), area.bottom());
    const auto at = [&](int left) { return QRect(QPoint(left, top), fitted); };
    const auto holds = [&](int left) {
        return left >= area.left() && left + fitted.width() - 1 <= area.right();
    };

    const QRect moved = at(inside(wanted.x(), fitted.width(), area.left(), area.right()));
    if (!moved.intersects(tree)) return moved;
    if (holds(tree.right() + 1)) return at(tree.right() + 1);
    if (holds(tree.left() - fitted.width())) return at(tree.left() - fitted.width());

    // The window is known to meet the tree at this point, and it lies within the area, so some of
    // the tree is in sight and `seen` is not empty.
    const bool rightSide = area.right() - seen.right() >= seen.left() - area.left();
    QRect place = at(rightSide ? area.right() - fitted.width() + 1 : area.left());
    if (coversTree(place)) {
        // For `seen` spanning 100 to 149, middle is 125. On the right side the window then starts
        // at 125, which leaves 100 to 124 uncovered.
        const int middle = seen.left() + seen.width() / 2;
        if (rightSide)
            place.setLeft(middle);
        else
            place.setRight(middle - 1);
    }
    return place;
}

} // namespace kalvon

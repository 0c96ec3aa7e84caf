#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace kalvon {

// Where a child window of `size` opens in `area`, the visible part of the
// main window's area, beside the tree window that stands at `tree` (a null
// rectangle when there is none); all in the area's coordinates.
// - At `wanted` when it lies within the area there and leaves some of the
//   tree in sight.
// - Otherwise within the area: moved the least way in when it then stays off
//   the tree, else right of the tree or left of it where the area holds it
//   there, else against the area's edge on the side where the tree leaves
//   more room, over part of the tree.
// A window larger than the area is cut to the area's size; one that would
// still cover all the tree in sight gives up its width from that side up to
// the tree's middle, so that half of the tree stays to be clicked. An empty
// area leaves the window at `wanted`, whole.
QRect childWindowPlace(QSize size, QPoint wanted, const QRect& area, const QRect& tree);

} // namespace kalvon

#pragma once

#include <QImage>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <initializer_list>

namespace kalvon::test {

// Calls handle with the next modal dialog as soon as it is shown (a box or
// dialog runs its own event loop, so the test answers it from a timer).
void whenModal(std::function<void(QWidget*)> handle);

// The parts of a box that the user cannot reach: the box itself, a button
// or the entry lying outside the screen's available geometry.
QStringList outOfReach(QWidget* box, const QRect& available);

// The screen as the user would see it: each window painted at its place, the
// last on top.
QImage screenShot(const QRect& screen, std::initializer_list<QWidget*> windows);

} // namespace kalvon::test

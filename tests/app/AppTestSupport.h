#pragma once

#include <QWidget>

#include <functional>

namespace kalvon::test {

// Calls handle with the next modal dialog as soon as it is shown (a box or
// dialog runs its own event loop, so the test answers it from a timer).
void whenModal(std::function<void(QWidget*)> handle);

} // namespace kalvon::test

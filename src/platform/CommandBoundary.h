#pragma once

#include "platform/Error.h"
#include "platform/Platform.h"

#include <exception>
#include <new>
#include <string>

namespace kalvon {

// Runs what the user asked for (a menu command, a click) to its end: a
// failure that escapes it is shown in one message box and goes no further;
// files already written stay as they are. `what` names it in the box for
// memory that ran out.
template <typename Action>
void guarded(Platform& ui, const std::string& what, Action&& action) {
    try {
        action();
    } catch (const KalvonError& e) {
        ui.messageBox(e.what());
    } catch (const std::bad_alloc&) {
        ui.messageBox("Error: not enough memory for " + what);
    } catch (const std::exception& e) {
        ui.messageBox(std::string("Error: ") + e.what());
    }
}

} // namespace kalvon

#include "support/TestSupport.h"

#include "platform/CommandBoundary.h"
#include "project/Configuration.h"

namespace kalvon::test {

Bench::Bench() {
    // A test reads back what its command showed.
    platform.keepEvents();
    wb.RootDir = dir.path();
    wb.workspace = wb.RootDir;
    wb.settings = defaultSettings();
}

void runCommand(Workbench& wb, Command command) {
    guarded(wb.platform, "the command", [&] { command(wb); });
}

} // namespace kalvon::test

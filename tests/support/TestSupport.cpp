#include "support/TestSupport.h"

#include "project/Configuration.h"

namespace kalvon::test {

Bench::Bench() {
    wb.RootDir = dir.path();
    wb.workspace = wb.RootDir;
    wb.settings = defaultSettings();
}

} // namespace kalvon::test

#include "support/TestSupport.h"

#include "project/Configuration.h"

namespace kalvon::test {

Bench::Bench() {
    wb.RootDir = dir.path();
    wb.settings = defaultSettings();
}

} // namespace kalvon::test

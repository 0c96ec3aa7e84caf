#pragma once

#include "platform/ScriptedPlatform.h"
#include "project/Workbench.h"
#include "support/PlatformSupport.h"

namespace kalvon::test {

// A scripted platform with a workbench whose workspace is a temp folder and
// whose settings are the built-in defaults.
struct Bench {
    Bench();
    TempDir dir;
    ScriptedPlatform platform;
    Workbench wb{platform};
};

} // namespace kalvon::test

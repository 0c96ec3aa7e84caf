#pragma once

#include "platform/Platform.h"
#include "project/SimMatrix.h"
#include "project/SiteSettings.h"
#include "project/TreeTable.h"

#include <cstdint>
#include <string>

namespace kalvon {

// The nine settings of Kalvon.cfg. Start-up fills every one: from the file,
// or from the built-in defaults for a key the file lacks or an absent file.
struct Settings {
    std::string theSrcHeaderLength; // the value text as read
    bool StopSignal = false;
    std::int16_t HowLong = 0;       // minutes
    float scaleFactor = 0.0f;
    std::int16_t BFStackSize = 0;
    std::int16_t kmeansGrNo = 0;
    double mdepthUnit = 0;          // the tree drawing stores a fraction here
    std::int16_t mwidthUnit = 0;
    std::int16_t TreeDepth = 0;
};

// The main window's shared state, handed to every command.
struct Workbench {
    explicit Workbench(Platform& p) : platform(p) {}

    Platform& platform;

    // Workspace and current project. RootDir and ProjDir end with "/".
    // `workspace` is the folder the program started in, which RootDir names
    // too until Load Data Set empties it; opening a project makes it RootDir
    // again.
    std::string workspace;
    std::string RootDir;
    std::string ProjDir;
    std::string srcFile;
    std::string theSrcFile;
    std::string theMatrix;
    std::string theAnoFile;

    Settings settings;
    SiteSettings sites;

    // Run state of the tree driver.
    bool RebuildTree = false;
    WallTime StartTime = 0;

    SimMatrix simMatrix;

    // The last drawn tree, its hit bands in drawing order, and the view state
    // of the tree and chart windows.
    TreeTable TreeStn;
    std::vector<BranchBand> BranchPtr;
    TreeViewState treeView;

    // The files the commands use, as the platform hands them out.
    FileSystem& files() const { return platform.files(); }

    // Full path of a current-project file: RootDir & ProjDir & name.
    std::string projectPath(const std::string& name) const { return RootDir + ProjDir + name; }
};

// The double 1.79769313486231E+308; marks a missing value and starts minima.
inline constexpr double maxDouble = 1.79769313486231E+308;

} // namespace kalvon

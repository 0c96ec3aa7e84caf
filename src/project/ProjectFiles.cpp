/*
 * Keeps the current project's file names in step with one base name: initFiles derives the .src,
 * .mtx and .ano names from it, and projectInitialised checks that they still match and that
 * ProjDir is set. OpenFile gets a path from the platform dialog, and belowWorkspace splits a path
 * relative to the workspace folder.
 */
#include "project/ProjectFiles.h"

#include "platform/TextFile.h"

namespace kalvon {

std::string OpenFile(Workbench& wb, const std::string& fmsg, const std::string& ftype) {
    FileDialogRequest request;
    request.filter = fmsg + ftype;
    request.filterIndex = 1;
    request.flags = 4;
    return wb.platform.openFileDialog(request).value_or("");
}

void initFiles(Workbench& wb, const std::string& s) {
    wb.srcFile = s;
    wb.theSrcFile = s + ".src";
    wb.theMatrix = s + ".mtx";
    wb.theAnoFile = s + ".ano";
    wb.platform.setCaption("Orvandel: Project - " + s);
}

std::optional<std::vector<std::string>> belowWorkspace(const Workbench& wb, const std::string& path) {
    const std::string& root = wb.workspace;
    // A path no longer than the workspace, the workspace itself included, yields nothing.
    if (path.size() <= root.size() || path.compare(0, root.size(), root) != 0) return std::nullopt;
    return split(std::string_view(path).substr(root.size()), '/');
}

bool projectInitialised(const Workbench& wb) {
    return !wb.srcFile.empty() && !wb.ProjDir.empty() && wb.theSrcFile == wb.srcFile + ".src" &&
           wb.theMatrix == wb.srcFile + ".mtx" && wb.theAnoFile == wb.srcFile + ".ano";
}

} // namespace kalvon

#include "commands/ProjectCommands.h"

#include "engine/RunFiles.h"
#include "engine/TreeDriver.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "project/Matrix.h"
#include "project/ProjectFiles.h"
#include "project/SourceTable.h"
#include "treeview/TreeDrawing.h"

#include <algorithm>
#include <vector>

namespace kalvon {
namespace {

const char* const kCrLf = "\r\n";

// The run files of a root of the current project.
RunFiles runFilesOf(const Workbench& wb, const std::string& root) {
    return RunFiles(wb.files(), wb.RootDir + wb.ProjDir, root);
}

// The commands that need an open project run Open Project instead.
bool requireProject(Workbench& wb) {
    if (projectInitialised(wb)) return true;
    wb.platform.messageBox(std::string("Project is not Initialzed.") + kCrLf + "Please choose one!");
    OpenProject_Click(wb);
    return false;
}

// The last piece of a "/"-path without its last four characters (".src").
std::string baseName(const std::string& piece) {
    return piece.size() >= 4 ? piece.substr(0, piece.size() - 4) : std::string();
}

// The subset's annotation file: the project annotation lines of the subset's
// rows, in row-id order, so that its root shows them like any other node.
void writeSubsetAnnotation(Workbench& wb, const std::string& subsetSrc, const std::string& root) {
    std::vector<int> ids;
    {
        LineReader in(wb.files(), subsetSrc);
        std::string line;
        bool header = true;
        while (in.next(line)) {
            if (header) {
                header = false;
                continue;
            }
            if (const auto id = rowId(std::string_view(line).substr(0, line.find('\t'))))
                ids.push_back(*id);
        }
    }
    std::sort(ids.begin(), ids.end());
    const std::vector<std::string> project = readLines(wb.files(), wb.projectPath(wb.srcFile + ".ano"));
    const auto skip = tryParseInt32(wb.settings.theSrcHeaderLength).value_or(1);
    std::vector<std::string> lines;
    long count = 0;
    for (std::size_t i = static_cast<std::size_t>(std::max(0, skip)); i < project.size(); ++i) {
        if (project[i].empty()) break;
        ++count;
        if (std::binary_search(ids.begin(), ids.end(), static_cast<int>(count)))
            lines.push_back(project[i]);
    }
    writeLines(wb.files(), wb.projectPath(root + ".ano"), lines);
}

// Whether the tree drawn last is the tree of `root`, whose node files a run
// of root rewrites.
bool drawnTreeOf(const Workbench& wb, const std::string& root) {
    return !wb.TreeStn.empty() && wb.TreeStn.front().node == root;
}

// A tree run of the current project; a completed tree is drawn at once, in
// fresh child windows. Its callers have closed the windows; a paused run
// draws nothing, so the tree drawn of the root before is forgotten too, or a
// test set would walk it over the new run's files.
void runAndDraw(Workbench& wb, const std::string& startingSubset) {
    const std::string root = startingSubset.empty() ? wb.srcFile : startingSubset;
    if (drawnTreeOf(wb, root)) forgetDrawnTree(wb);
    if (RunOrvandel(wb, startingSubset) != RunEnd::Completed) return;
    wb.platform.closeChildWindows();
    DrawTree(wb, wb.files(), root);
}

} // namespace

void OpenProject_Click(Workbench& wb) {
    Platform& ui = wb.platform;
    const std::string path = OpenFile(wb, "Kalvon Files", "(*.mtx)|*.mtx");
    if (path.empty()) return;

    // Paths are built as RootDir & ProjDir & name: a file elsewhere would
    // open a project of the workspace under the wrong name.
    const std::optional<std::vector<std::string>> below = belowWorkspace(wb, path);
    if (!below) {
        ui.messageBox("Error: " + path + " is not inside the workspace folder " + wb.workspace);
        return;
    }
    const std::vector<std::string>& pieces = *below;
    const std::string lastFolder = wb.RootDir + wb.ProjDir;
    wb.RootDir = wb.workspace;
    wb.ProjDir.clear();
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) wb.ProjDir += pieces[i] + "/";
    const std::string base = baseName(pieces.back());
    // The windows show the last project's tree, which must not stand under
    // this project's name; nor may a test set walk a tree read from another
    // folder over this one's node files, though its root bear this name.
    ui.closeChildWindows();
    if (wb.RootDir + wb.ProjDir != lastFolder) forgetDrawnTree(wb);
    initFiles(wb, base);

    const std::string dir = wb.RootDir + wb.ProjDir;
    if (!dirLookup(wb.files(), dir + wb.theSrcFile).empty() && !dirLookup(wb.files(), dir + wb.theMatrix).empty() &&
        !dirLookup(wb.files(), dir + wb.theAnoFile).empty()) {
        ui.setCaption("Orvandel: Project - " + toUpper(base));
    } else if (ui.messageBox("Warning: Can not locate all Project Files. Will you proceed anyway?",
                             Buttons::YesNo, "Warning") == Answer::No) {
        return;
    }

    if (!LoadMatrix(wb)) return; // the load has said why

    const RootState s = runFilesOf(wb, wb.srcFile).state();
    const std::string incomplete = "Project " + wb.srcFile + " is an incompletely analysed file.";
    if (s.paused() && s.tree != RootState::Tree::Absent) {
        if (s.tree == RootState::Tree::AtMostOneByte) {
            ui.messageBox(incomplete + kCrLf + "Please run Orvandel!");
        } else if (ui.messageBox(incomplete + kCrLf +
                                     "Would you like to visualize the intermediate result?",
                                 Buttons::YesNo, "Confirmation of Action!") == Answer::Yes) {
            DrawTree(wb, wb.files(), wb.srcFile);
        }
    } else if (s.stage == RootState::Stage::Complete && s.tree == RootState::Tree::Longer) {
        ui.messageBox("Completely analysed Project. Now Loading the Tree!");
        DrawTree(wb, wb.files(), wb.srcFile);
    } else if (ui.messageBox(std::string("Conflict: the analysis was abnormally terminated or "
                                         "duplicated.") +
                                 kCrLf + "Would you like to reanalyse the whole data?",
                             Buttons::YesNo, "Confirmation of Action!") == Answer::Yes) {
        wb.RebuildTree = false;
        runAndDraw(wb, "");
    }
}

void analyse_Click(Workbench& wb) {
    Platform& ui = wb.platform;
    if (!requireProject(wb)) return;

    const Answer whole = ui.messageBox(
        "Analysing the WHOLE set?(Y). Click \"No\" if you want to analyze a subset(N).",
        Buttons::YesNoCancel, "Whole set or Subset");
    if (whole == Answer::Cancel) return;

    std::string root = wb.srcFile;
    if (whole == Answer::No) {
        const std::string path = OpenFile(wb, "Subset of a Source File ", "(*.src)|*.src");
        if (path.empty()) return;
        if (path.find('_') != std::string::npos) {
            ui.messageBox("Warning: You can't use \"_\" (underscore) in subset file name!");
            return;
        }
        const std::string projectDir = wb.RootDir + wb.ProjDir;
        const std::string head = path.substr(0, projectDir.size());
        if (toUpper(head) != toUpper(projectDir)) {
            ui.messageBox("Error: different directory than the project directory.1" + head +
                          wb.RootDir + wb.ProjDir);
            return;
        }
        const std::vector<std::string> pieces = split(path, '/');
        if (pieces.size() != split(projectDir, '/').size()) {
            ui.messageBox("Error: different directory than the project directory.");
            return;
        }
        root = baseName(pieces.back());
        // The project's own .src chosen as a subset is the whole project: its
        // annotation file is the project's and stays as it is.
        if (root != wb.srcFile) writeSubsetAnnotation(wb, path, root);
    }

    ui.closeChildWindows();
    const RootState s = runFilesOf(wb, root).state();
    if (s.paused()) {
        if (ui.messageBox("The Project, " + root + ", seems to be paused." + kCrLf +
                              "Would you like to continue the analysis?",
                          Buttons::YesNo) == Answer::Yes) {
            wb.RebuildTree = true;
            runAndDraw(wb, root);
        }
    } else if (s.stage == RootState::Stage::Complete) {
        if (ui.messageBox(root + " has already been completely analysed!" + kCrLf +
                              "Would you like to visualize the tree structure?",
                          Buttons::YesNo) == Answer::Yes) {
            ui.setStatus(2, "Drawing Kalvon..");
            DrawTree(wb, wb.files(), root);
            ui.setStatus(2, "Drawing Completed!");
        }
    } else {
        wb.RebuildTree = false;
        runAndDraw(wb, root);
    }
}

void Rebuild_Click(Workbench& wb) {
    Platform& ui = wb.platform;
    if (!requireProject(wb)) return;
    if (ui.messageBox("Reanalyze the whole data set?", Buttons::OKCancel) == Answer::Cancel) return;
    // As Kalvon Analysis does before its run: the files it deletes and
    // rewrites are those the drawn tree's clicks read.
    if (drawnTreeOf(wb, wb.srcFile)) ui.closeChildWindows();
    runFilesOf(wb, wb.srcFile).discard();
    wb.RebuildTree = false;
    if (!LoadMatrix(wb)) return;
    runAndDraw(wb, "");
}

} // namespace kalvon

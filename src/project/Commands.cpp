#include "project/Commands.h"

#include "platform/Error.h"
#include "project/Matrix.h"
#include "project/ProjectCommands.h"
#include "project/ProjectCreation.h"
#include "treeview/TreeLearning.h"
#include "treeview/TreeWindow.h"
// Cluster partitioning and evaluation
// Expression-table tools
// Experimental routines

#include <exception>
#include <map>
#include <new>

namespace kalvon {

void Exit_Click(Workbench& wb) {
    wb.platform.messageBox("Thank you for using Kalvon");
    wb.platform.exitProgram();
}

namespace {

const std::map<std::string, Command>& commandTable() {
    static const std::map<std::string, Command> table = {
        // Project workspace
        {"Exit", Exit_Click},
        {"RSquare", RSquare_Click},
        {"R01", R01_Click},
        {"r2_11", r2_11_Click},
        {"R11", R11_Click},
        {"r2_01", r2_01_Click},
        {"LoadDataSet", LoadDataSet_Click},
        {"OpenProject", OpenProject_Click},
        {"analyse", analyse_Click},
        {"Rebuild", Rebuild_Click},
        // Tree view
        {"VisualizeTree", VisualizeTree_Click},
        // Tree learning
        {"testSet", testSet_Click},
        {"LOOCV", LOOCV_Click},
        // Partitioning and k-medoids
        // Relevance networks, group matrix, homogeneity
        // Consistency, singletons, clustering-program conversion
        // Affymetrix exports, normalisation, rank sums, ANOVA
        // Histograms, random split, transposing, probe names
        // Web annotation, web look-ups, read pileups
        // Partition series, two-way cluster, one-off routines
    };
    return table;
}

} // namespace

Command findCommand(const std::string& item) {
    const auto& table = commandTable();
    auto it = table.find(item);
    return it == table.end() ? nullptr : it->second;
}

void runMenuCommand(Workbench& wb, const std::string& item) {
    Command command = findCommand(item);
    if (!command) return;
    try {
        command(wb);
    } catch (const KalvonError& e) {
        wb.platform.messageBox(e.what());
    } catch (const std::bad_alloc&) {
        wb.platform.messageBox("Error: not enough memory for " + item);
    } catch (const std::exception& e) {
        wb.platform.messageBox(std::string("Error: ") + e.what());
    }
}

} // namespace kalvon

/*
 * Maps menu control names to their handler functions and runs them. A lazily built, read-only
 * table pairs each name with a plain function of the workbench; findCommand looks a name up in it,
 * and runMenuCommand is the single path that turns a menu click into a call, wrapping the handler
 * in guarded. Names the table lacks resolve to nullptr and the click is ignored, so this table is
 * the one place a handler has to be registered to be reachable from the menu.
 */
#include "commands/Commands.h"

#include "commands/ProjectCommands.h"
#include "commands/TreeLearning.h"
#include "platform/CommandBoundary.h"
#include "project/Matrix.h"
#include "project/ProjectCreation.h"
#include "treeview/TreeWindow.h"
// Cluster partitioning and evaluation
#include "clusters/GroupMatrix.h"
#include "clusters/Homogeneity.h"
#include "clusters/RelevanceNetworks.h"
#include "clusters/Consistency.h"
#include "clusters/Singletons.h"
#include "clusters/Partitioning.h"
// Expression-table tools
#include "tools/ClusterConversion.h"
#include "tools/AffyExport.h"
#include "tools/Anova.h"
#include "tools/Normalisation.h"
#include "tools/RankSums.h"
#include "tools/WebAnnotation.h"
#include "tools/Histogram.h"
#include "tools/ProbeNames.h"
#include "tools/RandomSplit.h"
#include "tools/TableTools.h"
// Experimental routines
#include "experiments/WebLookups.h"
#include "experiments/OneOffRoutines.h"
#include "experiments/PartitionSeries.h"
#include "experiments/TwoWayCluster.h"

#include <map>

namespace kalvon {

// Order matters here: the message box comes before exitProgram, so the goodbye is shown before the
// program is asked to close.
void Exit_Click(Workbench& wb) {
    wb.platform.messageBox("Thank you for using Kalvon");
    wb.platform.exitProgram();
}

namespace {

// Built once, on the first call, as a function-local static, and only read afterwards. Each key
// must equal a menu item's control name exactly, case included: "cutOutliers" reaches
// cutOutliers_Click, while a name such as "TWCV" or "aboutMenu", which the menu tree has but this
// table does not, is not found.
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
        {"voroni", voroni_Click},
        {"maxcohesion", maxcohesion_Click},
        {"voroniMultiple", voroniMultiple_Click},
        {"maxCohesionMultiple", maxCohesionMultiple_Click},
        {"maxCoheBatch", maxCoheBatch_Click},
        // Relevance networks, group matrix, homogeneity
        {"RelNetworks", RelNetworks_Click},
        {"matrixDecomposition", matrixDecomposition_Click},
        {"splitSrc", splitSrc_Click},
        {"HomoSngFile", HomoSngFile_Click},
        {"HomoMulFiles", HomoMulFiles_Click},
        // Consistency, singletons, clustering-program conversion
        {"clConsistancy", clConsistancy_Click},
        {"batchGen", batchGen_Click},
        {"cutOutliers", cutOutliers_Click},
        {"minHomoAve", minHomoAve_Click},
        {"cutConflict", cutConflict_Click},
        {"clusterSOM2MMP", clusterSOM2MMP_Click},
        {"clusterKme2MMP", clusterKme2MMP_Click},
        // Affymetrix exports, normalisation, rank sums, ANOVA
        {"cutheader", cutheader_Click},
        {"extAvgDiff", extAvgDiff_Click},
        {"meanTo0", meanTo0_Click},
        {"varianceTo1", varianceTo1_Click},
        {"mean0var1", mean0var1_Click},
        {"colMean20", colMean20_Click},
        {"colVar21", colVar21_Click},
        {"colNorBoth", colNorBoth_Click},
        {"observedMeanVar", observedMeanVar_Click},
        {"addRanks", addRanks_Click},
        {"ANOVA2Way", ANOVA2Way_Click},
        // Histograms, random split, transposing, probe names
        {"Histogram", Histogram_Click},
        {"SplitFiles", SplitFiles_Click},
        {"transpose", transpose_Click},
        {"MakeSubset", MakeSubset_Click},
        {"compareProbeNames", compareProbeNames_Click},
        {"DoubleFiltering", DoubleFiltering_Click},
        {"filteringByProbeNames", filteringByProbeNames_Click},
        {"getGeneNames", getGeneNames_Click},
        // Web annotation, web look-ups, read pileups
        {"UniGene", UniGene_Click},
        {"TmpTest", TmpTest_Click},
        // Partition series, two-way cluster, one-off routines
        {"getMIIMenu", getMIIMenu_Click},
        {"MTX", MTX_Click},
        {"TwoWayCluster", TwoWayCluster_Click},
        {"ttest", ttest_Click},
        {"cntclusters", cntclusters_Click},
        {"createLinks", createLinks_Click},
        {"genCorrel", genCorrel_Click},
    };
    // A reference to the static is returned, so lookups never copy the map.
    return table;
}

} // namespace

// Looks the item up by exact name; the end iterator means no handler and is reported as nullptr
// rather than an exception, so callers must test the result before calling it.
Command findCommand(const std::string& item) {
    const auto& table = commandTable();
    auto it = table.find(item);
    return it == table.end() ? nullptr : it->second;
}

void runMenuCommand(Workbench& wb, const std::string& item) {
    Command command = findCommand(item);
    // An item with no handler returns here without touching the platform or showing anything.
    if (!command) return;
    // The item name goes to guarded along with the platform; the lambda captures command and wb by
    // reference, so guarded must run it before it returns.
    guarded(wb.platform, item, [&] { command(wb); });
}

} // namespace kalvon

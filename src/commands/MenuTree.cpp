/*
 * Builds the fixed menu bar of the main window and finds items in it by control name. Two small
 * helpers make enabled and disabled items; buildTree nests them into six top menus, and menuTree
 * builds that tree once and keeps it for the life of the program. findMenuItem searches the tree
 * depth first, so every pointer it hands out points into the one static tree and stays valid. The
 * names here are the keys the command table looks up, and an item whose name that table lacks does
 * nothing when run.
 */
#include "commands/MenuTree.h"

namespace kalvon {
namespace {

// Fields are filled in MenuItem's declaration order (name, caption, enabled, children); the
// strings and submenu are moved in, not copied, and an item given no children gets an empty
// submenu, which makes it a leaf.
MenuItem item(std::string name, std::string caption, std::vector<MenuItem> children = {}) {
    return {std::move(name), std::move(caption), true, std::move(children)};
}

// Same as item but starts disabled; the flag belongs to one item only, so a disabled parent such
// as "test" still holds children whose own flags are true.
MenuItem disabled(std::string name, std::string caption, std::vector<MenuItem> children = {}) {
    return {std::move(name), std::move(caption), false, std::move(children)};
}

std::vector<MenuItem> buildTree() {
    MenuItem project = item("Project", "&Project", {
        item("OpenProject", "&Open Project"),
        item("CreateProject", "Create &New Project", {
            item("RSquare", "R Square"),
            item("SRSquare", "Signed R Square", {
                item("r2_01", "(0-1) compress"),
                item("r2_11", "(-1 - 1) simple"),
            }),
            item("RPierson", "R Pearson Coefficient (0-1)", {
                item("R01", "(0 - 1)"),
                item("R11", "(-1 - 1)"),
            }),
            disabled("EuclideanDistance", "Euclidean Distance"),
            disabled("JackKnife", "Jack Knife Correlation"),
            disabled("MutualInformation", "Mutual Information"),
        }),
        item("analyse", "&Kalvon Analysis (Unsupervised)"),
        item("VisualizeTree", "&Visualize Tree"),
        item("Rebuild", "&ReBuilding Kalvon"),
        item("TreeLearning", "&Tree Learning", {
            item("testSet", "Input a Test Set"),
            item("LOOCV", "Leave-one-out Cross-validation"),
            item("TWCV", "Three-way Cross-validation"),
        }),
        disabled("hTree", "&Hierarchical Tree Clustering"),
        disabled("kmeansMenu", "&K-means Analysis"),
        item("matrixClustering", "Multiple Matrix Partitioning", {
            item("voroni", "Voroni"),
            item("maxcohesion", "Max Cohesion"),
            item("voroniMultiple", "Voroni-Multiple"),
            item("maxCohesionMultiple", "Max Cohesion-Multiple"),
            item("maxCoheBatch", "Max Cohesion-Multiple Batch"),
        }),
        item("RelNetworks", "&Relevance Networks Analysis"),
        disabled("som", "&Self-Organizing Maps"),
        disabled("printMenu", "&Print"),
        disabled("psetupMenu", "Print &setup"),
        item("Exit", "Exit"),
    });

    // The Analyse menu is named "Project(2)"; the name "analyse" belongs to the Kalvon Analysis
    // item under Project, and that item is what findMenuItem("analyse") returns.
    MenuItem analyse = item("Project(2)", "Analyse", {
        item("normalize", "Normalize Data", {
            item("RowNormalization", "Row normalization", {
                item("mean0var1", "Both Mean(0) and Variance(1)"),
                item("meanTo0", "Mean to 0"),
                item("varianceTo1", "Variance to 1"),
            }),
            item("ColumnNormalization", "Column Normalization", {
                item("observedMeanVar", "Observed Mean and Variance"),
                item("colNorBoth", "Both Mean(0) and Variance(1)"),
                item("colMean20", "Mean to 0"),
                item("colVar21", "Variance to 1"),
            }),
        }),
        item("evalCluster", "Evaluate Cluster", {
            item("homogeniety", "Homogeniety/Separation", {
                item("HomoSngFile", "Single File"),
                item("HomoMulFiles", "Multiple Files"),
            }),
            item("clConsistancy", "Cluster Consistancy"),
            item("singGen", "Singleton Generator", {
                item("cutOutliers", "Cut the most Outliers"),
                item("minHomoAve", "Leave one out HomoAvg Maximizer"),
                item("cutConflict", "Cut most conflicting ones"),
            }),
            item("batchGen", "BatchGen"),
        }),
        item("dataConversion", "Data Conversion", {
            item("clusterSOM2MMP", "Cluster SOM => MMP Groups"),
            item("clusterKme2MMP", "Cluster K-means => MMP Groups"),
            item("transpose", "Transpose tab-delimited file"),
        }),
        item("utility", "Utility", {
            item("LoadDataSet", "Load Data Set"),
            item("MakeSubset", "Make subset guided by a single column"),
            item("matrixDecomposition", "Matrix Decomposition"),
            item("splitSrc", "MMP split source files"),
            item("cutheader", "Remove Header from Affy AvgDiff .txt"),
            item("extAvgDiff", "Combining AvgDiff from Affy .txt"),
            item("addRanks", "Rank Sum Analysis (K-W)"),
            item("ANOVA2Way", "2-way ANOVA"),
            item("compareProbeNames", "Compare Probe Names"),
            item("DoubleFiltering", "Double Filtering"),
            item("UniGene", "UniGene Annotation"),
            item("TwoWayCluster", "TwoWayCluster"),
            item("Histogram", "Histogram"),
        }),
        disabled("test", "Test", {
            item("createLinks", "createLinks"),
            item("getMIIMenu", "getMIIMenu"),
            item("MTX", "MTX"),
            item("SplitFiles", "Split Files"),
            item("ttest", "ttest"),
            item("cntclusters", "count clusters for SOM"),
            item("getGeneNames", "Get Gene Names"),
            item("genCorrel", "gen"),
            item("TmpTest", "test"),
            item("filteringByProbeNames", "Filtering by Probe Names"),
        }),
    });

    MenuItem config = item("configMenu", "Configuration", {
        item("bCfgMenu", "Basic Configuration"),
        disabled("mcfgMenu", "Kalvon Algorithm"),
        disabled("kcfgMenu", "K-means Algorithm"),
        disabled("gcfgMenu", "Graphics"),
    });

    MenuItem util = item("utilMenu", "Utility", {disabled("mgenMenu", "Matrix Generator")});
    MenuItem windows = item("WinList", "Windows");
    MenuItem help = item("helpmenu", "&Help", {item("aboutMenu", "About Kalvon")});

    // Top menus in left-to-right order; this order is also the order in which findIn searches
    // them.
    return {project, analyse, config, util, windows, help};
}

// Depth-first, pre-order: an item is checked before its submenu, and its whole submenu before the
// next sibling. Example: findMenuItem("r2_01") visits Project, OpenProject, CreateProject,
// RSquare, SRSquare, then r2_01. With two items of one name the earlier in this order wins; an
// unknown name walks the whole tree and gives nullptr.
const MenuItem* findIn(const std::vector<MenuItem>& items, const std::string& name) {
    for (const auto& it : items) {
        if (it.name == name) return &it;
        // A match deep in a submenu returns at once, without visiting the remaining siblings at
        // any level above it.
        if (const MenuItem* found = findIn(it.children, name)) return found;
    }
    return nullptr;
}

} // namespace

const std::vector<MenuItem>& menuTree() {
    // Function-local static: built on the first call only, then shared read-only, so the addresses
    // findIn returns never change.
    static const std::vector<MenuItem> tree = buildTree();
    return tree;
}

const MenuItem* findMenuItem(const std::string& name) { return findIn(menuTree(), name); }

} // namespace kalvon

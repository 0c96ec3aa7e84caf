#pragma once

#include <string>
#include <vector>

namespace kalvon {

// Fixed folders, files and addresses of the batch tools and experimental
// routines. They belong to the site, not to a project, so they are not read
// from Kalvon.cfg; a folder ends with "/" and a relative one is taken below
// RootDir (resolve it with siteFolder()).
struct SiteSettings {
    // Partition batch, BatchGen, ttest: the two fixed workspace folders and
    // the folder of each data set below them ("y" the first, "f" the second).
    std::string firstWorkspace;  // empty: RootDir
    std::string secondWorkspace; // empty: RootDir
    std::string firstDataSet = "yeast/";
    std::string secondDataSet = "fibro/";

    // Consistency, singletons, clustering-program conversion

    // Affymetrix exports, normalisation, rank sums, ANOVA

    // Histograms, random split, transposing, probe names

    // Web annotation, web look-ups, read pileups

    // Partition series, two-way cluster, one-off routines
};

// A site folder as a full path: relative folders lie below RootDir.
inline std::string siteFolder(const std::string& rootDir, const std::string& folder) {
    if (folder.empty()) return rootDir;
    if (folder.front() == '/') return folder;
    return rootDir + folder;
}

} // namespace kalvon

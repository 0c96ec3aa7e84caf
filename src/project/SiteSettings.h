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

    // Double filtering: the banding data folder and its three fixed files
    // (two rank tables in, one name list out).
    std::string bandingFolder = "banding/";
    std::string bandingFirstRanks = "Band5m+6.avd.rnk";
    std::string bandingSecondRanks = "Band5m+6.nor.avd.rnk";
    std::string bandingNames = "Band5m+6.names";

    // The sequence-database web service: scheme and host, no trailing "/".
    std::string webBase = "https://www.ncbi.nlm.nih.gov";
    // The accession lists, their annotated lists, failure lists and report.
    std::string annotationFolder = "annotation/";
    // The read-pileup data: cdir.bat, mtRefSeq.txt, mtRefSeq2.txt,
    // anal_205.txt; receives collectNor.txt and tmp2.txt.
    std::string pileupFolder = "pileup/";
    // Made current before the sample folder for the aligner. Linux has no
    // drive letters, so it is empty (the one drive there is); a folder here
    // (a volume's mount point) is made current first.
    std::string pileupDrive;
    // The aligner's program file; relative paths lie below RootDir.
    std::string alignerProgram = "bin/bl2seq.exe";
    // The 23 sample folders, relative to the pileup folder, without a
    // trailing "/": 1 to 20 the case samples (18 to 20 from blood), 21 to 23
    // the normal ones.
    std::vector<std::string> pileupSamples = {
        "case/C01", "case/C02", "case/C03", "case/C04", "case/C05", "case/C06",
        "case/C07", "case/C08", "case/C09", "case/C10", "case/C11", "case/C12",
        "case/C13", "case/C14", "case/C15", "case/C16", "case/C17", "case/B18/blood",
        "case/B19/blood", "case/B20/blood", "normal/N21", "normal/N22", "normal/N23"};

    // The two partition series compared unit by unit: partition A and the
    // comparison live in the first folder, partition B in the second (file
    // names coloncancer.atm, coloncancer.ato, colonnormal.atm stay fixed).
    std::string seriesFirstFolder = "coloncancer/";
    std::string seriesSecondFolder = "colonnormal/";
    // The two-condition table of TwoWayCluster; its similarities go to the
    // same path followed by ".mtx".
    std::string twoWayFolder = "twoway/";
    std::string twoWayTable = "twoway.avd";
    // The one-off table routines. The banding folder (above, shared with the
    // double filtering) holds 1h_Band_14_mask.rmh.avd; the banding table, a
    // name ending in ".txt", lies in its own folder, which receives the
    // joined and the fold tables.
    std::string bandingTableFolder = "banding/";
    std::string bandingTable = "banding.txt";
    std::string webSiteFolder = "website/";
    std::string timeCourseFolder = "timecourse/";
    std::string leptinFolder = "leptin/";
    std::string dumpFolder = "dump/";
};

// A site folder as a full path: relative folders lie below RootDir.
inline std::string siteFolder(const std::string& rootDir, const std::string& folder) {
    if (folder.empty()) return rootDir;
    if (folder.front() == '/') return folder;
    return rootDir + folder;
}

} // namespace kalvon

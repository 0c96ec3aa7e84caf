#pragma once

#include "project/Workbench.h"

#include <string>

namespace kalvon {

// The two tables of the outside clustering program: line 1 a header whose
// field 2 is "GWEIGHT", line 2 beginning with "EWEIGHT", then one member a
// line. A SOM table gives the member in field 1 and its group (0, 1, 2, ...,
// the lines of a group together) in field 2; a k-means table gives the member
// in field 0 and closes each group with a line "NONE".
enum ClusterProgramMode { kSomTable = 1, kKmeansTable = 2 };

// The cluster file a table converts to: the table's path with everything
// after the last "." of its file name replaced by "mmp" (a.05.kme gives
// a.05.mmp).
std::string convertedClusterPath(const std::string& fName);

// Converts one table (mode kSomTable or kKmeansTable) into its cluster file,
// one line per group with the members as they stand in the table. Wrong
// header lines show "Warning: abonormal Cluster SOM file" and leave the
// cluster file empty; a SOM line whose group is neither the current nor the
// next one shows "Error: abnormal group sequence-" & name & "=" & group and
// is left out. A missing or short table, or a bad line, throws.
void EisenConversion2MMP(Workbench& wb, const std::string& fName, int mode);

// Asks for a table, or for the first and last of a series stem.NN.ext, and
// converts each (somkme: 1 SOM tables, 2 k-means tables).
void convertCluster2MMP(Workbench& wb, int somkme);

void clusterSOM2MMP_Click(Workbench& wb);
void clusterKme2MMP_Click(Workbench& wb);

} // namespace kalvon

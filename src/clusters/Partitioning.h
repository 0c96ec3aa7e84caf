#pragma once

#include "clusters/ClusterFile.h"
#include "project/Workbench.h"

#include <optional>
#include <string>
#include <vector>

namespace kalvon {

// The partition of the loaded matrix into k clusters, written as a cluster file;
// nothing when it ends early (the matrix dialog cancelled, "less than 100", a
// trapped error after the dialog).
//   mode    (input): 1 runs the voting passes ("Max Cohesion"), any other value
//           does not ("Voroni").
//   noCl    (input): the number of clusters k; 1 or less asks "#Clusters".
//   fileIdx (input): the series index of the output file: stem.NN.mmp for 1..99,
//           stem.mmp below 1, refused ("less than 100") from 100 on.
// Throws KalvonError when the project's .src was found (no dialog) and the
// input is bad: no matrix loaded, an answer to "#Clusters" that is not a
// number (a cancelled box included), a count the matrix cannot take, a
// missing or short annotation.
std::optional<Partition> MPartitioning(Workbench& wb, int mode, int noCl, int fileIdx);

// The class codes of rows 1..n (index 0 unused) from an annotation file: row
// i from line i + 1, its "class" field (field 1) as the nearest 32-bit integer
// when numeric, else the character code of its first character. Throws
// KalvonError, naming the file and line, on a short file or a missing class.
std::vector<int> readClassTable(FileSystem& files, const std::string& path, int n);

// Writes a partition as a cluster file with class information: fields 2 to 4
// count the members of class 4, per cluster and running. Every member must
// index `classes`.
void writeClassedClusterFile(FileSystem& files, const std::string& path, const Partition& partition,
                             const std::vector<int>& classes);

// Project > Multiple Matrix Partitioning.
void voroni_Click(Workbench& wb);
void maxcohesion_Click(Workbench& wb);
void voroniMultiple_Click(Workbench& wb);
void maxCohesionMultiple_Click(Workbench& wb);
void maxCoheBatch_Click(Workbench& wb);

} // namespace kalvon

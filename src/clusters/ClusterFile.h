#pragma once

#include "platform/FileSystem.h"
#include "project/MemberLists.h"

#include <string>
#include <vector>

namespace kalvon {

// A partition: clusters of row ids, each in the order its writer gave it.
using Partition = std::vector<Members>;

// The name part of a series index: ".07" for 7, ".42" for 42, "" below 1.
// Indexes of 100 and more are refused by the partitioning before naming;
// series walkers write them with all their digits (".123").
std::string seriesPart(int index);

// One line of a cluster file as written: number, size, the three class
// counts (0 where the writer has no classes) and the members.
struct ClusterLine {
    int grNo = 0;
    int grSize = 0;
    int class4Count = 0;
    int cumClass4Count = 0;
    int cumClass4Size = 0;
    int cumSize = 0;
    std::string memberList;

    // Moves on to the next cluster of a file: its number, members, count and
    // the running size; the class fields are the caller's.
    void advance(std::string list);
};

// Writes one cluster-file line: seven TAB-separated fields.
std::string clusterLineText(const ClusterLine& line);

// Writes a partition as a cluster file without class information: line g
// holds g, the member count (-1 for an empty cluster), 0, 0, 0, the running
// size and the members.
void writeClusterFile(FileSystem& files, const std::string& path, const Partition& partition);

// The member lists (field 6) of a cluster file, line by line. Readers use only
// the line order and this field. A line with fewer than seven fields, or a
// member that is not a row id, is an error naming the file and line.
std::vector<std::string> readClusterLists(FileSystem& files, const std::string& path);
Partition readClusterFile(FileSystem& files, const std::string& path);

} // namespace kalvon

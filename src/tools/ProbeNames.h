#pragma once

#include "project/Workbench.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace kalvon {

// The probe names of a probe list: field 0 of its data lines, in file order;
// nothing when the header's field 0 is not "Probe Set" (an empty file has no
// such header). Throws when the list has no data line or more than 32767.
std::optional<std::vector<std::string>> readProbeList(FileSystem& files, const std::string& path);

// The names of a that occur in b, in a's order, once per occurrence in a.
std::vector<std::string> commonProbeNames(const std::vector<std::string>& a,
                                          const std::vector<std::string>& b);

// One significance level of the double filtering: a strict greater-than test
// of the H statistic against the chi-square critical value for 6 degrees of
// freedom.
struct SignificanceLevel {
    const char* label;
    double threshold;
};
inline constexpr std::array<SignificanceLevel, 3> kSignificanceLevels{
    {{"p<.01", 16.81}, {"p<.025", 14.45}, {"p<.05", 12.59}}};

// The probe name (field 0) and H statistic (field 57) of a rank-table line.
struct RankStatistic {
    std::string probe;
    double h = 0;
};

// Every data line of a rank table (header skipped); a short line or an H
// that is not numeric text throws, naming file and line.
std::vector<RankStatistic> readRankStatistics(FileSystem& files, const std::string& path);

// The outcome of the double filtering, level by level: how many probes of
// the first table pass, and the lines (probe TAB H of the second table) of
// every probe of the second table that passes in both, once per equal name
// among the first table's passes.
struct DoubleFilter {
    std::array<std::size_t, 3> firstCounts{};
    std::array<std::vector<std::string>, 3> blocks;
};
DoubleFilter doubleFilter(const std::vector<RankStatistic>& first,
                          const std::vector<RankStatistic>& second);

// The proposed key column of an expression table: the 1-based number of the
// last header field that contains "PROBE" in any case, or 0 when none does.
int proposedKeyColumn(const std::string& header);

// One entry of a gene-name table: the probe name (field 1) and the two gene
// names (fields 3 and 4). A "control" line is an entry with all three empty.
struct GeneEntry {
    std::string probe;
    std::string gene3;
    std::string gene4;
};

// The entries of a gene-name table: its data lines up to the end of the file
// or the first line whose field 2 is empty. Throws when the table has no data
// line, more than 32767, or a used line with fewer than five fields.
std::vector<GeneEntry> readGeneEntries(FileSystem& files, const std::string& path);

// Compare Probe Names: writes the names of list A that occur in list B.
void compareProbeNames_Click(Workbench& wb);

// Double Filtering: the probes that pass each significance level in both
// fixed rank tables of the banding folder.
void DoubleFiltering_Click(Workbench& wb);

// Filtering by Probe Names: the lines of an expression table whose key field
// equals a key of a filter list, in filter-list order.
void filteringByProbeNames_Click(Workbench& wb);

// Get Gene Names: every probe-table line prefixed by the gene names of each
// matching gene-name entry.
void getGeneNames_Click(Workbench& wb);

} // namespace kalvon

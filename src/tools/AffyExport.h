#pragma once

#include "project/Workbench.h"

#include <string>
#include <string_view>
#include <vector>

namespace kalvon {

// Analyse > Utility > Remove Header from Affy AvgDiff .txt: copies a chosen
// export of the older kind from its column header line on into x.rmh.txt and
// shows the number of lines copied after the header.
void cutheader_Click(Workbench& wb);

// Analyse > Utility > Combining AvgDiff from Affy .txt: asks for exports of
// the newer kind until the dialog is cancelled and joins their Signal columns,
// row by row in file order, into the .avd table named after the first file.
void extAvgDiff_Click(Workbench& wb);

// The most lines either command counts: its counters are 16-bit.
inline constexpr int kMaxExportLines = 32767;

// The stripped export of path: its last three characters replaced by
// "rmh.txt" (a.txt gives a.rmh.txt).
std::string strippedExportPath(const std::string& path);

// The column header line of an older export: it holds a TAB, field 0 is
// "Probe Set Name" and field 1 "Positive".
bool isAvgDiffHeader(std::string_view line);

// The column header line of a newer export: it contains the run of column
// names "Probe Set Name", "Stat Pairs", "Stat Pairs Used", "Signal",
// "Detection" (TAB-joined) anywhere.
bool isSignalHeader(std::string_view line);

// Copies source from the first older header line after its two preamble lines
// to target, unchanged; returns the number of lines copied after the header
// (0, and an empty target, when there is no header line). Throws when source
// has fewer than two lines or more than kMaxExportLines lines after its header
// (target then holds what was copied).
int stripAvgDiffHeader(FileSystem& files, const std::string& source, const std::string& target);

// The number of data lines of a newer export: the lines after its header line
// up to the first empty line or the end; 0 without a header line. Throws
// beyond kMaxExportLines.
int countSignalLines(FileSystem& files, const std::string& path);

// The data lines of a newer export, read up to the first empty line or the
// end, but never more than limit + 1 of them: probe set names (field 0) and
// Signal texts (field 3). A data line among the first limit with fewer than
// four fields is an error naming the file and line.
struct SignalColumn {
    std::vector<std::string> names;
    std::vector<std::string> signals;
};
SignalColumn readSignalColumn(FileSystem& files, const std::string& path, int limit);

// The .avd table of a join: the first path without its last four characters,
// followed by ".avd" (s1.txt gives s1.avd).
std::string avdPath(const std::string& firstPath);

} // namespace kalvon

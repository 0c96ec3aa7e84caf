#pragma once

#include "platform/TextFile.h"
#include "project/Workbench.h"

#include <string>
#include <string_view>

namespace kalvon {

// The output names of a table: with ext the text after the last "." of the
// file name and base the path up to and including it, base & "tps." & ext
// and base & "spt." & ext (x.txt gives x.tps.txt and x.spt.txt). A file name
// without "." gets ".tps" or ".spt" appended.
std::string transposedPath(const std::string& tablePath);
std::string subsetPath(const std::string& tablePath);

// Writes the table at inPath to out with rows and columns exchanged: output
// line k holds field k - 1 of every input line, in line order, where c, the
// field count of line 1, fixes the number of output lines. With classFields,
// two empty fields follow the first field of every output line. A line with
// fewer than c fields throws (naming file and line) before any line is
// written.
void transposeTable(FileSystem& files, const std::string& inPath, LineWriter& out, bool classFields);

// The five comparisons of the subset tool.
enum class Comparison { Greater, Less, Equal, GreaterOrEqual, LessOrEqual };

// An expression as typed: the comparison and the threshold text, or the
// refusal to show ("?" or the warning) when it is not one.
struct SubsetExpression {
    Comparison op = Comparison::Greater;
    std::string threshold;
    std::string refusal;
};

// Reads a typed expression (">3.4", ">=-1"). Only the text after the last
// blank counts. A one-character operator must be followed by a digit, so
// ">-1" and ">.5" are refused with the warning.
SubsetExpression parseSubsetExpression(std::string_view typed);

// True when value op threshold holds.
bool compareHolds(Comparison op, double value, double threshold);

// Transpose tab-delimited file: writes the table transposed beside it.
void transpose_Click(Workbench& wb);

// Make subset guided by a single column: copies the header and the data lines
// whose value in a chosen column satisfies a typed comparison.
void MakeSubset_Click(Workbench& wb);

} // namespace kalvon

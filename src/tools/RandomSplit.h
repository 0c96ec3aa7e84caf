#pragma once

#include "project/Workbench.h"

#include <cstdint>
#include <string>

namespace kalvon {

// The k-th part of a split (k = 1 .. 10): fName without its last four
// characters, followed by "_S" & k & ".txt" (x.txt gives x_S1.txt).
std::string splitPartPath(const std::string& fName, int part);

// Deals the data lines of fName at random into parts: creates parts 1 and 2
// and every part k up to no_splits, writes the header line to each, then
// sends every data line, in file order, to part Int(no_splits * u) + 1, u the
// next value of the platform's generator. A drawn part outside the created
// ones throws "Error: conflict in the number of splits" at once; parts
// written before a failure stay.
void SplitSources(Workbench& wb, const std::string& fName, std::int16_t no_splits);

// Split Files: asks for a text table and a number of parts (0 to 10) and
// deals the table's data lines into the parts.
void SplitFiles_Click(Workbench& wb);

} // namespace kalvon

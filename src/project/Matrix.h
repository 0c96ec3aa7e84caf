#pragma once

#include "project/Workbench.h"

namespace kalvon {

// Loads RootDir & ProjDir & theMatrix into simMatrix, with the header
// messages of the matrix format. Returns false when the header left the size
// unknown (simMatrix is then unchanged). Throws KalvonError, with the file
// and line, on a non-numeric field or a short file; simMatrix is then marked
// not loaded.
bool LoadMatrix(Workbench& wb);

// Analyse > Utility > Load Data Set.
void LoadDataSet_Click(Workbench& wb);

} // namespace kalvon

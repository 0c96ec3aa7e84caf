#pragma once

#include "project/Workbench.h"

#include <cstddef>

namespace kalvon {

// Loads RootDir & ProjDir & theMatrix into simMatrix, with the header
// messages of the matrix format. Returns false when the header left the size
// unknown (simMatrix is then unchanged). Throws KalvonError, with the file
// and line, on a non-numeric field or a short file; simMatrix is then marked
// not loaded.
bool LoadMatrix(Workbench& wb);

// How LoadMatrix reads: the file is streamed in chunks of chunkBytes (a
// longer line grows the chunk) and each chunk's rows are parsed by up to
// `threads` threads (0: one per core). The result does not depend on either.
struct MatrixLoadOptions {
    std::size_t chunkBytes = std::size_t{4} << 20;
    unsigned threads = 0;
};

// LoadMatrix with explicit reading options (tests and benchmarks).
bool LoadMatrix(Workbench& wb, const MatrixLoadOptions& options);

// Analyse > Utility > Load Data Set.
void LoadDataSet_Click(Workbench& wb);

} // namespace kalvon

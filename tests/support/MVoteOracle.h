#pragma once

#include "clusters/KMedoids.h"

#include <string>

namespace kalvon {

// MVote on its texts, as the system first wrote it: a partitionList, a
// memberList of extra members. The reference the array form is checked
// against; nothing outside the tests calls it.
inline std::string MVote(const SimMatrix& m, const std::string& sArr, const std::string& sTrash,
                         double scaleFactor) {
    return toPartitionList(MVote(m, parsePartitionList(sArr), parseMemberList(sTrash), scaleFactor));
}

} // namespace kalvon

#pragma once

#include "engine/GroupLists.h"
#include "platform/Platform.h"

#include <string>
#include <vector>

namespace kalvon {

// The group-list family on its "^" and "|" texts, as the system first wrote
// it: the reference the array forms of engine/GroupLists are checked
// against. Nothing outside the tests calls them.

std::string getAvg(const SimMatrix& m, const std::string& s);
int FindMinIndex(const std::vector<std::string>& fms);
std::string DoubleSortCut(const std::string& entities, const std::string& values, double scaleFactor);
std::string TrimGr(const SimMatrix& m, const std::string& tglst, double scaleFactor);
// The sum as its text: "0" for one member or none; empty text after the
// message "array size 0!".
std::string getMatTriSum(Platform& platform, const SimMatrix& m, const std::string& s);
std::string Vote(const SimMatrix& m, const std::string& s1, const std::string& s2,
                 const std::string& st, double scaleFactor);
std::string subtractArr(const std::string& s1, const std::string& s2);
std::string Sort(const std::string& s);
int FindMin(const std::string& fms);
std::string chooseRandom(Platform& platform, const std::string& s1, int n1);

} // namespace kalvon

#pragma once

#include "platform/Platform.h"
#include "project/SimMatrix.h"

#include <string>
#include <string_view>
#include <vector>

namespace kalvon {

// A group as row ids in list order; the array form of a memberList.
using Members = std::vector<int>;

// "^3^17^42" gives {3, 17, 42}; the empty text gives {}. Throws KalvonError on
// a member that is not an integer.
Members parseMemberList(std::string_view memberList);
// {3, 17, 42} gives "^3^17^42".
std::string toMemberList(const Members& members);
// "|^1^2|^3" gives {{1, 2}, {3}}.
std::vector<Members> parsePartitionList(std::string_view partitionList);
std::string toPartitionList(const std::vector<Members>& groups);
// The member count as written in reports: -1 for the empty text.
int reportedCount(std::string_view memberList);

// ---- The text interfaces of the group-list family -------------------------

std::string getAvg(const SimMatrix& m, const std::string& s);
int FindMinIndex(const std::vector<std::string>& fms);
std::string DoubleSortCut(const std::string& entities, const std::string& values, double scaleFactor);
std::string TrimGr(const SimMatrix& m, const std::string& tglst, double scaleFactor);
float getMatSum(const SimMatrix& m, const std::string& s1, const std::string& s2);
// The sum as its text: "0" for one member or none; empty text after the
// message "array size 0!".
std::string getMatTriSum(Platform& platform, const SimMatrix& m, const std::string& s);
std::string getMII(const SimMatrix& m, const std::string& s1, const std::string& s2);
std::string Vote(const SimMatrix& m, const std::string& s1, const std::string& s2,
                 const std::string& st, double scaleFactor);
std::string subtractArr(const std::string& s1, const std::string& s2);
std::string Sort(const std::string& s);
int FindMin(const std::string& fms);
std::string chooseRandom(Platform& platform, const std::string& s1, int n1);

// ---- Array forms used by the split search ---------------------------------

// The core of one group: TrimGr of a single group (DoubleSortCut of getAvg).
Members trimCore(const SimMatrix& m, const Members& group, double scaleFactor);
// s1 without the members of s2, in s1's order.
Members subtractMembers(const Members& s1, const Members& s2);

} // namespace kalvon

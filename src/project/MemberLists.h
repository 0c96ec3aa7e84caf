#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kalvon {

// A group as row ids in list order; the array form of a memberList.
using Members = std::vector<int>;

// "^3^17^42" gives {3, 17, 42}; the empty text gives {}. Throws KalvonError on
// a member that is not an integer.
Members parseMemberList(std::string_view memberList);
// The "^"-pieces of a memberList after the first (empty) one.
std::vector<std::string_view> memberPieces(std::string_view memberList);
// One piece as a row id; throws KalvonError "Error: not a row id: \"x\"".
int parseMember(std::string_view piece);
// Row ids as 0-based matrix columns.
std::vector<int> memberColumns(const Members& ids);
// {3, 17, 42} gives "^3^17^42".
std::string toMemberList(const Members& members);
// "|^1^2|^3" gives {{1, 2}, {3}}.
std::vector<Members> parsePartitionList(std::string_view partitionList);
std::string toPartitionList(const std::vector<Members>& groups);
// The member count as written in reports: -1 for the empty text.
int reportedCount(std::string_view memberList);

} // namespace kalvon

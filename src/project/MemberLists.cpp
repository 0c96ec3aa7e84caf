/*
 * Converts between text lists of row ids and integer vectors. A memberList writes "^" before each
 * id, and a partitionList writes "|" before each memberList. Parsing splits the text, skips the
 * piece before the first separator and converts each later piece, throwing on the first one that
 * is not an integer. Formatting writes the separator before every item, so parsing the written
 * text gives the same ids back.
 */
#include "project/MemberLists.h"

#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"

#include <algorithm>

namespace kalvon {

std::vector<std::string_view> memberPieces(std::string_view list) {
    std::vector<std::string_view> pieces;
    splitViews(list, '^', pieces);
    // Drops whatever stands before the first "^": "^3^17" splits into "", "3" and "17".
    if (!pieces.empty()) pieces.erase(pieces.begin());
    return pieces;
}

int parseMember(std::string_view piece) {
    auto id = tryParseInt32(piece);
    if (!id) throw KalvonError("Error: not a row id: \"" + std::string(piece) + "\"");
    return *id;
}

std::vector<int> memberColumns(const Members& ids) {
    std::vector<int> cols(ids.size());
    // Id 1 becomes column 0.
    for (std::size_t k = 0; k < ids.size(); ++k) cols[k] = ids[k] - 1;
    return cols;
}

Members parseMemberList(std::string_view memberList) {
    Members members;
    for (auto piece : memberPieces(memberList)) members.push_back(parseMember(piece));
    return members;
}

std::string toMemberList(const Members& members) {
    std::string out;
    out.reserve(members.size() * 6);
    for (int id : members) {
        out += '^';
        out += formatInt(id);
    }
    return out;
}

std::vector<Members> parsePartitionList(std::string_view partitionList) {
    std::vector<std::string_view> pieces;
    splitViews(partitionList, '|', pieces);
    std::vector<Members> groups;
    // Starts at piece 1, so the text before the first "|" is skipped, as memberPieces skips it
    // before "^".
    for (std::size_t k = 1; k < pieces.size(); ++k) groups.push_back(parseMemberList(pieces[k]));
    return groups;
}

std::string toPartitionList(const std::vector<Members>& groups) {
    std::string out;
    for (const auto& group : groups) {
        out += '|';
        out += toMemberList(group);
    }
    return out;
}

int reportedCount(std::string_view memberList) {
    if (memberList.empty()) return -1;
    // Counts the "^" signs, one per member written: "^3^17" gives 2.
    return static_cast<int>(std::count(memberList.begin(), memberList.end(), '^'));
}

} // namespace kalvon

/*
 * Writes and reads cluster files, one TAB-separated line per cluster. The writer steps one
 * ClusterLine through the partition with advance, which numbers each cluster and keeps the running
 * size, then formats it with clusterLineText; the class fields stay 0. Reading first collects the
 * seventh field of every line, then parses each into members.
 */
#include "clusters/ClusterFile.h"

#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"

#include <string_view>

namespace kalvon {

std::string seriesPart(int index) {
    if (index < 1) return {};
    // Indexes 1 to 9 get a leading zero (7 gives ".07"); 10 and above keep their own digits (42
    // gives ".42").
    return (index <= 9 ? ".0" : ".") + formatInt(index);
}

std::string clusterLineText(const ClusterLine& line) {
    std::string text;
    for (int field : {line.grNo, line.grSize, line.class4Count, line.cumClass4Count,
                      line.cumClass4Size, line.cumSize}) {
        text += formatInt(field);
        text += '\t';
    }
    text += line.memberList;
    return text;
}

void ClusterLine::advance(std::string list) {
    grNo += 1;
    memberList = std::move(list);
    grSize = reportedCount(memberList);
    cumSize += grSize;
}

void writeClusterFile(FileSystem& files, const std::string& path, const Partition& partition) {
    LineWriter out(files, path);
    ClusterLine line;
    for (const Members& cluster : partition) {
        line.advance(toMemberList(cluster));
        out.writeLine(clusterLineText(line));
    }
    out.close();
}

std::vector<std::string> readClusterLists(FileSystem& files, const std::string& path) {
    LineReader in(files, path);
    std::vector<std::string> lists;
    std::string line;
    std::vector<std::string_view> fields;
    while (in.next(line)) {
        splitViews(line, '\t', fields);
        if (fields.size() < 7) {
            throw KalvonError("Error: " + path + ", line " + formatInt(in.lineNumber()) +
                              ": a cluster line needs seven fields");
        }
        // Only the seventh field is kept; the counts before it are not checked, and any fields
        // after it are ignored.
        lists.emplace_back(fields[6]);
    }
    return lists;
}

Partition readClusterFile(FileSystem& files, const std::string& path) {
    const std::vector<std::string> lists = readClusterLists(files, path);
    Partition partition;
    partition.reserve(lists.size());
    for (std::size_t g = 0; g < lists.size(); ++g) {
        try {
            partition.push_back(parseMemberList(lists[g]));
        } catch (const KalvonError&) {
            // The list at index g came from file line g + 1, since every line gives exactly one
            // list in order. The parser's own message is replaced by one naming that line.
            throw KalvonError("Error: " + path + ", line " + formatInt(static_cast<long>(g + 1)) +
                              ": a member is not a row id");
        }
    }
    return partition;
}

} // namespace kalvon

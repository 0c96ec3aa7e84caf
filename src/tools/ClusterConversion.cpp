/*
 * Converts the tables of an outside clustering program into cluster files that hold one line per
 * group. convertCluster2MMP asks for one table. When the file name splits into exactly three dot
 * pieces, it also asks for the last table of the series and converts every index from the first to
 * the last. EisenConversion2MMP checks the two header lines and then streams the member lines into
 * a GroupWriter. add collects members, close turns the collected list into a line, and finish
 * writes every line once the reading is done.
 */
#include "tools/ClusterConversion.h"

#include "clusters/ClusterFile.h"
#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "project/ProjectFiles.h"

#include <string_view>
#include <vector>

namespace kalvon {
namespace {

// Collects the groups as they close: a counter of the lines written, the
// member count (-1 for none), the running sum of those counts, the members.
// The file is written only once the whole table has been read, so a table
// refused on the way keeps an earlier cluster file of its name.
class GroupWriter {
public:
    GroupWriter(FileSystem& files, std::string path) : files_(files), path_(std::move(path)) {}

    // Each member is preceded by '^', so members a and b give the list "^a^b".
    void add(std::string_view member) {
        list_ += '^';
        list_ += member;
    }
    // Even a close with no members added still produces a line, so a SOM table whose first group
    // is 1 begins with an empty group.
    void close() {
        line_.advance(std::move(list_));
        lines_.push_back(clusterLineText(line_));
        list_.clear();
    }
    void finish() { writeLines(files_, path_, lines_); }

private:
    FileSystem& files_;
    std::string path_;
    std::vector<std::string> lines_;
    ClusterLine line_;
    std::string list_;
};

std::string lineError(const std::string& path, long line, const std::string& what) {
    return "Error: " + path + ", line " + formatInt(line) + ": " + what;
}

std::string_view member(std::string_view field, const LineReader& in) {
    // An empty member would write a list that no reader of cluster files takes.
    if (field.empty()) throw KalvonError(lineError(in.path(), in.lineNumber(), "the line names no member"));
    return field;
}

// The file name's pieces between dots; folders may hold dots of their own.
std::vector<std::string> namePieces(const std::string& path, std::string& folder) {
    const std::size_t nameStart = path.rfind('/') + 1; // npos + 1 is 0
    folder = path.substr(0, nameStart);
    return split(std::string_view(path).substr(nameStart), '.');
}

// The piece must read as a 16-bit whole number; otherwise the error names both the path and the
// piece.
int seriesIndex(const std::string& path, const std::string& piece) {
    const auto index = tryParseInt16(piece);
    if (!index) throw KalvonError("Error: " + path + ": the series index \"" + piece + "\" is not a whole number");
    return *index;
}

} // namespace

// A dot that lies before the name start belongs to a folder, so "d.x/a" gives "d.x/a.mmp" rather
// than cutting into the folder.
std::string convertedClusterPath(const std::string& fName) {
    const std::size_t nameStart = fName.rfind('/') + 1;
    const std::size_t dot = fName.rfind('.');
    if (dot == std::string::npos || dot < nameStart) return fName + ".mmp";
    return fName.substr(0, dot + 1) + "mmp";
}

void EisenConversion2MMP(Workbench& wb, const std::string& fName, int mode) {
    const std::string outPath = convertedClusterPath(fName);
    // Refuses when the cluster file would replace the table itself, for example a table already
    // named x.mmp.
    refuseOverwritingInput(outPath, {fName});
    const std::string name = fName.substr(fName.rfind('/') + 1);

    LineReader in(wb.files(), fName);
    GroupWriter out(wb.files(), outPath);
    const std::string tooShort = "Error: " + fName + " has fewer than two lines";
    std::string line;
    std::vector<std::string_view> fields;
    if (!in.next(line)) throw KalvonError(tooShort);
    splitViews(line, '\t', fields);
    if (fields.size() < 3) throw KalvonError(lineError(fName, 1, "the header has fewer than three fields"));
    const bool header = fields[2] == "GWEIGHT";
    if (header && !in.next(line)) throw KalvonError(tooShort);
    splitViews(line, '\t', fields);
    if (!header || fields[0] != "EWEIGHT") {
        wb.platform.messageBox("Warning: abonormal Cluster SOM file");
        // Returning before finish means this call writes nothing.
        return;
    }

    // The expected group starts at 0, so a SOM table may start with group 0, or with group 1 after
    // an empty first line.
    int current = 0;
    while (in.next(line)) {
        if (line.empty()) continue; // a blank line holds no member
        splitViews(line, '\t', fields);
        if (mode == kSomTable) {
            if (fields.size() < 3)
                throw KalvonError(lineError(fName, in.lineNumber(), "a SOM line needs three fields"));
            const auto group = tryParseInt16(fields[2]);
            if (!group) {
                throw KalvonError(lineError(fName, in.lineNumber(),
                                            "the group \"" + std::string(fields[2]) + "\" is not a whole number"));
            }
            if (*group == current) {
                out.add(member(fields[1], in));
            } else if (*group == current + 1) {
                // The member is checked before the previous group is closed, so an empty member
                // throws before any line is added.
                const std::string_view m = member(fields[1], in);
                out.close();
                current = *group;
                out.add(m);
            } else {
                // The line is skipped and current stays as it is; the box shows the current group,
                // not the line's group.
                wb.platform.messageBox("Error: abnormal group sequence-" + name + "=" + formatInt(current));
            }
        } else if (fields[0] == "NONE") {
            out.close();
        } else {
            out.add(member(fields[0], in));
        }
    }
    // This closes the group read last; in a k-means table that ends with "NONE", that group is
    // empty.
    out.close();
    out.finish();
}

void convertCluster2MMP(Workbench& wb, int somkme) {
    const std::string ext = somkme == kSomTable ? "som" : "kme";
    const std::string pattern = "|*." + ext;
    const std::string first = OpenFile(wb, "Open Source File From (*." + ext + ")", pattern);
    if (first.empty()) return;
    std::string folder;
    const std::vector<std::string> pieces = namePieces(first, folder);
    // Any name other than stem.NN.ext, such as a.som or a.b.c.som, is converted on its own.
    if (pieces.size() != 3) {
        EisenConversion2MMP(wb, first, somkme);
        return;
    }
    const std::string last = OpenFile(wb, "Open Multiple Source File To (*." + ext + ")", pattern);
    if (last.empty()) return;

    std::string lastFolder;
    const std::vector<std::string> lastPieces = namePieces(last, lastFolder);
    const int a = seriesIndex(first, pieces[1]);
    if (lastPieces.size() < 2) throw KalvonError("Error: " + last + " has no series index");
    // Only the index of the last file is used; its folder, stem and extension are ignored. A first
    // index above the last converts nothing.
    const int e = seriesIndex(last, lastPieces[1]);
    for (int i = a; i <= e; ++i) {
        // The indices 0 to 9 get a leading zero, so a.05.som to a.07.som converts a.05, a.06 and
        // a.07, while 10 stays ".10".
        const std::string index = (i >= 0 && i <= 9 ? ".0" : ".") + formatInt(i);
        EisenConversion2MMP(wb, folder + pieces[0] + index + "." + pieces[2], somkme);
    }
}

void clusterSOM2MMP_Click(Workbench& wb) { convertCluster2MMP(wb, kSomTable); }
void clusterKme2MMP_Click(Workbench& wb) { convertCluster2MMP(wb, kKmeansTable); }

} // namespace kalvon

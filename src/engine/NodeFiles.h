#pragma once

#include "engine/GroupLists.h"
#include "engine/RunFiles.h"
#include "platform/TextFile.h"
#include "project/NodeLines.h"
#include "project/Workbench.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvon {

// The division a searched node is split by, as its reports and children need
// it: the combination-file line, its complement, the voted sides (row ids)
// and the division's MII, a, b and c.
struct ChosenDivision {
    std::string line;
    std::string complement;
    Members side1;
    Members side2;
    MiiValues values;
};

// A division's MII, a, b and c as single-precision texts: a search formats
// them where it scores, on every core, and the report only copies them.
struct ValueTexts {
    char text[4][32];
    unsigned char size[4];
    std::string_view operator[](int k) const { return {text[k], size[k]}; }
};
ValueTexts valueTexts(const MiiValues& values);

// The member count as reports write it: -1 for an empty list.
int writtenCount(std::size_t members);
inline int writtenCount(const Members& members) { return writtenCount(members.size()); }

// The split report X.out: three lines per division tried, then the summary
// block. Created (overwriting) on construction.
class SplitReport {
public:
    SplitReport(FileSystem& files, const std::string& path);

    // The three lines of one division; bestBefore is the best MII before this
    // division was compared (0 until one scored above 0), clock the time of day.
    void writeDivision(std::string_view line, std::string_view complement, int count1,
                       int count2, const MiiValues& values, float bestBefore,
                       std::string_view clock);
    // The same with the values and the best MII already as their texts.
    void writeDivision(std::string_view line, std::string_view complement, int count1,
                       int count2, const ValueTexts& values, std::string_view bestBefore,
                       std::string_view clock);
    // The eleven lines after the last division.
    void writeSummary(const ChosenDivision& best);
    // A free line: why a node stays undivided.
    void writeNote(std::string_view text);
    void close();

private:
    LineWriter out_;
};

// Writes a node's .src from its lines as a tree run keeps them.
void writeNodeLines(FileSystem& files, const std::string& path, const NodeLines& lines);

// Writes the split summary X.ou2 (twelve lines).
void writeSplitSummary(FileSystem& files, const std::string& path, const ChosenDivision& best);

// What the children of one tree run's nodes look up once: the project's
// annotation file is outside data that nothing writes during a run, and a
// tree of thousands of nodes would otherwise read it thousands of times. Its
// lines are shared with the children's files still to be written.
struct ChildFilesMemo {
    struct Annotation {
        std::string path;
        std::shared_ptr<const std::vector<std::string>> lines;
        // The first empty line at or after a header length, found once per
        // header length rather than once per node.
        std::optional<std::pair<std::size_t, std::size_t>> emptyAfter;
    };
    Annotation annotation;
};

// The project annotation lines as the children of a run's nodes take them,
// fixed for the run: a node taken ahead routes its children's lines on the
// pool from this, touching neither the memo nor the workbench. dir is the
// project folder, where the children's files go.
struct AnnotationSpan {
    std::string dir;
    std::shared_ptr<const std::vector<std::string>> lines;
    std::size_t skip = 0; // the header lines
    std::size_t end = 0;  // the first empty line after them, or the line count
    // The routing stops at an empty line, and says so in a box.
    bool endsEarly() const { return end < lines->size(); }
};
// The span, the annotation file read into the memo unless it is there; none
// when the file or the header-length setting fails, which the node's turn
// then meets as a run one by one does.
std::optional<AnnotationSpan> annotationSpan(Workbench& wb, FileSystem& files, ChildFilesMemo& memo);
// The span of the annotation the memo holds, for a run that has no files to
// read it from yet; none when the memo lacks it or the setting fails.
std::optional<AnnotationSpan> heldAnnotationSpan(const Workbench& wb, ChildFilesMemo& memo);

// The files of a node's two children, X_1.src, X_2.src, X_1.ano and X_2.ano,
// the one way they are made: routed from the node's .src lines (on any
// thread), then settled on the command thread, which shows every box and
// status text their writing shows ("Error: unKnown Group!" for a data line
// whose id is on neither side, which goes nowhere; "Done" on status panel 2
// for a searched node's; "Error: Empty line" when the project annotation
// lines end early), so that write() may come later, on any thread: it
// touches neither the platform nor the workbench, and writes the files in
// that order.
class ChildFiles {
public:
    struct Annotation;
    // The children's .src lines (the node's header first, then every data
    // line that goes to that child), the number of data lines on neither
    // side, and the ids by which the project annotation lines are routed.
    struct Sources {
        std::shared_ptr<const NodeLines> lines[2];
        std::size_t unknown = 0;
        bool searched = true; // a searched node's children, whose settling says "Done"
        // The project annotation lines routed too, where a span was given;
        // else the sides they are routed by when settled.
        std::shared_ptr<Annotation> annotation;
        Members sides[2];
        bool emptyLine = false; // the routing met an empty line: its box is due
    };
    // The children of a searched node: every data line whose id is on a
    // side, side 1 asked first. With a span, node's children's project
    // annotation lines are routed too.
    static Sources route(const Members& side1, const Members& side2, const NodeLines& srcLines,
                         const AnnotationSpan* span = nullptr, const std::string& node = {});
    // The children of a node of two rows (srcLines holds them): one data
    // line each, and each its own project annotation line.
    static Sources routeTwoRows(const NodeLines& srcLines, const AnnotationSpan* span = nullptr,
                                const std::string& node = {});
    // Shows the boxes and status texts of the children's writing, and routes
    // their project annotation lines where the sources lack them (through
    // the memo, unless it is null).
    static ChildFiles settle(Workbench& wb, FileSystem& files, const std::string& node, Sources sources,
                             ChildFilesMemo* memo = nullptr);

    // Child 0 or 1's .src lines, its header first, as its split reads them.
    const std::shared_ptr<const NodeLines>& source(int child) const { return source_[child]; }
    void write() const;

    // The project annotation lines routed to each child, by index.
    struct Annotation {
        std::string path[2];
        std::shared_ptr<const std::vector<std::string>> lines;
        std::vector<std::size_t> routed[2];
        void write(FileSystem& files) const;
    };

private:
    ChildFiles(FileSystem& files, const std::string& dir, const std::string& node);

    FileSystem* files_;
    std::string srcPath_[2];
    std::shared_ptr<const NodeLines> source_[2];
    Annotation annotation_;
};

} // namespace kalvon

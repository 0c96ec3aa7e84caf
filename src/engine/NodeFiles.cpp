/*
 * Builds and writes the files of a node's two children. The node's .src data lines are split by
 * the side their row id is on, and the project annotation lines after the header go to the same
 * sides by position. route or routeTwoRows yields Sources with no platform calls. settle then
 * shows the boxes and status text, and routes the annotation lines if the Sources lack them,
 * reading the file through the memo. write() finally writes the files. The same file also writes a
 * searched node's split report and split summary from its chosen division.
 */
#include "engine/NodeFiles.h"

#include "platform/Error.h"
#include "platform/NumberText.h"
#include "project/SourceTable.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <utility>

namespace kalvon {
namespace {

const char* const kDoubleRule = "==========================";
const char* const kSingleRule = "--------------------------";

// Membership of both sides at once: 1 for side 1, 2 for side 2, 0 for none.
// Side 1 is asked first, as the routing does.
class SideLookup {
public:
    // Both lists are copied and sorted so that sideOf can binary-search them; repeated ids are
    // kept.
    SideLookup(const Members& s1, const Members& s2) : s1_(s1), s2_(s2) {
        std::sort(s1_.begin(), s1_.end());
        std::sort(s2_.begin(), s2_.end());
    }
    int sideOf(int id) const {
        // An id on both sides answers 1, because side 1 is searched first.
        if (std::binary_search(s1_.begin(), s1_.end(), id)) return 1;
        if (std::binary_search(s2_.begin(), s2_.end(), id)) return 2;
        return 0;
    }
    // The side of a node file's data line, by its id (field 0).
    int sideOfLine(const std::string& line) const {
        // Without a tab, find gives npos and substr takes the whole line; a line whose first field
        // is no row id is on side 0.
        const auto id = rowId(std::string_view(line).substr(0, line.find('\t')));
        return id ? sideOf(*id) : 0;
    }
    // Each side's ids in ascending order, repeats included.
    const Members& ascending(int side) const { return side == 1 ? s1_ : s2_; }

private:
    Members s1_, s2_;
};

// The box of a routing that met an empty line, where it is due.
void showEmptyLine(Workbench& wb, bool emptyLine) {
    if (emptyLine) wb.platform.messageBox("Error: Empty line");
}

// The project annotation file, as the run has read it (or, without a memo,
// as it is now).
bool holds(const ChildFilesMemo::Annotation& annotation, const std::string& path) {
    return annotation.lines && annotation.path == path;
}

ChildFilesMemo::Annotation& projectAnnotation(FileSystem& files, const std::string& path, ChildFilesMemo* memo,
                                              ChildFilesMemo::Annotation& unkept) {
    // Without a memo, the caller's local unkept is filled instead, so the file is read again on
    // every such call.
    ChildFilesMemo::Annotation& annotation = memo ? memo->annotation : unkept;
    // The file is read when nothing is held or a different path is held; emptyAfter is reset
    // because it was measured on the old lines.
    if (!holds(annotation, path)) {
        // throws "Error: cannot open " & path
        annotation.lines = std::make_shared<const std::vector<std::string>>(readLines(files, path));
        annotation.path = path;
        annotation.emptyAfter.reset();
    }
    return annotation;
}

// The index of the first empty line at or after skip, or the line count.
std::size_t firstEmptyLine(ChildFilesMemo::Annotation& cache, std::size_t skip) {
    // Only one skip is cached. With lines h,h,h,a,b,"",c and skip 3, the scan stops at 5; a later
    // call with skip 3 returns 5 without scanning, and any other skip rescans and replaces it.
    if (!cache.emptyAfter || cache.emptyAfter->first != skip) {
        std::size_t i = skip;
        const std::vector<std::string>& lines = *cache.lines;
        while (i < lines.size() && !lines[i].empty()) ++i;
        cache.emptyAfter = std::make_pair(skip, i);
    }
    return cache.emptyAfter->second;
}

long headerLength(const Workbench& wb) {
    // The setting is text: a non-number or a negative count throws a KalvonError that names the
    // setting and its value.
    auto n = tryParseInt32(wb.settings.theSrcHeaderLength);
    if (!n || *n < 0)
        throw KalvonError("Error: the setting theSrcHeaderLength (\"" +
                          wb.settings.theSrcHeaderLength + "\") of Kalvon.cfg is not a line count");
    return *n;
}

std::string_view firstField(const std::string& line) {
    return std::string_view(line).substr(0, line.find('\t'));
}

// Routes the project annotation lines after the header into the children's
// files: the position of a line after the header is its row id. An empty line
// ends the routing (and shows its box now, before the files are written). Only
// the sides' own lines are visited, so that a node costs its size and not the
// project's: a member of both sides goes to side 1, and a repeated id is one
// line.
ChildFiles::Annotation routeSpan(const AnnotationSpan& span, const std::string& node, const SideLookup& sides) {
    const std::size_t skip = span.skip, end = span.end;
    const std::size_t routed = end - skip; // the ids 1..routed have a line
    ChildFiles::Annotation out;
    out.lines = span.lines;
    out.path[0] = span.dir + node + "_1.ano";
    out.path[1] = span.dir + node + "_2.ano";
    const Members& side1 = sides.ascending(1);
    for (std::size_t k = 0; k < side1.size(); ++k) {
        const int id = side1[k];
        // Ids outside 1..routed are dropped without a message, including those whose line would
        // lie past an empty line.
        if (id < 1 || static_cast<std::size_t>(id) > routed) continue;
        // The list is sorted, so repeats sit next to each other and only the first one adds a
        // line.
        if (k > 0 && side1[k - 1] == id) continue;
        out.routed[0].push_back(skip + static_cast<std::size_t>(id) - 1);
    }
    const Members& side2 = sides.ascending(2);
    for (std::size_t k = 0; k < side2.size(); ++k) {
        const int id = side2[k];
        if (id < 1 || static_cast<std::size_t>(id) > routed) continue;
        if (k > 0 && side2[k - 1] == id) continue;
        // An id on both sides goes only to side 1, matching sideOf.
        if (std::binary_search(side1.begin(), side1.end(), id)) continue;
        out.routed[1].push_back(skip + static_cast<std::size_t>(id) - 1);
    }
    return out;
}

// The span of the annotation lines read; throws where the header-length
// setting fails.
AnnotationSpan spanOf(const Workbench& wb, ChildFilesMemo::Annotation& annotation) {
    // headerLength throws before the file is scanned when the setting is bad.
    const std::size_t skip = static_cast<std::size_t>(headerLength(wb));
    return {wb.RootDir + wb.ProjDir, annotation.lines, skip, firstEmptyLine(annotation, skip)};
}

// The span of the project annotation, read now if the memo lacks it; throws
// where the file or the header-length setting fails.
AnnotationSpan readSpan(Workbench& wb, FileSystem& files, ChildFilesMemo* memo) {
    // unkept lives only for this call, but the span copies the shared pointer, so the lines
    // outlive it.
    ChildFilesMemo::Annotation unkept;
    return spanOf(wb, projectAnnotation(files, wb.projectPath(wb.theAnoFile), memo, unkept));
}

// The children of a node of two rows: a data line each under the header, and
// their sides by id.
struct TwoRows {
    std::shared_ptr<const NodeLines> lines[2];
    SideLookup sides;
};

TwoRows twoRows(const NodeLines& srcLines) {
    Members g1, g2;
    // srcLines must hold the header and two data lines. A row whose first field is no id leaves
    // that side without an id, so no annotation line is routed for it.
    if (auto id = rowId(firstField(srcLines[1]))) g1.push_back(*id);
    if (auto id = rowId(firstField(srcLines[2]))) g2.push_back(*id);
    const std::uint32_t header = srcLines.textIndex(0);
    return {{std::make_shared<const NodeLines>(srcLines, std::vector<std::uint32_t>{header, srcLines.textIndex(1)}),
             std::make_shared<const NodeLines>(srcLines, std::vector<std::uint32_t>{header, srcLines.textIndex(2)})},
            SideLookup(g1, g2)};
}

ChildFiles::Annotation routeAnnotation(Workbench& wb, FileSystem& files, const std::string& node,
                                       const SideLookup& sides, ChildFilesMemo* memo) {
    // Any read or setting failure throws here, before routing; the empty-line box is shown only
    // after the routing is done.
    const AnnotationSpan span = readSpan(wb, files, memo);
    ChildFiles::Annotation out = routeSpan(span, node, sides);
    showEmptyLine(wb, span.endsEarly());
    return out;
}

} // namespace

// An empty side is written as -1, so it can be told apart from a count.
int writtenCount(std::size_t members) { return members == 0 ? -1 : static_cast<int>(members); }

SplitReport::SplitReport(FileSystem& files, const std::string& path) : out_(files, path) {}

ValueTexts valueTexts(const MiiValues& v) {
    ValueTexts t;
    const float values[4] = {v.mii, v.a, v.b, v.c};
    for (int k = 0; k < 4; ++k)
        t.size[k] = static_cast<unsigned char>(formatSingleTo(t.text[k], values[k]) - t.text[k]);
    return t;
}

void SplitReport::writeDivision(std::string_view line, std::string_view complement, int count1,
                                int count2, const MiiValues& v, float bestBefore,
                                std::string_view clock) {
    // The best MII is formatted into a stack buffer and passed on as a view, which is valid only
    // for the call it is passed to.
    char best[32];
    writeDivision(line, complement, count1, count2, valueTexts(v),
                  std::string_view(best, static_cast<std::size_t>(formatSingleTo(best, bestBefore) - best)), clock);
}

void SplitReport::writeDivision(std::string_view line, std::string_view complement, int count1,
                                int count2, const ValueTexts& v, std::string_view bestBefore,
                                std::string_view clock) {
    char first[16], second[16];
    // Sixteen chars hold any int, sign included, so to_chars always succeeds here.
    const std::string_view n1(first, static_cast<std::size_t>(std::to_chars(first, first + 16, count1).ptr - first));
    const std::string_view n2(second, static_cast<std::size_t>(std::to_chars(second, second + 16, count2).ptr - second));
    out_.writeLine({"Gr1: (", n1, ") ", line});
    out_.writeLine({"Gr2: (", n2, ") ", complement});
    out_.writeLine({"MII: ", v[0], ", (winner:", bestBefore, " ", clock, " a:", v[1], " b:", v[2], " c:", v[3], ")"});
}

void SplitReport::writeSummary(const ChosenDivision& best) {
    out_.writeLine(kDoubleRule);
    out_.writeLine("Kalvon Finally suggest the following partition ------------");
    // The counts come from the voted sides, and each is followed by its member list on a "----"
    // line.
    out_.writeLine("Gr1: (" + formatInt(writtenCount(best.side1)) + ") " + best.line);
    out_.writeLine("---- " + toMemberList(best.side1));
    out_.writeLine("Gr2: (" + formatInt(writtenCount(best.side2)) + ") " + best.complement);
    out_.writeLine("---- " + toMemberList(best.side2));
    out_.writeLine("MII: " + formatSingle(best.values.mii));
    out_.writeLine("MIIa Loss: " + formatSingle(best.values.a));
    out_.writeLine("MIIb gr_1: " + formatSingle(best.values.b));
    out_.writeLine("MIIc gr_2: " + formatSingle(best.values.c));
    out_.writeLine(kSingleRule);
}

void SplitReport::writeNote(std::string_view text) { out_.writeLine(text); }

void SplitReport::close() { out_.close(); }

void writeSplitSummary(FileSystem& files, const std::string& path, const ChosenDivision& best) {
    // The MII text and both counts are formatted once, because each appears twice in the twelve
    // lines.
    const std::string mii = formatSingle(best.values.mii);
    const std::string n1 = formatInt(writtenCount(best.side1));
    const std::string n2 = formatInt(writtenCount(best.side2));
    writeLines(files, path, {
        "MII:\t" + mii,
        "Gr1:\t" + best.line,
        "No:\t" + n1,
        toMemberList(best.side1),
        "Gr2:\t" + best.complement,
        "No:\t" + n2,
        toMemberList(best.side2),
        kSingleRule,
        "MII:\t" + mii,
        "MIIa Loss: \t" + formatSingle(best.values.a),
        "MIIb gr_1: \t" + formatSingle(best.values.b) + "\t" + n1,
        "MIIc gr_2: \t" + formatSingle(best.values.c) + "\t" + n2,
    });
}

void ChildFiles::Annotation::write(FileSystem& files) const {
    for (int child = 0; child < 2; ++child) {
        LineWriter out(files, path[child]);
        // routed holds indices into the shared annotation lines, so each child file gets its lines
        // in ascending id order without copying them first.
        for (const std::size_t line : routed[child]) out.writeLine((*lines)[line]);
        out.close();
    }
}

ChildFiles::ChildFiles(FileSystem& files, const std::string& dir, const std::string& node)
    : files_(&files), srcPath_{dir + node + "_1.src", dir + node + "_2.src"} {}

void writeNodeLines(FileSystem& files, const std::string& path, const NodeLines& lines) {
    LineWriter writer(files, path);
    // Reserving the node's byte size up front lets the writer fill its buffer without growing it.
    writer.reserve(lines.fileBytes());
    for (std::size_t k = 0; k < lines.size(); ++k) writer.writeLine(lines[k]);
    writer.close();
}

void ChildFiles::write() const {
    // source_ is set only by settle, so write() needs an object that settle returned.
    for (int child = 0; child < 2; ++child) writeNodeLines(*files_, srcPath_[child], *source_[child]);
    annotation_.write(*files_);
}

std::optional<AnnotationSpan> annotationSpan(Workbench& wb, FileSystem& files, ChildFilesMemo& memo) {
    // A failure becomes nullopt so the node falls back to reading at its own turn. The memo may
    // still hold lines read before the header setting failed.
    try {
        return readSpan(wb, files, &memo);
    } catch (const KalvonError&) {
        return std::nullopt;
    }
}

std::optional<AnnotationSpan> heldAnnotationSpan(const Workbench& wb, ChildFilesMemo& memo) {
    try {
        // Nothing is read here: the span is given only when the memo already holds this path, and
        // only the header setting can then throw.
        if (holds(memo.annotation, wb.projectPath(wb.theAnoFile))) return spanOf(wb, memo.annotation);
        return std::nullopt;
    } catch (const KalvonError&) {
        return std::nullopt;
    }
}

ChildFiles::Sources ChildFiles::route(const Members& side1, const Members& side2,
                                      const NodeLines& srcLines, const AnnotationSpan* span,
                                      const std::string& node) {
    const SideLookup sides(side1, side2);
    // The children choose among their parent's text: no line is copied.
    std::vector<std::uint32_t> at[2];
    Sources routed;
    // An empty node gives children with no lines at all, not even a header.
    if (!srcLines.empty()) {
        // Each side gets room for the header plus its ids; repeated ids only make this larger than
        // needed.
        at[0].reserve(side1.size() + 1);
        at[1].reserve(side2.size() + 1);
        at[0].push_back(srcLines.textIndex(0));
        at[1].push_back(srcLines.textIndex(0));
    }
    // The header at index 0 is skipped. A data line on neither side, including one with no
    // readable id, is counted and then dropped.
    for (std::size_t k = 1; k < srcLines.size(); ++k) {
        const int side = sides.sideOfLine(srcLines[k]);
        if (side == 1 || side == 2) at[side - 1].push_back(srcLines.textIndex(k));
        else ++routed.unknown;
    }
    for (int child = 0; child < 2; ++child)
        routed.lines[child] = std::make_shared<const NodeLines>(srcLines, std::move(at[child]));
    // With a span, the annotation lines are routed here, off the command thread; without one, the
    // sides are kept so that settle can route them later.
    if (span) {
        routed.annotation = std::make_shared<Annotation>(routeSpan(*span, node, sides));
        routed.emptyLine = span->endsEarly();
    } else {
        routed.sides[0] = side1;
        routed.sides[1] = side2;
    }
    return routed;
}

ChildFiles::Sources ChildFiles::routeTwoRows(const NodeLines& srcLines, const AnnotationSpan* span,
                                             const std::string& node) {
    TwoRows rows = twoRows(srcLines);
    Sources routed;
    // A node of two rows was not searched, so settling it shows no "Done".
    routed.searched = false;
    routed.lines[0] = std::move(rows.lines[0]);
    routed.lines[1] = std::move(rows.lines[1]);
    if (span) {
        routed.annotation = std::make_shared<Annotation>(routeSpan(*span, node, rows.sides));
        routed.emptyLine = span->endsEarly();
    } else {
        routed.sides[0] = rows.sides.ascending(1);
        routed.sides[1] = rows.sides.ascending(2);
    }
    return routed;
}

ChildFiles ChildFiles::settle(Workbench& wb, FileSystem& fs, const std::string& node, Sources sources,
                              ChildFilesMemo* memo) {
    // One box is shown per data line that went to neither side.
    for (std::size_t k = 0; k < sources.unknown; ++k) wb.platform.messageBox("Error: unKnown Group!");
    if (sources.searched) wb.platform.setStatus(2, "Done");
    ChildFiles files(fs, wb.RootDir + wb.ProjDir, node);
    files.source_[0] = std::move(sources.lines[0]);
    files.source_[1] = std::move(sources.lines[1]);
    if (sources.annotation) {
        // Sources is held by value here, so its annotation is moved out of the shared object
        // rather than copied.
        files.annotation_ = std::move(*sources.annotation);
        showEmptyLine(wb, sources.emptyLine);
    } else {
        // routeAnnotation throws when the file or the setting fails, and then no ChildFiles is
        // returned.
        files.annotation_ = routeAnnotation(wb, fs, node, SideLookup(sources.sides[0], sources.sides[1]), memo);
    }
    return files;
}

} // namespace kalvon

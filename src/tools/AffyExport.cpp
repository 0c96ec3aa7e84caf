/*
 * Carries out two utility commands on exported tab-separated probe tables. One copies an older
 * export, from its "Probe Set Name"/"Positive" header line on, into a new file. The other joins
 * the Signal columns of several newer exports into one .avd table. The join counts the first
 * file's data lines, reads every file's names and Signals with that count as a limit, and writes
 * only after all counts agree. Both commands cap their line counts at kMaxExportLines.
 */
#include "tools/AffyExport.h"

#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "project/ProjectFiles.h"
#include "tools/Table.h"

#include <algorithm>
#include <optional>

namespace kalvon {
namespace {

constexpr const char* kExportFilter = "Open .txt File (*.txt)";
constexpr const char* kExportPattern = "|*.txt";
// These column names are matched as one TAB-joined run, not field by field.
constexpr std::string_view kSignalColumns =
    "Probe Set Name\tStat Pairs\tStat Pairs Used\tSignal\tDetection";

std::string tooManyLines(const std::string& path) {
    return "Error: " + path + " has more than " + formatInt(kMaxExportLines) +
           " lines after its column header line";
}

// Reads up to and including the newer header line; false when the file ends
// first.
bool skipToSignalHeader(LineReader& in) {
    std::string line;
    // The header line itself is consumed, so the next read returns the first data line.
    while (in.next(line))
        if (isSignalHeader(line)) return true;
    return false;
}

} // namespace

std::string strippedExportPath(const std::string& path) {
    // A path shorter than three characters is replaced whole.
    return path.substr(0, path.size() - std::min<std::size_t>(3, path.size())) + "rmh.txt";
}

bool isAvgDiffHeader(std::string_view line) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos || line.substr(0, tab) != "Probe Set Name") return false;
    const std::string_view rest = line.substr(tab + 1);
    // Field 1 runs up to the next TAB or the end of the line, so "Probe Set Name\tPositive" alone
    // matches.
    return rest.substr(0, rest.find('\t')) == "Positive";
}

bool isSignalHeader(std::string_view line) {
    // The run may sit anywhere in the line, with other columns before or after it.
    return line.find(kSignalColumns) != std::string_view::npos;
}

int stripAvgDiffHeader(FileSystem& files, const std::string& source, const std::string& target) {
    LineReader in(files, source);
    LineWriter out(files, target);
    std::string line;
    // The first two lines name the experiment and the probe array; a header
    // among them is not taken.
    for (int preamble = 0; preamble < 2; ++preamble)
        if (!in.next(line))
            throw KalvonError("Error: " + source +
                              " has fewer than two lines; an export begins with two lines "
                              "before its column header");
    // The header search starts only after the two preamble lines.
    bool found = false;
    while (!found && in.next(line)) found = isAvgDiffHeader(line);
    int count = 0;
    if (found) {
        out.writeLine(line);
        while (in.next(line)) {
            // The check precedes the write, so exactly kMaxExportLines data lines pass and the
            // next one throws after closing what was copied.
            if (count == kMaxExportLines) {
                out.close();
                throw KalvonError(tooManyLines(source));
            }
            out.writeLine(line);
            ++count;
        }
    }
    out.close();
    // The header line is not counted.
    return count;
}

int countSignalLines(FileSystem& files, const std::string& path) {
    LineReader in(files, path);
    if (!skipToSignalHeader(in)) return 0;
    int count = 0;
    std::string line;
    // The first empty line ends the data, even with more lines after it.
    while (in.next(line) && !line.empty()) {
        if (count == kMaxExportLines) throw KalvonError(tooManyLines(path));
        ++count;
    }
    return count;
}

SignalColumn readSignalColumn(FileSystem& files, const std::string& path, int limit) {
    LineReader in(files, path);
    SignalColumn column;
    if (!skipToSignalHeader(in)) return column;
    std::string line;
    std::vector<std::string_view> fields;
    int count = 0;
    // At most limit + 1 lines are taken.
    while (count <= limit && in.next(line) && !line.empty()) {
        ++count;
        // A line beyond the limit only tells the caller that there is one.
        if (count > limit) {
            // An empty placeholder makes the size limit + 1, so a caller comparing it with limit
            // sees the file as longer without the extra line being split.
            column.signals.emplace_back();
            break;
        }
        splitViews(line, '\t', fields);
        if (fields.size() < 4)
            throw KalvonError("Error: " + path + ", line " + formatInt(in.lineNumber()) +
                              ": a data line needs at least 4 fields (the Signal is field 4), "
                              "the line has " +
                              formatInt(static_cast<long long>(fields.size())));
        column.names.emplace_back(fields[0]);
        column.signals.emplace_back(fields[3]);
    }
    return column;
}

std::string avdPath(const std::string& firstPath) {
    // "s1.txt" loses ".txt", and a path of four characters or fewer leaves just ".avd".
    return firstPath.substr(0, firstPath.size() - std::min<std::size_t>(4, firstPath.size())) +
           ".avd";
}

void cutheader_Click(Workbench& wb) {
    const std::string path = OpenFile(wb, kExportFilter, kExportPattern);
    if (path.empty()) return;
    const std::string target = strippedExportPath(path);
    refuseOverwritingInput(target, {path});
    const int count = stripAvgDiffHeader(wb.files(), path, target);
    wb.platform.messageBox("Total number of genes: " + formatInt(count));
}

void extAvgDiff_Click(Workbench& wb) {
    std::vector<std::string> paths;
    for (;;) {
        // The selection ends at the first cancelled dialog, which returns an empty path.
        std::string path = OpenFile(wb, kExportFilter, kExportPattern);
        if (path.empty()) break;
        paths.push_back(std::move(path));
    }
    if (paths.empty()) return;

    // The first file's count is the limit every file must meet exactly.
    const int n = countSignalLines(wb.files(), paths.front());
    if (n == 0) {
        wb.platform.messageBox("Unknown file type! " + paths.front());
        return;
    }
    wb.platform.messageBox(formatInt(n));

    const std::string target = avdPath(paths.front());
    // Each input is checked against the target before any file is read or written.
    for (const std::string& path : paths) refuseOverwritingInput(target, {path});

    std::vector<std::string> names;
    std::vector<std::vector<std::string>> signals;
    signals.reserve(paths.size());
    for (std::size_t u = 0; u < paths.size(); ++u) {
        SignalColumn column = readSignalColumn(wb.files(), paths[u], n);
        // Returning here leaves no target written, because the output is opened only after every
        // file is read.
        if (static_cast<int>(column.signals.size()) != n) {
            wb.platform.messageBox("Wrong # of probes!");
            return;
        }
        // Probe names come from the first file only; the names of other files are not compared.
        if (u == 0) names = std::move(column.names);
        signals.push_back(std::move(column.signals));
    }

    LineWriter out(wb.files(), target);
    std::string text = "Probe Set Name";
    for (const std::string& path : paths) {
        text += '\t';
        text += fileNameOf(path);
    }
    out.writeLine(text);
    // Row k joins the first file's name k with the k-th Signal of each file, in selection order.
    for (int k = 0; k < n; ++k) {
        text = names[k];
        for (const auto& column : signals) {
            text += '\t';
            text += column[k];
        }
        out.writeLine(text);
    }
    out.close();
}

} // namespace kalvon

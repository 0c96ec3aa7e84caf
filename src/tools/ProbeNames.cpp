/*
 * Reads tab-delimited probe tables into plain vectors, combines them with pure functions and
 * writes the results from four menu commands. Each command reads its inputs first through
 * readProbeList, readRankStatistics, readGeneEntries or TableReader, and opens its output through
 * LineWriter only afterwards; filtering by probe names is the exception and opens its output
 * before reading anything. Name lists, gene tables and probe tables are capped at 32767 data lines
 * by checkLineCount. Several lookups hold string_view keys into vectors that must outlive them.
 */
#include "tools/ProbeNames.h"

#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "project/ProjectFiles.h"
#include "tools/Table.h"

#include <cstdint>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace kalvon {

namespace {

// The field of a rank table that holds the H statistic of 21 arrays in 7
// groups.
constexpr std::size_t kHField = 57;

// The line counts of these tables are 16-bit integers.
constexpr long kMaxLines = std::numeric_limits<std::int16_t>::max();

// Callers stop reading one line past the limit, so lines is at most 32768 here and the second test
// fires without the rest of the file being read.
void checkLineCount(long lines, const std::string& path) {
    if (lines == 0) throw KalvonError("Error: " + path + " has no data lines");
    if (lines > kMaxLines)
        throw KalvonError("Error: " + path + " has more than 32767 data lines");
}

// A line without a TAB is its own first field, since find returns npos and substr then keeps the
// whole line.
std::string_view firstField(std::string_view line) { return line.substr(0, line.find('\t')); }

} // namespace

std::optional<std::vector<std::string>> readProbeList(FileSystem& files, const std::string& path) {
    LineReader reader(files, path);
    std::string line;
    // An empty file fails the first read and so gives nothing, just as a wrong header does.
    if (!reader.next(line) || firstField(line) != "Probe Set") return std::nullopt;
    std::vector<std::string> names;
    while (reader.next(line)) {
        names.emplace_back(firstField(line));
        if (static_cast<long>(names.size()) > kMaxLines) break;
    }
    checkLineCount(static_cast<long>(names.size()), path);
    return names;
}

std::vector<std::string> commonProbeNames(const std::vector<std::string>& a,
                                          const std::vector<std::string>& b) {
    // The set holds views into b's strings, so b must outlive it. Duplicates in a are all kept: a
    // = {x, y, x} with b = {x} gives {x, x}.
    const std::unordered_set<std::string_view> inB(b.begin(), b.end());
    std::vector<std::string> common;
    for (const std::string& name : a)
        if (inB.count(name)) common.push_back(name);
    return common;
}

std::vector<RankStatistic> readRankStatistics(FileSystem& files, const std::string& path) {
    TableReader table(files, path);
    table.readHeader();
    std::vector<RankStatistic> rows;
    while (table.next()) {
        // The H field is index 57, so every data line needs at least 58 fields; a short line
        // throws before number is read.
        table.requireFields(kHField + 1);
        rows.push_back({std::string(table.fields()[0]), table.number(kHField)});
    }
    return rows;
}

DoubleFilter doubleFilter(const std::vector<RankStatistic>& first,
                          const std::vector<RankStatistic>& second) {
    DoubleFilter result;
    // How often each name passes a level in the first table: the second
    // table's line is written once per equal entry.
    std::array<std::unordered_map<std::string_view, std::size_t>, 3> passed;
    // Levels are tested separately, and the thresholds fall from 16.81 to 12.59. An H of 15
    // therefore passes p<.025 and p<.05 but not p<.01. The maps hold views into first's names.
    for (const RankStatistic& row : first)
        for (std::size_t l = 0; l < kSignificanceLevels.size(); ++l)
            if (row.h > kSignificanceLevels[l].threshold) {
                ++passed[l][row.probe];
                ++result.firstCounts[l];
            }
    for (const RankStatistic& row : second)
        for (std::size_t l = 0; l < kSignificanceLevels.size(); ++l) {
            if (!(row.h > kSignificanceLevels[l].threshold)) continue;
            const auto it = passed[l].find(row.probe);
            if (it == passed[l].end()) continue;
            const std::string text = row.probe + "\t" + formatDouble(row.h);
            // Example: P has H 17 and 13 in first and H 20 in second. Block 2 gets P's line twice,
            // since both first values pass 12.59. Blocks 1 and 0 get it once each, since only 17
            // passes 14.45 and 16.81.
            result.blocks[l].insert(result.blocks[l].end(), it->second, text);
        }
    return result;
}

int proposedKeyColumn(const std::string& header) {
    const std::vector<std::string> fields = split(header, '\t');
    // Scanning from the last field makes the last match win: a TAB-separated header of ID, probe
    // and ProbeSet proposes 3.
    for (std::size_t i = fields.size(); i > 0; --i)
        if (toUpper(fields[i - 1]).find("PROBE") != std::string::npos) return static_cast<int>(i);
    return 0;
}

std::vector<GeneEntry> readGeneEntries(FileSystem& files, const std::string& path) {
    TableReader table(files, path);
    table.readHeader();
    std::vector<GeneEntry> entries;
    long lines = 0;
    while (table.next()) {
        ++lines;
        const std::vector<std::string_view>& fields = table.fields();
        // This end test runs before the field-count check, so the ending line needs only three
        // fields. That line is already counted, so a table whose first data line ends it yields no
        // entries and does not throw.
        if (fields.size() >= 3 && fields[2].empty()) break;
        table.requireFields(5);
        // A line past 32767 is counted and then left, which is enough for checkLineCount to throw.
        if (lines > kMaxLines) break;
        if (fields[1] == "control")
            entries.emplace_back();
        else
            entries.push_back({std::string(fields[1]), std::string(fields[3]), std::string(fields[4])});
    }
    checkLineCount(lines, path);
    return entries;
}

void compareProbeNames_Click(Workbench& wb) {
    const std::string a =
        OpenFile(wb, "Open source file to compare (*.*)", "|*.avd;*.rnk;*.cmp");
    const std::string b =
        OpenFile(wb, "Open source file to be compared (*.*)", "|*.avd;*.rnk;*.cmp");
    if (a.empty() || b.empty()) {
        wb.platform.messageBox("Empty file name!");
        return;
    }
    const std::string outPath = a + ".cmp";
    refuseOverwritingInput(outPath, {a, b});
    std::vector<std::string> lists[2];
    const std::string* paths[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        std::optional<std::vector<std::string>> names = readProbeList(wb.files(), *paths[i]);
        // A list with a wrong header stops the command before the output is opened.
        if (!names) {
            wb.platform.messageBox("Warning: illegal file type, " + *paths[i]);
            return;
        }
        lists[i] = std::move(*names);
    }

    const std::vector<std::string> common = commonProbeNames(lists[0], lists[1]);
    LineWriter out(wb.files(), outPath);
    out.writeLine("Probe Set");
    for (const std::string& name : common) out.writeLine(name);
    out.close();
    // The match count includes every duplicate in list A, so it can exceed the size of list B.
    wb.platform.messageBox("Match:" + formatInt(static_cast<long long>(common.size())) +
                           " pairs among " + formatInt(static_cast<long long>(lists[0].size())) +
                           " and " + formatInt(static_cast<long long>(lists[1].size())));
}

void DoubleFiltering_Click(Workbench& wb) {
    const std::string folder = siteFolder(wb.RootDir, wb.sites.bandingFolder);
    const std::vector<RankStatistic> first = readRankStatistics(wb.files(), folder + wb.sites.bandingFirstRanks);
    // The first table's counts are shown before the second table is read.
    const std::array<std::size_t, 3> counts = doubleFilter(first, {}).firstCounts;
    wb.platform.messageBox(formatInt(static_cast<long long>(counts[0])) + ", " +
                           formatInt(static_cast<long long>(counts[1])) + ", " +
                           formatInt(static_cast<long long>(counts[2])));
    const DoubleFilter result =
        doubleFilter(first, readRankStatistics(wb.files(), folder + wb.sites.bandingSecondRanks));

    LineWriter out(wb.files(), folder + wb.sites.bandingNames);
    for (std::size_t l = 0; l < kSignificanceLevels.size(); ++l) {
        out.writeLine(kSignificanceLevels[l].label);
        for (const std::string& text : result.blocks[l]) out.writeLine(text);
    }
    out.close();
}

void filteringByProbeNames_Click(Workbench& wb) {
    const std::string table = OpenFile(wb, "Open Expression File (*.*)", "|*.*");
    const std::string filter = OpenFile(wb, "Open Filter File (*.*)", "|*.*");
    if (table.empty() || filter.empty()) return;
    const std::string outPath = table + ".fil";
    refuseOverwritingInput(outPath, {table, filter});
    LineWriter out(wb.files(), outPath);

    const std::vector<std::string> keys = readLines(wb.files(), filter);
    TableReader in(wb.files(), table);
    in.readHeader();
    const std::string& header = in.headerLine();
    const int proposal = proposedKeyColumn(header);
    const std::string answer = wb.platform.inputBox(
        fileNameOf(table) + "'s fisrt row contains: " + header +
            "\r\nPlease type in the colum to compare:",
        "", proposal ? formatInt(proposal) : "");
    // An empty answer closes the already opened output with nothing written to it.
    if (answer.empty()) return out.close();
    const int column = parseInt16(answer);
    if (column < 1)
        throw KalvonError("Error: " + table + " has no column " + formatInt(column));

    // The first data line of every key field; later lines of the same key
    // are never written.
    std::unordered_map<std::string, std::string> firstLine;
    const auto field = static_cast<std::size_t>(column - 1);
    while (in.next()) {
        // Every data line must reach the key column, or requireFields throws and names the line.
        in.requireFields(field + 1);
        firstLine.try_emplace(std::string(in.fields()[field]), in.line());
    }
    out.writeLine(header);
    const std::string total = formatInt(static_cast<long long>(keys.size()));
    // Because k counts from 1, the status updates at every 100th key. A key listed twice in the
    // filter writes its line twice; an unknown key writes nothing.
    for (std::size_t k = 1; k <= keys.size(); ++k) {
        if (k % 100 == 0) wb.platform.setStatus(2, formatInt(static_cast<long long>(k)) + "/" + total);
        const auto it = firstLine.find(keys[k - 1]);
        if (it != firstLine.end()) out.writeLine(it->second);
    }
    out.close();
}

void getGeneNames_Click(Workbench& wb) {
    const std::string probes = OpenFile(wb, "Open Probe set File (*.*)", "|*.*");
    const std::string genes = OpenFile(wb, "Open Gene Name File (*.*)", "|*.*");
    if (probes.empty() || genes.empty()) return;
    const std::string outPath = probes + ".gen";
    refuseOverwritingInput(outPath, {probes, genes});

    {
        TableReader in(wb.files(), probes);
        in.readHeader();
        long lines = 0;
        while (lines <= kMaxLines && in.next()) ++lines;
        checkLineCount(lines, probes);
    }
    const std::vector<GeneEntry> entries = readGeneEntries(wb.files(), genes);
    std::unordered_map<std::string_view, std::vector<std::size_t>> byProbe;
    // byProbe holds views into entries, which stays unchanged below. Several entries for one probe
    // keep their file order, so that probe's line is written once per entry, and a probe with no
    // entry is dropped.
    for (std::size_t i = 0; i < entries.size(); ++i) byProbe[entries[i].probe].push_back(i);

    LineWriter out(wb.files(), outPath);
    TableReader in(wb.files(), probes);
    in.readHeader(); // not written
    while (in.next()) {
        const auto it = byProbe.find(in.fields()[0]);
        if (it == byProbe.end()) continue;
        for (std::size_t i : it->second)
            out.writeLine(entries[i].gene3 + "\t" + entries[i].gene4 + "\t" + in.line());
    }
    out.close();
}

} // namespace kalvon

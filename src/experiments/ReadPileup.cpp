/*
 * Aligns the reads of samples against a reference with an external program, piles the aligned
 * bases up by reference position and gathers the piles of several samples into one table.
 * runAligner writes a folder listing through a batch file, then starts one aligner per listed
 * ".seq" read and waits for each report before the next. buildPileups lists those reports for
 * samples 21 to 23, places every alignment block into one column of a PileupTable through
 * placeBlock, fills column 0 from the reference file and writes a plain and a marked pileup. test9
 * turns the marked pileups into collectNor.txt through collectCell, and test10 lays the records of
 * anal_205.txt out by position. Every wait for another program's file goes through waitForFile,
 * after removeStale has cleared any old copy.
 */
#include "experiments/ReadPileup.h"

#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"

#include <cctype>
#include <thread>

namespace kalvon {
namespace {

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// `passes` passes of replacing every pair of c, left to right, by one c.
std::string halvePairs(std::string_view text, char c, int passes) {
    std::string s(text);
    for (int pass = 0; pass < passes; ++pass) {
        std::string out;
        out.reserve(s.size());
        bool changed = false;
        // Each pass keeps the first c of every adjacent pair, so a run of n copies of c becomes
        // ceil(n/2): four blanks become two, then one.
        for (std::size_t i = 0; i < s.size(); ++i) {
            out += s[i];
            if (s[i] == c && i + 1 < s.size() && s[i + 1] == c) {
                ++i;
                changed = true;
            }
        }
        s.swap(out);
        // A pass that merged nothing means no pair is left, so further passes would return the
        // same text.
        if (!changed) break;
    }
    return s;
}

std::string lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string where(const std::string& path, long line) {
    return path + " line " + formatInt(line);
}

// Every table position is 1-based and at most kPileupRows; at names the file and line for the
// message.
void checkRow(long long p, const std::string& at) {
    if (p < 1 || p > kPileupRows)
        throw KalvonError("Error: " + at + ": position " + formatInt(p) + " is outside 1 to " +
                          formatInt(kPileupRows));
}

// Run from the pileup folder to write a directory listing; each caller passes its own folder and
// listing arguments.
constexpr const char* kListingBatch = "cdir.bat";

// The sample entries the routines pick by their 1-based number.
const std::string& sampleEntry(const Workbench& wb, int k) {
    const auto& samples = wb.sites.pileupSamples;
    // The list must hold at least 23 entries whatever k is asked for, since the routines pick
    // numbers up to 23.
    if (samples.size() < 23)
        throw KalvonError("Error: the sample list holds " +
                          formatInt(static_cast<long long>(samples.size())) +
                          " entries, expected 23");
    return samples[static_cast<std::size_t>(k - 1)];
}

void launch(Platform& platform, const LaunchRequest& request) {
    if (!platform.launchProgram(request))
        throw KalvonError("Error: cannot start " + request.program);
}

// A listing left by an earlier run would pass for the new one.
void removeStale(FileSystem& files, const std::string& path) {
    if (files.exists(path)) deleteFile(files, path);
}

} // namespace

// Polls every wait.poll and returns only when two polls in a row find the file with the same size:
// absent, then 120 bytes, then 120 bytes returns on the third poll. A file that vanishes between
// polls starts the count again. Panel 3 shows the wait and is cleared on success; past the
// deadline it throws, the seconds shown being the limit's count over 1000.
void waitForFile(Platform& ui, FileSystem& files, const std::string& path, const FileWait& wait) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + wait.limit;
    const std::string seconds = formatDouble(static_cast<double>(wait.limit.count()) / 1000);
    ui.setStatus(3, "Waiting for " + path + " (at most " + seconds + " seconds)");
    bool present = false;
    std::uintmax_t seen = 0;
    for (;;) {
        const std::optional<FileStamp> stamp = fileStamp(files, path);
        const std::uintmax_t length = stamp ? stamp->size : 0;
        // A program may still be writing it: take it once it held still.
        if (stamp && present && seen == length) {
            ui.setStatus(3, "");
            return;
        }
        present = stamp.has_value();
        seen = length;
        if (Clock::now() >= deadline)
            throw KalvonError("Error: " + path + " did not appear within " + seconds + " seconds");
        std::this_thread::sleep_for(wait.poll);
    }
}

std::string resultFileName(int i) {
    std::string number = formatInt(i);
    if (i < 100) number = "0" + number;
    if (i < 10) number = "0" + number;
    return "blOut" + number + ".txt";
}

LaunchRequest alignerLaunch(const std::string& program, const std::string& pileupFolder,
                            const std::string& resultPath, const std::string& readName) {
    // The fixed scoring options, the reference mtRefSeq.txt from the pileup folder as -i, the
    // report path as -o and the read file as -j; the window starts minimised.
    return {program,
            {"-r", "1", "-q", "-2", "-G", "5", "-E", "2", "-X", "50", "-W", "15", "-e", "10", "-F",
             "T", "-p", "blastn", "-i", pileupFolder + "mtRefSeq.txt", "-o", resultPath, "-j",
             readName},
            WindowStyle::Minimized,
            false};
}

// After p passes a run of n becomes ceil(n/2^p), so 10 passes bring any run of up to 1024 blanks
// down to one, and 9 passes any run of up to 512 tabs.
std::string collapseBlanks(std::string_view line) { return halvePairs(line, ' ', 10); }
std::string shortenTabs(std::string_view line) { return halvePairs(line, '\t', 9); }

PileupTable::PileupTable(int results)
    : reference_(kPileupRows + 1), reads_(static_cast<std::size_t>(results)) {}

const std::string& PileupTable::at(int p, int r) const {
    static const std::string empty;
    // A read column holds only the window from c.first onward; any position outside it reads as
    // the shared empty string.
    if (r == 0) return reference_[static_cast<std::size_t>(p)];
    const Column& c = reads_[static_cast<std::size_t>(r - 1)];
    if (c.cells.empty() || p < c.first || p >= c.first + static_cast<int>(c.cells.size()))
        return empty;
    return c.cells[static_cast<std::size_t>(p - c.first)];
}

// The window grows on demand: with first 100 and three cells, writing 98 inserts two empty cells
// and sets first to 98, and writing 105 then resizes to 8 cells.
std::string& PileupTable::cell(int p, int r) {
    if (r == 0) return reference_[static_cast<std::size_t>(p)];
    Column& c = reads_[static_cast<std::size_t>(r - 1)];
    if (c.cells.empty()) c.first = p;
    if (p < c.first) {
        c.cells.insert(c.cells.begin(), static_cast<std::size_t>(c.first - p), std::string());
        c.first = p;
    }
    const auto index = static_cast<std::size_t>(p - c.first);
    if (index >= c.cells.size()) c.cells.resize(index + 1);
    return c.cells[index];
}

std::vector<std::string> placeBlock(PileupTable& table, int r, const AlignmentBlock& block) {
    std::vector<std::string> messages;
    // Same placement, but the warnings are collected and returned instead of being shown.
    placeBlock(table, r, block, [&](const std::string& message) { messages.push_back(message); });
    return messages;
}

// The query line must already have its blanks collapsed, because it is split on single blanks:
// field 1 is the start, field 2 the aligned text, field 3 the end.
void placeBlock(PileupTable& table, int r, const AlignmentBlock& block,
                const std::function<void(const std::string&)>& show) {
    const std::string at = where(block.path, block.line);
    // These checks only report through show; placement goes on regardless.
    if (!contains(block.matchLine, "|")) show("Unknown data type: no || " + block.matchLine);
    if (!contains(block.subjectLine, "Sbjct:")) show("Unknown data seq: " + block.subjectLine);
    const std::vector<std::string> subject = split(collapseBlanks(block.subjectLine), ' ');

    const std::vector<std::string> query = split(block.queryLine, ' ');
    if (query.size() < 4)
        throw KalvonError("Error: " + at + " has " + formatInt(static_cast<long long>(query.size())) +
                          " fields, expected at least 4");
    const auto first = tryParseInt32(query[1]);
    const auto last = tryParseInt32(query[3]);
    if (!first || !last)
        throw KalvonError("Error: " + at + ": not a number: \"" + (first ? query[3] : query[1]) + "\"");
    const std::string& q = query[2];

    // gap is 1-based over the query columns, true where the query holds '-'.
    std::vector<bool> gap(q.size() + 1, false);
    long long gaps = 0;
    for (std::size_t j = 0; j < q.size(); ++j)
        if (q[j] == '-') {
            gap[j + 1] = true;
            ++gaps;
        }
    // A gap column does not advance the query, so first + length - 1 should equal last + gaps:
    // start 10 with "ac-gt" ends at 13. A mismatch is only reported.
    if (static_cast<long long>(*first) + static_cast<long long>(q.size()) - 1 !=
        static_cast<long long>(*last) + gaps)
        show("Error??");

    // The read's columns: every recognised base with what follows it.
    const std::string s = subject.size() > 2 ? subject[2] : std::string();
    std::vector<std::string> pieces;
    for (const char c : s) {
        // Only lower-case a, g, t, c, n and '-' start a piece; any other character joins the
        // current piece, and characters before the first base are dropped.
        if (c == 'a' || c == 'g' || c == 't' || c == 'c' || c == 'n' || c == '-') pieces.emplace_back();
        if (!pieces.empty()) pieces.back() += c;
    }
    // With no extra characters every piece is one base and the sum equals twice the query length:
    // 5 + 5 = 10 for five columns.
    std::size_t marked = s.size() + pieces.size();
    if (marked != 2 * q.size()) show("Unknown data type: " + q);

    // Piece j lines up with query column j: a piece under a query gap is added, with no tab, to
    // the previous position's cell and does not advance pos. Start 10 with query "ac-g" and pieces
    // a, c, t, g gives 10 "a", 11 "ct", 12 "g".
    long long pos = *first;
    for (std::size_t j = 1; j <= pieces.size(); ++j) {
        const std::string& piece = pieces[j - 1];
        if (j < gap.size() && gap[j]) {
            checkRow(pos - 1, at);
            table.cell(static_cast<int>(pos - 1), r) += piece;
            continue;
        }
        checkRow(pos, at);
        std::string& target = table.cell(static_cast<int>(pos), r);
        // A tab separates this block's text from text an earlier block left at the same position.
        if (!target.empty()) target += '\t';
        target += piece;
        ++pos;
    }
}

// Cell 0 is the reference base and the read cells follow; after shortenTabs empty read cells are
// mostly merged away. "a, g, a" gives "A", "a, g, g" gives "*g", "a, g, t" gives "*".
std::string pileupMarker(const std::string& shortened) {
    const std::vector<std::string> cells = split(shortened, '\t');
    for (std::size_t i = 1; i < cells.size(); ++i)
        if (cells[i] == cells[0]) return toUpper(cells[0]);
    // Without read cells (no result file) cell 1 is taken as empty.
    const std::string cell1 = cells.size() > 1 ? cells[1] : std::string();
    for (std::size_t i = 2; i < cells.size(); ++i)
        if (!cells[i].empty() && cells[i] != cell1) return "*";
    return "*" + cell1;
}

// The line is marker, reference, then read cells. "*" lists every non-empty read after a slash, a
// marker without '*' is used as it stands, and "*g" with reads g and g gives "(*G)g/g".
std::string collectCell(const std::string& markerLine, const std::string& at) {
    const std::vector<std::string> parts = split(markerLine, '\t');
    const std::string& marker = parts[0];
    if (marker == "*") {
        std::string cell = "*";
        for (std::size_t i = 2; i < parts.size(); ++i)
            if (!parts[i].empty()) cell += "/" + parts[i];
        return cell;
    }
    if (!contains(marker, "*")) return marker;
    if (parts.size() < 3)
        throw KalvonError("Error: " + at + " has " + formatInt(static_cast<long long>(parts.size())) +
                          " fields, expected at least 3");
    std::string cell = "(" + toUpper(marker) + ")" + parts[2];
    for (std::size_t i = 3; i < parts.size(); ++i)
        if (!parts[i].empty()) cell += "/" + parts[i];
    return cell;
}

// The exact name is tried first, then the first listing entry equal to it ignoring case; failing
// both the name comes back unchanged for the caller's open to fail on.
std::string caseInsensitiveName(FileSystem& files, const std::string& folder, const std::string& name) {
    if (filePresent(files, folder, name)) return name;
    const std::string wanted = lower(name);
    for (const std::string& found : files.list(folder)) {
        if (lower(found) == wanted) return found;
    }
    return name;
}

void runAligner(Workbench& wb, const FileWait& wait) {
    // Only sample entry 4 is processed.
    constexpr int k = 4;
    Platform& ui = wb.platform;
    const std::string folder = siteFolder(wb.RootDir, wb.sites.pileupFolder);
    const std::string& entry = sampleEntry(wb, k);
    const std::string sample = folder + entry;
    // The batch and the aligner are started with the sample folder as the current drive and
    // folder.
    if (!ui.changeDrive(wb.sites.pileupDrive))
        throw KalvonError("Error: cannot make " + wb.sites.pileupDrive + " the current drive");
    if (!ui.changeFolder(sample)) throw KalvonError("Error: cannot change to the folder " + sample);

    const std::string listing = sample + "/dir.dir";
    removeStale(wb.files(), listing);
    launch(ui, {folder + kListingBatch, {sample + "/"}, WindowStyle::Minimized, true});
    waitForFile(ui, wb.files(), listing, wait);

    const std::vector<std::string> components = split(entry, '/');
    // The first three characters of the second path component of the entry, shown in panel 2:
    // "x/abcdef" gives "abc".
    const std::string tag = components.size() > 1 ? components[1].substr(0, 3) : std::string();
    const std::string program = siteFolder(wb.RootDir, wb.sites.alignerProgram);
    LineReader reader(wb.files(), listing);
    std::string line;
    int i = 0;
    while (reader.next(line)) {
        if (!contains(line, ".seq")) continue;
        // Only ".seq" lines are counted, so the reports are numbered 1, 2, 3 with no holes.
        ++i;
        const std::string result = sample + "/" + resultFileName(i);
        // One aligner at a time: the next starts once this one's report is
        // there, so an old report must not stand in for it.
        removeStale(wb.files(), result);
        launch(ui, alignerLaunch(program, folder, result, trimSpaces(line)));
        ui.setStatus(2, formatInt(k) + ":" + tag + line);
        waitForFile(ui, wb.files(), result, wait);
    }
}

namespace {

// Reads the blocks of one result file into column r.
void readResultFile(Platform& ui, const std::string& path, PileupTable& table, int r) {
    LineReader reader(ui.files(), path);
    std::string line;
    while (reader.next(line)) {
        AlignmentBlock block;
        // Only the query line is collapsed here; the match and subject lines are read as they
        // stand, and placeBlock collapses the subject.
        block.queryLine = collapseBlanks(line);
        if (!contains(block.queryLine, "Query:")) continue;
        block.path = path;
        // The block is located by its query line.
        block.line = reader.lineNumber();
        if (!reader.next(block.matchLine) || !reader.next(block.subjectLine))
            throw KalvonError("Error: " + where(path, block.line) + ": the alignment block is cut short");
        placeBlock(table, r, block,
                   [&ui](const std::string& message) { ui.messageBox(message, Buttons::OK, ""); });
    }
}

// Row p is the reference cell and then one tab-separated cell per result; TestOut.txt gets it as
// it is, and TestOut2.txt gets the marker, a tab and the tab-shortened row.
void writePileup(Platform& ui, int k, const PileupTable& table, const std::string& sample) {
    LineWriter plain(ui.files(), sample + "TestOut.txt");
    LineWriter marked(ui.files(), sample + "TestOut2.txt");
    const std::string tag = "(" + formatInt(k) + ")";
    std::string line;
    for (int p = 1; p <= kPileupRows; ++p) {
        if (p % 100 == 0) ui.setStatus(2, tag + "Writing... " + formatInt(p));
        line = table.at(p, 0);
        for (int r = 1; r <= table.results(); ++r) {
            line += '\t';
            line += table.at(p, r);
        }
        const std::string shortened = shortenTabs(line);
        plain.writeLine(line);
        marked.writeLine(pileupMarker(shortened) + '\t' + shortened);
    }
    plain.close();
    marked.close();
}

} // namespace

void buildPileups(Workbench& wb, const FileWait& wait) {
    Platform& ui = wb.platform;
    const std::string folder = siteFolder(wb.RootDir, wb.sites.pileupFolder);
    for (int k = 21; k <= 23; ++k) {
        const std::string sample = folder + sampleEntry(wb, k) + "/";
        const std::string tag = "(" + formatInt(k) + ")";
        const std::string listing = sample + "dirOut.dir";
        // Removed first so that waitForFile waits for the listing this run writes.
        removeStale(wb.files(), listing);
        launch(ui, {folder + kListingBatch, {sample, "blOut???.txt", sample, "dirOut.dir"},
                    WindowStyle::Normal, true});
        waitForFile(ui, wb.files(), listing, wait);

        std::vector<std::string> results;
        {
            LineReader reader(wb.files(), listing);
            std::string line;
            while (reader.next(line)) {
                ui.setStatus(2, tag + line);
                // Each non-empty listing line is one report, and its place in the listing is its
                // column number r.
                if (!line.empty()) results.push_back(line);
            }
        }
        PileupTable table(static_cast<int>(results.size()));
        for (std::size_t r = 1; r <= results.size(); ++r) {
            const std::string path = sample + results[r - 1];
            // Waited for again, since a listed report may still be growing.
            waitForFile(ui, wb.files(), path, wait);
            ui.setStatus(2, tag + formatInt(static_cast<long long>(r)));
            readResultFile(ui, path, table, static_cast<int>(r));
        }

        const std::string referencePath = folder + "mtRefSeq2.txt";
        LineReader reference(wb.files(), referencePath);
        std::string base;
        int p = 0;
        // Each non-empty line of mtRefSeq2.txt is the base at the next position, lower-cased so
        // that it compares equal to the lower-case read pieces in pileupMarker; more lines than
        // kPileupRows throws.
        while (reference.next(base)) {
            if (base.empty()) continue;
            checkRow(++p, where(referencePath, reference.lineNumber()));
            table.cell(p, 0) = lower(base);
        }
        writePileup(ui, k, table, sample);
    }
}

// These wrappers call without a wait, so the wait comes from the default argument.
void temptest09(Workbench& wb) { runAligner(wb); }
void buildReadPileup(Workbench& wb) { buildPileups(wb); }

void test9(Workbench& wb) {
    Platform& ui = wb.platform;
    const std::string folder = siteFolder(wb.RootDir, wb.sites.pileupFolder);
    constexpr int kSamples = 23;
    // Room for all 23 samples, though only 21 to 23 are read, so the first 20 columns of every
    // output line stay empty.
    std::vector<std::string> cells(static_cast<std::size_t>(kPileupRows) * kSamples);
    const auto at = [&cells](int p, int s) -> std::string& {
        return cells[static_cast<std::size_t>(p - 1) * kSamples + static_cast<std::size_t>(s - 1)];
    };
    for (int s = 21; s <= 23; ++s) {
        const std::string sample = folder + sampleEntry(wb, s) + "/";
        const std::string path = sample + caseInsensitiveName(wb.files(), sample, "testout2.txt");
        LineReader reader(wb.files(), path);
        ui.setStatus(2, formatInt(s));
        std::string line;
        while (reader.next(line)) {
            // Line p of a marked pileup is position p.
            const long p = reader.lineNumber();
            if (p > kPileupRows)
                throw KalvonError("Error: " + path + " has more than " + formatInt(kPileupRows) + " lines");
            at(static_cast<int>(p), s) = collectCell(line, where(path, p));
        }
    }
    LineWriter out(wb.files(), folder + "collectNor.txt");
    std::string line;
    for (int p = 1; p <= kPileupRows; ++p) {
        if (p % 100 == 0) ui.setStatus(2, formatInt(p));
        line.clear();
        for (int s = 1; s <= kSamples; ++s) {
            // Every output line starts with a tab, before sample 1.
            line += '\t';
            line += at(p, s);
        }
        out.writeLine(line);
    }
    out.close();
}

void test10(Workbench& wb) {
    const std::string folder = siteFolder(wb.RootDir, wb.sites.pileupFolder);
    const std::string path = folder + "anal_205.txt";
    std::string text;
    {
        LineReader reader(wb.files(), path);
        std::string line;
        while (reader.next(line)) {
            text += "\r\n";
            text += line;
        }
    }

    // Records are split at "//"; the file's last "//" leaves a record of
    // nothing but line breaks, which is no record.
    std::vector<std::string> records;
    for (std::size_t from = 0;;) {
        const std::size_t cut = text.find("//", from);
        // With no further "//" the rest of the text is the last record, since substr takes npos as
        // the end.
        records.push_back(text.substr(from, cut == std::string::npos ? cut : cut - from));
        if (cut == std::string::npos) break;
        from = cut + 2;
    }
    // A file with no "//" at all keeps its single record even when blank.
    if (records.size() > 1 &&
        records.back().find_first_not_of("\r\n ") == std::string::npos)
        records.pop_back();

    const std::size_t count = records.size();
    // Row 0 holds each record's label and rows 1 to kPileupRows its pieces by position, one column
    // per record.
    std::vector<std::string> table(static_cast<std::size_t>(kPileupRows + 1) * count);
    const auto cell = [&](int p, std::size_t n) -> std::string& {
        return table[static_cast<std::size_t>(p) * count + n];
    };
    for (std::size_t n = 0; n < count; ++n) {
        const std::string at = path + " record " + formatInt(static_cast<long long>(n));
        std::vector<std::string> lines;
        for (std::size_t from = 0;;) {
            const std::size_t cut = records[n].find("\r\n", from);
            lines.push_back(records[n].substr(from, cut == std::string::npos ? cut : cut - from));
            if (cut == std::string::npos) break;
            from = cut + 2;
        }
        if (lines.size() < 3)
            throw KalvonError("Error: " + at + " has " + formatInt(static_cast<long long>(lines.size())) +
                              " lines, expected at least 3");
        const auto start = tryParseDouble(lines[2]);
        if (!start) throw KalvonError("Error: " + at + ": not a number: \"" + lines[2] + "\"");
        cell(0, n) = lines[1];

        // One piece per upper-case base, with whatever stands before it.
        std::vector<std::string> pieces{std::string()};
        for (std::size_t i = 4; i < lines.size(); ++i)
            for (const char c : lines[i]) {
                if (c == '\r' || c == '\n') continue;
                pieces.back() += c;
                // Each upper-case A, G, T or C closes its piece: "aGtC" gives "aG", "tC" and an
                // empty rest.
                if (c == 'A' || c == 'G' || c == 'T' || c == 'C') pieces.emplace_back();
            }
        // pieces[0] stands for the empty piece in front: pieces 1..L are the
        // bases and the rest after the last base.
        pieces.insert(pieces.begin(), std::string());
        const std::size_t l = pieces.size() - 1;
        for (std::size_t k = 1; k <= l; ++k) {
            // Piece k goes to start + k - 1, rounded half to even: start 100 puts "aG" at 100,
            // "tC" at 101 and the empty rest at 102, and a start of 2.5 puts piece 1 at 2.
            const double position = roundHalfEven(*start + static_cast<double>(k - 1));
            if (position < 1 || position > kPileupRows)
                throw KalvonError("Error: " + at + ": position " + formatDouble(position) +
                                  " is outside 1 to " + formatInt(kPileupRows));
            cell(static_cast<int>(position), n) = pieces[k];
        }
    }
    // Created only now, so that bad input leaves the last table as it was.
    LineWriter out(wb.files(), folder + "tmp2.txt");
    std::string line;
    // Row 0 is written first, so the labels head the columns.
    for (int p = 0; p <= kPileupRows; ++p) {
        line.clear();
        for (std::size_t n = 0; n < count; ++n) {
            line += '\t';
            line += cell(p, n);
        }
        out.writeLine(line);
    }
    out.close();
}

} // namespace kalvon

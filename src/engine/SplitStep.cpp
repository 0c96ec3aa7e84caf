#include "engine/SplitStep.h"

#include "engine/DivisionSearch.h"
#include "engine/GroupLists.h"
#include "engine/Kmeans.h"
#include "engine/NodeFiles.h"
#include "engine/RunFiles.h"
#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "project/SourceTable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <unordered_map>

namespace kalvon {
namespace {

// 0: as many divisions as about 4 MB of voted sides hold, at least 64.
std::size_t gBatchSize = 0;

const char* const kLeafResult = "0^^^^^^";

constexpr std::size_t kKeptSourceBytes = std::size_t{1} << 20;

std::string at(const std::string& path, long line) {
    return " (" + path + ", line " + std::to_string(line) + ")";
}

std::optional<int> strictInt(std::string_view text) {
    int v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return {};
    return v;
}

// One line of a combination file: side 1's group numbers in the line's order
// and side 2 (the other groups, ascending) as its memberList.
struct Division {
    std::string line;
    std::vector<int> groups;
    std::string complement;
};

// Reads and checks the combination file of n groups: every line a memberList
// of distinct group numbers 1..n that leaves side 2 non-empty, no line twice.
std::vector<Division> readCombinationFile(FileSystem& files, const std::string& path, int n) {
    LineReader in(files, path);
    std::vector<Division> divisions;
    std::unordered_map<std::string, long> seen;
    std::string line;
    std::vector<char> used(static_cast<std::size_t>(n) + 1);
    while (in.next(line)) {
        const long number = in.lineNumber();
        const std::string quoted = "\"" + line + "\"";
        if (line.empty() || line[0] != '^')
            throw KalvonError("Error: the division " + quoted +
                              " is not a list of group numbers" + at(path, number));
        Division d;
        d.line = line;
        std::fill(used.begin(), used.end(), 0);
        std::vector<std::string_view> pieces;
        splitViews(line, '^', pieces);
        for (std::size_t i = 1; i < pieces.size(); ++i) {
            auto g = strictInt(pieces[i]);
            if (!g || *g < 1 || *g > n)
                throw KalvonError("Error: the division " + quoted + " names \"" +
                                  std::string(pieces[i]) + "\", not a group from 1 to " +
                                  std::to_string(n) + at(path, number));
            if (used[*g])
                throw KalvonError("Error: the division " + quoted + " names group " +
                                  std::to_string(*g) + " twice" + at(path, number));
            used[*g] = 1;
            d.groups.push_back(*g);
        }
        if (d.groups.size() == static_cast<std::size_t>(n))
            throw KalvonError("Error: the division " + quoted + " leaves side 2 empty" +
                              at(path, number));
        for (int g = 1; g <= n; ++g)
            if (!used[g]) d.complement += "^" + std::to_string(g);
        auto [it, fresh] = seen.emplace(line, number);
        if (!fresh)
            throw KalvonError("Error: the division " + quoted + " repeats line " +
                              std::to_string(it->second) + at(path, number));
        divisions.push_back(std::move(d));
    }
    return divisions;
}

// The combination files are read for every node of every tree, and they
// never change during a run: a file is parsed again only when its size or
// time stamp differs from the parse kept.
const std::vector<Division>& combinationFile(FileSystem& files, const std::string& path, int n) {
    struct Parsed {
        std::optional<FileStamp> stamp;
        std::vector<Division> divisions;
    };
    static std::map<std::pair<std::string, int>, Parsed> cache;
    const std::optional<FileStamp> stamp = fileStamp(files, path);
    const auto key = std::make_pair(path, n);
    auto it = cache.find(key);
    // A file without a stamp is read every time: nothing would tell a change.
    if (!stamp || it == cache.end() || it->second.stamp != stamp) {
        Parsed parsed{stamp, readCombinationFile(files, path, n)}; // names a faulty line
        it = cache.insert_or_assign(key, std::move(parsed)).first;
    }
    return it->second.divisions;
}

// The node's groups from its group file: every line that is not empty and
// holds "^", its members after the first "^"-piece, each a row id of the
// matrix. Also builds groupList.
std::vector<Members> readGroupFile(Workbench& wb, const std::string& path) {
    LineReader in(wb.files(), path);
    const int size = wb.simMatrix.size();
    std::vector<Members> groups;
    std::string line;
    std::vector<std::string_view> pieces;
    wb.groupList.clear();
    while (in.next(line)) {
        if (line.empty() || line.find('^') == std::string::npos) continue;
        wb.groupList += "|" + line;
        splitViews(line, '^', pieces);
        Members g;
        for (std::size_t i = 1; i < pieces.size(); ++i) {
            auto id = strictInt(pieces[i]);
            if (!id || *id < 1 || *id > size)
                throw KalvonError("Error: the row id \"" + std::string(pieces[i]) +
                                  "\" is not in the similarity matrix (rows 1 to " +
                                  std::to_string(size) + ")" + at(path, in.lineNumber()));
            g.push_back(*id);
        }
        groups.push_back(std::move(g));
    }
    return groups;
}

// Writes the one-group-per-row group file and returns the number of rows;
// or just counts them.
struct NodeRows {
    long count = 0;
    std::vector<std::string> ids; // field 0 of every data line
};

NodeRows nodeRows(SourceTable table) {
    return {static_cast<long>(table.rows()), std::move(table.ids)};
}

std::string resultText(const ChosenDivision& d) {
    return "2^" + formatSingle(d.values.mii) + "^" + formatSingle(d.values.a) + "^" +
           formatSingle(d.values.b) + "^" + formatSingle(d.values.c) + "^" +
           formatInt(writtenCount(d.side1)) + "^" + formatInt(writtenCount(d.side2));
}

MiiValues valuesOf(const DivisionResult& r) { return {r.mii, r.a, r.b, r.c}; }

int writtenCount(std::size_t members) { return members == 0 ? -1 : static_cast<int>(members); }

// A division chosen so far. The search scores divisions without their sides;
// the sides of the few that are ever chosen are found again when a report
// needs them.
struct Choice {
    ChosenDivision division;
    std::size_t index = SIZE_MAX; // in the combination file; SIZE_MAX: sides known
};

Choice choose(const std::vector<Division>& divisions, std::size_t j, const DivisionResult& r) {
    const Division& d = divisions[j];
    return {{d.line, d.complement, r.side1, r.side2, valuesOf(r)}, r.side1.empty() && r.side2.empty() ? j : SIZE_MAX};
}

const ChosenDivision& withSides(Choice& c, const DivisionSearch& search, const std::vector<Division>& divisions) {
    if (c.index != SIZE_MAX) {
        DivisionResult r = search.evaluate(divisions[c.index].groups);
        c.division.side1 = std::move(r.side1);
        c.division.side2 = std::move(r.side2);
        c.index = SIZE_MAX;
    }
    return c.division;
}

// The first division of highest MII. A division the index cannot score
// (its MII is then 0) ranks below every scored one.
struct Fallback {
    bool set = false;
    bool scored = false;
    Choice choice;
    void offer(const std::vector<Division>& divisions, std::size_t j, const DivisionResult& r) {
        if (!set || (r.scored && (!scored || r.mii > choice.division.values.mii))) {
            choice = choose(divisions, j, r);
            scored = r.scored;
            set = true;
        }
    }
};

// Below this many matrix terms a batch is evaluated on one thread: starting
// threads would cost more than the work.
constexpr double kParallelTerms = 1e4;

class Evaluator {
public:
    Evaluator(const DivisionSearch& search, const std::vector<Division>& divisions,
              std::size_t rows)
        : search_(search), divisions_(divisions), rows_(rows) {}
    // Results of divisions [from, to).
    std::vector<DivisionResult> run(std::size_t from, std::size_t to) const {
        if (to - from == 1) return {search_.evaluate(divisions_[from].groups)};
        std::vector<std::vector<int>> lines;
        lines.reserve(to - from);
        for (std::size_t i = from; i < to; ++i) lines.push_back(divisions_[i].groups);
        const double terms = static_cast<double>(rows_) * static_cast<double>(rows_) *
                             static_cast<double>(to - from) / 4;
        return search_.evaluateScores(lines, terms < kParallelTerms ? 1 : 0);
    }

private:
    const DivisionSearch& search_;
    const std::vector<Division>& divisions_;
    std::size_t rows_;
};

} // namespace

void setDivisionBatchSize(std::size_t size) { gBatchSize = size; }
std::size_t divisionBatchSize() { return gBatchSize; }

std::string RunKalvon(Workbench& wb, const std::string& treeSrc, int no_grps, bool /*resumed*/,
                      const std::string& resumeStr) {
    return splitNode(wb, treeSrc, no_grps, resumeStr).result;
}

SplitOutcome splitNode(Workbench& wb, const std::string& treeSrc, int no_grps,
                       const std::string& resumeStr) {
    Platform& ui = wb.platform;
    SplitOutcome outcome;
    auto status = [&](const std::string& text) {
        ui.setStatus(2, text);
        outcome.statusText = text;
    };
    if (treeSrc.empty()) {
        // Only a damaged queue names an empty node; it has no files to split.
        ui.messageBox("Empty request");
        outcome.result = kLeafResult;
        return outcome;
    }
    status(treeSrc);

    // The best division in the sense of the report: the first of the highest
    // MII above 0.
    float bestMii = 0;
    std::optional<Choice> best;
    std::optional<ResumeState> resume;
    const std::string grpPath = wb.projectPath(treeSrc + ".grp");
    std::optional<std::vector<std::string>> srcLines;

    if (wb.RebuildTree) {
        resume = parseResumeText(resumeStr, wb.projectPath(wb.runRoot + ".stp"));
        wb.settings.kmeansGrNo = resume->kmeansGrNo;
        if (resume->best) {
            bestMii = resume->best->mii;
            best = Choice{{resume->bestLine, resume->bestComplement, parseMemberList(resume->bestSide1),
                           parseMemberList(resume->bestSide2), *resume->best}};
        }
        // The node's group file from before the pause is used as it stands.
    } else {
        // A small node's rows are read once for the count, the grouping and
        // the children (nodes come by the thousand and the file system
        // dominates); a large node's text would sit beside the matrix, so its
        // file is read at each use.
        const std::string srcPath = wb.projectPath(treeSrc + ".src");
        const std::optional<FileStamp> stamp = fileStamp(wb.files(), srcPath);
        if (stamp && stamp->size <= kKeptSourceBytes) srcLines = readLines(wb.files(), srcPath);
        const NodeRows rows = nodeRows(srcLines ? parseSourceTable(srcPath, *srcLines, SourceCells::Skip)
                                                 : readSourceTable(wb.files(), srcPath, SourceCells::Skip));
        if (rows.count <= 1) {
            outcome.result = kLeafResult;
            return outcome;
        }
        if (rows.count == 2) {
            writeTwoRowChildren(wb, treeSrc);
            outcome.result = "1^^^^^^";
            return outcome;
        }
        if (no_grps < 1) {
            ui.messageBox("Error: wrong No. of groups");
        } else if (rows.count < static_cast<std::int16_t>(no_grps)) {
            LineWriter grp(wb.files(), grpPath);
            for (const auto& id : rows.ids) grp.writeLine("^" + id);
            grp.close();
        } else {
            if (srcLines) Kmeans(wb, treeSrc, no_grps, *srcLines);
            else Kmeans(wb, treeSrc, no_grps);
        }
    }

    const std::vector<Members> groups = readGroupFile(wb, grpPath);
    const double factor = wb.settings.scaleFactor;
    std::vector<Members> cores;
    Members all, coreMembers;
    for (const Members& g : groups) {
        cores.push_back(trimCore(wb.simMatrix, g, factor));
        all.insert(all.end(), g.begin(), g.end());
        coreMembers.insert(coreMembers.end(), cores.back().begin(), cores.back().end());
    }
    const Members residue = subtractMembers(all, coreMembers);
    const int n = static_cast<int>(cores.size());
    const std::string outPath = wb.projectPath(treeSrc + ".out");

    if (n < 2) {
        wb.RebuildTree = false;
        SplitReport report(wb.files(), outPath);
        report.writeNote("Kalvon leaves " + treeSrc + " undivided: its groups give " +
                         std::to_string(n) + " core" + (n == 1 ? "" : "s") +
                         ", and a division needs two.");
        report.close();
        outcome.result = kLeafResult;
        return outcome;
    }

    const std::string combPath = wb.RootDir + "util/nCr_" + std::to_string(n) + "Cr.txt";
    const std::vector<Division>& divisions = combinationFile(wb.files(), combPath, n);
    if (divisions.empty()) {
        wb.RebuildTree = false;
        SplitReport report(wb.files(), outPath);
        report.writeNote("Kalvon leaves " + treeSrc + " undivided: " + combPath +
                         " lists no division.");
        report.close();
        outcome.result = kLeafResult;
        return outcome;
    }

    const DivisionSearch search(wb.simMatrix, cores, residue, factor);
    const Evaluator evaluator(search, divisions, all.size());
    const std::size_t batch =
        gBatchSize > 0 ? gBatchSize
                       : std::max<std::size_t>(64, (std::size_t{1} << 20) / std::max<std::size_t>(1, all.size()));
    Fallback fallback;
    std::size_t start = 0;

    if (resume) {
        wb.RebuildTree = false;
        std::size_t saved = 0;
        while (saved < divisions.size() && divisions[saved].line != resume->resumePoint) ++saved;
        if (saved == divisions.size()) {
            // The saved division is not in the file (it changed since the
            // pause): its state cannot be trusted, so the search starts over.
            best.reset();
            bestMii = 0;
        } else {
            start = saved + 1;
            if (!best) {
                // No division had scored above 0 before the pause, and the
                // pause file cannot hold the first of the highest MII: the
                // divisions already tried are scored again, silently.
                for (std::size_t i = 0; i < start; i += batch) {
                    const std::size_t to = std::min(start, i + batch);
                    const auto results = evaluator.run(i, to);
                    for (std::size_t j = i; j < to; ++j) fallback.offer(divisions, j, results[j - i]);
                }
            }
        }
    }

    SplitReport report(wb.files(), outPath);
    const std::string total = formatDouble(std::pow(2.0, n - 1) - 1);
    // A search that must pause after its first division evaluates only that.
    std::size_t nextBatch = wb.settings.StopSignal ? 1 : batch;
    float shownMii = 0;
    std::string shownMiiText, clock;
    WallTime clockAt = 0;
    for (std::size_t i = start; i < divisions.size();) {
        const std::size_t to = std::min(divisions.size(), i + nextBatch);
        const auto results = evaluator.run(i, to);
        nextBatch = batch;
        for (std::size_t j = i; j < to; ++j) {
            const Division& d = divisions[j];
            const DivisionResult& r = results[j - i];
            status(treeSrc + " (" + std::to_string(j + 1) + "/" + total + ")");
            // Both texts change far more seldom than divisions are scored.
            if (bestMii != shownMii || shownMiiText.empty()) {
                shownMii = bestMii;
                shownMiiText = formatSingle(bestMii);
            }
            ui.setStatus(3, shownMiiText);

            const WallTime now = ui.now();
            if (now != clockAt || clock.empty()) {
                clockAt = now;
                clock = clockTimeText(now);
            }
            const MiiValues v = valuesOf(r);
            report.writeDivision(d.line, d.complement, writtenCount(r.size1),
                                 writtenCount(r.size2), v, bestMii, clock);
            if (r.mii > bestMii) {
                bestMii = r.mii;
                best = choose(divisions, j, r);
            }
            if (!best) fallback.offer(divisions, j, r);

            if (minuteBoundaries(wb.StartTime, now) > wb.settings.HowLong)
                wb.settings.StopSignal = true;
            if (wb.settings.StopSignal) {
                PauseRecord pause;
                pause.root = wb.runRoot;
                pause.kmeansGrNo = wb.settings.kmeansGrNo;
                pause.clockTime = clock;
                pause.coreCount = n;
                pause.currentLine = d.line;
                pause.complement = d.complement;
                pause.current = v;
                if (best) {
                    const ChosenDivision& b = withSides(*best, search, divisions);
                    pause.best = b.values;
                    pause.bestLine = b.line;
                    pause.bestSide1 = toMemberList(b.side1);
                    pause.bestComplement = b.complement;
                    pause.bestSide2 = toMemberList(b.side2);
                }
                report.close();
                writePauseFile(wb.files(), wb.projectPath(wb.runRoot + ".stp"), pause);
                wb.settings.StopSignal = false;
                outcome.result = "-1^^^^^^";
                return outcome;
            }
        }
        i = to;
    }

    // No division scored above 0 (possible under signed similarities): the
    // first of the highest MII splits the node all the same.
    Choice& choice = best ? *best : fallback.choice;
    if (!best && !fallback.set) {
        // Resumed after the last division with nothing scored: every division
        // was tried before the pause and is scored again above, so this is
        // unreachable; kept as a guard for a damaged pause file.
        report.writeNote("Kalvon leaves " + treeSrc + " undivided: no division was scored.");
        report.close();
        outcome.result = kLeafResult;
        return outcome;
    }
    const ChosenDivision& chosen = withSides(choice, search, divisions);
    report.writeSummary(chosen);
    report.close();
    writeSplitSummary(wb.files(), wb.projectPath(treeSrc + ".ou2"), chosen);
    if (srcLines) writeSearchedChildren(wb, treeSrc, chosen.side1, chosen.side2, *srcLines);
    else writeSearchedChildren(wb, treeSrc, chosen.side1, chosen.side2);
    outcome.statusText = "Done";
    outcome.result = resultText(chosen);
    return outcome;
}

} // namespace kalvon

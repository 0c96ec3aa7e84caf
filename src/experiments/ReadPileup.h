#pragma once

#include "platform/Platform.h"
#include "project/Workbench.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvon {

// The pileup tables always have this many reference positions, whatever the
// reference's length.
inline constexpr int kPileupRows = 20000;

// How the batch waits for a file that an outside program writes: it polls,
// takes the file once it exists and its length held still for one poll, and
// gives up with an error after `limit`. The window is blocked meanwhile, so
// the limit is kept short.
struct FileWait {
    std::chrono::milliseconds poll{200};
    std::chrono::milliseconds limit{std::chrono::minutes(2)};
};

// Waits for path as described by wait, showing in status panel 3 what it
// waits for (emptied when the file came); throws KalvonError when the limit
// passes first.
void waitForFile(Platform& ui, FileSystem& files, const std::string& path, const FileWait& wait);

// "blOut" & i with zeros in front to three digits & ".txt" (1000 and above
// as they are).
std::string resultFileName(int i);

// The aligner's start for one read: reference mtRefSeq.txt of pileupFolder
// first (-i), the read second (-j), the report into resultPath (-o).
LaunchRequest alignerLaunch(const std::string& program, const std::string& pileupFolder,
                            const std::string& resultPath, const std::string& readName);

// Ten passes of replacing two blanks by one.
std::string collapseBlanks(std::string_view line);
// Nine passes of replacing two TABs by one: a run of up to 512 becomes one.
std::string shortenTabs(std::string_view line);

// Positions 1 to kPileupRows by column 0 (the reference base) and one column
// per result file. A read column holds only the stretch its blocks reach.
class PileupTable {
public:
    explicit PileupTable(int results);
    int results() const { return static_cast<int>(reads_.size()); }
    // The cell at position p (1..kPileupRows) of column r (0 the reference,
    // 1..results() the reads); empty where nothing was put.
    const std::string& at(int p, int r) const;
    // The same for writing; p must lie in 1..kPileupRows.
    std::string& cell(int p, int r);

private:
    struct Column {
        int first = 0;
        std::vector<std::string> cells;
    };
    std::vector<std::string> reference_;
    std::vector<Column> reads_;
};

// One alignment block as the result file holds it.
struct AlignmentBlock {
    std::string queryLine;   // blank-collapsed
    std::string matchLine;
    std::string subjectLine; // as read
    std::string path;        // the result file and the query line's number,
    long line = 0;           // for error messages
};

// Puts a block's read bases into column r: a base at each reference
// position from the first on, a base the read has beyond the reference (a
// gap in the query) appended to the position before it, a base on an
// occupied position added after a TAB. Returns the messages the block
// earns ("Unknown data type: no || ", "Unknown data seq: ", "Error??",
// "Unknown data type: "); the bases are placed in any case. Throws
// KalvonError naming the file and line for a query line without its three
// fields, a position that is not a number or one outside 1..kPileupRows.
std::vector<std::string> placeBlock(PileupTable& table, int r, const AlignmentBlock& block);
// The same, handing each message to show as soon as the block earns it, so
// that the messages of a block stand before the error that ends it.
void placeBlock(PileupTable& table, int r, const AlignmentBlock& block,
                const std::function<void(const std::string&)>& show);

// The marker of a shortened TestOut line: cell 0 in upper case when a read
// cell equals it, "*" and cell 1 when every non-empty cell from 2 on equals
// cell 1, else "*".
std::string pileupMarker(const std::string& shortened);

// A cell of collectNor.txt from a TestOut2.txt line; throws KalvonError
// (naming where) when a marker "*" with a base has no read cell.
std::string collectCell(const std::string& markerLine, const std::string& where);

// The name of the entry of folder that equals name without regard to case
// (the exact one first), or name itself when there is none.
std::string caseInsensitiveName(FileSystem& files, const std::string& folder, const std::string& name);

// The batch, each step as its own routine; `wait` governs every wait for a
// file an outside program writes. Errors (a failed start, a wait given up,
// bad input) throw KalvonError; files already written stay.
void runAligner(Workbench& wb, const FileWait& wait = {});
void buildPileups(Workbench& wb, const FileWait& wait = {});

// Runs the aligner for every read of sample entry 4, one at a time.
void temptest09(Workbench& wb);
// Builds TestOut.txt and TestOut2.txt for sample entries 21 to 23.
void buildReadPileup(Workbench& wb);
// Gathers the marker tables of entries 21 to 23 into collectNor.txt.
void test9(Workbench& wb);
// Places the records of anal_205.txt at their start positions, tmp2.txt.
void test10(Workbench& wb);

} // namespace kalvon

#include "engine/SplitParts.h"

#include "platform/NumberText.h"
#include "platform/TextFile.h"

namespace kalvon {
namespace {

// The three report lines of divisions [from, end), from their scores and
// the clock texts the walk met them at; bestMii is the best before `from`.
void writeDivisionLines(SplitReport& report, const std::vector<Division>& divisions, const Scored& scored,
                        std::size_t from, std::size_t end, float bestMii, const std::vector<ClockChange>& clocks) {
    std::string bestText = formatSingle(bestMii);
    std::size_t next = 0; // the next clock change
    std::string_view clock;
    for (std::size_t j = from; j < end; ++j) {
        while (next < clocks.size() && clocks[next].from <= j) clock = clocks[next++].clock;
        const Division& d = divisions[j];
        const DivisionResult& r = scored.results[j];
        report.writeDivision(d.line, d.complement, writtenCount(r.size1), writtenCount(r.size2), scored.texts[j],
                             bestText, clock);
        if (r.mii > bestMii) {
            bestMii = r.mii;
            bestText = formatSingle(bestMii);
        }
    }
}

} // namespace

void LaterFiles::write(FileSystem& files) {
    // The search's tables are no longer needed, and a small node's are its
    // terms: the first thing given back.
    if (pooled.scored) pooled.scored->search.reset();
    if (!grpPath.empty()) writeLines(files, grpPath, pooled.groupLines);
    if (!outPath.empty()) {
        SplitReport report(files, outPath);
        if (pooled.scored) {
            const std::vector<Division>& divisions = *pooled.groups.divisions;
            writeDivisionLines(report, divisions, *pooled.scored, from, std::min(through, divisions.size()),
                               bestBefore, clocks);
        }
        if (!note.empty()) report.writeNote(note);
        if (chosen) report.writeSummary(*chosen);
        report.close();
        if (chosen) writeSplitSummary(files, ou2Path, *chosen);
    }
    if (children) children->write();
}

} // namespace kalvon

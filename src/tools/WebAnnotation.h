#pragma once

#include "platform/Platform.h"
#include "project/Workbench.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvon {

// ---- Text helpers shared with the web look-ups ------------------------------

// Every occurrence of `from` in text replaced by `to`, left to right; an empty
// `from` leaves text as it is.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

// A value made safe to put into a URL: every byte but A-Z, a-z, 0-9 and
// "-_.~" as %XX. Accession and GI numbers come back unchanged.
std::string urlEncode(std::string_view value);

// Returns s with its markup removed: the walk starts inside a tag, so the
// text before the first ">" is dropped, as is every tag; "<" and ">" are
// never kept; entities are not decoded and line breaks are kept.
std::string HTML2Text(const std::string& s);

// A page split at its line ends (LF, a CR before it going with it), so that
// no piece carries a CR into an output line.
std::vector<std::string> pageLines(std::string_view page);

// The text after the first `marker`, up to its second occurrence (or the
// end); nothing when the marker is absent.
std::optional<std::string> pieceAfter(std::string_view text, std::string_view marker);

// ---- Look-up steps and the failure list -------------------------------------

// The failed steps of one look-up (a fetch, taking a piece of a page),
// counted together: while fewer than four have been counted, a failure is
// counted and the step tried again at once; every failure after that goes
// to the failure list and the look-up goes on without the step's result.
class LookupRetries {
public:
    static constexpr int kRepeats = 4;

    // listFailure writes one failure-list line for the current entry.
    explicit LookupRetries(std::function<void()> listFailure)
        : listFailure_(std::move(listFailure)) {}

    void reset() { failures_ = 0; }
    int failures() const { return failures_; }

    // Runs step until it succeeds or a failure goes to the list; true when
    // it succeeded.
    bool attempt(const std::function<bool()>& step);

private:
    std::function<void()> listFailure_;
    int failures_ = 0;
};

// Fetches url into page through the retries. A fetch that finally fails
// leaves page empty, never holding an earlier page; returns whether it came.
bool fetchPage(Platform& platform, const std::string& url, std::string& page,
               LookupRetries& retries);

// A failure-list line: the key fields joined by TAB, then TAB and the reason.
std::string failureLine(const std::vector<std::string>& keys, const std::string& reason);

// ---- UniGene annotation ------------------------------------------------------

// The query addresses; base is scheme and host without a trailing "/".
std::string clusterSearchUrl(const std::string& base, const std::string& accession);
std::string nucleotideSearchUrl(const std::string& base, const std::string& accession);

// The annotation text of a cluster page ("<b>UniGene Cluster" found): the
// summary as plain text on one line, "/ mRNA/GENE not found" when the page
// has no mRNA/GENE line, then every entry line between the mRNA/GENE line
// and the EST SEQUENCE line, "::" before one that links to a sequence and a
// blank before the others. A page that ends with the marker has an empty
// summary; an mRNA/GENE line with no line after it to examine counts as a
// failed step of retries.
std::string clusterAnnotation(const std::string& page, LookupRetries& retries);

// The description of a nucleotide search page: after the first "<dd>",
// before the first "</dd>", every "<br>" a blank; empty without "<dd>".
std::string nucleotideDescription(const std::string& page, LookupRetries& retries);

// The fixed files of the command, in the annotation data folder.
inline constexpr const char* kAccessionList = "Mu11kA_BAnnotations.txt";
inline constexpr const char* kAnnotatedList = "Mu11kA_B_Annot.txt";
inline constexpr const char* kAnnotationFailures = "Mu11kA_BAnnotations.err";

// Annotates every line of the accession list at inPath into outPath, listing
// failed look-ups in errPath (both created or overwritten). The input is
// opened first, so a missing list leaves the outputs as they were. Throws
// KalvonError naming the file and line for a line of fewer than 4 fields;
// the lines written before it stay.
void annotateAccessions(Platform& platform, const std::string& base, const std::string& inPath,
                        const std::string& outPath, const std::string& errPath);

// Analyse > Utility > UniGene Annotation: annotates the fixed accession list
// of the annotation data folder.
void UniGene_Click(Workbench& wb);

// The wait after a cluster fetch shows at most this many boxes while the
// page stays short, whatever the clock does.
inline constexpr int kMaxWaitBoxes = 5;
// The nucleotide search is fetched at most this many times while its page
// stays shorter than 200 characters.
inline constexpr int kMaxShortPageFetches = 5;

} // namespace kalvon

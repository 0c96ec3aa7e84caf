/*
 * Looks up GenBank sequences for a list of probe accessions, and builds an HTML report of the
 * annotated probe lines that mention a keyword. For each list line, lookUpSequences searches the
 * accession, takes the GI number from the search page, and fetches the GenBank record until it
 * holds "<pre>" (at most three fetches). It then extracts the sequence with recordSequence. One
 * LookupRetries object is shared by all steps of a line and reset at each line; its callback lists
 * a "Failure" line. writeKeywordReport filters lines case-insensitively, escapes their fields,
 * marks the keyword, and links each row to the cluster, locus and record pages.
 */
#include "experiments/WebLookups.h"

#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"

#include <cctype>

namespace kalvon {
namespace {

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

std::string toLower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char keeps bytes above 127 from reaching std::tolower as negative
    // values, which it does not accept.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

std::string genBankRecordUrl(const std::string& base, const std::string& gi) {
    return base + "/entrez/query.fcgi?cmd=Retrieve&db=Nucleotide&list_uids=" + urlEncode(gi) +
           "&dopt=GenBank";
}

std::optional<std::string> giNumber(const std::string& page) {
    const std::vector<std::string> lines = pageLines(page);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (!contains(lines[i], "gi|")) continue;
        const std::vector<std::string> pieces = split(lines[i], '|');
        return pieces[1];
    }
    return std::nullopt;
}

std::string recordSequence(const std::string& record, LookupRetries& retries) {
    std::string sequence;
    if (contains(record, "SEQUENCE")) {
        const std::vector<std::string> lines = pageLines(record);
        bool inSequence = false;
        // A line is appended before the markers are checked. So the "<b>SEQUENCE</b>" line itself
        // is left out, while the "Entry Created:" line is still appended before collection stops.
        for (std::size_t i = 1; i < lines.size(); ++i) {
            if (inSequence && !lines[i].empty()) sequence += lines[i];
            if (trimSpaces(lines[i]) == "<b>SEQUENCE</b>") inSequence = true;
            if (contains(lines[i], "Entry Created:")) inSequence = false;
        }
        return sequence;
    }
    constexpr std::string_view kOrigin = "ORIGIN      ";
    if (!contains(record, "BASE COUNT") || !contains(record, kOrigin)) return "unknown";
    std::string origin;
    // ORIGIN may stand before BASE COUNT: then its piece is not there to take.
    const bool found = retries.attempt([&] {
        const std::optional<std::string> piece =
            pieceAfter(pieceAfter(record, "BASE COUNT").value_or(""), kOrigin);
        if (!piece) return false;
        origin = *piece;
        return true;
    });
    if (!found) return "unknown";
    const std::vector<std::string> lines = pageLines(origin);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty() || lines[i] == "//") break;
        sequence += lines[i];
    }
    return sequence;
}

void lookUpSequences(Platform& platform, const std::string& base, const std::string& inPath,
                     const std::string& outPath, const std::string& errPath) {
    LineReader in(platform.files(), inPath);
    LineWriter out(platform.files(), outPath);
    LineWriter err(platform.files(), errPath);

    // listFailure captures these by reference, so each failure line shows the values of the line
    // being processed. They are cleared for every input line.
    std::string name, accession, gi;
    const auto listFailure = [&](const std::string& reason) {
        err.writeLine(failureLine({name, accession, gi}, reason));
    };
    LookupRetries retries([&] { listFailure("Failure"); });
    std::string line;
    std::string page;
    long counter = 0;
    while (in.next(line)) {
        ++counter;
        platform.setStatus(2, formatInt(counter));
        retries.reset();
        const std::vector<std::string> fields = split(line, '\t');
        name = fields[0];
        accession.clear();
        gi.clear();
        std::string sequence = "unknown";
        // A line without a second field fails this step. It is still written, with an empty
        // accession and GI number and "unknown".
        const bool haveAccession = retries.attempt([&] {
            if (fields.size() < 2) return false;
            accession = fields[1];
            return true;
        });
        if (haveAccession && fetchPage(platform, nucleotideSearchUrl(base, accession), page, retries)) {
            if (std::optional<std::string> number = giNumber(page)) {
                gi = *number;
                retries.reset();
                fetchPage(platform, genBankRecordUrl(base, gi), page, retries);
                // One fetch has already been made, so this loop allows up to two more while the
                // page lacks "<pre>".
                for (int fetches = 1; !contains(page, "<pre>") && fetches < 3; ++fetches)
                    fetchPage(platform, genBankRecordUrl(base, gi), page, retries);
                if (contains(page, "<pre>"))
                    sequence = recordSequence(*pieceAfter(page, "<pre>"), retries);
                else
                    listFailure("<pre> not found");
            } else {
                listFailure("gi| not found");
            }
        }
        // Exactly one output line is written per input line, whatever the outcome: name,
        // accession, GI number and sequence, TAB-separated.
        out.writeLine(name + '\t' + accession + '\t' + gi + '\t' + sequence);
    }
    out.close();
    err.close();
}

void test5(Workbench& wb) {
    const std::string folder = siteFolder(wb.RootDir, wb.sites.annotationFolder);
    lookUpSequences(wb.platform, wb.sites.webBase, folder + kProbeAccessions,
                    folder + kProbeSequences, folder + kProbeFailures);
}

namespace {

constexpr std::string_view kKeyword = "fibrinogen";

std::string marked(std::string_view form) {
    return "<font color=red><b>" + std::string(form) + "</b></font>";
}

// List text as HTML text: the four characters that markup gives a meaning.
std::string htmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// The cluster identifier of an annotation field: its text up to the first
// blank, leading and trailing blanks left out.
std::string clusterId(const std::string& annotation) {
    // "  Mm.1234 alpha chain " gives "Mm.1234". Text without a blank is returned whole, because
    // find gives npos.
    const std::string trimmed = trimSpaces(annotation);
    return trimmed.substr(0, trimmed.find(' '));
}

} // namespace

void writeKeywordReport(FileSystem& files, const std::string& base, const std::string& inPath,
                        const std::string& outPath) {
    LineReader in(files, inPath);
    LineWriter out(files, outPath);
    out.writeLine("<html><title>Affymetrix MGU74: fibrinogen probe sets</title><body>"
                  "<h2>Affymetrix MGU74: probe sets whose annotation mentions fibrinogen</h2>"
                  "<table border=1><tr><th>Probe Set No.</th><th>NCBI</th><th>Annotation</th></tr>");
    // For this keyword the forms are "FIBRINOGEN", "fibrinogen" and "Fibrinogen".
    const std::string upper = toUpper(kKeyword);
    const std::string lower = toLower(kKeyword);
    const std::string capitalised = upper.substr(0, 1) + lower.substr(1);
    std::string line;
    while (in.next(line)) {
        if (!contains(toLower(line), lower)) continue;
        // The list's fields go into the page as text, escaped before the
        // keyword's own markup is added; the addresses take them as they
        // stand. Neither the escapes nor the marks hold a TAB, so both
        // forms split into the same fields.
        std::string text = line;
        std::string shown = htmlEscaped(line);
        for (const std::string_view form : {kKeyword, std::string_view(upper),
                                            std::string_view(lower), std::string_view(capitalised)}) {
            text = replaceAll(text, form, marked(form));
            shown = replaceAll(shown, form, marked(form));
        }
        const std::vector<std::string> f = split(text, '\t');
        const std::vector<std::string> e = split(shown, '\t');
        // A line needs 4 fields when field 3 is "0 records satisfy", 5 when field 4 is "LocusLink
        // not found", and 6 otherwise. So f[4] and f[5], and e[4] and e[5], are read only when
        // they exist.
        std::size_t needed = 4;
        if (f.size() >= 4 && f[3] != "0 records satisfy")
            needed = f.size() >= 5 && f[4] == "LocusLink not found" ? 5 : 6;
        if (f.size() < needed)
            throw KalvonError("Error: " + inPath + " line " + formatInt(in.lineNumber()) + " has " +
                              formatInt(static_cast<long long>(f.size())) +
                              " fields, expected at least " +
                              formatInt(static_cast<long long>(needed)));

        std::string clusterLink, locusLink, image, annotation;
        if (f[3] != "0 records satisfy") {
            const std::string id = clusterId(f[3]);
            const std::string shownId = clusterId(e[3]);
            // The escaped identifier is removed from the escaped field. Leading blanks are then
            // dropped (a field that is all blanks becomes empty), and "::" separators become line
            // breaks.
            annotation = replaceAll(e[3], shownId, "");
            annotation.erase(0, annotation.find_first_not_of(' '));
            annotation = replaceAll(annotation, "::", "<br>");
            // The address uses the raw identifier without its "Mm." prefix ("Mm.1234" gives
            // CID=1234). The link text is the escaped identifier.
            clusterLink = "<a href=" + base + "/UniGene/clust.cgi?ORG=Mm&CID=" +
                          urlEncode(replaceAll(id, "Mm.", "")) + ">" + shownId + "</a>";
            if (f[4] != "LocusLink not found") {
                locusLink = "<a href=" + base + "/LocusLink/LocRpt.cgi?l=" + urlEncode(f[4]) + ">" +
                            e[4] + "</a>";
                // Relative "IMG/" image paths become absolute addresses under base.
                image = replaceAll(e[5], "IMG/", base + "/LocusLink/IMG/");
            }
        }
        const std::string genBankLink = "<a href=" + genBankRecordUrl(base, f[2]) + ">" + e[1] +
                                        "<br>" + e[2] + "</a>";
        // For a "0 records satisfy" line, the image, cluster, locus and annotation cells stay
        // empty.
        out.writeLine("<tr><td><b>" + e[0] + "<br>" + image + "</td><td>" + genBankLink + "<br>" +
                      clusterLink + "<br>" + locusLink + "</td><td>" + annotation + "</td></tr>");
    }
    out.writeLine("</table></body></html>");
    out.close();
}

void test6(Workbench& wb) {
    const std::string folder = siteFolder(wb.RootDir, wb.sites.annotationFolder);
    writeKeywordReport(wb.files(), wb.sites.webBase, folder + kAnnotatedProbes, folder + kProbeReport);
}

void TmpTest_Click(Workbench& wb) {
    const std::string url = clusterSearchUrl(wb.sites.webBase, "");
    if (!wb.platform.fetchUrl(url)) throw KalvonError("Error: cannot fetch " + url);
}

} // namespace kalvon

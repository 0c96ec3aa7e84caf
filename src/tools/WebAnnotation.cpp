/*
 * Annotates a list of accessions from web search pages, one output line per input line, and lists
 * failed look-ups in a separate file. For each accession annotateAccessions fetches the cluster
 * search page; by its marker it then fetches a nucleotide search page and takes its description,
 * or builds the annotation from the cluster page's summary and entry lines. One LookupRetries
 * serves every fetch and page piece of an entry: it is reset before each new accession, and its
 * callback writes a failure line from `keys`, which is set to the entry's fields before any step
 * can fail.
 */
#include "tools/WebAnnotation.h"

#include "platform/ClockText.h"
#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"

namespace kalvon {

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    // Matches do not overlap and the search resumes after each match in the source, so replaced
    // text is never searched again: replaceAll("aaa", "aa", "b") gives "ba".
    for (std::size_t hit; (hit = text.find(from, pos)) != std::string_view::npos;
         pos = hit + from.size()) {
        out.append(text, pos, hit - pos);
        out.append(to);
    }
    out.append(text, pos);
    return out;
}

std::string urlEncode(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (const char ch : value) {
        // The unsigned byte keeps c >> 4 within 0 to 15 for bytes above 127; a blank (0x20)
        // becomes "%20".
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string HTML2Text(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    bool outsideTag = false;
    // Traced: "a<b>c</b>d" drops "a", skips both tags and gives "cd".
    for (const char c : s) {
        if (c == '<') outsideTag = false;
        else if (c == '>') outsideTag = true;
        else if (outsideTag) out += c;
    }
    return out;
}

std::vector<std::string> pageLines(std::string_view page) {
    std::vector<std::string> lines = split(page, '\n');
    for (std::string& line : lines)
        if (!line.empty() && line.back() == '\r') line.pop_back();
    return lines;
}

std::optional<std::string> pieceAfter(std::string_view text, std::string_view marker) {
    const std::size_t first = text.find(marker);
    if (first == std::string_view::npos) return std::nullopt;
    // Example: "x|a|b" with marker "|" has first 1, from 2 and second 3, giving "a".
    const std::size_t from = first + marker.size();
    const std::size_t second = text.find(marker, from);
    return std::string(text.substr(from, second == std::string_view::npos ? second : second - from));
}

// failures_ is never reset here, so the count spans every attempt of a look-up until reset(); once
// it reaches kRepeats, each failing attempt lists one failure after a single try. A fresh counter
// and a step that always fails give five calls, four counted and one listed.
bool LookupRetries::attempt(const std::function<bool()>& step) {
    for (;;) {
        if (step()) return true;
        if (failures_ < kRepeats) {
            ++failures_;
            continue;
        }
        listFailure_();
        return false;
    }
}

bool fetchPage(Platform& platform, const std::string& url, std::string& page,
               LookupRetries& retries) {
    // Cleared first, so a fetch that fails for good never leaves the previous entry's page for the
    // caller's marker checks.
    page.clear();
    return retries.attempt([&] {
        std::optional<std::string> got = platform.fetchUrl(url);
        if (!got) return false;
        page = std::move(*got);
        return true;
    });
}

std::string failureLine(const std::vector<std::string>& keys, const std::string& reason) {
    std::string line;
    for (const std::string& key : keys) {
        line += key;
        line += '\t';
    }
    // Keys {"a", "b", ""} with "Failure" give "a\tb\t\tFailure".
    return line + reason;
}

std::string clusterSearchUrl(const std::string& base, const std::string& accession) {
    return base + "/UniGene/query.cgi?ORG=Mm&TEXT=" + urlEncode(accession);
}

std::string nucleotideSearchUrl(const std::string& base, const std::string& accession) {
    return base + "/entrez/query.fcgi?cmd=Search&db=Nucleotide&term=" + urlEncode(accession);
}

namespace {

constexpr std::string_view kNoCluster = "0 records satisfy";
constexpr std::string_view kCluster = "<b>UniGene Cluster";
constexpr std::string_view kEntries = "mRNA/GENE";
constexpr std::string_view kEntriesEnd = "EST SEQUENCE";

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

std::string entryText(const std::string& line) {
    return (contains(line, "seq.cgi?") ? "::" : " ") + HTML2Text(line);
}

} // namespace

std::string clusterAnnotation(const std::string& page, LookupRetries& retries) {
    // The caller found the marker, so the piece after it is there, if
    // empty when the page ends with the marker.
    const std::string after = pieceAfter(page, kCluster).value_or("");
    // Without "SEE ALSO", find gives npos and the whole piece is used.
    std::string summary = HTML2Text(after.substr(0, after.find("SEE ALSO")));
    for (char& c : summary)
        if (c == '\n' || c == '\r') c = ' ';
    if (!contains(page, kEntries)) return summary + "/ mRNA/GENE not found";

    const std::vector<std::string> lines = pageLines(page);
    bool inEntries = false;
    // Starting at 1, the first line is never examined as a marker or an entry.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (contains(lines[i], kEntries)) {
            inEntries = true;
            // The line after it is examined at once; there is none after the
            // last line.
            if (!retries.attempt([&] { return i + 1 < lines.size(); })) break;
            // The mRNA/GENE line itself is not appended; the line after it is tested for the end
            // marker and then appended.
            ++i;
        }
        // This runs whether or not entries have started, so an EST SEQUENCE line before the
        // mRNA/GENE line ends the walk with the summary alone.
        if (contains(lines[i], kEntriesEnd)) break;
        if (inEntries) summary += entryText(lines[i]);
    }
    return summary;
}

std::string nucleotideDescription(const std::string& page, LookupRetries& retries) {
    if (!contains(page, "<dd>")) return {};
    std::string description;
    retries.attempt([&] {
        const std::string_view before = std::string_view(page).substr(0, page.find("</dd>"));
        // Without "</dd>" the whole page is searched; a second "<dd>" before the first "</dd>"
        // ends the piece.
        const std::optional<std::string> piece = pieceAfter(before, "<dd>");
        if (!piece) return false; // "</dd>" comes before every "<dd>"
        description = replaceAll(*piece, "<br>", " ");
        return true;
    });
    return description;
}

namespace {

// Seconds since midnight of a wall time.
std::int64_t timeOfDay(WallTime t) {
    const std::int64_t r = t % 86400;
    // % keeps the sign of a negative time: -10 gives -10, and adding 86400 makes it 86390.
    return r < 0 ? r + 86400 : r;
}

} // namespace

void annotateAccessions(Platform& platform, const std::string& base, const std::string& inPath,
                        const std::string& outPath, const std::string& errPath) {
    LineReader in(platform.files(), inPath);
    LineWriter out(platform.files(), outPath);
    LineWriter err(platform.files(), errPath);

    std::vector<std::string> keys; // fields 1 and 2 and an empty third
    // keys is captured by reference, so a failure line names whatever entry keys holds when it is
    // listed.
    LookupRetries retries([&] { err.writeLine(failureLine(keys, "Failure")); });
    std::string previousAccession;
    // previousAccession starts empty, so a first line with an empty third field writes this line
    // of empty fields without a fetch.
    std::string previousLine = "\t\t\t\t";
    std::string line;
    std::string page;
    long counter = 0;
    while (in.next(line)) {
        ++counter;
        const std::vector<std::string> fields = split(line, '\t');
        platform.setStatus(2, formatInt(counter));
        if (fields.size() < 4)
            throw KalvonError("Error: " + inPath + " line " + formatInt(in.lineNumber()) + " has " +
                              formatInt(static_cast<long long>(fields.size())) +
                              " fields, expected at least 4");
        // Only the line just before is compared; an accession seen earlier, with another between,
        // is fetched again.
        if (fields[2] == previousAccession) {
            platform.setStatus(2, "Skipping... " + formatInt(counter));
            out.writeLine(previousLine);
            continue;
        }

        retries.reset();
        keys = {fields[1], fields[2], ""};
        previousAccession = fields[2];
        const WallTime start = platform.now();
        fetchPage(platform, clusterSearchUrl(base, fields[2]), page, retries);

        // The page came whole, so waiting cannot lengthen it; the boxes tell
        // the user that it came short.
        for (int boxes = 0; page.size() < 1000 && boxes < kMaxWaitBoxes; ++boxes) {
            const WallTime t = platform.now();
            // These are times of day, so a wait across midnight gives a negative passed that never
            // reaches 5; kMaxWaitBoxes still ends the loop.
            const std::int64_t passed = timeOfDay(t) - timeOfDay(start);
            if (passed >= 5) break;
            platform.setStatus(3, formatInt(passed) + ": " + formatInt(static_cast<long long>(page.size())));
            platform.messageBox(clockTimeText(start) + ":" + dateTimeText(t) + ":" + formatInt(passed),
                                Buttons::OK, "");
        }

        std::string annotation;
        // Tested first, so a page holding both markers counts as having no cluster.
        if (contains(page, kNoCluster)) {
            int fetches = 0;
            bool came = false;
            do {
                came = fetchPage(platform, nucleotideSearchUrl(base, fields[2]), page, retries);
            } while (page.size() < 200 && ++fetches < kMaxShortPageFetches);
            // A page that stays short is listed once; a fetch that failed
            // has been listed already.
            if (page.size() < 200 && came) err.writeLine(failureLine(keys, "Failure"));
            // The description comes from the last page fetched, and is empty when that page has no
            // "<dd>".
            annotation = "0 records satisfy: " + nucleotideDescription(page, retries);
        } else if (contains(page, kCluster)) {
            annotation = clusterAnnotation(page, retries);
        } else {
            annotation = "unknown type";
        }
        // One entry, one line of five fields: breaks and TABs a page holds
        // inside its description or entries would split it.
        for (char& c : annotation)
            if (c == '\n' || c == '\r' || c == '\t') c = ' ';
        // Field 0 and every field after field 3 are dropped; the empty third field keeps the
        // five-field layout.
        previousLine = fields[1] + '\t' + fields[2] + "\t\t" + fields[3] + '\t' + annotation;
        out.writeLine(previousLine);
    }
    out.close();
    err.close();
}

void UniGene_Click(Workbench& wb) {
    const std::string folder = siteFolder(wb.RootDir, wb.sites.annotationFolder);
    annotateAccessions(wb.platform, wb.sites.webBase, folder + kAccessionList,
                       folder + kAnnotatedList, folder + kAnnotationFailures);
}

} // namespace kalvon

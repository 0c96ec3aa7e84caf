/*
 * Reads the fixed two-condition table, rejects rows whose two halves are equal, and writes the
 * lower triangle of two-way similarities to the table's path plus ".mtx". TwoWayCluster_Click
 * parses the rows. twoWayLines then splits each row into halves and combines the getEuD distances
 * between them into one text line per row. The file also gathers the members of each som30.txt
 * cluster into agc.mmp, and holds small experiments that show MII and correlation results. Parsing
 * errors go through where, requireFields and number, so each KalvonError names the file and line.
 */
#include "experiments/TwoWayCluster.h"

#include "clusters/ClusterFile.h"
#include "engine/GroupLists.h"
#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "project/Correlation.h"

#include <array>
#include <cmath>

namespace kalvon {
namespace {

std::string where(const std::string& path, long line) {
    return "Error: " + path + ", line " + formatInt(line) + ": ";
}

void requireFields(const LineReader& in, const std::vector<std::string_view>& fields, std::size_t count) {
    if (fields.size() < count)
        throw KalvonError(where(in.path(), in.lineNumber()) + "the line has " + formatInt(fields.size()) +
                          " fields, expected at least " + formatInt(count));
}

// f counts fields from 0, but the message counts them from 1: a bad fields[3] is reported as
// "field 4".
double number(const LineReader& in, const std::vector<std::string_view>& fields, std::size_t f) {
    auto value = tryParseDouble(fields[f]);
    if (!value)
        throw KalvonError(where(in.path(), in.lineNumber()) + "field " + formatInt(f + 1) + ": \"" +
                          std::string(fields[f]) + "\" is not a number");
    return *value;
}

// With kTwoWayValues = 42 this is 21, so values 1 to 21 form the first half and 22 to 42 the
// second.
constexpr int kHalf = kTwoWayValues / 2;
constexpr const char* kEqualHalves =
    "the two conditions hold equal values, so its similarity has no denominator";

// The clusters of som30.txt are numbered from 0; agc.mmp has a line for each.
constexpr int kSomClusters = 30;

} // namespace

// Sums the squared differences and takes the root: (0, 0) against (3, 4) gives sqrt(9 + 16) = 5.
// Two empty spans give 0.
std::optional<double> getEuD(Platform& platform, std::span<const double> s1,
                             std::span<const double> s2) {
    if (s1.size() != s2.size()) {
        platform.messageBox("Wrong array!");
        return std::nullopt;
    }
    double sum = 0;
    for (std::size_t i = 0; i < s1.size(); ++i) sum += (s1[i] - s2[i]) * (s1[i] - s2[i]);
    return std::sqrt(sum);
}

double max(double a, double b) { return a > b ? a : b; }

double min(double a, double b) { return a > b ? b : a; }

std::vector<std::string> twoWayLines(Platform& platform, const std::vector<std::vector<double>>& rows) {
    struct Halves {
        std::span<const double> a, b;
    };
    std::vector<Halves> halves;
    halves.reserve(rows.size());
    for (const auto& row : rows) {
        const std::size_t h = row.size() / 2;
        // The halves are views into rows, which stays unchanged while they are used. An odd row
        // length would put the extra value into B.
        halves.push_back({std::span<const double>(row).first(h), std::span<const double>(row).subspan(h)});
    }
    // Dereferences getEuD's result, so every pair of spans given to d must have equal lengths.
    // Rows of one length guarantee this.
    auto d = [&](std::span<const double> s1, std::span<const double> s2) { return *getEuD(platform, s1, s2); };

    std::vector<std::string> lines;
    lines.reserve(rows.size());
    for (std::size_t n = 0; n < rows.size(); ++n) {
        const Halves& rn = halves[n];
        // Every denominator holds d(An, Bn), so a row whose halves differ
        // gives every pair it takes part in a positive one.
        if (d(rn.a, rn.b) == 0)
            throw KalvonError("Error: row " + formatInt(static_cast<long long>(n + 1)) + ": " + kEqualHalves);
        std::string line;
        // i runs up to n, so the diagonal is included. There the numerator is 0 and the
        // denominator is 4·d(An, Bn), so s(n, n) = 1. Each line starts with a TAB and holds n + 1
        // cells.
        for (std::size_t i = 0; i <= n; ++i) {
            const Halves& ri = halves[i];
            // Example: A1 = (0), B1 = (2), A2 = (1), B2 = (3). For n = 2, i = 1 the numerator is 1
            // + 1 = 2 and the denominator is 2 + 2 + 1 + 3 = 8, so s = 1 − 2/8 = 0.75.
            const double s = 1 - (d(rn.a, ri.a) + d(rn.b, ri.b)) /
                                     (d(rn.a, rn.b) + d(ri.a, ri.b) + d(rn.a, ri.b) + d(ri.a, rn.b));
            line += '\t';
            line += formatDouble(s);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

void TwoWayCluster_Click(Workbench& wb) {
    const std::string path = siteFolder(wb.RootDir, wb.sites.twoWayFolder) + wb.sites.twoWayTable;
    LineReader in(wb.files(), path);
    std::string line;
    // The first line is a header and is discarded. Exactly kTwoWayRows data lines follow, and any
    // lines after them are not read.
    if (!in.next(line)) throw KalvonError("Error: " + path + " is empty");
    std::vector<std::vector<double>> rows;
    std::vector<std::string_view> fields;
    while (static_cast<int>(rows.size()) < kTwoWayRows) {
        if (!in.next(line))
            throw KalvonError("Error: " + path + " has " + formatInt(rows.size()) + " data lines, expected " +
                              formatInt(kTwoWayRows));
        splitViews(line, '\t', fields);
        // Field 0 is never parsed; the values are fields 1 to kTwoWayValues.
        requireFields(in, fields, kTwoWayValues + 1);
        std::vector<double> row(kTwoWayValues);
        for (int f = 1; f <= kTwoWayValues; ++f) row[f - 1] = number(in, fields, f);
        const std::span<const double> values(row);
        // Checking each row here lets the error name the file line. twoWayLines can only name the
        // row index.
        if (getEuD(wb.platform, values.first(kHalf), values.subspan(kHalf)) == 0.0)
            throw KalvonError(where(path, in.lineNumber()) + kEqualHalves);
        rows.push_back(std::move(row));
    }
    writeLines(wb.files(), path + ".mtx", twoWayLines(wb.platform, rows));
}

// Each som30.txt line carries a cluster 0 to 29 in field 0 and a member in field 1. The member is
// appended as "^member" to that cluster's list. agc.mmp then gets exactly one line per cluster in
// order 0 to 29, including clusters that have no members.
void ttest_Click(Workbench& wb) {
    const std::string folder =
        siteFolder(siteFolder(wb.RootDir, wb.sites.firstWorkspace), wb.sites.firstDataSet);
    LineReader in(wb.files(), folder + "som30.txt");
    std::array<std::string, kSomClusters> lists;
    std::string line;
    std::vector<std::string_view> fields;
    while (in.next(line)) {
        splitViews(line, '\t', fields);
        requireFields(in, fields, 2);
        auto c = tryParseInt16(fields[0]);
        if (!c || *c < 0 || *c >= kSomClusters)
            throw KalvonError(where(in.path(), in.lineNumber()) + "the cluster \"" + std::string(fields[0]) +
                              "\" is not a number from 0 to " + formatInt(kSomClusters - 1));
        lists[static_cast<std::size_t>(*c)] += '^';
        lists[static_cast<std::size_t>(*c)] += fields[1];
    }
    LineWriter out(wb.files(), folder + "agc.mmp");
    ClusterLine cluster;
    for (const std::string& list : lists) {
        cluster.advance(list);
        out.writeLine(clusterLineText(cluster));
    }
    out.close();
}

void testGetMII(Workbench& wb) {
    const std::string group1 =
        "^25^41^43^48^6^7^10^18^22^26^30^34^38^42^46^47^2^3^13^35^39^45^8^29^31^37^49^66^15^28^32^36^"
        "21^17^24^27^77^19^20^5^11^50^14^33^81^4^16^44^1";
    const std::string group2 =
        "^52^53^54^55^57^61^67^75^82^88^100^80^87^94^96^56^60^68^69^89^90^12^23^58^71^76^79^86^91^93^"
        "95^98^40^72^73^97^62^70^92^9^63^99^65^78^83^59^51^85^64^74^84";
    // The fixed groups name rows up to 100, which is why the matrix must have at least that many
    // rows.
    if (!wb.simMatrix.loaded() || wb.simMatrix.size() < 100)
        throw KalvonError("Error: testGetMII needs a loaded similarity matrix of at least 100 rows");
    // Splitting the "^"-led result leaves an empty piece 0, so the four values shown are pieces 1
    // to 4.
    const std::vector<std::string> parts = split(getMII(wb.simMatrix, group1, group2), '^');
    wb.platform.messageBox(parts[1] + "\n" + parts[2] + "\n" + parts[3] + "\n" + parts[4]);
}

void x(Workbench& wb) {
    std::vector<double> a1{1, 2, 3, 1};
    std::vector<double> a2{1, 2, 3, 4};
    wb.platform.messageBox(formatDouble(correlNoMissing(a1, a2)));
    // The split keeps its empty first piece, which is no number: the text
    // form refuses the two series and gives no result.
    const std::vector<std::string> t1 = split("^1^2^3^4", '^');
    const std::vector<std::string> t2 = split("^1^2^3^4", '^');
    double r = 0;
    wb.platform.messageBox(correlNoMissing(wb.platform, t1, t2, r) ? formatDouble(r) : std::string());
}

void test4() {}

} // namespace kalvon

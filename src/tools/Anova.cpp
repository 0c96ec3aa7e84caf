#include "tools/Anova.h"

#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "project/ProjectFiles.h"
#include "tools/Table.h"

#include <cassert>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kalvon {
namespace {

// A quotient as written: empty where it has no value, the system's mark of a
// missing value.
std::string quotientText(const std::optional<double>& value) {
    return value ? formatDouble(*value) : std::string();
}

// Significant when the F value exceeds its cut-off; an F without a value is not.
const char* flagText(const std::optional<double>& f, double cutoff) {
    return f && *f > cutoff ? "1" : "0";
}

} // namespace

std::optional<AnovaDesign> parseDesign(const std::string& answer) {
    const std::vector<std::string> pieces = split(answer, ':');
    if (pieces.size() != 3) return std::nullopt;
    int value[3];
    for (int p = 0; p < 3; ++p) {
        // A 16-bit conversion (2.5 gives 2); a level count below 1 has no design.
        const std::optional<std::int16_t> number = tryParseInt16(pieces[p]);
        if (!number || *number < 1) return std::nullopt;
        value[p] = *number;
    }
    const AnovaDesign design{value[0], value[1], value[2]};
    // N is a 16-bit count.
    if (static_cast<long long>(design.r) * design.c * design.w > 32767) return std::nullopt;
    return design;
}

std::optional<double> leadingNumber(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Only a digit or a point may begin the number itself ("inf" and "nan"
    // are words, not numbers).
    if (text.empty() ||
        !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.'))
        return std::nullopt;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr == text.data() || !std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

std::optional<std::array<double, 4>> parseCutoffs(const std::string& answer) {
    const std::vector<std::string> pieces = split(answer, ':');
    if (pieces.size() != 4) return std::nullopt;
    std::array<double, 4> cutoffs{};
    for (std::size_t p = 0; p < 4; ++p) {
        const std::optional<double> value = leadingNumber(pieces[p]);
        if (!value) return std::nullopt;
        cutoffs[p] = *value;
    }
    return cutoffs;
}

AnovaRow anova2Way(std::span<const double> x, const AnovaDesign& d) {
    assert(static_cast<int>(x.size()) == d.N());
    const int n = d.N();
    std::vector<double> rowLevelSum(d.w, 0.0);
    std::vector<double> colLevelSum(d.c, 0.0);
    double total = 0;
    double sumSq = 0;
    double withinCells = 0;
    bool cellsConstant = true;
    std::size_t at = 0;
    for (int k = 0; k < d.w; ++k) {
        for (int j = 0; j < d.c; ++j) {
            double cellSum = 0;
            double cellSq = 0;
            const double first = x[at];
            for (int i = 0; i < d.r; ++i) {
                const double v = x[at++];
                total += v;
                sumSq += v * v;
                rowLevelSum[k] += v;
                colLevelSum[j] += v;
                cellSum += v;
                cellSq += v * v;
                if (v != first) cellsConstant = false;
            }
            withinCells += cellSq - cellSum * cellSum / d.r;
        }
    }
    const double correction = total * total / n;
    AnovaRow a;
    a.SSt = sumSq - correction;
    a.SSwg = withinCells;
    a.SSbg = a.SSt - a.SSwg;
    double rows = 0;
    for (const double s : rowLevelSum) rows += s * s / (d.c * d.r);
    a.SSrows = rows - correction;
    double cols = 0;
    for (const double s : colLevelSum) cols += s * s / (d.w * d.r);
    a.SScols = cols - correction;
    a.SSrxc = a.SSbg - a.SSrows - a.SScols;

    // A mean square needs a degree of freedom; an F value also needs spread
    // within the cells. The within-cell formula leaves rounding residues on
    // equal values, so that spread is judged on the values themselves.
    if (d.DFrows() != 0) a.MSrows = a.SSrows / d.DFrows();
    if (d.DFcols() != 0) a.MScols = a.SScols / d.DFcols();
    if (d.DFrxc() != 0) a.MSrxc = a.SSrxc / d.DFrxc();
    if (d.DFwg() != 0) a.MSerror = a.SSwg / d.DFwg();
    if (!a.MSerror || cellsConstant || *a.MSerror <= 0) return a;
    if (d.DFbg() != 0) a.Fmodel = (a.SSbg * d.DFwg()) / (a.SSwg * d.DFbg());
    if (a.MSrows) a.Frows = *a.MSrows / *a.MSerror;
    if (a.MScols) a.Fcols = *a.MScols / *a.MSerror;
    if (a.MSrxc) a.Frxc = *a.MSrxc / *a.MSerror;
    return a;
}

void ANOVA2Way_Click(Workbench& wb) {
    Platform& ui = wb.platform;
    const std::string path = OpenFile(wb, "Open File 1 (*.avd)", "|*.avd");

    const std::optional<AnovaDesign> design =
        parseDesign(ui.inputBox("Input ANOVA table design: ", "2-way ANOVA", "3:6:2"));
    if (!design) {
        ui.messageBox("Error: Wrong ANOVA table design");
        return;
    }
    const AnovaDesign& d = *design;
    const std::string prompt =
        "DFwg(model)=" + formatInt(d.DFwg()) + ", DFbg=" + formatInt(d.DFbg()) +
        ", DFrows=" + formatInt(d.DFrows()) + ", DFcols=" + formatInt(d.DFcols()) +
        ", DFrxc=" + formatDouble(d.DFrxc());
    const std::optional<std::array<double, 4>> cutoffs = parseCutoffs(ui.inputBox(
        prompt, "Input cutoff p-values according to the DF's", "3.06:7.82:3.90:3.90 at p<0.01"));
    if (!cutoffs) {
        ui.messageBox("Error: Wrong p-values");
        return;
    }
    // The dialog was asked first and its cancel is only noticed here.
    if (path.empty()) return;

    TableReader in(wb.files(), path);
    in.readHeader();
    const std::size_t n = static_cast<std::size_t>(d.N());
    // Checked before the output exists, so a table of another design keeps
    // an earlier .AN2 of its name.
    if (in.headerFieldCount() - 1 != n) {
        ui.messageBox("Wrong file type");
        return;
    }
    LineWriter out(wb.files(), path + ".AN2");
    std::string text = in.headerLine();
    for (const char* name : {"SSt", "SSwg", "SSbg", "SSrows", "SScols", "SSrxc", "MSrows", "MScols",
                             "MSrxc", "MSerror", "DFwg", "DFbg", "DFrows", "DFcols", "DFrxc",
                             "Fmodel", "Frows", "Fcols", "Frxc"}) {
        text += '\t';
        text += name;
    }
    for (const double p : *cutoffs) text += "\t(P)" + formatDouble(p);
    out.writeLine(text);

    // The degrees of freedom are the design's, the same on every line.
    const std::string dfText = formatInt(d.DFwg()) + '\t' + formatInt(d.DFbg()) + '\t' +
                               formatInt(d.DFrows()) + '\t' + formatInt(d.DFcols()) + '\t' +
                               formatDouble(d.DFrxc());
    std::vector<double> values(n);
    while (in.next()) {
        if (in.fields().size() - 1 != n) {
            out.close();
            ui.messageBox("Wrong file?");
            return;
        }
        for (std::size_t i = 0; i < n; ++i) values[i] = in.number(i + 1);
        const AnovaRow a = anova2Way(values, d);
        text = in.line();
        for (const double ss : {a.SSt, a.SSwg, a.SSbg, a.SSrows, a.SScols, a.SSrxc}) {
            text += '\t';
            text += formatDouble(ss);
        }
        for (const auto& ms : {a.MSrows, a.MScols, a.MSrxc, a.MSerror}) {
            text += '\t';
            text += quotientText(ms);
        }
        text += '\t';
        text += dfText;
        const std::optional<double> fs[4] = {a.Fmodel, a.Frows, a.Fcols, a.Frxc};
        for (const auto& f : fs) {
            text += '\t';
            text += quotientText(f);
        }
        for (std::size_t p = 0; p < 4; ++p) {
            text += '\t';
            text += flagText(fs[p], (*cutoffs)[p]);
        }
        out.writeLine(text);
    }
    out.close();
}

} // namespace kalvon

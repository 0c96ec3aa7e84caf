/*
 * Writes a tab-delimited table either transposed or cut down to the rows that pass a test on one
 * column, each time beside the input under a name with an infix before the extension. Transposing
 * reads every cell into one CellBlock before writing, then walks it column by column. The subset
 * command copies the header at once, then asks for a 1-based column and an expression.
 * parseSubsetExpression splits the typed text into a comparison and threshold text, and
 * compareHolds tests each data line's number against it.
 */
#include "tools/TableTools.h"

#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "project/ProjectFiles.h"
#include "tools/Table.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace kalvon {

namespace {

const char* const kExpressionWarning = "Warning: >, <, =. >=, <= are the only legal expressions";

// Traced: "data/x.txt" has slash 4 and dot 6, so it gives "data/x." + "tps" + ".txt"; "a.b/c" has
// its dot before the slash and becomes "a.b/c.tps".
std::string withInfix(const std::string& tablePath, const char* infix) {
    const std::size_t slash = tablePath.rfind('/');
    const std::size_t dot = tablePath.rfind('.');
    // A "." in a folder name is no extension: the output stays in the folder.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return tablePath + "." + infix;
    return tablePath.substr(0, dot + 1) + infix + "." + tablePath.substr(dot + 1);
}

// The cells of a table as one text and the offsets of its cells, line by
// line, c cells a line: cell (r, k) is text[offset[r*c+k] .. offset[r*c+k+1]).
// One block keeps the transpose linear in the size of the table.
struct CellBlock {
    std::size_t columns = 0;
    std::size_t lines = 0;
    std::string text;
    // The leading 0 gives every cell a start and an end entry: after n cells offsets holds n + 1
    // values, the last equal to text.size().
    std::vector<std::size_t> offsets{0};

    // line must be below lines and column below columns; nothing here checks either.
    std::string_view cell(std::size_t line, std::size_t column) const {
        const std::size_t i = line * columns + column;
        return std::string_view(text).substr(offsets[i], offsets[i + 1] - offsets[i]);
    }
};

CellBlock readCells(FileSystem& files, const std::string& path) {
    TableReader table(files, path);
    table.readHeader();
    CellBlock block;
    block.columns = table.headerFieldCount();
    // A header of more than 32767 fields is refused before any data line is read.
    if (block.columns > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max()))
        throw KalvonError("Error: " + path + ", line 1: the line has " +
                          formatInt(static_cast<long long>(block.columns)) +
                          " fields; at most 32767 columns can be transposed");
    // Only the first `columns` fields are stored, so a line with extra fields loses them in the
    // transpose; for data lines requireFields runs first, so fields[k] exists.
    const auto keep = [&block](const std::vector<std::string_view>& fields) {
        for (std::size_t k = 0; k < block.columns; ++k) {
            block.text += fields[k];
            block.offsets.push_back(block.text.size());
        }
        ++block.lines;
    };
    std::vector<std::string_view> header;
    splitViews(table.headerLine(), '\t', header);
    keep(header);
    while (table.next()) {
        table.requireFields(block.columns);
        keep(table.fields());
    }
    return block;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

std::string transposedPath(const std::string& tablePath) { return withInfix(tablePath, "tps"); }
std::string subsetPath(const std::string& tablePath) { return withInfix(tablePath, "spt"); }

void transposeTable(FileSystem& files, const std::string& inPath, LineWriter& out, bool classFields) {
    // Example: 3 input lines of 2 fields give 2 output lines of 3 fields, or 5 fields with
    // classFields.
    const CellBlock block = readCells(files, inPath);
    std::string text;
    for (std::size_t k = 0; k < block.columns; ++k) {
        // assign reuses one buffer for every output line.
        text.assign(block.cell(0, k));
        if (classFields) text += "\t\t";
        for (std::size_t r = 1; r < block.lines; ++r) {
            text += '\t';
            text += block.cell(r, k);
        }
        out.writeLine(text);
    }
}

SubsetExpression parseSubsetExpression(std::string_view typed) {
    // "value >=2.5" leaves ">=2.5"; a text without a blank is used whole.
    const std::size_t blank = typed.rfind(' ');
    if (blank != std::string_view::npos) typed.remove_prefix(blank + 1);
    SubsetExpression e;
    // '\0' stands in for a text of zero or one character and matches neither branch, so "", ">"
    // and "3" all end in the warning.
    const char second = typed.size() > 1 ? typed[1] : '\0';
    if (isDigit(second)) {
        switch (typed[0]) {
        case '>': e.op = Comparison::Greater; break;
        case '<': e.op = Comparison::Less; break;
        case '=': e.op = Comparison::Equal; break;
        // "!5" has a digit second but no operator first and gets "?"; "==3" is refused the same
        // way in the branch below.
        default: e.refusal = "?"; return e;
        }
        // Only the second character is checked, so ">3abc" passes here and its threshold text is
        // left to the caller's number parsing.
        e.threshold = std::string(typed.substr(1));
    } else if (second == '=') {
        switch (typed[0]) {
        case '>': e.op = Comparison::GreaterOrEqual; break;
        case '<': e.op = Comparison::LessOrEqual; break;
        default: e.refusal = "?"; return e;
        }
        e.threshold = std::string(typed.substr(2));
    } else {
        e.refusal = kExpressionWarning;
    }
    return e;
}

bool compareHolds(Comparison op, double value, double threshold) {
    switch (op) {
    case Comparison::Greater: return value > threshold;
    case Comparison::Less: return value < threshold;
    case Comparison::Equal: return value == threshold;
    case Comparison::GreaterOrEqual: return value >= threshold;
    case Comparison::LessOrEqual: return value <= threshold;
    }
    // Reached only for an op value outside the five enumerators.
    return false;
}

void transpose_Click(Workbench& wb) {
    const std::string path =
        OpenFile(wb, "Open Source File (*.txt, *.src, *.avd)", "|*.txt;*.src;*.avd;*.*");
    if (path.empty()) return;
    const bool classFields =
        wb.platform.messageBox("Do you want to add to tabs for class and anotation fields?",
                               Buttons::YesNo) == Answer::Yes;
    const std::string outPath = transposedPath(path);
    // The check runs before the LineWriter is opened on outPath.
    refuseOverwritingInput(outPath, {path});
    wb.platform.messageBox(outPath);
    LineWriter out(wb.files(), outPath);
    transposeTable(wb.files(), path, out, classFields);
    out.close();
}

void MakeSubset_Click(Workbench& wb) {
    const std::string path = OpenFile(wb, "Open a source file (*.*)", "|*.*");
    if (path.empty()) return;

    const std::string outPath = subsetPath(path);
    refuseOverwritingInput(outPath, {path});
    TableReader table(wb.files(), path);
    LineWriter out(wb.files(), outPath);
    table.readHeader();
    // The header is written before the column is asked for, so every early return below leaves an
    // output holding only the header line.
    out.writeLine(table.headerLine());
    const std::vector<std::string> header = split(table.headerLine(), '\t');

    const std::string answer = wb.platform.inputBox("Input the index of your reference colum!");
    if (answer.empty()) return out.close();
    // The answer is 1-based: column 1 is field 0 of each line.
    const int column = parseInt16(answer);
    if (column < 1 || column > static_cast<int>(header.size()))
        throw KalvonError("Error: " + path + " has no column " + formatInt(column) + "; its header has " +
                          formatInt(static_cast<long long>(header.size())) + " fields");
    if (wb.platform.messageBox("Is the name of the reference column " +
                                   header[static_cast<std::size_t>(column - 1)] + "?",
                               Buttons::YesNo) != Answer::Yes)
        return out.close();

    const SubsetExpression e =
        parseSubsetExpression(wb.platform.inputBox("Please type in expression (ex: >3.4) "));
    if (!e.refusal.empty()) {
        out.close();
        wb.platform.messageBox(e.refusal);
        return;
    }
    // The threshold text is parsed once, before the loop.
    const double threshold = parseDouble(e.threshold);

    const auto field = static_cast<std::size_t>(column - 1);
    while (table.next()) {
        // Each data line must reach the chosen field before its number is read.
        table.requireFields(field + 1);
        // A matching line is copied unchanged, not rebuilt from its fields.
        if (compareHolds(e.op, table.number(field), threshold)) out.writeLine(table.line());
    }
    out.close();
}

} // namespace kalvon

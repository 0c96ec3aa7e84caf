/*
 * Turns a tab-separated .src text, read from a file or from lines already in memory, into a
 * SourceTable of ids, line numbers, field counts and row-major numeric cells, and builds the error
 * texts for short lines and cells that are not numbers. Both entry points feed lines one at a time
 * into readTable's callback, which takes the first line as the header and fixes the column count
 * from it. An optional ParsedRows memo lets a later read copy the cells of an unchanged line
 * instead of converting them again. The memo, when given, is written as well as read.
 */
#include "project/SourceTable.h"

#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "project/Workbench.h"

#include <algorithm>
#include <string_view>

namespace kalvon {
namespace {

// The table of the lines that walk(f) hands to f(line, line number) in order.
// A row's cells are taken from the memo, which the table adds its own rows
// to, or else from the rows known, where its line is the very text they were
// parsed from. lineCount: how many lines walk hands over, where known
// beforehand (else 0), so that the table is sized once.
template <class Walk>
SourceTable readTable(const std::string& path, SourceCells cells, ParsedRows* memo, const ParsedRows* known,
                      std::size_t lineCount, Walk walk) {
    // The memo is consulted for reuse as well as filled, so with both given the memo wins and
    // `known` is ignored.
    if (memo) known = memo;
    SourceTable t;
    t.path = path;
    bool header = true;
    std::vector<std::string_view> fields;
    walk([&](const std::string& line, long number) {
        if (header) {
            splitViews(line, '\t', fields);
            header = false;
            t.header = line;
            // Every later row gets exactly this many value cells, however many fields its own line
            // has.
            t.columns = fields.size() - 1;
            // Each line after the header is a row, so a known count of 10 lines reserves 9 rows.
            const std::size_t rows = lineCount > 0 ? lineCount - 1 : 0;
            t.ids.reserve(rows);
            t.lines.reserve(rows);
            t.fieldCounts.reserve(rows);
            if (cells == SourceCells::Read) {
                t.values.reserve(rows * t.columns);
                t.present.reserve(rows * t.columns);
            }
            return;
        }
        // The id alone needs no split of the whole line.
        t.ids.emplace_back(std::string_view(line).substr(0, line.find('\t')));
        t.lines.push_back(number);
        // The count uses TABs only, so a row can record its length without a split: "7\t1\t\t3"
        // gives 4.
        const auto fieldCount = [&line] {
            return 1 + static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t'));
        };
        if (cells == SourceCells::Skip) {
            t.fieldCounts.push_back(fieldCount());
            return;
        }
        if (known) {
            // A row read before from this very text has its cells already.
            const auto row = known->find(t.ids.back());
            // The size check keeps a memo row that has another width from being copied into this
            // table.
            if (row != known->end() && row->second.line == line && row->second.values.size() == t.columns) {
                t.fieldCounts.push_back(fieldCount());
                t.values.insert(t.values.end(), row->second.values.begin(), row->second.values.end());
                t.present.insert(t.present.end(), row->second.present.begin(), row->second.present.end());
                return;
            }
        }
        splitViews(line, '\t', fields);
        t.fieldCounts.push_back(fields.size());
        const std::size_t at = t.values.size();
        // A row is pre-filled as missing, so cells past the end of a short line stay maxDouble
        // with present 0.
        t.values.resize(at + t.columns, maxDouble);
        t.present.resize(at + t.columns, 0);
        // Fields beyond the header's columns are ignored; a short line fills only its first
        // fields.
        const std::size_t given = std::min(fields.size() - 1, t.columns);
        bool numbers = true;
        for (std::size_t c = 1; c <= given; ++c) {
            // An empty cell stays missing and is not an error.
            if (fields[c].empty()) continue;
            const std::optional<double> value = tryParseDouble(fields[c]);
            if (!value) {
                // The key is r * columns + c, because `at` is r * columns: with 3 columns, row 2,
                // field 2 gives at 6 and key 7.
                t.notNumbers.emplace(at + c - 1, fields[c]);
                numbers = false;
                continue;
            }
            t.values[at + c - 1] = *value;
            t.present[at + c - 1] = 1;
        }
        // A row with a non-number is not kept, so every later read parses it again and records its
        // text in notNumbers.
        if (memo && numbers) {
            ParsedRow& kept = (*memo)[t.ids.back()];
            kept.line = line;
            kept.values.assign(t.values.begin() + static_cast<std::ptrdiff_t>(at), t.values.end());
            kept.present.assign(t.present.begin() + static_cast<std::ptrdiff_t>(at), t.present.end());
        }
    });
    // The header flag still set means the walk handed over no line at all.
    if (header) throw KalvonError("Error: " + path + " is empty");
    return t;
}

// The table of lines already read.
SourceTable parseLines(const std::string& path, const NodeLines& lines, SourceCells cells, ParsedRows* memo,
                       const ParsedRows* known) {
    return readTable(path, cells, memo, known, lines.size(), [&](auto&& f) {
        // Lines are numbered from 1 by their index in the stored lines.
        for (std::size_t i = 0; i < lines.size(); ++i) f(lines[i], static_cast<long>(i) + 1);
    });
}

} // namespace

std::optional<int> rowId(std::string_view field) { return tryParseExactInt(field); }

bool SourceTable::complete() const {
    // A table with no cells, as in Skip mode, counts as complete.
    return std::all_of(present.begin(), present.end(), [](unsigned char p) { return p != 0; });
}

std::string SourceTable::cellError(std::size_t r, std::size_t c, const SourceOrigin* origin) const {
    // A missing cell has no entry and is reported with empty quoted text.
    const auto text = notNumbers.find(r * columns + c);
    // With an origin, fields count from 1 after its leading fields: leading 3 and c 0 name field
    // 4.
    const std::string where =
        origin ? origin->path + ", line " + formatInt(origin->lines[r]) + ", field " +
                     formatInt(static_cast<long long>(origin->leading + c + 1))
               : path + ", line " + formatInt(lines[r]) + ", field " + formatInt(static_cast<long long>(c + 1));
    return "Error: " + where + ": \"" + (text == notNumbers.end() ? std::string() : text->second) +
           "\" is not a number";
}

std::string SourceTable::fieldsError(std::size_t r, const SourceOrigin* origin) const {
    // The origin's line holds its leading fields where the copy holds the id.
    const std::size_t extra = origin ? origin->leading - 1 : 0;
    return "Error: " + (origin ? origin->path : path) + ", line " +
           formatInt(origin ? origin->lines[r] : lines[r]) + " has " +
           formatInt(static_cast<long long>(fieldCounts[r] + extra)) + " fields, expected at least " +
           formatInt(static_cast<long long>(columns + 1 + extra));
}

void SourceTable::requireFullRows(const SourceOrigin* origin) const {
    for (std::size_t r = 0; r < rows(); ++r) {
        // The length check comes first, so a short line is reported before any bad cell on it.
        if (fieldCounts[r] < columns + 1) throw KalvonError(fieldsError(r, origin));
        // The keys are ordered, so lower_bound at r * columns finds row r's first bad cell, if
        // any, before (r + 1) * columns.
        const auto bad = notNumbers.lower_bound(r * columns);
        if (bad != notNumbers.end() && bad->first < (r + 1) * columns)
            throw KalvonError(cellError(r, bad->first - r * columns, origin));
    }
}

std::string SourceTable::firstNotNumber() const {
    if (notNumbers.empty()) return {};
    // The smallest key is the earliest cell in file order; no key exists when columns is 0, so the
    // division is never by zero.
    const std::size_t cell = notNumbers.begin()->first;
    return cellError(cell / columns, cell % columns);
}

void SourceTable::requireNumbers() const {
    if (!notNumbers.empty()) throw KalvonError(firstNotNumber());
}

SourceTable readSourceTable(FileSystem& files, const std::string& path, SourceCells cells,
                            ParsedRows* memo) {
    LineReader reader(files, path);
    // With no known line count nothing is reserved, and line numbers come from the reader.
    return readTable(path, cells, memo, nullptr, 0, [&](auto&& f) {
        std::string line;
        while (reader.next(line)) f(line, reader.lineNumber());
    });
}

SourceTable parseSourceTable(const std::string& path, const NodeLines& lines, SourceCells cells,
                             ParsedRows* memo) {
    return parseLines(path, lines, cells, memo, nullptr);
}

SourceTable parseSourceTable(const std::string& path, const NodeLines& lines, const ParsedRows& known) {
    // No memo is passed, so `known` is only read.
    return parseLines(path, lines, SourceCells::Read, nullptr, &known);
}

} // namespace kalvon

#pragma once

#include "platform/FileSystem.h"
#include "project/NodeLines.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kalvon {

// The table whose lines a .src copies, so that errors about the copied
// cells point the user at the file they chose: row r of the copy stood on
// line lines[r] of path, after `leading` fields where the copy has the id.
struct SourceOrigin {
    std::string path;
    std::vector<long> lines;
    std::size_t leading = 1;
};

// A .src profile table: a header line whose first field names the row id and
// whose other fields name the value columns, then one data row per line: its
// id (field 0), then a value per column.
//   values (output) double[rows][columns]: a cell's number; maxDouble where
//     the cell is missing;
//   present (output) unsigned char[rows][columns]: 1 where the cell holds a
//     number, 0 where it is empty, beyond the end of its line, or not a
//     number (its text is in notNumbers).
// Every line after the header is a row, an empty one too.
struct SourceTable {
    std::string path;
    std::string header;
    std::size_t columns = 0;             // the header's fields less the id
    std::vector<std::string> ids;        // field 0 of every row
    std::vector<long> lines;             // the 1-based line of every row
    std::vector<std::size_t> fieldCounts; // the fields of every row's line
    std::vector<double> values;
    std::vector<unsigned char> present;
    std::map<std::size_t, std::string> notNumbers; // by r * columns + c: the text

    std::size_t rows() const { return ids.size(); }
    const double* row(std::size_t r) const { return values.data() + r * columns; }
    bool has(std::size_t r, std::size_t c) const { return present[r * columns + c] != 0; }
    // True when no cell is missing.
    bool complete() const;
    // True when row r's line is empty.
    bool emptyLine(std::size_t r) const { return fieldCounts[r] == 1 && ids[r].empty(); }
    // The error for cell c of row r that holds no number (empty text when it
    // is missing): "Error: PATH, line N, field F: "x" is not a number", the
    // id being field 0; given an origin, its path, line and field counted
    // from 1.
    std::string cellError(std::size_t r, std::size_t c, const SourceOrigin* origin = nullptr) const;
    // The error for row r's line being too short: "Error: PATH, line N has F
    // fields, expected at least C", of the origin's line where given.
    std::string fieldsError(std::size_t r, const SourceOrigin* origin = nullptr) const;

    // Throws for the first line, in file order, that is shorter than the id
    // and every column ("Error: PATH, line N has F fields, expected at least
    // C") or holds a cell that is not a number, naming the origin's line
    // where given.
    void requireFullRows(const SourceOrigin* origin = nullptr) const;
    // The error for the first cell, in file order, that is not a number; empty
    // text when there is none.
    std::string firstNotNumber() const;
    // Throws firstNotNumber(), if any.
    void requireNumbers() const;
};

// A row id (field 0 of a .src or .ano line) as the project's files write
// it: decimal digits, an optional '-' before them, nothing around them,
// within int's range. Nothing for any other text: a damaged " 7" or "7.4"
// names no row.
std::optional<int> rowId(std::string_view field);

// Whether the reader parses the cells or only takes the ids.
enum class SourceCells { Read, Skip };

// The cells of rows already read, by row id, for a caller that reads the same
// lines again (a tree run: a child's rows are its parent's lines unchanged),
// so each row's cells are converted once. A row is taken from here only while
// its line is the very text it was read from, and only rows whose cells are
// all numbers or empty are kept. Owned by the caller.
struct ParsedRow {
    std::string line;
    std::vector<double> values;
    std::vector<unsigned char> present;
};
using ParsedRows = std::unordered_map<std::string, ParsedRow>;

// Reads a .src. Throws KalvonError "Error: cannot open " & path, or
// "Error: PATH is empty" when it has no header line.
SourceTable readSourceTable(FileSystem& files, const std::string& path,
                            SourceCells cells = SourceCells::Read, ParsedRows* memo = nullptr);
// The same table from the file's lines, already read (a node's lines as a
// tree run keeps them, or a whole file's).
SourceTable parseSourceTable(const std::string& path, const NodeLines& lines,
                             SourceCells cells = SourceCells::Read, ParsedRows* memo = nullptr);
// The same table's cells, each row's taken from `known` where its line is the
// very text they were parsed from. `known` is only read: any number of
// threads may share it.
SourceTable parseSourceTable(const std::string& path, const NodeLines& lines, const ParsedRows& known);


} // namespace kalvon

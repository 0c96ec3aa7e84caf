#pragma once

#include "platform/TextFile.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kalvon {

// The part of a path after its last "/" (the whole path when it has none).
std::string fileNameOf(std::string_view path);

// A tab-delimited table read line by line: line 1 is its header, every later
// line a data line. Every error it throws names the file and the line (fields
// counted from 1 in the messages).
class TableReader {
public:
    // Opens path; throws "Error: cannot open " & path when it cannot.
    TableReader(FileSystem& files, const std::string& path);

    // Reads line 1 as the header; throws "Error: " & path & " is empty" when
    // the file has no line.
    void readHeader();
    const std::string& headerLine() const { return headerLine_; }
    std::size_t headerFieldCount() const { return headerFields_; }

    // Reads the next data line and splits it at TAB; false at the end.
    bool next();
    // The data line as read, and its fields (views into it).
    const std::string& line() const { return line_; }
    const std::vector<std::string_view>& fields() const { return fields_; }
    long lineNumber() const { return in_.lineNumber(); }
    const std::string& path() const { return in_.path(); }

    // Field f (from 0) of the data line as a double; an empty or non-numeric
    // field throws "Error: <path>, line L, field f+1: "x" is not a number".
    double number(std::size_t f) const;
    // Throws "Error: <path>, line L: the line has X fields, expected at least
    // count" when the data line is shorter.
    void requireFields(std::size_t count) const;
    // Throws "Error: <path>, line L: " & what.
    [[noreturn]] void fail(const std::string& what) const;

private:
    LineReader in_;
    std::string headerLine_;
    std::size_t headerFields_ = 0;
    std::string line_;
    std::vector<std::string_view> fields_;
};

} // namespace kalvon

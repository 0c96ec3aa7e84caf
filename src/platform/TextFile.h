#pragma once

#include "platform/FileSystem.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvon {

// Reads a text file line by line; accepts CR LF and LF line ends. A last line
// without a line end is still a line; an empty file has no line.
class LineReader {
public:
    // Opens path; throws KalvonError "Error: cannot open " & path when missing.
    LineReader(FileSystem& files, const std::string& path);
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Reads the next line into line; false at the end of the file.
    bool next(std::string& line);
    // True once the last line has been read.
    bool atEnd();
    // The 1-based number of the line read last.
    long lineNumber() const { return lineNumber_; }
    const std::string& path() const { return path_; }

private:
    bool fill();
    std::string path_;
    std::unique_ptr<FileInput> input_;
    bool eof_ = false;
    std::vector<char> buffer_;
    // The bytes read from: the buffer's, or a file in memory in place.
    const char* data_ = nullptr;
    bool inPlace_ = false;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    long lineNumber_ = 0;
};

// Creates (overwriting) a text file and writes lines ending in CR LF.
class LineWriter {
public:
    // Throws KalvonError "Error: cannot create " & path when it fails.
    LineWriter(FileSystem& files, const std::string& path);
    // The same into an output already created at `path`.
    LineWriter(std::unique_ptr<FileOutput> output, std::string path);
    // A writer dropped unclosed (a failure on its way) still hands on every
    // line written, so that the file holds them.
    ~LineWriter();
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    void writeLine(std::string_view text);
    // The line that is these pieces one after another.
    void writeLine(std::initializer_list<std::string_view> pieces);
    // Makes room for these lines at once where they are few, so that they
    // go to the output in one block.
    void reserve(const std::vector<std::string>& lines);
    // The same for lines of `bytes` in all, their CR LFs counted.
    void reserve(std::size_t bytes);
    // Flushes and closes; throws when the disk refused the data.
    void close();
    const std::string& path() const { return path_; }

private:
    // The last flush gives its lines up to the output.
    void flush(bool last = false);

    std::string path_;
    std::unique_ptr<FileOutput> output_;
    // Lines gather here and go to the output in blocks: a tree run writes
    // some millions of short report lines, and a call per line and per line
    // end cost more than the bytes.
    std::string pending_;
    std::size_t flushAt_ = kPendingBytes;
    static constexpr std::size_t kPendingBytes = std::size_t{32} << 10;
};

// Every line of a file (CR LF or LF).
std::vector<std::string> readLines(FileSystem& files, const std::string& path);
// The bytes of a file as they stand, line ends and all. Throws KalvonError
// "Error: cannot open " & path, or as the read does.
std::string readBytes(FileSystem& files, const std::string& path);
// Writes every line with CR LF, creating or overwriting the file.
void writeLines(FileSystem& files, const std::string& path, const std::vector<std::string>& lines);
// Opens for appending (creating it when missing), writes text & CR LF, closes.
void appendLine(FileSystem& files, const std::string& path, std::string_view text);

// The last piece of path when an entry of that path exists (a file or a
// folder), or empty text when there is none. The name is the one asked for,
// not the disk's spelling of it.
std::string dirLookup(FileSystem& files, const std::string& path);
// True when dirLookup of dir & name returns exactly name.
bool filePresent(FileSystem& files, const std::string& dir, const std::string& name);
bool isDirectory(FileSystem& files, const std::string& path);
std::uintmax_t fileLength(FileSystem& files, const std::string& path);
// A file's size and modification time; nothing when the file cannot be
// looked at.
std::optional<FileStamp> fileStamp(FileSystem& files, const std::string& path);
// Makes one folder; throws KalvonError when it exists or cannot be made.
void makeDir(FileSystem& files, const std::string& path);
// Deletes a file; throws KalvonError when it cannot.
void deleteFile(FileSystem& files, const std::string& path);
// Deletes every file of folder dir whose name matches pattern ("*" wildcards).
void deleteMatching(FileSystem& files, const std::string& dir, const std::string& pattern);
// The process's current folder, without a final "/".
std::string currentDirectory();
// True when the two paths name one file: equal once both are made absolute,
// or the same file of the disk reached through a link.
bool sameFile(const std::string& a, const std::string& b);
// Throws KalvonError "Error: " & output & " is an input of this command; ..."
// when output names the same file as one of inputs. A command calls it before
// it creates its output, so the input is never overwritten.
void refuseOverwritingInput(const std::string& output, std::initializer_list<std::string> inputs);

// Splits at every sep; "a\tb\t" gives "a", "b", "".
std::vector<std::string> split(std::string_view text, char sep);
// Splits into views of text (which must outlive them).
void splitViews(std::string_view text, char sep, std::vector<std::string_view>& out);
std::string toUpper(std::string_view text);
// Removes blanks (spaces only) at both ends.
std::string trimSpaces(std::string_view text);

} // namespace kalvon

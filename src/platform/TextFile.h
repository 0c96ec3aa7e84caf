#pragma once

#include <cstdint>
#include <cstdio>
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
    explicit LineReader(const std::string& path);
    ~LineReader();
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
    std::FILE* file_ = nullptr;
    bool eof_ = false;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    long lineNumber_ = 0;
};

// Creates (overwriting) a text file and writes lines ending in CR LF.
class LineWriter {
public:
    // Throws KalvonError "Error: cannot create " & path when it fails.
    explicit LineWriter(const std::string& path);
    ~LineWriter();
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    void writeLine(std::string_view text);
    // Flushes and closes; throws when the disk refused the data.
    void close();
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    std::unique_ptr<char[]> buffer_;
    std::optional<std::string> held_; // the text of a held file until close
};

// Files a command creates and deletes again before it ends need not reach the
// disk: while a HeldFiles lives, every file whose path begins with one of its
// prefixes is created, read, looked up and deleted in memory by every
// operation of this header, up to a budget of bytes; a file created beyond the
// budget goes to the disk as usual. A file of the disk under a prefix stays
// hidden while a held file of its name exists, so such files should be gone
// before the hold begins. One HeldFiles at a time; its end drops the files it
// still holds.
class HeldFiles {
public:
    explicit HeldFiles(std::vector<std::string> prefixes);
    ~HeldFiles();
    HeldFiles(const HeldFiles&) = delete;
    HeldFiles& operator=(const HeldFiles&) = delete;
};
// The bytes a HeldFiles may hold (256 MB unless set); 0 sends every file to
// the disk.
void setHeldFilesBudget(std::size_t bytes);

// Every line of a file (CR LF or LF).
std::vector<std::string> readLines(const std::string& path);
// Writes every line with CR LF, creating or overwriting the file.
void writeLines(const std::string& path, const std::vector<std::string>& lines);
// Opens for appending (creating it when missing), writes text & CR LF, closes.
void appendLine(const std::string& path, std::string_view text);

// The name of path's entry as the disk stores it, or empty text when there is
// none. A command takes a file as present only when this returns exactly the
// expected name.
std::string dirLookup(const std::string& path);
// True when dirLookup of dir & name returns exactly name.
bool filePresent(const std::string& dir, const std::string& name);
bool isDirectory(const std::string& path);
std::uintmax_t fileLength(const std::string& path);
// A file's size and modification time, for caches that must notice a change;
// nothing when the file cannot be looked at.
struct FileStamp {
    std::uintmax_t size = 0;
    std::int64_t modifiedNs = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
std::optional<FileStamp> fileStamp(const std::string& path);
// Makes one folder; throws KalvonError when it exists or cannot be made.
void makeDir(const std::string& path);
// Deletes a file; throws KalvonError when it cannot.
void deleteFile(const std::string& path);
// Deletes every file of folder dir whose name matches pattern ("*" wildcards).
void deleteMatching(const std::string& dir, const std::string& pattern);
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

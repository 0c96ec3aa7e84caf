#pragma once

#include "platform/Error.h"
#include "platform/TextFile.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kalvon::test {

// The message of the KalvonError that run() throws, or "(no error)".
template <typename F>
std::string errorOf(F&& run) {
    try {
        run();
    } catch (const KalvonError& e) {
        return e.what();
    }
    return "(no error)";
}

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // The folder's path ending with "/".
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Writes text to path as it stands (no line-end translation).
void writeFile(const std::string& path, const std::string& text);
// Writes lines with CR LF.
void writeCrlf(const std::string& path, const std::vector<std::string>& lines);
// The whole file as it stands on disk.
std::string readFile(const std::string& path);
// The file's lines, CR LF or LF.
std::vector<std::string> fileLines(const std::string& path);

// Relative-tolerance comparison of floating values.
bool near(double actual, double expected, double relative = 1e-9);

// The workspace template folder of the source tree (data/).
std::string templateDir();

// The folder in which run(folder) has left its work, in a process of its own
// on one core (the worker pool counts its cores once per process); empty
// when this process may use one core only. The test calls it first: that
// process runs the test again from its start, up to here.
std::string runOnOneCore(const std::function<void(const std::string& folder)>& run);

} // namespace kalvon::test

namespace kalvon {

// The tests set up and look at their files on the disk, as a user's files are.
inline std::vector<std::string> readLines(const std::string& path) { return readLines(diskFiles(), path); }
inline void writeLines(const std::string& path, const std::vector<std::string>& lines) {
    writeLines(diskFiles(), path, lines);
}
inline void appendLine(const std::string& path, std::string_view text) { appendLine(diskFiles(), path, text); }
inline std::string dirLookup(const std::string& path) { return dirLookup(diskFiles(), path); }
inline bool filePresent(const std::string& dir, const std::string& name) {
    return filePresent(diskFiles(), dir, name);
}
inline std::uintmax_t fileLength(const std::string& path) { return fileLength(diskFiles(), path); }
inline std::optional<FileStamp> fileStamp(const std::string& path) { return fileStamp(diskFiles(), path); }
inline void makeDir(const std::string& path) { makeDir(diskFiles(), path); }
inline void deleteFile(const std::string& path) { deleteFile(diskFiles(), path); }
inline void deleteMatching(const std::string& dir, const std::string& pattern) {
    deleteMatching(diskFiles(), dir, pattern);
}

} // namespace kalvon

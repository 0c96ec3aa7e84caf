#pragma once

#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/ScriptedPlatform.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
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

// A file system that hands every call to the disk: a test's file system
// derives from it and overrides only the calls it watches or fails.
class ForwardingFiles : public FileSystem {
public:
    std::unique_ptr<FileInput> open(const std::string& path) override { return disk().open(path); }
    std::unique_ptr<FileOutput> create(const std::string& path) override { return disk().create(path); }
    std::unique_ptr<FileOutput> createAnew(const std::string& path) override { return disk().createAnew(path); }
    void appendLine(const std::string& path, std::string_view text) override { disk().appendLine(path, text); }
    bool exists(const std::string& path) override { return disk().exists(path); }
    bool standsAt(const std::string& path) override { return disk().standsAt(path); }
    bool isDirectory(const std::string& path) override { return disk().isDirectory(path); }
    std::uintmax_t length(const std::string& path) override { return disk().length(path); }
    std::optional<FileStamp> stamp(const std::string& path) override { return disk().stamp(path); }
    void makeDir(const std::string& path) override { disk().makeDir(path); }
    void remove(const std::string& path) override { disk().remove(path); }
    std::vector<std::string> list(const std::string& dir) override { return disk().list(dir); }
    std::vector<std::string> folders(const std::string& dir) override { return disk().folders(dir); }
    void rename(const std::string& from, const std::string& to) override { disk().rename(from, to); }

protected:
    static FileSystem& disk() { return diskFiles(); }
};

// Gives a scripted platform's commands these files in the disk's place for
// as long as it lives; the files in force before come back at its end.
class FilesInstalled {
public:
    FilesInstalled(ScriptedPlatform& platform, FileSystem& files)
        : platform_(platform), before_(platform.installFiles(files)) {}
    ~FilesInstalled() { platform_.installFiles(before_); }
    FilesInstalled(const FilesInstalled&) = delete;
    FilesInstalled& operator=(const FilesInstalled&) = delete;

private:
    ScriptedPlatform& platform_;
    FileSystem& before_;
};

// A device that takes `room` bytes and refuses the rest, as a full disk
// does; its flush fails once it has refused a byte, or always when asked.
class FullDevice : public std::streambuf {
public:
    explicit FullDevice(std::size_t room, bool flushFails = false) : room_(room), flushFails_(flushFails) {}
    std::string taken;

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        const std::size_t k = std::min(static_cast<std::size_t>(n), room_ - taken.size());
        taken.append(s, k);
        refused_ = refused_ || k < static_cast<std::size_t>(n);
        return static_cast<std::streamsize>(k);
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }
    int sync() override { return refused_ || flushFails_ ? -1 : 0; }

private:
    std::size_t room_;
    bool flushFails_;
    bool refused_ = false;
};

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

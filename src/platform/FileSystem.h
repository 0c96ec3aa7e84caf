#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvon {

// A file's size and modification time, for caches that must notice a change.
struct FileStamp {
    std::uintmax_t size = 0;
    std::int64_t modifiedNs = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// A file opened for reading: its bytes in order. One thread uses it at a
// time, and it may pass from one thread to another between calls.
class FileInput {
public:
    virtual ~FileInput() = default;
    // Reads up to `size` bytes into `into`; fewer only at the end of the file.
    virtual std::size_t read(char* into, std::size_t size) = 0;
    // The bytes left to read when they are known at once (a file in memory).
    virtual std::optional<std::size_t> remaining() const { return std::nullopt; }
    // The whole file, where it lies in memory and stays there while the
    // input lives, to be read in place; nothing for a file that is streamed.
    virtual std::optional<std::string_view> whole() const { return std::nullopt; }
};

// A file being written. What was written is the file's once it is closed or
// destroyed, as a closed stream leaves it on the disk. One thread uses it at
// a time, and it may pass from one thread to another between calls.
class FileOutput {
public:
    virtual ~FileOutput() = default;
    virtual void write(std::string_view bytes) = 0;
    // The same with bytes the writer gives up: an output that keeps them in
    // memory takes them as they are, without a copy.
    virtual void give(std::string bytes) { write(bytes); }
    // Completes the file; throws KalvonError "Error: cannot write " & path when
    // the data was refused.
    virtual void close() = 0;
};

// Where every command reads, writes, finds and deletes its files; the
// Platform hands out the one in force. Paths are as the commands build them.
// Safe to call from several threads at once without a lock of the caller's:
// the pool's work writes and deletes the files of a run while the command
// thread reads others.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Throws KalvonError "Error: cannot open " & path when there is no file
    // (a folder is none).
    virtual std::unique_ptr<FileInput> open(const std::string& path) = 0;
    // Creates or overwrites; throws KalvonError "Error: cannot create " & path.
    virtual std::unique_ptr<FileOutput> create(const std::string& path) = 0;
    // Removes whatever stands at the path, a link not followed, and creates
    // the file exclusively: no link nor file put there, before or meanwhile,
    // is written through. Throws KalvonError "Error: cannot create " & path.
    virtual std::unique_ptr<FileOutput> createAnew(const std::string& path) = 0;
    // Writes text & CR LF at the end of the file, creating it when missing;
    // throws KalvonError "Error: cannot open " or "Error: cannot write " & path.
    virtual void appendLine(const std::string& path, std::string_view text) = 0;
    // True when the path names a file or a folder, a link followed.
    virtual bool exists(const std::string& path) = 0;
    // True when anything stands at the path, a link that leads nowhere too.
    virtual bool standsAt(const std::string& path) = 0;
    virtual bool isDirectory(const std::string& path) = 0;
    // Throws KalvonError "Error: cannot open " & path when there is no file.
    virtual std::uintmax_t length(const std::string& path) = 0;
    // Nothing when the file cannot be looked at.
    virtual std::optional<FileStamp> stamp(const std::string& path) = 0;
    // Makes one folder; throws KalvonError "Error: cannot make the folder " &
    // path & ": " & why when it exists or cannot be made.
    virtual void makeDir(const std::string& path) = 0;
    // Removes the file, or the link itself, not what it leads to; throws
    // KalvonError "Error: cannot delete " & path when it cannot.
    virtual void remove(const std::string& path) = 0;
    // The names of the files (not folders) in folder dir ("" is the current
    // one); none when it cannot be read.
    virtual std::vector<std::string> list(const std::string& dir) = 0;
    // The names of the folders in folder dir, the same way.
    virtual std::vector<std::string> folders(const std::string& dir) = 0;
    // Puts the closed file `from` in the place of `to`, replacing it in one
    // step, so that a kill leaves the one or the other whole; throws
    // KalvonError "Error: cannot rename " & from & " to " & to.
    virtual void rename(const std::string& from, const std::string& to) = 0;
};

// The disk. It keeps no state, so every user may share it.
FileSystem& diskFiles();

} // namespace kalvon

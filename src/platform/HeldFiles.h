#pragma once

#include "platform/FileSystem.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace kalvon {

// The bytes a HeldFiles holds unless told otherwise.
inline constexpr std::size_t kHeldFilesBudget = std::size_t{256} << 20;

// Files a command creates and deletes again before it ends need not reach the
// disk. A HeldFiles keeps every file whose path begins with one of its
// prefixes in memory, up to a budget of bytes, and passes everything else to
// the file system below it; a file created beyond the budget goes below as
// usual. A file below under a prefix is seen through the hold until a held
// file of its name hides it, and a line appended to it is appended to a held
// copy of its text; the file system below, and so every command that uses
// it, never sees a held file. A file deleted or created anew while a writer
// has it open is the newer one when that writer closes, as on the disk. Its
// end drops the files it still holds.
//
// Safe to use from several threads, each input and output by one thread at
// a time. No lock is held across a call below or while a file's text is
// made, copied or freed: a held text is never changed once it is there, a
// new text replaces it whole, and a reader keeps the text it opened.
class HeldFiles : public FileSystem {
public:
    HeldFiles(FileSystem& below, std::vector<std::string> prefixes,
              std::size_t budget = kHeldFilesBudget);

    std::unique_ptr<FileInput> open(const std::string& path) override;
    std::unique_ptr<FileOutput> create(const std::string& path) override;
    // A held file anew: whatever stands below the path goes first.
    std::unique_ptr<FileOutput> createAnew(const std::string& path) override;
    void appendLine(const std::string& path, std::string_view text) override;
    bool exists(const std::string& path) override;
    bool standsAt(const std::string& path) override;
    bool isDirectory(const std::string& path) override;
    std::uintmax_t length(const std::string& path) override;
    std::optional<FileStamp> stamp(const std::string& path) override;
    void makeDir(const std::string& path) override;
    void remove(const std::string& path) override;
    std::vector<std::string> list(const std::string& dir) override;
    // A hold keeps files only; the folders are the disk's.
    std::vector<std::string> folders(const std::string& dir) override { return below_.folders(dir); }
    // As remove() and create() do: a held file renamed out of the prefixes
    // goes below, and one below renamed under them is seen there, no held
    // file hiding it.
    void rename(const std::string& from, const std::string& to) override;

private:
    using Text = std::shared_ptr<const std::string>;
    // A path the hold knows: a held file, or one created below beyond the
    // budget (no text), which a file held later must delete.
    struct File {
        Text text;
        std::int64_t stamp = 0;
        // Which creation of the path this is: a writer keeps its text only
        // in the file it created.
        std::int64_t made = 0;
    };
    class Output;

    using Files = std::unordered_map<std::string, File>;
    using Node = Files::node_type;
    // Every worker of a run creates and closes held files: the paths are
    // spread over shards, each behind a lock of its own held for a look-up
    // alone, so that the threads seldom meet.
    struct Shard {
        std::mutex lock;
        Files files;
    };
    static constexpr std::size_t kShards = 16;

    // The held file created at the path, or nothing beyond the budget.
    std::unique_ptr<FileOutput> createHeld(const std::string& path);
    // An empty file of that path, not yet known to the hold.
    static Node newEntry(const std::string& path);
    bool covers(const std::string& path) const;

    // f(files) of the path's shard, under its lock.
    template <class F>
    auto underLock(const std::string& path, F f) {
        Shard& shard = shards_[std::hash<std::string>{}(path) % kShards];
        const std::lock_guard<std::mutex> lock(shard.lock);
        return f(shard.files);
    }
    // f(file) of the held file of that path, under its shard's lock; nothing
    // when the hold has no file of that path.
    template <class F>
    auto ifHeld(const std::string& path, F f) -> std::optional<decltype(f(std::declval<const File&>()))> {
        if (!covers(path)) return std::nullopt;
        return underLock(path, [&](Files& files) -> std::optional<decltype(f(std::declval<const File&>()))> {
            const auto it = files.find(path);
            if (it == files.end() || !it->second.text) return std::nullopt;
            return f(it->second);
        });
    }

    // Makes `fresh` the path's file from now on: held with `text` (taken),
    // or below beyond the budget. The file it replaces is left in `dropped`,
    // to be freed once the lock is let go, and `wasBelow` tells that it was
    // below. Returns the held file's `made`, 0 when it is below. Under the
    // lock.
    std::int64_t startFile(Files& files, Node& fresh, Text& text, Node& dropped, bool& wasBelow);
    // Deletes the copy below of a file the hold now holds.
    void dropBelow(const std::string& path);
    // The text of the file below, empty when there is none.
    std::string belowText(const std::string& path);
    // Appends to the file as the hold has it; false when it was changed
    // since `seen` was taken of it (its text, or none when it was unknown).
    bool appendTo(const std::string& path, const File* seen, std::string_view line);
    // The text of the file that `made` created, once its writer is done.
    void keep(const std::string& path, std::int64_t made, std::string text);

    FileSystem& below_;
    const std::vector<std::string> prefixes_;
    const std::size_t budget_;
    std::array<Shard, kShards> shards_;
    std::atomic<std::size_t> bytes_{0};
};

} // namespace kalvon

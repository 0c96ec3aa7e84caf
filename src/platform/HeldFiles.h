#pragma once

#include "platform/FileSystem.h"
#include "platform/SpinLock.h"

#include <array>
#include <atomic>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace kalvon {

// The bytes a HeldFiles holds unless told otherwise.
inline constexpr std::size_t kHeldFilesBudget = std::size_t{256} << 20;

// Files a command creates and deletes again before it ends need not reach the
// disk. A HeldFiles keeps every file whose path begins with one of its
// prefixes in memory, up to a budget of bytes, and passes everything else to
// the file system below it; a file created beyond the budget goes below as
// usual. A file below under a prefix is seen through the hold until a held
// file of its name hides it; the file system below, and so every command that
// uses it, never sees a held file. Its end drops the files it still holds.
// Safe to use from several threads.
class HeldFiles : public FileSystem {
public:
    HeldFiles(FileSystem& below, std::vector<std::string> prefixes,
              std::size_t budget = kHeldFilesBudget);

    std::unique_ptr<FileInput> open(const std::string& path) override;
    std::unique_ptr<FileOutput> create(const std::string& path) override;
    void appendLine(const std::string& path, std::string_view text) override;
    bool exists(const std::string& path) override;
    bool isDirectory(const std::string& path) override;
    std::uintmax_t length(const std::string& path) override;
    std::optional<FileStamp> stamp(const std::string& path) override;
    void makeDir(const std::string& path) override;
    void remove(const std::string& path) override;
    std::vector<std::string> list(const std::string& dir) override;
    // A hold keeps files only; the folders are the disk's.
    std::vector<std::string> folders(const std::string& dir) override { return below_.folders(dir); }

private:
    // The text is shared with the readers that opened it (a run reads its
    // node files as often as it writes them): a writer appending to a text
    // still being read appends to a copy of its own.
    struct File {
        std::shared_ptr<std::string> text;
        std::int64_t stamp = 0;
    };
    class Output;

    using Files = std::unordered_map<std::string, File>;
    using Node = Files::node_type;
    // Every worker of a run creates and closes held files: the paths are
    // spread over shards, each behind a lock of its own held for a look-up
    // alone, so that the threads seldom meet.
    struct Shard {
        SpinLock lock;
        Files files;
        // The paths created beyond the budget, which are below.
        std::unordered_set<std::string> spilled;
    };
    static constexpr std::size_t kShards = 16;

    // An empty file of that path, not yet held.
    static Node newEntry(const std::string& path);
    Shard& shardOf(const std::string& path) { return shards_[std::hash<std::string>{}(path) % kShards]; }

    bool covers(const std::string& path) const;
    // The held file of that path, or nullptr; the shard's lock is held.
    File* find(Shard& shard, const std::string& path);
    // True when path is to be held from now on, as the fresh entry; a
    // stale copy of it is left in `dropped`, to be freed once the lock is
    // let go. The shard's lock is held.
    bool startFile(Shard& shard, const std::string& path, Node& fresh, Node& dropped);
    // The text of a held file, once its writer is done.
    void keep(const std::string& path, std::string text);

    FileSystem& below_;
    const std::vector<std::string> prefixes_;
    const std::size_t budget_;
    std::array<Shard, kShards> shards_;
    std::atomic<std::size_t> bytes_{0};
};

} // namespace kalvon

#include "platform/HeldFiles.h"

#include "platform/Error.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

namespace kalvon {
namespace {

// Stands in for a held file's time stamp. It counts on across holds, so that
// a cache keyed by a file's stamp never takes one run's file for another's.
std::int64_t nextWrite() {
    static std::atomic<std::int64_t> writes{0};
    return ++writes;
}

// A held file's text as it stood when it was opened.
class HeldInput : public FileInput {
public:
    explicit HeldInput(std::shared_ptr<const std::string> text) : text_(std::move(text)) {}
    std::size_t read(char* into, std::size_t size) override {
        const std::size_t n = std::min(size, text_->size() - pos_);
        if (n > 0) std::memcpy(into, text_->data() + pos_, n);
        pos_ += n;
        return n;
    }
    std::optional<std::size_t> remaining() const override { return text_->size() - pos_; }

private:
    std::shared_ptr<const std::string> text_;
    std::size_t pos_ = 0;
};

} // namespace

class HeldFiles::Output : public FileOutput {
public:
    Output(HeldFiles& held, std::string path) : held_(held), path_(std::move(path)) {}
    ~Output() override { close(); }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void write(std::string_view bytes) override { text_ += bytes; }
    void give(std::string bytes) override {
        if (text_.empty()) text_ = std::move(bytes);
        else text_ += bytes;
    }
    // Made for a file the hold did not take: it keeps nothing.
    void abandon() { closed_ = true; }
    void close() override {
        if (closed_) return;
        closed_ = true;
        held_.keep(path_, std::move(text_));
    }

private:
    HeldFiles& held_;
    std::string path_;
    std::string text_;
    bool closed_ = false;
};

HeldFiles::HeldFiles(FileSystem& below, std::vector<std::string> prefixes, std::size_t budget)
    : below_(below), prefixes_(std::move(prefixes)), budget_(budget) {}

HeldFiles::Node HeldFiles::newEntry(const std::string& path) {
    Files one;
    one.emplace(path, File{std::make_shared<std::string>(), 0});
    return one.extract(one.begin());
}

bool HeldFiles::covers(const std::string& path) const {
    for (const std::string& prefix : prefixes_)
        if (path.starts_with(prefix)) return true;
    return false;
}

HeldFiles::File* HeldFiles::find(Shard& shard, const std::string& path) {
    if (!covers(path)) return nullptr;
    auto it = shard.files.find(path);
    return it == shard.files.end() ? nullptr : &it->second;
}

bool HeldFiles::startFile(Shard& shard, const std::string& path, Node& fresh, Node& dropped) {
    if (!covers(path)) return false;
    dropped = shard.files.extract(path);
    if (dropped) bytes_ -= dropped.mapped().text->size();
    if (bytes_.load() >= budget_) {
        shard.spilled.insert(path);
        return false;
    }
    if (shard.spilled.erase(path) > 0) {
        try {
            below_.remove(path);
        } catch (const KalvonError&) {
            // The held file hides whatever is left below.
        }
    }
    fresh.mapped().stamp = nextWrite();
    shard.files.insert(std::move(fresh));
    return true;
}

void HeldFiles::keep(const std::string& path, std::string text) {
    // The text is neither made nor freed under the lock.
    auto kept = std::make_shared<std::string>(std::move(text));
    std::shared_ptr<std::string> before;
    Shard& shard = shardOf(path);
    const std::lock_guard<SpinLock> lock(shard.lock);
    auto it = shard.files.find(path);
    if (it == shard.files.end()) return; // deleted while being written, as on the disk
    bytes_ += kept->size();
    bytes_ -= it->second.text->size();
    before = std::exchange(it->second.text, std::move(kept));
    it->second.stamp = nextWrite();
}

std::unique_ptr<FileInput> HeldFiles::open(const std::string& path) {
    std::shared_ptr<const std::string> text;
    {
        Shard& shard = shardOf(path);
        const std::lock_guard<SpinLock> lock(shard.lock);
        if (const File* file = find(shard, path)) text = file->text;
    }
    if (text) return std::make_unique<HeldInput>(std::move(text));
    return below_.open(path);
}

std::unique_ptr<FileOutput> HeldFiles::create(const std::string& path) {
    auto output = std::make_unique<Output>(*this, path);
    // The entry is made, and a stale one freed, with the lock let go.
    Node fresh = newEntry(path), dropped;
    {
        Shard& shard = shardOf(path);
        const std::lock_guard<SpinLock> lock(shard.lock);
        if (startFile(shard, path, fresh, dropped)) return output;
    }
    output->abandon();
    return below_.create(path);
}

void HeldFiles::appendLine(const std::string& path, std::string_view text) {
    Node fresh, dropped;
    {
        Shard& shard = shardOf(path);
        const std::lock_guard<SpinLock> lock(shard.lock);
        File* file = find(shard, path);
        if (!file && !shard.spilled.contains(path)) {
            fresh = newEntry(path);
            if (startFile(shard, path, fresh, dropped)) file = find(shard, path);
        }
        if (file) {
            if (file->text.use_count() > 1) file->text = std::make_shared<std::string>(*file->text);
            *file->text += text;
            *file->text += "\r\n";
            file->stamp = nextWrite();
            bytes_ += text.size() + 2;
            return;
        }
    }
    below_.appendLine(path, text);
}

bool HeldFiles::exists(const std::string& path) {
    {
        Shard& shard = shardOf(path);
        const std::lock_guard<SpinLock> lock(shard.lock);
        if (find(shard, path)) return true;
    }
    return below_.exists(path);
}

bool HeldFiles::isDirectory(const std::string& path) { return below_.isDirectory(path); }

std::uintmax_t HeldFiles::length(const std::string& path) {
    {
        Shard& shard = shardOf(path);
        const std::lock_guard<SpinLock> lock(shard.lock);
        if (const File* file = find(shard, path)) return file->text->size();
    }
    return below_.length(path);
}

std::optional<FileStamp> HeldFiles::stamp(const std::string& path) {
    {
        Shard& shard = shardOf(path);
        const std::lock_guard<SpinLock> lock(shard.lock);
        if (const File* file = find(shard, path)) return FileStamp{file->text->size(), file->stamp};
    }
    return below_.stamp(path);
}

void HeldFiles::makeDir(const std::string& path) { below_.makeDir(path); }

void HeldFiles::remove(const std::string& path) {
    Node dropped;
    {
        Shard& shard = shardOf(path);
        const std::lock_guard<SpinLock> lock(shard.lock);
        if (covers(path)) {
            dropped = shard.files.extract(path);
            if (dropped) {
                bytes_ -= dropped.mapped().text->size();
                return;
            }
            shard.spilled.erase(path);
        }
    }
    below_.remove(path);
}

std::vector<std::string> HeldFiles::list(const std::string& dir) {
    std::vector<std::string> names = below_.list(dir);
    const std::string folder = dir.empty() ? "./" : dir.ends_with('/') ? dir : dir + "/";
    for (Shard& shard : shards_) {
        const std::lock_guard<SpinLock> lock(shard.lock);
        for (const auto& entry : shard.files) {
            const std::string& path = entry.first;
            if (!path.starts_with(folder)) continue;
            std::string name = path.substr(folder.size());
            if (name.find('/') == std::string::npos && std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(std::move(name));
        }
    }
    return names;
}

} // namespace kalvon

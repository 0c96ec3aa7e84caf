#include "platform/HeldFiles.h"

#include "platform/Error.h"

#include <algorithm>
#include <atomic>
#include <cstring>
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

bool HeldFiles::covers(const std::string& path) const {
    for (const std::string& prefix : prefixes_)
        if (path.starts_with(prefix)) return true;
    return false;
}

HeldFiles::File* HeldFiles::find(const std::string& path) {
    if (!covers(path)) return nullptr;
    auto it = files_.find(path);
    return it == files_.end() ? nullptr : &it->second;
}

bool HeldFiles::startFile(const std::string& path, std::shared_ptr<std::string>& dropped) {
    if (!covers(path)) return false;
    if (auto it = files_.find(path); it != files_.end()) {
        bytes_ -= it->second.text->size();
        dropped = std::move(it->second.text);
        files_.erase(it);
    }
    if (bytes_ >= budget_) {
        spilled_.insert(path);
        return false;
    }
    if (spilled_.erase(path) > 0) {
        try {
            below_.remove(path);
        } catch (const KalvonError&) {
            // The held file hides whatever is left below.
        }
    }
    files_.insert_or_assign(path, File{std::make_shared<std::string>(), nextWrite()});
    return true;
}

void HeldFiles::keep(const std::string& path, std::string text) {
    // Several threads write held files at once: the lock is held for the
    // look-up alone, the text neither made nor freed under it.
    auto kept = std::make_shared<std::string>(std::move(text));
    std::shared_ptr<std::string> before;
    const std::lock_guard<std::mutex> lock(mutex_);
    auto it = files_.find(path);
    if (it == files_.end()) return; // deleted while being written, as on the disk
    bytes_ = bytes_ - it->second.text->size() + kept->size();
    before = std::exchange(it->second.text, std::move(kept));
    it->second.stamp = nextWrite();
}

std::unique_ptr<FileInput> HeldFiles::open(const std::string& path) {
    std::shared_ptr<const std::string> text;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (const File* file = find(path)) text = file->text;
    }
    if (text) return std::make_unique<HeldInput>(std::move(text));
    return below_.open(path);
}

std::unique_ptr<FileOutput> HeldFiles::create(const std::string& path) {
    auto output = std::make_unique<Output>(*this, path);
    std::shared_ptr<std::string> dropped; // freed once the lock is let go
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (startFile(path, dropped)) return output;
    }
    output->abandon();
    return below_.create(path);
}

void HeldFiles::appendLine(const std::string& path, std::string_view text) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        File* file = find(path);
        std::shared_ptr<std::string> dropped;
        if (!file && !spilled_.contains(path) && startFile(path, dropped)) file = find(path);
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
        const std::lock_guard<std::mutex> lock(mutex_);
        if (find(path)) return true;
    }
    return below_.exists(path);
}

bool HeldFiles::isDirectory(const std::string& path) { return below_.isDirectory(path); }

std::uintmax_t HeldFiles::length(const std::string& path) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (const File* file = find(path)) return file->text->size();
    }
    return below_.length(path);
}

std::optional<FileStamp> HeldFiles::stamp(const std::string& path) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (const File* file = find(path)) return FileStamp{file->text->size(), file->stamp};
    }
    return below_.stamp(path);
}

void HeldFiles::makeDir(const std::string& path) { below_.makeDir(path); }

void HeldFiles::remove(const std::string& path) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (covers(path)) {
            if (auto it = files_.find(path); it != files_.end()) {
                bytes_ -= it->second.text->size();
                files_.erase(it);
                return;
            }
            spilled_.erase(path);
        }
    }
    below_.remove(path);
}

std::vector<std::string> HeldFiles::list(const std::string& dir) {
    std::vector<std::string> names = below_.list(dir);
    const std::string folder = dir.empty() ? "./" : dir.ends_with('/') ? dir : dir + "/";
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& entry : files_) {
        const std::string& path = entry.first;
        if (!path.starts_with(folder)) continue;
        std::string name = path.substr(folder.size());
        if (name.find('/') == std::string::npos && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    }
    return names;
}

} // namespace kalvon

#include "platform/HeldFiles.h"

#include "platform/Error.h"
#include "platform/TextFile.h"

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

// The text of every file just created: shared, as no held text is changed.
const std::shared_ptr<const std::string>& emptyText() {
    static const auto empty = std::make_shared<const std::string>();
    return empty;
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
    // A held text is never changed once shared.
    std::optional<std::string_view> whole() const override { return *text_; }

private:
    std::shared_ptr<const std::string> text_;
    std::size_t pos_ = 0;
};

} // namespace

class HeldFiles::Output : public FileOutput {
public:
    Output(HeldFiles& held, std::string path, std::int64_t made)
        : held_(held), path_(std::move(path)), made_(made) {}
    ~Output() override {
        try {
            close();
        } catch (...) {
            // Out of memory for the kept text: the failure already on its
            // way matters more.
        }
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void write(std::string_view bytes) override { text_ += bytes; }
    void give(std::string bytes) override {
        if (text_.empty()) text_ = std::move(bytes);
        else text_ += bytes;
    }
    void close() override {
        if (closed_) return;
        closed_ = true;
        held_.keep(path_, made_, std::move(text_));
    }

private:
    HeldFiles& held_;
    std::string path_;
    std::int64_t made_;
    std::string text_;
    bool closed_ = false;
};

HeldFiles::HeldFiles(FileSystem& below, std::vector<std::string> prefixes, std::size_t budget)
    : below_(below), prefixes_(std::move(prefixes)), budget_(budget) {}

HeldFiles::Node HeldFiles::newEntry(const std::string& path) {
    Files one;
    one.emplace(path, File{});
    return one.extract(one.begin());
}

bool HeldFiles::covers(const std::string& path) const {
    for (const std::string& prefix : prefixes_)
        if (path.starts_with(prefix)) return true;
    return false;
}

std::int64_t HeldFiles::startFile(Files& files, Node& fresh, Text& text, Node& dropped, bool& wasBelow) {
    dropped = files.extract(fresh.key());
    wasBelow = dropped && !dropped.mapped().text;
    if (dropped && !wasBelow) bytes_ -= dropped.mapped().text->size();
    File& file = fresh.mapped();
    if (bytes_.load() < budget_) {
        bytes_ += text->size();
        file.text = std::move(text);
        file.stamp = file.made = nextWrite();
    }
    const std::int64_t made = file.made;
    files.insert(std::move(fresh));
    return made;
}

void HeldFiles::dropBelow(const std::string& path) {
    try {
        below_.remove(path);
    } catch (const KalvonError&) {
        // The held file hides whatever is left below.
    }
}

std::string HeldFiles::belowText(const std::string& path) {
    return below_.exists(path) ? readBytes(below_, path) : std::string();
}

void HeldFiles::keep(const std::string& path, std::int64_t made, std::string text) {
    // Both the text kept and the one it replaces are freed with the lock let go.
    Text kept = std::make_shared<const std::string>(std::move(text));
    underLock(path, [&](Files& files) {
        const auto it = files.find(path);
        // Deleted or created anew while being written: as on the disk, the
        // file it wrote is gone.
        if (it == files.end() || it->second.made != made) return;
        bytes_ += kept->size();
        bytes_ -= it->second.text->size();
        std::swap(it->second.text, kept);
        it->second.stamp = nextWrite();
    });
}

std::unique_ptr<FileInput> HeldFiles::open(const std::string& path) {
    if (auto text = ifHeld(path, [](const File& file) { return file.text; }))
        return std::make_unique<HeldInput>(std::move(*text));
    return below_.open(path);
}

std::unique_ptr<FileOutput> HeldFiles::create(const std::string& path) {
    if (!covers(path)) return below_.create(path);
    if (std::unique_ptr<FileOutput> held = createHeld(path)) return held;
    return below_.create(path);
}

std::unique_ptr<FileOutput> HeldFiles::createAnew(const std::string& path) {
    if (!covers(path)) return below_.createAnew(path);
    // A link below would be left standing under the held file, and followed
    // once the hold drops it.
    if (below_.standsAt(path)) {
        try {
            below_.remove(path);
        } catch (const KalvonError&) {
            throw KalvonError("Error: cannot create " + path);
        }
    }
    if (std::unique_ptr<FileOutput> held = createHeld(path)) return held;
    return below_.createAnew(path);
}

std::unique_ptr<FileOutput> HeldFiles::createHeld(const std::string& path) {
    // The entry is made, and the file it replaces freed, with the lock let go.
    Node fresh = newEntry(path), dropped;
    Text empty = emptyText();
    bool wasBelow = false;
    const std::int64_t made =
        underLock(path, [&](Files& files) { return startFile(files, fresh, empty, dropped, wasBelow); });
    if (made == 0) return nullptr;
    if (wasBelow) dropBelow(path);
    return std::make_unique<Output>(*this, path, made);
}

void HeldFiles::appendLine(const std::string& path, std::string_view line) {
    if (!covers(path)) return below_.appendLine(path, line);
    // Another thread may change the file between the look and the append:
    // then the append is made again on what it left.
    for (;;) {
        const std::optional<File> seen = underLock(path, [&](Files& files) -> std::optional<File> {
            const auto it = files.find(path);
            if (it == files.end()) return std::nullopt;
            return it->second;
        });
        if (seen && !seen->text) return below_.appendLine(path, line);
        if (appendTo(path, seen ? &*seen : nullptr, line)) return;
    }
}

bool HeldFiles::appendTo(const std::string& path, const File* seen, std::string_view line) {
    // A file below that the hold did not know keeps its lines, as on the disk.
    std::string grown = seen ? *seen->text : belowText(path);
    grown += line;
    grown += "\r\n";
    Text text = std::make_shared<const std::string>(std::move(grown));
    Node fresh = seen ? Node() : newEntry(path), dropped;
    bool wasBelow = false;
    return underLock(path, [&](Files& files) {
        const auto it = files.find(path);
        if (!seen) {
            if (it != files.end()) return false;
            // Beyond the budget the path is now below, where the next look goes.
            return startFile(files, fresh, text, dropped, wasBelow) != 0;
        }
        if (it == files.end() || it->second.text != seen->text) return false;
        bytes_ += text->size();
        bytes_ -= seen->text->size();
        std::swap(it->second.text, text);
        it->second.stamp = nextWrite();
        return true;
    });
}

bool HeldFiles::exists(const std::string& path) {
    return ifHeld(path, [](const File&) { return true; }) || below_.exists(path);
}

bool HeldFiles::standsAt(const std::string& path) {
    return ifHeld(path, [](const File&) { return true; }) || below_.standsAt(path);
}

bool HeldFiles::isDirectory(const std::string& path) { return below_.isDirectory(path); }

std::uintmax_t HeldFiles::length(const std::string& path) {
    if (auto size = ifHeld(path, [](const File& file) { return file.text->size(); })) return *size;
    return below_.length(path);
}

std::optional<FileStamp> HeldFiles::stamp(const std::string& path) {
    if (auto stamp = ifHeld(path, [](const File& file) { return FileStamp{file.text->size(), file.stamp}; }))
        return stamp;
    return below_.stamp(path);
}

void HeldFiles::makeDir(const std::string& path) { below_.makeDir(path); }

void HeldFiles::remove(const std::string& path) {
    Node dropped;
    if (covers(path)) {
        underLock(path, [&](Files& files) {
            dropped = files.extract(path);
            if (dropped && dropped.mapped().text) bytes_ -= dropped.mapped().text->size();
        });
        if (dropped && dropped.mapped().text) return;
    }
    below_.remove(path);
}

void HeldFiles::rename(const std::string& from, const std::string& to) {
    const std::optional<Text> text = ifHeld(from, [](const File& file) { return file.text; });
    if (!text) {
        below_.rename(from, to);
        // The held file of that name would hide the one renamed below.
        Node dropped;
        if (covers(to)) {
            underLock(to, [&](Files& files) {
                dropped = files.extract(to);
                if (dropped && dropped.mapped().text) bytes_ -= dropped.mapped().text->size();
            });
        }
        return;
    }
    const auto writeBelow = [&] {
        const std::unique_ptr<FileOutput> output = below_.create(to);
        output->write(**text);
        output->close();
    };
    if (!covers(to)) {
        writeBelow();
    } else {
        Node fresh = newEntry(to), dropped;
        Text moved = *text;
        bool wasBelow = false;
        const std::int64_t made =
            underLock(to, [&](Files& files) { return startFile(files, fresh, moved, dropped, wasBelow); });
        // Beyond the budget the text goes below, as any file created there.
        if (made == 0) writeBelow();
        else if (wasBelow) dropBelow(to);
    }
    remove(from);
}

std::vector<std::string> HeldFiles::list(const std::string& dir) {
    std::vector<std::string> names = below_.list(dir);
    const std::string folder = dir.empty() ? "./" : dir.ends_with('/') ? dir : dir + "/";
    // Under each lock only the names found are copied; they are merged after.
    std::vector<std::string> held;
    for (Shard& shard : shards_) {
        const std::lock_guard<std::mutex> lock(shard.lock);
        for (const auto& [path, file] : shard.files)
            if (file.text && path.starts_with(folder) && path.find('/', folder.size()) == std::string::npos)
                held.push_back(path.substr(folder.size()));
    }
    for (std::string& name : held)
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    return names;
}

} // namespace kalvon

#include "platform/TextFile.h"

#include "platform/Error.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fnmatch.h>
#include <mutex>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>

namespace kalvon {
namespace fs = std::filesystem;

namespace {
constexpr std::size_t kBufferSize = 64 << 10;

// The files of the live HeldFiles. A deletion may run on a thread of its
// own, so every look goes through the lock.
class HeldStore {
public:
    struct File {
        std::string text;
        std::int64_t stamp = 0;
    };

    std::mutex mutex;
    bool active = false;
    std::vector<std::string> prefixes;
    std::size_t budget = 0;
    std::unordered_map<std::string, File> files;
    // The paths created beyond the budget, which are on the disk.
    std::unordered_set<std::string> spilled;

    bool covers(const std::string& path) const {
        if (!active) return false;
        for (const std::string& prefix : prefixes)
            if (path.starts_with(prefix)) return true;
        return false;
    }
    File* find(const std::string& path) {
        if (!covers(path)) return nullptr;
        auto it = files.find(path);
        return it == files.end() ? nullptr : &it->second;
    }
    // True when path is to be held; a stale copy of it is dropped.
    bool create(const std::string& path) {
        if (!covers(path)) return false;
        erase(path);
        if (bytes_ >= budget) {
            spilled.insert(path);
            return false;
        }
        if (spilled.erase(path) > 0) {
            std::error_code ec;
            fs::remove(path, ec);
        }
        files[path] = File{{}, ++writes_};
        return true;
    }
    // The text of a held file, once its writer is done.
    void keep(const std::string& path, std::string text) {
        auto it = files.find(path);
        if (it == files.end()) return; // deleted while being written, as on the disk
        bytes_ = bytes_ - it->second.text.size() + text.size();
        it->second = File{std::move(text), ++writes_};
    }
    void append(File& file, std::string_view text) {
        file.text += text;
        file.text += "\r\n";
        file.stamp = ++writes_;
        bytes_ += text.size() + 2;
    }
    bool erase(const std::string& path) {
        auto it = files.find(path);
        if (it == files.end()) return false;
        bytes_ -= it->second.text.size();
        files.erase(it);
        return true;
    }
    void clear() {
        files.clear();
        spilled.clear();
        prefixes.clear();
        bytes_ = 0;
        active = false;
    }

private:
    std::size_t bytes_ = 0;
    std::int64_t writes_ = 0; // stands in for the time stamp
};

HeldStore& heldStore() {
    static HeldStore store;
    return store;
}

// The store, locked while this lives.
class Held {
public:
    Held() : lock_(heldStore().mutex) {}
    HeldStore* operator->() const { return &heldStore(); }

private:
    std::lock_guard<std::mutex> lock_;
};

std::size_t gHeldBudget = std::size_t{256} << 20;

} // namespace

void setHeldFilesBudget(std::size_t bytes) { gHeldBudget = bytes; }

HeldFiles::HeldFiles(std::vector<std::string> prefixes) {
    Held store;
    if (store->active) throw KalvonError("Error: files are already held in memory");
    store->prefixes = std::move(prefixes);
    store->budget = gHeldBudget;
    store->active = true;
}

HeldFiles::~HeldFiles() {
    Held store;
    store->clear();
}

LineReader::LineReader(const std::string& path) : path_(path) {
    {
        Held store;
        if (const HeldStore::File* file = store->find(path)) {
            buffer_.assign(file->text.begin(), file->text.end());
            end_ = buffer_.size();
            eof_ = true;
            return;
        }
    }
    file_ = std::fopen(path.c_str(), "rb");
    // A folder opens too; it is no file to read. The reader fills its own
    // buffer, so the stream needs none.
    struct stat info {};
    if (file_ && (fstat(fileno(file_), &info) != 0 || S_ISDIR(info.st_mode))) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!file_) throw KalvonError("Error: cannot open " + path);
    std::setvbuf(file_, nullptr, _IONBF, 0);
    buffer_.resize(kBufferSize);
}

LineReader::~LineReader() {
    if (file_) std::fclose(file_);
}

bool LineReader::fill() {
    if (pos_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    if (eof_) return false;
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    const std::size_t wanted = buffer_.size() - end_;
    const std::size_t got = std::fread(buffer_.data() + end_, 1, wanted, file_);
    // An unbuffered stream reads until the count or the end of the file.
    eof_ = got < wanted;
    end_ += got;
    return got > 0;
}

bool LineReader::atEnd() {
    return pos_ == end_ && !fill();
}

bool LineReader::next(std::string& line) {
    std::size_t scanned = pos_;
    for (;;) {
        // An empty held file has no buffer at all, which memchr may not see.
        const void* nl = scanned < end_ ? std::memchr(buffer_.data() + scanned, '\n', end_ - scanned) : nullptr;
        if (nl) {
            std::size_t stop = static_cast<const char*>(nl) - buffer_.data();
            std::size_t len = stop - pos_;
            if (len > 0 && buffer_[stop - 1] == '\r') --len;
            line.assign(buffer_.data() + pos_, len);
            pos_ = stop + 1;
            ++lineNumber_;
            return true;
        }
        std::size_t offset = end_ - pos_;
        if (!fill()) {
            if (pos_ == end_) return false;
            std::size_t len = end_ - pos_;
            if (buffer_[end_ - 1] == '\r') --len;
            line.assign(buffer_.data() + pos_, len);
            pos_ = end_;
            ++lineNumber_;
            return true;
        }
        scanned = pos_ + offset;
    }
}

LineWriter::LineWriter(const std::string& path) : path_(path) {
    {
        Held store;
        if (store->create(path)) {
            held_.emplace();
            return;
        }
    }
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) throw KalvonError("Error: cannot create " + path);
    // The C library sizes a buffer it allocates itself by the disk's block,
    // whatever size is asked for; a buffer of our own is taken as given.
    buffer_ = std::make_unique<char[]>(kBufferSize);
    std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferSize);
}

LineWriter::~LineWriter() {
    if (held_) {
        // What was written stays, as a closed stream leaves it on the disk.
        Held store;
        store->keep(path_, std::move(*held_));
    }
    if (file_) std::fclose(file_);
}

void LineWriter::writeLine(std::string_view text) {
    if (held_) {
        *held_ += text;
        *held_ += "\r\n";
        return;
    }
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fwrite("\r\n", 1, 2, file_);
}

void LineWriter::close() {
    if (held_) {
        Held store;
        store->keep(path_, std::move(*held_));
        held_.reset();
        return;
    }
    if (!file_) return;
    bool failed = std::ferror(file_) != 0;
    failed = std::fclose(file_) != 0 || failed;
    file_ = nullptr;
    if (failed) throw KalvonError("Error: cannot write " + path_);
}

std::vector<std::string> readLines(const std::string& path) {
    LineReader reader(path);
    std::vector<std::string> lines;
    std::string line;
    while (reader.next(line)) lines.push_back(line);
    return lines;
}

void writeLines(const std::string& path, const std::vector<std::string>& lines) {
    LineWriter writer(path);
    for (const auto& line : lines) writer.writeLine(line);
    writer.close();
}

void appendLine(const std::string& path, std::string_view text) {
    {
        Held store;
        HeldStore::File* file = store->find(path);
        if (!file && !store->spilled.contains(path) && store->create(path)) file = store->find(path);
        if (file) {
            store->append(*file, text);
            return;
        }
    }
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (!file) throw KalvonError("Error: cannot open " + path);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fwrite("\r\n", 1, 2, file);
    if (std::fclose(file) != 0) throw KalvonError("Error: cannot write " + path);
}

std::string dirLookup(const std::string& path) {
    {
        Held store;
        if (store->find(path)) return fs::path(path).filename().string();
    }
    std::error_code ec;
    fs::path p(path);
    if (!fs::exists(p, ec)) return {};
    return p.filename().string();
}

bool filePresent(const std::string& dir, const std::string& name) {
    return !name.empty() && dirLookup(dir + name) == name;
}

bool isDirectory(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

std::uintmax_t fileLength(const std::string& path) {
    {
        Held store;
        if (const HeldStore::File* file = store->find(path)) return file->text.size();
    }
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (ec) throw KalvonError("Error: cannot open " + path);
    return size;
}

std::optional<FileStamp> fileStamp(const std::string& path) {
    {
        Held store;
        if (const HeldStore::File* file = store->find(path)) return FileStamp{file->text.size(), file->stamp};
    }
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileStamp{static_cast<std::uintmax_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

void makeDir(const std::string& path) {
    std::error_code ec;
    if (!fs::create_directory(path, ec) || ec)
        throw KalvonError("Error: cannot make the folder " + path);
}

void deleteFile(const std::string& path) {
    {
        Held store;
        if (store->covers(path)) {
            if (store->erase(path)) return;
            store->spilled.erase(path);
        }
    }
    std::error_code ec;
    if (!fs::remove(path, ec) || ec) throw KalvonError("Error: cannot delete " + path);
}

void deleteMatching(const std::string& dir, const std::string& pattern) {
    std::error_code ec;
    std::vector<fs::path> doomed;
    for (const auto& entry : fs::directory_iterator(dir.empty() ? "." : dir, ec)) {
        if (entry.is_regular_file(ec) &&
            fnmatch(pattern.c_str(), entry.path().filename().c_str(), FNM_PERIOD) == 0)
            doomed.push_back(entry.path());
    }
    {
        Held store;
        const std::string folder = dir.empty() ? "./" : dir.ends_with('/') ? dir : dir + "/";
        for (const auto& [path, file] : store->files) {
            if (!path.starts_with(folder)) continue;
            const std::string name = path.substr(folder.size());
            if (name.find('/') == std::string::npos &&
                fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) == 0)
                doomed.push_back(path);
        }
    }
    for (const auto& p : doomed) deleteFile(p.string());
}

std::string currentDirectory() { return fs::current_path().string(); }

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    const fs::path pa = fs::absolute(a, ec).lexically_normal();
    if (ec) return a == b;
    const fs::path pb = fs::absolute(b, ec).lexically_normal();
    if (ec) return a == b;
    if (pa == pb) return true;
    // Two names of one existing file (a link, a folder reached twice).
    const bool same = fs::equivalent(pa, pb, ec);
    return !ec && same;
}

void refuseOverwritingInput(const std::string& output, std::initializer_list<std::string> inputs) {
    for (const std::string& input : inputs)
        if (sameFile(output, input))
            throw KalvonError("Error: " + output +
                              " is an input of this command; its output would overwrite it");
}

std::vector<std::string> split(std::string_view text, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(sep, start);
        if (at == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
}

void splitViews(std::string_view text, char sep, std::vector<std::string_view>& out) {
    out.clear();
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(sep, start);
        if (at == std::string_view::npos) {
            out.push_back(text.substr(start));
            return;
        }
        out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::string toUpper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

std::string trimSpaces(std::string_view text) {
    std::size_t b = text.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    std::size_t e = text.find_last_not_of(' ');
    return std::string(text.substr(b, e - b + 1));
}

} // namespace kalvon

#include "platform/FileSystem.h"

#include "platform/Error.h"

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

namespace kalvon {
namespace fs = std::filesystem;

namespace {
constexpr std::size_t kWriteBuffer = 64 << 10;

class DiskInput : public FileInput {
public:
    explicit DiskInput(std::FILE* file) : file_(file) {}
    ~DiskInput() override { std::fclose(file_); }
    DiskInput(const DiskInput&) = delete;
    DiskInput& operator=(const DiskInput&) = delete;

    std::size_t read(char* into, std::size_t size) override { return std::fread(into, 1, size, file_); }

private:
    std::FILE* file_;
};

class DiskOutput : public FileOutput {
public:
    DiskOutput(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {
        // The C library sizes a buffer it allocates itself by the disk's block,
        // whatever size is asked for; a buffer of our own is taken as given.
        buffer_ = std::make_unique<char[]>(kWriteBuffer);
        std::setvbuf(file_, buffer_.get(), _IOFBF, kWriteBuffer);
    }
    ~DiskOutput() override {
        if (file_) std::fclose(file_);
    }
    DiskOutput(const DiskOutput&) = delete;
    DiskOutput& operator=(const DiskOutput&) = delete;

    void write(std::string_view bytes) override { std::fwrite(bytes.data(), 1, bytes.size(), file_); }
    void close() override {
        if (!file_) return;
        bool failed = std::ferror(file_) != 0;
        failed = std::fclose(file_) != 0 || failed;
        file_ = nullptr;
        if (failed) throw KalvonError("Error: cannot write " + path_);
    }

private:
    std::FILE* file_;
    std::string path_;
    std::unique_ptr<char[]> buffer_;
};

class DiskFiles : public FileSystem {
public:
    std::unique_ptr<FileInput> open(const std::string& path) override {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        // A folder opens too; it is no file to read.
        struct stat info {};
        if (file && (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode))) {
            std::fclose(file);
            file = nullptr;
        }
        if (!file) throw KalvonError("Error: cannot open " + path);
        // Every reader fills a buffer of its own, so the stream needs none.
        std::setvbuf(file, nullptr, _IONBF, 0);
        return std::make_unique<DiskInput>(file);
    }

    std::unique_ptr<FileOutput> create(const std::string& path) override {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) throw KalvonError("Error: cannot create " + path);
        return std::make_unique<DiskOutput>(file, path);
    }

    void appendLine(const std::string& path, std::string_view text) override {
        std::FILE* file = std::fopen(path.c_str(), "ab");
        if (!file) throw KalvonError("Error: cannot open " + path);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fwrite("\r\n", 1, 2, file);
        if (std::fclose(file) != 0) throw KalvonError("Error: cannot write " + path);
    }

    bool exists(const std::string& path) override {
        std::error_code ec;
        return fs::exists(path, ec);
    }

    bool isDirectory(const std::string& path) override {
        std::error_code ec;
        return fs::is_directory(path, ec);
    }

    std::uintmax_t length(const std::string& path) override {
        std::error_code ec;
        const auto size = fs::file_size(path, ec);
        if (ec) throw KalvonError("Error: cannot open " + path);
        return size;
    }

    std::optional<FileStamp> stamp(const std::string& path) override {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) return std::nullopt;
        return FileStamp{static_cast<std::uintmax_t>(info.st_size),
                         static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
    }

    void makeDir(const std::string& path) override {
        std::error_code ec;
        if (fs::create_directory(path, ec)) return;
        throw KalvonError("Error: cannot make the folder " + path + ": " +
                          (ec ? ec.message() : "it already exists"));
    }

    void remove(const std::string& path) override {
        std::error_code ec;
        if (!fs::remove(path, ec) || ec) throw KalvonError("Error: cannot delete " + path);
    }

    std::vector<std::string> list(const std::string& dir) override {
        return entries(dir, [](const fs::directory_entry& e, std::error_code& ec) { return e.is_regular_file(ec); });
    }

    std::vector<std::string> folders(const std::string& dir) override {
        return entries(dir, [](const fs::directory_entry& e, std::error_code& ec) { return e.is_directory(ec); });
    }

private:
    template <typename Kind>
    static std::vector<std::string> entries(const std::string& dir, Kind kind) {
        std::error_code ec;
        std::vector<std::string> names;
        for (fs::directory_iterator it(dir.empty() ? "." : dir, ec); !ec && it != fs::directory_iterator();
             it.increment(ec)) {
            std::error_code probe;
            if (kind(*it, probe)) names.push_back(it->path().filename().string());
        }
        return names;
    }
};

} // namespace

FileSystem& diskFiles() {
    static DiskFiles disk;
    return disk;
}

} // namespace kalvon

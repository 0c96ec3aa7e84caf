#include "platform/FileSystem.h"

#include "platform/Error.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvon {
namespace fs = std::filesystem;

namespace {

// Reads up to size bytes, through interruptions and short reads; fewer only
// at the end of the file or on an error.
std::size_t readAll(int fd, char* into, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, into + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// Writes every byte, through interruptions and short writes; false when the
// disk refuses them.
bool writeAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Files are read and written on their descriptors, with no stream between:
// every reader fills a buffer of its own and every writer hands over blocks
// of tens of KB, and a tree run opens some tens of thousands of node files,
// where a stream's allocations and its own buffer cost more than the bytes.
class DiskInput : public FileInput {
public:
    explicit DiskInput(int fd) : fd_(fd) {}
    ~DiskInput() override { ::close(fd_); }
    DiskInput(const DiskInput&) = delete;
    DiskInput& operator=(const DiskInput&) = delete;

    std::size_t read(char* into, std::size_t size) override { return readAll(fd_, into, size); }

private:
    int fd_;
};

class DiskOutput : public FileOutput {
public:
    DiskOutput(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~DiskOutput() override {
        if (fd_ >= 0) ::close(fd_);
    }
    DiskOutput(const DiskOutput&) = delete;
    DiskOutput& operator=(const DiskOutput&) = delete;

    // After a refusal the rest is not tried: the file is lost, and close says so.
    void write(std::string_view bytes) override {
        if (!failed_) failed_ = !writeAll(fd_, bytes.data(), bytes.size());
    }
    void close() override {
        if (fd_ < 0) return;
        const bool failed = ::close(fd_) != 0 || failed_;
        fd_ = -1;
        if (failed) throw KalvonError("Error: cannot write " + path_);
    }

private:
    int fd_;
    std::string path_;
    bool failed_ = false;
};

class DiskFiles : public FileSystem {
public:
    std::unique_ptr<FileInput> open(const std::string& path) override {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // A folder opens too; it is no file to read.
        struct stat info {};
        if (fd >= 0 && (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode))) {
            ::close(fd);
            fd = -1;
        }
        if (fd < 0) throw KalvonError("Error: cannot open " + path);
        return std::make_unique<DiskInput>(fd);
    }

    std::unique_ptr<FileOutput> create(const std::string& path) override {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) throw KalvonError("Error: cannot create " + path);
        return std::make_unique<DiskOutput>(fd, path);
    }

    std::unique_ptr<FileOutput> createAnew(const std::string& path) override {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw KalvonError("Error: cannot create " + path);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) throw KalvonError("Error: cannot create " + path);
        return std::make_unique<DiskOutput>(fd, path);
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

    bool standsAt(const std::string& path) override {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0;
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

    void rename(const std::string& from, const std::string& to) override {
        if (::rename(from.c_str(), to.c_str()) != 0)
            throw KalvonError("Error: cannot rename " + from + " to " + to);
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

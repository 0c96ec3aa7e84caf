/*
 * Reads and writes line-based text files through a FileSystem, and adds small path and string
 * helpers. LineReader reads a file in place when its input exposes the whole contents. Otherwise
 * it fills its own buffer, sliding unread bytes to the front before each refill. LineWriter
 * gathers lines ending in CR LF in pending_ and hands them to the output in blocks once flushAt_
 * is reached. close gives the last block up by move, and the other free functions wrap these
 * classes or forward to the FileSystem.
 */
#include "platform/TextFile.h"

#include "platform/Error.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fnmatch.h>

namespace kalvon {

namespace {
// 64 << 10 is 65536 bytes, the first buffer size when the input cannot tell how much remains.
constexpr std::size_t kBufferSize = 64 << 10;
} // namespace

LineReader::LineReader(FileSystem& files, const std::string& path)
    : path_(path), input_(files.open(path)) {
    if (const std::optional<std::string_view> whole = input_->whole()) {
        // Node files are read by the ten thousand: one in memory is not copied.
        data_ = whole->data();
        end_ = whole->size();
        eof_ = inPlace_ = true;
        return;
    }
    // A file in memory is read at once; one more byte shows its end.
    const std::optional<std::size_t> known = input_->remaining();
    // With 1000 bytes known, the buffer is 1001: the first read asks for 1001 and gets 1000, fewer
    // than wanted, so eof_ is set without a second read.
    buffer_.resize(known ? *known + 1 : kBufferSize);
    data_ = buffer_.data();
}

bool LineReader::fill() {
    if (inPlace_) return false;
    // Unread bytes move to the front, e.g. pos_ 60000 and end_ 65536 leave 5536 bytes at 0, so the
    // buffer grows only when one unfinished line fills it.
    if (pos_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    if (eof_) return false;
    // A full buffer at this point holds a single unfinished line; resizing may move the storage,
    // which is why data_ is set again after it.
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    data_ = buffer_.data();
    const std::size_t wanted = buffer_.size() - end_;
    const std::size_t got = input_->read(buffer_.data() + end_, wanted);
    // An input reads until the count or the end of the file.
    eof_ = got < wanted;
    end_ += got;
    return got > 0;
}
// This may read: it is true only when nothing is left unread and a refill brings nothing.
bool LineReader::atEnd() {
    return pos_ == end_ && !fill();
}

bool LineReader::next(std::string& line) {
    std::size_t scanned = pos_;
    for (;;) {
        // The search starts at scanned rather than pos_, so bytes already searched before a refill
        // are not searched again.
        const void* nl = std::memchr(data_ + scanned, '\n', end_ - scanned);
        if (nl) {
            std::size_t stop = static_cast<const char*>(nl) - data_;
            std::size_t len = stop - pos_;
            // Only a CR directly before the LF is dropped; a CR elsewhere in the line stays.
            if (len > 0 && data_[stop - 1] == '\r') --len;
            line.assign(data_ + pos_, len);
            pos_ = stop + 1;
            ++lineNumber_;
            return true;
        }
        // offset is how far past pos_ the search has reached; fill moves pos_ to 0, so the search
        // resumes at pos_ + offset.
        std::size_t offset = end_ - pos_;
        if (!fill()) {
            // A last line without a line end is still returned below; only a fully consumed buffer
            // ends the reading.
            if (pos_ == end_) return false;
            std::size_t len = end_ - pos_;
            if (data_[end_ - 1] == '\r') --len;
            line.assign(data_ + pos_, len);
            pos_ = end_;
            ++lineNumber_;
            return true;
        }
        scanned = pos_ + offset;
    }
}

LineWriter::LineWriter(FileSystem& files, const std::string& path)
    : path_(path), output_(files.create(path)) {}

LineWriter::LineWriter(std::unique_ptr<FileOutput> output, std::string path)
    : path_(std::move(path)), output_(std::move(output)) {}

namespace {
// 256 << 10 is 262144 bytes, the largest total that reserve makes room for.
constexpr std::size_t kReservedBytes = std::size_t{256} << 10;
}

LineWriter::~LineWriter() {
    try {
        flush();
    } catch (...) {
        // The failure already on its way matters more.
    }
}

void LineWriter::writeLine(std::string_view text) {
    pending_ += text;
    pending_ += "\r\n";
    // By default a block goes out once 32 KB have gathered.
    if (pending_.size() >= flushAt_) flush();
}

void LineWriter::writeLine(std::initializer_list<std::string_view> pieces) {
    for (std::string_view piece : pieces) pending_ += piece;
    pending_ += "\r\n";
    if (pending_.size() >= flushAt_) flush();
}

void LineWriter::reserve(const std::vector<std::string>& lines) {
    std::size_t bytes = 0;
    // Each line counts two more bytes for CR LF; "ab" and "c" give 7.
    for (const auto& line : lines) bytes += line.size() + 2;
    reserve(bytes);
}

void LineWriter::reserve(std::size_t bytes) {
    // A reservation covers the lines already pending too; above the cap nothing is reserved and
    // flushAt_ is left as it was.
    bytes += pending_.size();
    // A file of a few hundred KB is made in one block rather than grown:
    // a tree run writes its nodes' files by the ten thousand.
    if (bytes > kReservedBytes) return;
    pending_.reserve(bytes);
    // Setting flushAt_ one past the total keeps the reserved lines from flushing before close; for
    // 7 bytes it stays 32768.
    flushAt_ = std::max(flushAt_, bytes + 1);
}

void LineWriter::flush(bool last) {
    if (pending_.empty()) return;
    if (last) {
        // The last block is moved out, so the output takes the string without a copy; clear then
        // leaves pending_ empty.
        output_->give(std::move(pending_));
    } else {
        output_->write(pending_);
    }
    pending_.clear();
}

void LineWriter::close() {
    flush(true);
    output_->close();
}

std::vector<std::string> readLines(FileSystem& files, const std::string& path) {
    LineReader reader(files, path);
    std::vector<std::string> lines;
    std::string line;
    while (reader.next(line)) lines.push_back(line);
    return lines;
}

std::string readBytes(FileSystem& files, const std::string& path) {
    const std::unique_ptr<FileInput> input = files.open(path);
    if (const std::optional<std::string_view> whole = input->whole()) return std::string(*whole);
    std::string text;
    // Reads 16 KB blocks until a read returns 0.
    char block[1 << 14];
    while (const std::size_t n = input->read(block, sizeof block)) text.append(block, n);
    return text;
}

void writeLines(FileSystem& files, const std::string& path, const std::vector<std::string>& lines) {
    LineWriter writer(files, path);
    writer.reserve(lines);
    for (const auto& line : lines) writer.writeLine(line);
    writer.close();
}

void appendLine(FileSystem& files, const std::string& path, std::string_view text) {
    files.appendLine(path, text);
}

std::string dirLookup(FileSystem& files, const std::string& path) {
    if (!files.exists(path)) return {};
    // The result is the last piece of the path as asked, not as the disk spells it.
    return std::filesystem::path(path).filename().string();
}

bool filePresent(FileSystem& files, const std::string& dir, const std::string& name) {
    // An empty name is refused first, since dir alone would otherwise be looked up.
    return !name.empty() && dirLookup(files, dir + name) == name;
}

bool isDirectory(FileSystem& files, const std::string& path) { return files.isDirectory(path); }

std::uintmax_t fileLength(FileSystem& files, const std::string& path) { return files.length(path); }

std::optional<FileStamp> fileStamp(FileSystem& files, const std::string& path) {
    return files.stamp(path);
}

void makeDir(FileSystem& files, const std::string& path) { files.makeDir(path); }

void deleteFile(FileSystem& files, const std::string& path) { files.remove(path); }

void deleteMatching(FileSystem& files, const std::string& dir, const std::string& pattern) {
    // A "/" is added only to a non-empty dir that lacks one, so names join to the listed folder.
    const std::string folder = dir.empty() || dir.ends_with('/') ? dir : dir + "/";
    for (const std::string& name : files.list(dir))
        if (fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) == 0) files.remove(folder + name);
}

std::string currentDirectory() { return std::filesystem::current_path().string(); }

// Path names only: the held files of a run are never a command's input.
bool sameFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path pa = fs::absolute(a, ec).lexically_normal();
    // When a path cannot be made absolute, the two texts are compared as written.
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

// Parts are one more than the separators, so empty text gives one empty part.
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
    // Passing each char as unsigned char keeps toupper's argument in range for bytes above 127.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

std::string trimSpaces(std::string_view text) {
    // Only spaces count as blanks; tabs stay.
    std::size_t b = text.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    std::size_t e = text.find_last_not_of(' ');
    return std::string(text.substr(b, e - b + 1));
}

} // namespace kalvon

#include "project/Matrix.h"

#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/ParallelFor.h"
#include "platform/TextFile.h"
#include "project/ProjectFiles.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace kalvon {
namespace {

// Streams a file in bounded chunks and hands out its lines (without their
// CR LF or LF end) as views into the chunk. A view stays valid until the next
// call. A line longer than the chunk grows it; nothing else does, so a matrix
// file of any size is read in the chunk's memory.
class ChunkReader {
public:
    ChunkReader(FileSystem& files, const std::string& path, std::size_t chunkBytes)
        : input_(files.open(path)), buffer_(std::max<std::size_t>(chunkBytes, 64)),
          size_(files.length(path)) {}
    ChunkReader(const ChunkReader&) = delete;
    ChunkReader& operator=(const ChunkReader&) = delete;

    // The next line, or false at the end of the file.
    bool next(std::string_view& line) {
        lines_.clear();
        if (batch(lines_, 1) == 0) return false;
        line = lines_.front();
        return true;
    }

    // Appends up to maxLines of the following lines to `out` (views into the
    // chunk, valid until the next call); returns how many, 0 at the end.
    std::size_t batch(std::vector<std::string_view>& out, std::size_t maxLines) {
        refill();
        std::size_t taken = 0;
        while (taken < maxLines) {
            const char* start = buffer_.data() + pos_;
            const void* nl = std::memchr(start, '\n', end_ - pos_);
            if (nl) {
                const char* stop = static_cast<const char*>(nl);
                out.push_back(withoutCr(start, stop));
                pos_ = static_cast<std::size_t>(stop - buffer_.data()) + 1;
            } else if (eof_) {
                if (pos_ == end_) break;
                out.push_back(withoutCr(start, buffer_.data() + end_));
                pos_ = end_;
            } else if (taken == 0) {
                refill(); // a line longer than what is left: compact, grow if full
                continue;
            } else {
                break;
            }
            ++taken;
            ++lineNumber_;
        }
        return taken;
    }

    // The 1-based number of the line handed out last.
    long lineNumber() const { return lineNumber_; }

    // The bytes after the line handed out last.
    std::uint64_t bytesLeft() const { return size_ - read_ + (end_ - pos_); }

private:
    static std::string_view withoutCr(const char* start, const char* stop) {
        if (stop > start && stop[-1] == '\r') --stop;
        return {start, static_cast<std::size_t>(stop - start)};
    }

    // Moves the unread tail to the front and reads up to the chunk's end.
    void refill() {
        if (eof_) return;
        if (pos_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
            end_ -= pos_;
            pos_ = 0;
        }
        if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
        while (end_ < buffer_.size()) {
            std::size_t got = input_->read(buffer_.data() + end_, buffer_.size() - end_);
            if (got == 0) {
                eof_ = true;
                break;
            }
            end_ += got;
            read_ += got;
        }
    }

    std::unique_ptr<FileInput> input_;
    std::vector<char> buffer_;
    std::vector<std::string_view> lines_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    long lineNumber_ = 0;
    std::uint64_t size_ = 0; // the file's length when it was opened
    std::uint64_t read_ = 0; // the bytes read from it so far
};

// What is wrong with one data line, found by a parsing thread and reported
// by the loader in row order.
struct LineFault {
    bool shortLine = false; // else a field is not a number
    int field = 0;          // 1-based field that is not a number
    int fields = 0;         // the line's field count (short line)
    std::string text;       // the field's text
};

std::size_t fieldCount(std::string_view line) {
    return static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t')) + 1;
}

// Parses the first `count` fields of `line` as singles into out[0..count).
// The fast path takes a field that from_chars reads whole; anything else
// (blanks, "+", odd forms) goes through the one number parser, so both agree.
bool parseRow(std::string_view line, int count, float* out, LineFault& fault) {
    const char* p = line.data();
    const char* const e = p + line.size();
    for (int m = 0; m < count; ++m) {
        float value = 0;
        auto [ptr, ec] = std::from_chars(p, e, value);
        const char* fieldEnd = ptr;
        bool ok = ec == std::errc() && (ptr == e || *ptr == '\t') && std::isfinite(value);
        if (!ok) {
            const void* tab = std::memchr(p, '\t', static_cast<std::size_t>(e - p));
            fieldEnd = tab ? static_cast<const char*>(tab) : e;
            std::string_view text(p, static_cast<std::size_t>(fieldEnd - p));
            std::optional<float> parsed = tryParseSingle(text);
            if (!parsed) {
                fault.field = m + 1;
                fault.text = std::string(text);
                return false;
            }
            value = *parsed;
        }
        out[m] = value;
        if (fieldEnd == e && m + 1 < count) {
            fault.shortLine = true;
            fault.fields = m + 1;
            return false;
        }
        p = fieldEnd + 1;
    }
    return true;
}

// Below this a batch is parsed on the calling thread.
constexpr std::size_t kParallelBytes = std::size_t{1} << 18;

// Runs job(t) for t = 0..threads-1 on the shared pool.
template <typename Job>
void runParallel(unsigned threads, Job job) {
    parallelFor(threads, static_cast<int>(threads), [&](std::size_t begin, std::size_t end) {
        for (std::size_t t = begin; t < end; ++t) job(static_cast<unsigned>(t));
    });
}

// Copies the lower triangle onto the upper one, block by block so that both
// sides are walked in cache-sized tiles.
void mirrorLowerTriangle(SimMatrix& matrix, unsigned threads) {
    const int n = matrix.size();
    constexpr int kTile = 64;
    const int tiles = (n + kTile - 1) / kTile;
    std::atomic<int> nextTile{tiles - 1};
    runParallel(threads, [&](unsigned) {
        for (int bi = nextTile--; bi >= 0; bi = nextTile--) {
            const int i0 = bi * kTile, i1 = std::min(n, i0 + kTile);
            for (int bj = 0; bj <= bi; ++bj) {
                const int j0 = bj * kTile;
                for (int i = i0; i < i1; ++i) {
                    const float* source = matrix.row(i + 1);
                    const int j1 = std::min(i, j0 + kTile);
                    for (int j = j0; j < j1; ++j) matrix.row(j + 1)[i] = source[j];
                }
            }
        }
    });
}

std::string endsEarly(const std::string& path, long line, int rows) {
    std::string text = "Error: " + path + " ends after line " + std::to_string(line);
    if (rows > 0)
        return text + "; a matrix of " + std::to_string(rows) + " rows needs " +
               std::to_string(rows + 3) + " lines";
    return text + "; a matrix file needs at least 4 lines";
}

std::string notANumber(const std::string& path, long line, int field, std::string_view text) {
    return "Error: " + path + ", line " + std::to_string(line) + ", field " +
           std::to_string(field) + ": \"" + std::string(text) + "\" is not a number";
}

// The number of a "Rows:" or "Cols:" line; a bad number is an error of that
// line.
std::int16_t headerNumber(const std::string& path, long line,
                          const std::vector<std::string_view>& fields) {
    std::string_view text = fields.size() > 1 ? fields[1] : std::string_view{};
    std::optional<std::int16_t> value = tryParseInt16(text);
    if (value) return *value;
    if (!tryParseDouble(text)) throw KalvonError(notANumber(path, line, 2, text));
    throw KalvonError("Error: " + path + ", line " + std::to_string(line) + ", field 2: \"" +
                      std::string(text) + "\" is out of range (at most 32767)");
}

// What lines 1 to 4 of a matrix file say.
struct MatrixHeader {
    int n = 0;                  // rows, from "Rows:"
    bool balanced = false;      // "Cols:" gave the same number
    std::size_t lastFields = 0; // fields of the last line read
};

// Reads lines 1 to 4 with the header's messages. Empty when the size stays
// unknown: the box has said why, and the rest of the file would be noise.
std::optional<MatrixHeader> readHeader(ChunkReader& reader, Platform& ui, const std::string& path) {
    std::string_view line;
    if (!reader.next(line)) throw KalvonError("Error: " + path + " is empty");
    if (line.find("Kalvon Ver1.0, ") == std::string_view::npos) {
        ui.messageBox("Error: Illegal matrix format!");
        return std::nullopt;
    }

    std::vector<std::string_view> fields;
    if (!reader.next(line)) throw KalvonError(endsEarly(path, reader.lineNumber(), 0));
    splitViews(line, '\t', fields);
    if (fields[0] != "Rows:") {
        ui.messageBox("Error: Illegal matrix file with the wrong row number! " +
                      std::string(fields[0]));
        return std::nullopt;
    }
    MatrixHeader header;
    header.n = headerNumber(path, 2, fields);
    if (header.n < 1)
        throw KalvonError("Error: " + path + ", line 2: a matrix needs at least one row, not " +
                          std::to_string(header.n));

    if (!reader.next(line)) throw KalvonError(endsEarly(path, reader.lineNumber(), header.n));
    splitViews(line, '\t', fields);
    std::optional<int> nc;
    if (fields[0] == "Cols:") nc = headerNumber(path, 3, fields);
    else ui.messageBox("Error: Illegal matrix file with the wrong colum number!");
    header.balanced = nc && *nc == header.n;
    if (!header.balanced) ui.messageBox("Error: Unbalanced matrix!");

    if (!reader.next(line)) throw KalvonError(endsEarly(path, reader.lineNumber(), header.n));
    if (line != "1") ui.messageBox("Error: Illegal matrix file with the wrong first entry!");
    header.lastFields = fieldCount(line);
    return header;
}

// Refuses a file too short for the rows its header promises before the
// matrix is sized, so that a file of a few bytes cannot demand gigabytes.
// After line 4 come rows 2 to n; row r is read as its first r - 1 fields,
// none of them empty (one byte at least), with r - 2 TABs between them and a
// line end after them (none after the file's last line): at least
// 2 (r - 1) bytes, so sum over r = 2..n of 2 (r - 1), less 1, is
// n (n - 1) - 1 bytes. A file that loads always has them.
void checkRoomForRows(ChunkReader& reader, const std::string& path, int n) {
    const std::uint64_t rows = static_cast<std::uint64_t>(n);
    const std::uint64_t needed = rows > 1 ? rows * (rows - 1) - 1 : 0;
    const std::uint64_t left = reader.bytesLeft();
    if (left >= needed) return;
    // The file is smaller than `needed`, so counting its lines is cheap.
    std::vector<std::string_view> lines;
    do {
        lines.clear();
    } while (reader.batch(lines, 4096) > 0);
    if (reader.lineNumber() < static_cast<long>(n) + 3)
        throw KalvonError(endsEarly(path, reader.lineNumber(), n));
    throw KalvonError("Error: " + path + " is too short for a matrix of " + std::to_string(n) +
                      " rows: rows 2 to " + std::to_string(n) + " need at least " +
                      std::to_string(needed) + " bytes after line 4, the file has " +
                      std::to_string(left));
}

// Parses the batch's lines into rows row, row + 1, ... of the matrix on up
// to `threads` threads. Returns the index of the batch's first faulty line
// (with what is wrong in `what`), or nothing.
std::optional<std::size_t> parseBatch(const std::vector<std::string_view>& lines, int row,
                                      SimMatrix& matrix, unsigned threads, LineFault& what) {
    // Contiguous runs of lines of about equal bytes, one per thread, so
    // that the first fault of the first faulty run is the batch's first.
    const std::size_t got = lines.size();
    std::vector<std::size_t> starts(got); // byte offset of each line in the batch
    std::size_t total = 0;
    for (std::size_t k = 0; k < got; ++k) {
        starts[k] = total;
        total += lines[k].size() + 1;
    }
    const unsigned used =
        total < kParallelBytes ? 1u : std::min<unsigned>(threads, static_cast<unsigned>(got));
    std::vector<std::optional<std::size_t>> firstFault(used);
    std::vector<LineFault> faults(used);
    runParallel(used, [&](unsigned t) {
        auto first = [&](unsigned part) {
            return static_cast<std::size_t>(
                std::lower_bound(starts.begin(), starts.end(), total * part / used) -
                starts.begin());
        };
        for (std::size_t k = first(t), to = first(t + 1); k < to; ++k) {
            const int r = row + static_cast<int>(k);
            if (!parseRow(lines[k], r - 1, matrix.row(r), faults[t])) {
                firstFault[t] = k;
                return;
            }
        }
    });
    for (unsigned t = 0; t < used; ++t)
        if (firstFault[t]) {
            what = faults[t];
            return firstFault[t];
        }
    return std::nullopt;
}

// The error of the faulty line `at` of the file, which holds row `row`.
KalvonError faultError(const std::string& path, long at, int row, const LineFault& what) {
    if (what.shortLine)
        return KalvonError("Error: " + path + ", line " + std::to_string(at) + ": row " +
                           std::to_string(row) + " needs " + std::to_string(row - 1) +
                           " fields, the line has " + std::to_string(what.fields));
    return KalvonError(notANumber(path, at, what.field, what.text));
}

// Reads rows 2 to n after the header, batch by batch, showing each row's
// progress up to the first faulty line, whose error it throws.
void readRows(ChunkReader& reader, Platform& ui, const std::string& path, SimMatrix& matrix,
              unsigned threads, MatrixHeader& header) {
    const int n = header.n;
    const std::string progress = " / " + std::to_string(n);
    std::vector<std::string_view> lines;
    int row = 2;
    while (row <= n) {
        lines.clear();
        const long firstLine = reader.lineNumber() + 1;
        const std::size_t got = reader.batch(lines, static_cast<std::size_t>(n - row + 1));
        LineFault what;
        const std::optional<std::size_t> fault = parseBatch(lines, row, matrix, threads, what);
        const std::size_t shown = fault ? *fault + 1 : got;
        for (std::size_t k = 0; k < shown; ++k)
            ui.setStatus(2, "Loading Data.. " + std::to_string(row + static_cast<int>(k)) +
                                progress);
        if (fault)
            throw faultError(path, firstLine + static_cast<long>(*fault),
                             row + static_cast<int>(*fault), what);
        if (got == 0) {
            // The row's progress shows before its line is found missing.
            ui.setStatus(2, "Loading Data.. " + std::to_string(row) + progress);
            throw KalvonError(endsEarly(path, reader.lineNumber(), n));
        }
        if (row + static_cast<int>(got) > n) header.lastFields = fieldCount(lines[got - 1]);
        row += static_cast<int>(got);
    }
}

// The load itself; LoadMatrix marks the matrix not loaded when this throws.
bool loadMatrixFile(Workbench& wb, const MatrixLoadOptions& options) {
    Platform& ui = wb.platform;
    const std::string path = wb.RootDir + wb.ProjDir + wb.theMatrix;
    ChunkReader reader(wb.files(), path, options.chunkBytes);
    std::optional<MatrixHeader> header = readHeader(reader, ui, path);
    if (!header) return false;
    checkRoomForRows(reader, path, header->n);

    // resize lets the old storage go before it takes the new, so the two
    // are never held at once.
    SimMatrix& matrix = wb.simMatrix;
    matrix.resize(header->n);
    for (int i = 1; i <= header->n; ++i) matrix.at(i, i) = 1.0f;
    const unsigned threads = workerCount(options.threads);
    readRows(reader, ui, path, matrix, threads, *header);

    mirrorLowerTriangle(matrix, threads);
    if (!header->balanced) ui.messageBox("Error: strange file!0:" + std::to_string(header->lastFields));
    ui.setStatus(2, "Loading Completed!");
    matrix.setLoaded(true);
    return true;
}

} // namespace

bool LoadMatrix(Workbench& wb) { return LoadMatrix(wb, MatrixLoadOptions{}); }

bool LoadMatrix(Workbench& wb, const MatrixLoadOptions& options) {
    try {
        return loadMatrixFile(wb, options);
    } catch (...) {
        // No command may work on a matrix that is only partly filled.
        wb.simMatrix.setLoaded(false);
        throw;
    }
}

void LoadDataSet_Click(Workbench& wb) {
    const std::string path = OpenFile(wb, "Open MMP File (*.mtx)", "|*.mtx");
    if (path.empty()) return;
    wb.RootDir.clear();
    wb.ProjDir.clear();
    wb.theMatrix = path;
    LoadMatrix(wb);
}

} // namespace kalvon

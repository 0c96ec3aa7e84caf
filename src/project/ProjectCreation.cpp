#include "project/ProjectCreation.h"

#include "platform/Error.h"
#include "platform/NumberText.h"
#include "platform/ParallelFor.h"
#include "platform/TextFile.h"
#include "project/Matrix.h"
#include "project/ProjectFiles.h"
#include "project/SourceTable.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <vector>

namespace kalvon {

namespace {

// The row id is a 16-bit signed integer.
constexpr long kMaxRows = std::numeric_limits<std::int16_t>::max();

// ---------------------------------------------------------------------------
// The value table of a .src

// The values of a .src: rows x cols doubles, row-major; a missing value (an
// empty field) is held as maxDouble.
struct ValueTable {
    int rows = 0;
    int cols = 0;
    std::vector<double> values;
    const double* row(int i) const { return values.data() + static_cast<std::size_t>(i) * cols; }
};

// The origin when it accounts for every row of the .src read, else none: the
// .src was changed under the command and names its own lines best.
const SourceOrigin* matching(const SourceOrigin* origin, std::size_t rows) {
    return origin && origin->lines.size() == rows ? origin : nullptr;
}

// The values of every row of a .src, each row as long as the header; an empty
// cell is missing. A bad row is named in the origin where one is given.
ValueTable readValueTable(FileSystem& files, const std::string& path,
                          const SourceOrigin* origin = nullptr) {
    SourceTable source = readSourceTable(files, path);
    if (source.rows() > static_cast<std::size_t>(kMaxRows))
        throw KalvonError("Error: " + path + " has more than " + std::to_string(kMaxRows) +
                          " rows; a row id numbers at most " + std::to_string(kMaxRows));
    source.requireFullRows(matching(origin, source.rows()));
    ValueTable table;
    table.rows = static_cast<int>(source.rows());
    table.cols = static_cast<int>(source.columns);
    table.values = std::move(source.values);
    return table;
}

// ---------------------------------------------------------------------------
// Pairwise-complete Pearson r

// Why the r of a pair is undefined, if it is.
enum class PairFault : std::uint8_t { None, FewPairs, FlatN, FlatM, Overflow };

// The table prepared for the pair kernels:
//   x (input) double[rows][cols]: the values, a missing one as 0;
//   w (input) double[rows][cols]: 1 where the value is present, 0 where not.
// Multiplying by w and adding the zero terms changes no sum: x * 1 and x - m
// times 1 are exact, and a running sum that starts at +0 never becomes -0,
// so adding +0 or -0 leaves it as it is. The kernels therefore give exactly
// the sums of the form that skips the incomplete columns.
// Rows without a missing value also keep their centred values and spread:
// over all columns their mean and spread are the same in every pair.
struct PairTable {
    int rows = 0;
    int cols = 0;
    std::vector<double> x, w, centred, spread;
    std::vector<char> complete;
    std::vector<int> completeRows, otherRows; // ascending

    const double* xRow(int i) const { return x.data() + static_cast<std::size_t>(i) * cols; }
    const double* wRow(int i) const { return w.data() + static_cast<std::size_t>(i) * cols; }
    const double* cRow(int i) const { return centred.data() + static_cast<std::size_t>(i) * cols; }
};

PairTable preparePairs(const ValueTable& table) {
    PairTable t;
    t.rows = table.rows;
    t.cols = table.cols;
    const std::size_t cells = table.values.size();
    t.x.resize(cells);
    t.w.resize(cells);
    t.centred.assign(cells, 0.0);
    t.spread.assign(table.rows, 0.0);
    t.complete.assign(table.rows, 0);
    for (int i = 0; i < t.rows; ++i) {
        const double* v = table.row(i);
        bool complete = true;
        for (int c = 0; c < t.cols; ++c) {
            const bool present = v[c] != maxDouble;
            complete = complete && present;
            t.x[static_cast<std::size_t>(i) * t.cols + c] = present ? v[c] : 0.0;
            t.w[static_cast<std::size_t>(i) * t.cols + c] = present ? 1.0 : 0.0;
        }
        t.complete[i] = complete;
        (complete ? t.completeRows : t.otherRows).push_back(i);
        if (!complete || t.cols == 0) continue;
        // The same sums, in the same order, as the pairwise form over all columns.
        double sum = 0;
        for (int c = 0; c < t.cols; ++c) sum += v[c];
        const double mean = sum / t.cols;
        double* cRow = t.centred.data() + static_cast<std::size_t>(i) * t.cols;
        double s = 0;
        for (int c = 0; c < t.cols; ++c) {
            cRow[c] = v[c] - mean;
            s += cRow[c] * cRow[c];
        }
        t.spread[i] = s;
    }
    return t;
}

// r = Snm / sqrt(Smm * Snn), or why it is undefined. A pair with fewer than
// two common values or no spread in one row has no correlation; values so
// large that the sums overflow have none either.
inline PairFault finishPair(double k, double snn, double smm, double snm, double& r) {
    if (k < 2) return PairFault::FewPairs;
    if (snn == 0) return PairFault::FlatN;
    if (smm == 0) return PairFault::FlatM;
    r = snm / std::sqrt(smm * snn);
    return std::isfinite(r) ? PairFault::None : PairFault::Overflow;
}

// r of row i against the L rows ms, in the two-pass pairwise-complete form;
// the L pairs run side by side, each summing its columns in order.
template <int L>
void pairwiseBlock(const PairTable& t, int i, const int* ms, double* r, PairFault* fault) {
    const int cols = t.cols;
    const double* xn = t.xRow(i);
    const double* wn = t.wRow(i);
    const double* xm[L];
    const double* wm[L];
    double k[L], sn[L], sm[L];
    for (int l = 0; l < L; ++l) {
        xm[l] = t.xRow(ms[l]);
        wm[l] = t.wRow(ms[l]);
        k[l] = sn[l] = sm[l] = 0;
    }
    for (int c = 0; c < cols; ++c) {
        const double a = xn[c], wa = wn[c];
        for (int l = 0; l < L; ++l) {
            const double wb = wm[l][c];
            k[l] += wa * wb;
            sn[l] += a * wb;
            sm[l] += xm[l][c] * wa;
        }
    }
    double mn[L], mm[L], snn[L], smm[L], snm[L];
    for (int l = 0; l < L; ++l) {
        const double count = k[l] > 0 ? k[l] : 1; // no common column: r is refused below
        mn[l] = sn[l] / count;
        mm[l] = sm[l] / count;
        snn[l] = smm[l] = snm[l] = 0;
    }
    for (int c = 0; c < cols; ++c) {
        const double a = xn[c], wa = wn[c];
        for (int l = 0; l < L; ++l) {
            const double both = wa * wm[l][c];
            const double dn = (a - mn[l]) * both;
            const double dm = (xm[l][c] - mm[l]) * both;
            snn[l] += dn * dn;
            smm[l] += dm * dm;
            snm[l] += dm * dn;
        }
    }
    for (int l = 0; l < L; ++l) fault[l] = finishPair(k[l], snn[l], smm[l], snm[l], r[l]);
}

// r of the complete row i against the L complete rows ms, from their
// centred values and spreads.
template <int L>
void completeBlock(const PairTable& t, int i, const int* ms, double* r, PairFault* fault) {
    const int cols = t.cols;
    const double* cn = t.cRow(i);
    const double* cm[L];
    double s[L];
    for (int l = 0; l < L; ++l) {
        cm[l] = t.cRow(ms[l]);
        s[l] = 0;
    }
    for (int c = 0; c < cols; ++c)
        for (int l = 0; l < L; ++l) s[l] += cm[l][c] * cn[c];
    for (int l = 0; l < L; ++l)
        fault[l] = finishPair(cols, t.spread[i], t.spread[ms[l]], s[l], r[l]);
}

template <void (*Block4)(const PairTable&, int, const int*, double*, PairFault*),
          void (*Block1)(const PairTable&, int, const int*, double*, PairFault*)>
void runBlocks(const PairTable& t, int i, const int* ms, std::size_t count, double* r,
               PairFault* fault) {
    double rs[4];
    PairFault fs[4];
    std::size_t j = 0;
    for (; j + 4 <= count; j += 4) {
        Block4(t, i, ms + j, rs, fs);
        for (int l = 0; l < 4; ++l) {
            r[ms[j + l]] = rs[l];
            fault[ms[j + l]] = fs[l];
        }
    }
    for (; j < count; ++j) {
        Block1(t, i, ms + j, rs, fs);
        r[ms[j]] = rs[0];
        fault[ms[j]] = fs[0];
    }
}

// The rows of `list` below i.
std::size_t countBelow(const std::vector<int>& list, int i) {
    return static_cast<std::size_t>(std::lower_bound(list.begin(), list.end(), i) - list.begin());
}

// r of row i against every row m < i into r[m], with fault[m] telling why
// an r is undefined. `all` holds 0..rows-1.
void rowCorrelations(const PairTable& t, int i, const std::vector<int>& all, double* r,
                     PairFault* fault) {
    if (!t.complete[i]) {
        runBlocks<pairwiseBlock<4>, pairwiseBlock<1>>(t, i, all.data(),
                                                      static_cast<std::size_t>(i), r, fault);
        return;
    }
    runBlocks<completeBlock<4>, completeBlock<1>>(t, i, t.completeRows.data(),
                                                  countBelow(t.completeRows, i), r, fault);
    runBlocks<pairwiseBlock<4>, pairwiseBlock<1>>(t, i, t.otherRows.data(),
                                                  countBelow(t.otherRows, i), r, fault);
}

// The message of an undefined r of rows n and m (0-based) of the .src, whose
// lines are named in the origin where one is given.
std::string pairFaultText(const std::string& path, int n, int m, PairFault fault,
                          const SourceOrigin* origin = nullptr) {
    const std::string rowN = std::to_string(n + 1), rowM = std::to_string(m + 1);
    const auto line = [origin](int row) {
        return std::to_string(origin ? origin->lines[static_cast<std::size_t>(row)] : row + 2L);
    };
    std::string text = "Error: " + (origin ? origin->path : path) + ": the correlation of rows " +
                       rowM + " and " + rowN + " (lines " + line(m) + " and " + line(n) +
                       ") is undefined: ";
    switch (fault) {
    case PairFault::FewPairs: return text + "they have fewer than two values in common";
    case PairFault::FlatN: return text + "row " + rowN + " has no spread over their common values";
    case PairFault::FlatM: return text + "row " + rowM + " has no spread over their common values";
    case PairFault::Overflow: return text + "their values are too large";
    case PairFault::None: break;
    }
    return text;
}

// ---------------------------------------------------------------------------
// Encodings

float encodeRSquare(double r) { return static_cast<float>(r * r); }
float encodeR01(double r) { return static_cast<float>((r + 1) * 0.5); }
double sgn(double r) { return r > 0 ? 1.0 : (r < 0 ? -1.0 : 0.0); }
float encodeSignedRSquare(double r) { return static_cast<float>(sgn(r) * (r * r)); }
float encodeR11(double r) { return static_cast<float>(r); }
float encodeSignedRSquare01(double r) { return static_cast<float>((sgn(r) * (r * r) + 1) * 0.5); }

using Encoder = float (*)(double);

Encoder encoderOf(SimilarityCode code) {
    switch (code) {
    case SimilarityCode::RSquare: return encodeRSquare;
    case SimilarityCode::R01: return encodeR01;
    case SimilarityCode::SignedRSquare: return encodeSignedRSquare;
    case SimilarityCode::R11: return encodeR11;
    case SimilarityCode::SignedRSquare01: return encodeSignedRSquare01;
    }
    return encodeR11;
}

// ---------------------------------------------------------------------------
// The .mtx writer

// Line 1 of a project's .mtx names its source in the system's own path text,
// ".\p\p.src", as other tools reading the file expect.
std::string matrixTitle(const std::string& pDir, const std::string& mtxSrc) {
    std::string source = ".\\" + pDir + mtxSrc + ".src";
    for (char& c : source)
        if (c == '/') c = '\\';
    return "Kalvon Ver1.0, theMatrix file from " + source;
}

void writeMatrixHeader(LineWriter& out, const std::string& pDir, const std::string& mtxSrc,
                       int rows) {
    out.writeLine(matrixTitle(pDir, mtxSrc));
    out.writeLine("Rows:\t" + std::to_string(rows));
    out.writeLine("Cols:\t" + std::to_string(rows));
}

// One built row of the triangle, or the first m whose r is undefined.
struct BuiltRow {
    std::string text;
    int faultAt = -1;
    PairFault fault = PairFault::None;
};

// Builds the lines of rows i of [from, to) (0-based) into rows[i - from].
class RowBuilder {
public:
    RowBuilder(const PairTable& table, Encoder encode) : t_(table), encode_(encode) {
        all_.resize(t_.rows);
        for (int i = 0; i < t_.rows; ++i) all_[i] = i;
    }

    void build(int i, BuiltRow& out, std::vector<double>& r, std::vector<PairFault>& fault) const {
        r.resize(std::max(i, 1));
        fault.resize(std::max(i, 1));
        rowCorrelations(t_, i, all_, r.data(), fault.data());
        out.faultAt = -1;
        out.text.resize(static_cast<std::size_t>(i) * 18 + 1);
        char* p = out.text.data();
        for (int m = 0; m < i; ++m) {
            if (fault[m] != PairFault::None) {
                out.faultAt = m;
                out.fault = fault[m];
                return;
            }
            p = formatSingleTo(p, encode_(r[m]));
            *p++ = '\t';
        }
        *p++ = '1';
        out.text.resize(static_cast<std::size_t>(p - out.text.data()));
    }

private:
    const PairTable& t_;
    Encoder encode_;
    std::vector<int> all_;
};

// A batch is a few rows per thread (enough to balance the threads' load) and
// at most about this many bytes of text.
constexpr std::size_t kBatchBytes = std::size_t{24} << 20;
constexpr int kRowsPerThread = 8;

// The end of the batch of rows that starts at `from`.
int batchEnd(int from, int rows, unsigned threads) {
    const int most = std::min(rows, from + static_cast<int>(threads) * kRowsPerThread);
    std::size_t bytes = 0;
    int to = from;
    while (to < most && (to == from || bytes < kBatchBytes)) {
        bytes += static_cast<std::size_t>(to) * 11 + 3;
        ++to;
    }
    return to;
}

// Builds rows [from, to) into out[i - from] on `threads` workers of the
// shared pool, each taking the next row; every row's text depends on its
// row alone. The calling thread first runs `alongside` (the writing of the
// batch before), then joins the others. A worker's exception reaches the
// caller once every worker is done.
void buildRows(const RowBuilder& builder, std::vector<BuiltRow>& out, int from, int to,
               unsigned threads, const std::function<void(int)>& beforeRow,
               const std::function<void()>& alongside) {
    out.resize(static_cast<std::size_t>(to - from));
    std::atomic<int> next{from};
    // One chunk per worker; the pool runs chunk 0 on the calling thread.
    parallelFor(threads, static_cast<int>(threads), [&](std::size_t chunk, std::size_t) {
        if (chunk == 0 && alongside) alongside();
        std::vector<double> r;
        std::vector<PairFault> fault;
        for (int i = next++; i < to; i = next++) {
            if (beforeRow) beforeRow(i);
            builder.build(i, out[static_cast<std::size_t>(i - from)], r, fault);
        }
    });
}

// ---------------------------------------------------------------------------
// Project creation

constexpr const char* kNamePrompt = "How would you like your new project name?";
constexpr const char* kTakenPrompt =
    "The working directory already exists!\r\nPlease input another name for your new project?";
constexpr const char* kSourceFilter = "All Files (*.*)|*.*|Text Files(*.txt)|*.txt";

// True when the workspace holds a folder of that name in any case.
bool folderTaken(FileSystem& files, const std::string& root, const std::string& name) {
    const std::string wanted = toUpper(name);
    for (const std::string& folder : files.folders(root))
        if (toUpper(folder) == wanted) return true;
    return false;
}

// Why a project name cannot be used, or empty text when it can. "_" joins
// node names to their parents' and "/" separates folders; "^" separates the
// waiting nodes of a paused run, so such a run could never be resumed; a TAB
// separates the fields of the tree file, so such a tree could never be drawn,
// and the other control characters break the lines of the project's files.
std::string nameFault(const std::string& name) {
    if (name.find_first_of("_/") != std::string::npos)
        return "Error: a project name may not contain \"_\" or \"/\": " + name;
    if (name.find('^') != std::string::npos)
        return "Error: a project name may not contain \"^\", which separates the nodes of a "
               "paused run: " + name;
    for (const char ch : name) {
        const auto code = static_cast<unsigned char>(ch);
        if (code == '\t')
            return "Error: a project name may not contain a TAB, which separates the fields of "
                   "its tree file: " + name;
        if (code < 0x20 || code == 0x7f)
            return "Error: a project name may not contain a control character (code " +
                   std::to_string(code) + "): " + name;
    }
    return {};
}

// Asks until the name is new and usable; empty text when the user cancels.
std::string askProjectName(Workbench& wb) {
    std::string prompt = kNamePrompt;
    for (;;) {
        std::string name = wb.platform.inputBox(prompt);
        if (name.empty()) return name;
        if (const std::string fault = nameFault(name); !fault.empty()) {
            wb.platform.messageBox(fault);
            continue;
        }
        if (folderTaken(wb.files(), wb.RootDir, name)) {
            prompt = kTakenPrompt;
            continue;
        }
        return name;
    }
}

// Checks the source before anything is written: a header line, at least one
// data line and no more than a row id can number.
void checkSourceRows(FileSystem& files, const std::string& source) {
    LineReader reader(files, source);
    std::string line;
    if (!reader.next(line)) throw KalvonError("Error: " + source + " is empty");
    long rows = 0;
    while (reader.next(line) && !line.empty()) ++rows;
    if (rows == 0) throw KalvonError("Error: " + source + " has no data lines");
    if (rows > kMaxRows)
        throw KalvonError("Error: " + source + " has " + std::to_string(rows) +
                          " data lines; a project holds at most " + std::to_string(kMaxRows) +
                          " rows");
}

void makeProjectFolder(FileSystem& files, const std::string& path) {
    if (files.exists(path))
        throw KalvonError("Error: cannot make the project folder " + path + ": " +
                          (files.isDirectory(path) ? "a folder of that name exists"
                                                   : "a file of that name exists"));
    files.makeDir(path);
}

// Writes name.src and name.ano from the source table, whose data end at the
// first empty line; returns where each .src row stands in the source table.
SourceOrigin writeSourceFiles(FileSystem& files, const std::string& source,
                              const std::string& folder, const std::string& name) {
    LineReader in(files, source);
    LineWriter src(files, folder + name + ".src");
    LineWriter ano(files, folder + name + ".ano");
    std::string line, out;
    std::vector<std::string_view> fields;
    in.next(line);
    splitViews(line, '\t', fields);
    out = "id";
    for (std::size_t j = 3; j < fields.size(); ++j) (out += '\t') += fields[j];
    src.writeLine(out);
    ano.writeLine("id\tclass\tname\tanotation");
    // The values follow the name, class and annotation there.
    SourceOrigin origin{source, {}, 3};
    long i = 0;
    while (in.next(line) && !line.empty()) {
        splitViews(line, '\t', fields);
        if (fields.size() < 4)
            throw KalvonError("Error: " + source + ", line " + std::to_string(in.lineNumber()) +
                              ": a data line needs at least 4 fields, the line has " +
                              std::to_string(fields.size()));
        const std::string id = std::to_string(++i);
        out = id;
        for (std::size_t j = 3; j < fields.size(); ++j) (out += '\t') += fields[j];
        src.writeLine(out);
        out = id;
        for (std::size_t j : {1, 0, 2}) (out += '\t') += fields[j];
        ano.writeLine(out);
        origin.lines.push_back(in.lineNumber());
    }
    src.close();
    ano.close();
    return origin;
}

} // namespace

SimilarityCode similarityCode(int rorr2) {
    if (rorr2 < 0 || rorr2 > 4)
        throw KalvonError("Error: unknown similarity code " + std::to_string(rorr2));
    return static_cast<SimilarityCode>(rorr2);
}

float similarityValue(SimilarityCode code, double r) { return encoderOf(code)(r); }

void CreateMTX(Workbench& wb, const std::string& mtxSrc, const std::string& pDir, int rorr2,
               unsigned threads) {
    MatrixBuildOptions options;
    options.threads = threads;
    CreateMTX(wb, mtxSrc, pDir, rorr2, options);
}

void CreateMTX(Workbench& wb, const std::string& mtxSrc, const std::string& pDir, int rorr2,
               const MatrixBuildOptions& options) {
    const Encoder encode = encoderOf(similarityCode(rorr2));
    const std::string base = wb.RootDir + pDir + mtxSrc;
    const std::string srcPath = base + ".src";
    const PairTable table = preparePairs(readValueTable(wb.files(), srcPath, options.origin));
    const int rows = table.rows;
    const RowBuilder builder(table, encode);
    const unsigned threads = workerCount(options.threads);
    const SourceOrigin* origin = matching(options.origin, static_cast<std::size_t>(rows));

    LineWriter out(wb.files(), base + ".mtx");
    writeMatrixHeader(out, pDir, mtxSrc, rows);
    const std::string ofRows = "/" + std::to_string(rows);

    // The workers build the next batch while this thread reports and writes
    // the current one, in row order.
    std::vector<BuiltRow> current, ahead;
    int from = 0, to = batchEnd(0, rows, threads);
    try {
        buildRows(builder, current, from, to, threads, options.beforeRow, nullptr);
        while (from < rows) {
            int faultRow = -1;
            for (int i = from; i < to && faultRow < 0; ++i)
                if (current[i - from].faultAt >= 0) faultRow = i;
            const int nextTo = faultRow < 0 ? batchEnd(to, rows, threads) : to;
            auto writeCurrent = [&] {
                for (int i = from; i < to; ++i) {
                    wb.platform.setStatus(2, "Creating.. " + std::to_string(i + 1) + ofRows);
                    const BuiltRow& row = current[i - from];
                    if (i == faultRow)
                        throw KalvonError(
                            pairFaultText(srcPath, i, row.faultAt, row.fault, origin));
                    out.writeLine(row.text);
                }
            };
            if (nextTo > to) buildRows(builder, ahead, to, nextTo, threads, options.beforeRow, writeCurrent);
            else writeCurrent();
            std::swap(current, ahead);
            from = to;
            to = nextTo;
        }
    } catch (const std::bad_alloc&) {
        throw KalvonError("Error: not enough memory to compute the similarity matrix of " +
                          std::to_string(rows) + " rows of " + srcPath);
    }
    out.close();
}

void CreateMTX2(Workbench& wb, const std::string& mtxSrc, const std::string& pDir) {
    const std::string base = wb.RootDir + pDir + mtxSrc;
    const std::string srcPath = base + ".src";
    const PairTable table = preparePairs(readValueTable(wb.files(), srcPath));
    const int rows = table.rows;
    LineWriter out(wb.files(), base + ".mtx");
    writeMatrixHeader(out, pDir, mtxSrc, rows);
    std::string line;
    for (int n = 0; n < rows; ++n) {
        const double done = static_cast<double>(n + 1) * (n + 1) / rows;
        wb.platform.setStatus(2, "MTX: " + formatDouble(done) + "/" + std::to_string(rows));
        line.clear();
        for (int m = 0; m < rows; ++m) {
            double r = 0;
            PairFault fault;
            pairwiseBlock<1>(table, n, &m, &r, &fault);
            if (fault != PairFault::None) throw KalvonError(pairFaultText(srcPath, n, m, fault));
            if (m > 0) line += '\t';
            line += m == 0 ? formatDouble(r * r) : formatSingle(static_cast<float>(r * r));
        }
        out.writeLine(line);
    }
    out.close();
}

void CreateNewProject(Workbench& wb, int code) {
    similarityCode(code); // a bad code is refused before anything is asked
    FileDialogRequest request;
    request.filter = kSourceFilter;
    request.filterIndex = 2;
    request.flags = 4;
    const std::string source = wb.platform.openFileDialog(request).value_or("");
    if (source.empty()) return;
    const std::string name = askProjectName(wb);
    if (name.empty()) return;

    checkSourceRows(wb.files(), source);
    const std::string folder = wb.RootDir + name + "/";
    makeProjectFolder(wb.files(), wb.RootDir + name);
    wb.platform.setStatus(2, "Creating Src File..");
    const SourceOrigin origin = writeSourceFiles(wb.files(), source, folder, name);
    // The user mends the table they chose, not the copy made of it.
    MatrixBuildOptions options;
    options.origin = &origin;
    CreateMTX(wb, name, name + "/", code, options);

    // The windows show the last project's tree, which must not stand under
    // the new project's name.
    wb.platform.closeChildWindows();
    wb.ProjDir = name + "/";
    initFiles(wb, name);
    LoadMatrix(wb);
}

void RSquare_Click(Workbench& wb) { CreateNewProject(wb, 0); }
void R01_Click(Workbench& wb) { CreateNewProject(wb, 1); }
void r2_11_Click(Workbench& wb) { CreateNewProject(wb, 2); }
void R11_Click(Workbench& wb) { CreateNewProject(wb, 3); }
void r2_01_Click(Workbench& wb) { CreateNewProject(wb, 4); }

} // namespace kalvon

#include "commands/TreeLearning.h"

#include "commands/ProjectCommands.h"
#include "engine/TreeDriver.h"
#include "platform/ClockText.h"
#include "platform/Error.h"
#include "platform/HeldFiles.h"
#include "platform/NumberText.h"
#include "platform/ParallelFor.h"
#include "platform/TextFile.h"
#include "project/Correlation.h"
#include "project/ProjectFiles.h"
#include "project/SourceTable.h"
#include "treeview/TreeDrawing.h"

#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kalvon {

std::string iToStr(Platform& platform, long long inum, int digits) {
    if (inum < 0) {
        platform.messageBox("Error: negative value");
        return {};
    }
    int c = 1;
    for (long long rest = inum / 10; rest > 0; rest /= 10) ++c;
    return std::string(c < digits ? digits - c : 0, '0') + formatInt(inum);
}

namespace {

// The row ids (field 0) of a node's .src, after its header line.
std::vector<int> readNodeIds(FileSystem& files, const std::string& path, int rowCount) {
    const SourceTable table = readSourceTable(files, path, SourceCells::Skip);
    std::vector<int> ids;
    for (std::size_t r = 0; r < table.rows(); ++r) {
        const std::string& field0 = table.ids[r];
        const auto id = rowId(field0);
        if (!id)
            throw KalvonError("Error: the row id \"" + field0 + "\" in line " +
                              formatInt(table.lines[r]) + " of " + path + " is not a number");
        if (*id < 1 || *id > rowCount)
            throw KalvonError("Error: the row id " + formatInt(*id) + " in line " +
                              formatInt(table.lines[r]) + " of " + path +
                              " is outside the matrix of " + formatInt(rowCount) + " rows");
        ids.push_back(*id);
    }
    return ids;
}

double meanScore(const std::vector<int>& ids, const std::function<double(int)>& score) {
    double sum = 0;
    for (int id : ids) sum += score(id);
    return sum / static_cast<double>(ids.size());
}

} // namespace

TreePlacement descendTree(FileSystem& files, const std::string& dir, const std::string& root, int rowCount,
                          const std::function<double(int)>& score, const ChildLookup& children) {
    std::string cur = root;
    // Every step of a real tree goes one level down; a hand-made tree that
    // names an ancestor as a child would otherwise walk for ever.
    for (long steps = 0; steps <= 2L * rowCount + 2; ++steps) {
        const auto kids = children(cur);
        if (!kids) {
            // A node never split (a paused run, or a tree drawn from elsewhere):
            // its best row stands for it.
            const std::string path = dir + cur + ".src";
            const std::vector<int> ids = readNodeIds(files, path, rowCount);
            if (ids.empty()) throw KalvonError("Error: " + path + " holds no rows");
            TreePlacement p{cur, ids.front(), static_cast<int>(ids.size()), {}};
            double best = score(ids.front());
            for (std::size_t i = 1; i < ids.size(); ++i) {
                const double s = score(ids[i]);
                if (s >= best) {
                    best = s;
                    p.id = ids[i];
                }
            }
            return p;
        }
        const std::vector<int> ids1 = readNodeIds(files, dir + kids->first + ".src", rowCount);
        const std::vector<int> ids2 = readNodeIds(files, dir + kids->second + ".src", rowCount);
        if (ids1.empty() && ids2.empty())
            throw KalvonError("Error: both children of " + cur + " hold no rows");
        // An empty side has no mean; the other side wins. Equal means go to
        // the second child.
        const bool first = !ids1.empty() &&
                           (ids2.empty() || meanScore(ids1, score) > meanScore(ids2, score));
        const std::vector<int>& ids = first ? ids1 : ids2;
        cur = first ? kids->first : kids->second;
        if (ids.size() == 1) return TreePlacement{cur, ids.front(), 1, {}};
    }
    throw KalvonError("Error: the tree of " + root + " loops at node " + cur);
}

namespace {

// Field 1 (class) of the first line of an annotation file whose field 0 is
// id. headerLines lines at the top are skipped.
std::string classOfRow(FileSystem& files, const std::string& path, int id, int headerLines) {
    LineReader reader(files, path);
    std::string line;
    while (reader.next(line)) {
        if (reader.lineNumber() <= headerLines) continue;
        const std::vector<std::string> fields = split(line, '\t');
        const auto idOfLine = rowId(fields[0]);
        if (!idOfLine)
            throw KalvonError("Error: the row id \"" + fields[0] + "\" in line " +
                              formatInt(reader.lineNumber()) + " of " + path +
                              " is not a number");
        if (*idOfLine != id) continue;
        if (fields.size() < 2)
            throw KalvonError("Error: line " + formatInt(reader.lineNumber()) + " of " + path +
                              " has no class field");
        return fields[1];
    }
    throw KalvonError("Error: " + path + " has no line for row " + formatInt(id));
}

// Fields 0 and 1 of the first line of a one-row node's annotation file.
std::vector<std::string> firstAnnotation(FileSystem& files, const std::string& path) {
    LineReader reader(files, path);
    std::string line;
    if (!reader.next(line)) throw KalvonError("Error: " + path + " is empty");
    std::vector<std::string> fields = split(line, '\t');
    if (fields.size() < 2)
        throw KalvonError("Error: line 1 of " + path + " has no class field");
    return fields;
}

// The class of the row a descent reached. A proper leaf names it in the first
// line of its own .ano; a node never split, or a root without an .ano of its
// own (a leave-one-out run), is looked up by row id, in the project's
// annotation file when the node has none.
std::string placedClass(const Workbench& wb, FileSystem& files, const std::string& root, const TreePlacement& p,
                        int* anoId) {
    const std::string dir = wb.RootDir + wb.ProjDir;
    if (p.nodeRows == 1 && p.node != root) {
        const std::vector<std::string> fields = firstAnnotation(files, dir + p.node + ".ano");
        if (anoId) {
            const auto id = rowId(fields[0]);
            if (!id)
                throw KalvonError("Error: the row id \"" + fields[0] + "\" in line 1 of " + dir +
                                  p.node + ".ano is not a number");
            *anoId = *id;
        }
        return fields[1];
    }
    if (anoId) *anoId = p.id;
    if (p.node != root && filePresent(files, dir, p.node + ".ano"))
        return classOfRow(files, dir + p.node + ".ano", p.id, 0);
    return classOfRow(files, dir + wb.theAnoFile, p.id, 1);
}

} // namespace

TreePlacement placeRow(Workbench& wb, const std::string& tssName, int obj) {
    return placeRow(wb, wb.files(), tssName, obj);
}

TreePlacement placeRow(const Workbench& wb, FileSystem& files, const std::string& tssName, int obj) {
    const SimMatrix& m = wb.simMatrix;
    if (obj < 1 || obj > m.size())
        throw KalvonError("Error: row " + formatInt(obj) + " is outside the matrix of " +
                          formatInt(m.size()) + " rows");
    const std::string dir = wb.RootDir + wb.ProjDir;
    const float* similarities = m.row(obj);
    TreePlacement p = descendTree(files,
        dir, tssName, m.size(), [similarities](int id) { return double(similarities[id - 1]); },
        [&dir, &files](const std::string& node) -> std::optional<std::pair<std::string, std::string>> {
            if (!filePresent(files, dir, node + "_1.src")) return std::nullopt;
            return std::make_pair(node + "_1", node + "_2");
        });
    int id = 0;
    p.className = placedClass(wb, files, tssName, p, &id);
    p.id = id;
    return p;
}

std::string unsplitNote(const TreePlacement& p) {
    return "the node " + p.node + " of " + formatInt(p.nodeRows) +
           " rows was never split; took its most similar row " + formatInt(p.id);
}

namespace {

// The project must be open with its matrix loaded; otherwise the user is sent
// to Open Project, as the analysis commands do.
bool requireProject(Workbench& wb) {
    if (projectInitialised(wb) && wb.simMatrix.loaded()) return true;
    wb.platform.messageBox("Project is not Initialzed.\r\nPlease choose one!");
    OpenProject_Click(wb);
    return false;
}

// Refuses a project .src whose data rows are not as many as the matrix has
// rows.
void requireMatrixRows(const Workbench& wb, const std::string& path, std::size_t rows) {
    const int n = wb.simMatrix.size();
    if (static_cast<long long>(rows) != n)
        throw KalvonError("Error: " + path + " holds " + formatInt(static_cast<long long>(rows)) +
                          " rows, but the matrix has " + formatInt(n));
}

// The project's .src lines, among which every run's are chosen: the
// header, then row k at line k.
struct ProjectSource {
    std::string path;
    NodeLines lines;
};

ProjectSource readProjectSource(const Workbench& wb) {
    std::string path = wb.RootDir + wb.ProjDir + wb.srcFile + ".src";
    std::vector<std::string> lines = readLines(wb.files(), path);
    if (lines.empty()) throw KalvonError("Error: " + path + " is empty");
    requireMatrixRows(wb, path, lines.size() - 1);
    return {std::move(path), NodeLines(std::move(lines))};
}

// The project's .src as one table of numbers, read once for every test row.
SourceTable readProjectTable(const Workbench& wb) {
    const std::string path = wb.RootDir + wb.ProjDir + wb.srcFile + ".src";
    SourceTable table = readSourceTable(wb.files(), path);
    requireMatrixRows(wb, path, table.rows());
    return table;
}

// The values of a test row (fields from 2 on): maxDouble where a field is
// empty or no number; the fields that are no number are listed.
struct TestValues {
    std::vector<double> values;
    std::vector<std::size_t> notNumbers;
};

TestValues testValues(const std::vector<std::string>& fields) {
    TestValues t;
    t.values.assign(fields.size() - 2, maxDouble);
    for (std::size_t i = 0; i < t.values.size(); ++i) {
        const std::string& field = fields[i + 2];
        if (field.empty()) continue;
        if (const auto value = tryParseDouble(field)) t.values[i] = *value;
        else t.notNumbers.push_back(i);
    }
    return t;
}

// getCorrel of the test row's fields from 2 on and the fields from 1 on of
// row r of the project's table, on the values both already hold: the same
// boxes, the same failures in the same order (the project row's first, a test
// field only where the project row holds a value beside it), the same r.
double correlationWith(Platform& platform, const TestValues& test, const std::vector<std::string>& fields,
                       const SourceTable& source, std::size_t r) {
    checkSliceBalance(platform, static_cast<int>(fields.size()) - 1, 2,
                      static_cast<int>(source.fieldCounts[r]) - 1, 1);
    // A field that is no number fails here as it fails getCorrel's conversion.
    const std::size_t columns = source.columns;
    const auto bad = source.notNumbers.lower_bound(r * columns);
    if (bad != source.notNumbers.end() && bad->first < (r + 1) * columns) parseDouble(bad->second);
    const std::span<const double> row(source.row(r), columns);
    for (std::size_t i : test.notNumbers)
        if (row[i] != maxDouble) parseDouble(fields[i + 2]);
    return correlOfPresent(test.values, row);
}

} // namespace

void testSet_Click(Workbench& wb) {
    if (!requireProject(wb)) return;
    const int n = wb.simMatrix.size();
    // An empty table is the drawing of a one-row root, which is that row's
    // tree whatever was drawn, or no drawing at all (none yet, or one a run
    // of the project has rewritten the files of); any other tree must be the
    // project's own.
    const std::string drawIt = "; Open Project draws the tree of " + wb.srcFile;
    if (wb.TreeStn.empty() && n != 1)
        throw KalvonError("Error: no tree of " + wb.srcFile + " is drawn" + drawIt);
    if (!wb.TreeStn.empty() && wb.TreeStn.front().node != wb.srcFile)
        throw KalvonError("Error: the tree drawn last is not the tree of " + wb.srcFile + drawIt);

    const std::string path = OpenFile(wb, "Test set", "(*.tst)|*.tst");
    if (path.empty()) return;

    const SourceTable source = readProjectTable(wb);
    const std::size_t s = source.columns;

    LineReader test(wb.files(), path);
    LineWriter out(wb.files(), path + ".out");
    out.writeLine("id\tclass");
    std::string line;
    if (!test.next(line)) throw KalvonError("Error: the test set " + path + " is empty");
    const std::size_t headerFields = split(line, '\t').size();
    if (headerFields - 1 != s + 1) {
        wb.platform.messageBox("Warning: unbalanced numbers of data for comparison! " +
                               formatInt(static_cast<long long>(s)));
        out.close();
        return;
    }

    const std::string dir = wb.RootDir + wb.ProjDir;
    std::vector<double> correlations(n + 1);
    const auto score = [&correlations](int id) { return correlations[id]; };
    const ChildLookup children =
        [&wb](const std::string& node) -> std::optional<std::pair<std::string, std::string>> {
        const std::vector<std::string> names = split(getNextNodes(wb.TreeStn, node), '^');
        if (names.size() < 3) return std::nullopt;
        return std::make_pair(names[1], names[2]);
    };
    while (test.next(line)) {
        if (line.empty()) continue;
        const std::vector<std::string> fields = split(line, '\t');
        const std::string where = " in line " + formatInt(test.lineNumber()) + " of " + path;
        // A short or long row would be reported once per project row.
        if (fields.size() != headerFields)
            throw KalvonError("Error: " + formatInt(fields.size()) + " fields" + where +
                              ", the header has " + formatInt(headerFields));
        const std::string status = "Classifying... (" + fields[0] + ")";
        wb.platform.setStatus(2, status);
        try {
            const TestValues values = testValues(fields);
            for (int row = 1; row <= n; ++row)
                correlations[row] = correlationWith(wb.platform, values, fields, source, row - 1);
        } catch (const KalvonError& e) {
            throw KalvonError(e.what() + where);
        }
        TreePlacement p = descendTree(wb.files(), dir, wb.srcFile, n, score, children);
        p.className = placedClass(wb, wb.files(), wb.srcFile, p, nullptr);
        if (p.nodeRows > 1) wb.platform.setStatus(2, status + ": " + unsplitNote(p));
        out.writeLine(fields[0] + "\t" + p.className + "\t" + formatInt(p.id));
    }
    out.close();
}

namespace {

// Deletes every file of the leave-one-out runs, with one look at the folder:
// each run's own files (run & ".") and its nodes' (run & "_"). A plain
// run & "*" would also take the files of run & "0" (proj-100 and proj-1000),
// and a pattern would read wildcard characters in the project's name.
void deleteRunFiles(FileSystem& files, const std::string& dir, const std::vector<std::string>& runs) {
    const std::unordered_set<std::string_view> named(runs.begin(), runs.end());
    for (const std::string& name : files.list(dir))
        for (std::size_t at = 0; (at = name.find_first_of("._", at + 1)) != std::string::npos;)
            if (named.contains(std::string_view(name).substr(0, at))) {
                deleteFile(files, dir + name);
                break;
            }
}

// Deleting a finished run's files costs about as much as building its tree,
// and no later run touches them (their names begin with the run's own), so
// they are found and deleted on the pool, as work for later, while the next
// run is built, and the memory that held the others is freed there too. A
// failure reaches the user before the next line of the report.
class BackgroundDeletion {
public:
    BackgroundDeletion() = default;
    BackgroundDeletion(const BackgroundDeletion&) = delete;
    BackgroundDeletion& operator=(const BackgroundDeletion&) = delete;
    ~BackgroundDeletion() {
        try {
            wait();
        } catch (...) {
            // Only reached while another failure is on its way to the user.
        }
    }

    // Deletes the files of `run` in dir, and drops the memory of its hold,
    // which no command may see any more.
    void start(FileSystem& files, std::string dir, std::string run,
               std::unique_ptr<HeldFiles> held) {
        wait();
        pending_ = startLaterTask([&files, dir = std::move(dir), run = std::move(run),
                                   held = std::shared_ptr<HeldFiles>(std::move(held))]() mutable {
            // Dropped here, not with the task's state, which the command
            // thread releases.
            const std::shared_ptr<HeldFiles> doomed = std::move(held);
            deleteRunFiles(files, dir, {run});
        });
    }
    // Rethrows the failure of the deletion under way.
    void wait() {
        if (const std::shared_ptr<Task> pending = std::move(pending_)) waitFor(*pending);
    }

private:
    std::shared_ptr<Task> pending_;
};

// The class of every row 1..n: field 1 of the first line after the header of
// the project's annotation file whose field 0 is the row id.
std::vector<std::string> trueClasses(const Workbench& wb, int n) {
    const std::string path = wb.RootDir + wb.ProjDir + wb.theAnoFile;
    std::vector<std::string> classes(n + 1);
    std::vector<char> found(n + 1, 0);
    LineReader reader(wb.files(), path);
    std::string line;
    reader.next(line);
    while (reader.next(line)) {
        const std::vector<std::string> fields = split(line, '\t');
        const auto id = rowId(fields[0]);
        if (!id)
            throw KalvonError("Error: the row id \"" + fields[0] + "\" in line " +
                              formatInt(reader.lineNumber()) + " of " + path + " is not a number");
        if (*id < 1 || *id > n || found[*id]) continue;
        if (fields.size() < 2)
            throw KalvonError("Error: line " + formatInt(reader.lineNumber()) + " of " + path +
                              " has no class field");
        classes[*id] = fields[1];
        found[*id] = 1;
    }
    for (int k = 1; k <= n; ++k)
        if (!found[k]) throw KalvonError("Error: " + path + " has no line for row " + formatInt(k));
    return classes;
}

// The place of a run's left-out row in the run's tree, found on the pool
// while the command thread draws the tree: both only read the run's files,
// and the placing touches neither the platform nor the workbench's state.
// A failure of the drawing comes first, as it would one after the other.
class Placing {
public:
    Placing(const Workbench& wb, FileSystem& files, std::string run, int row)
        : task_(startTask([this, &wb, &files, run = std::move(run), row] {
              placement_ = placeRow(wb, files, run, row);
          })) {}
    ~Placing() {
        if (!task_) return;
        try {
            waitFor(*task_);
        } catch (...) {
            // Only reached while another failure is on its way to the user.
        }
    }
    Placing(const Placing&) = delete;
    Placing& operator=(const Placing&) = delete;

    // Rethrows the failure of the placing.
    TreePlacement result() {
        const std::shared_ptr<Task> task = std::move(task_);
        waitFor(*task);
        return std::move(placement_);
    }

private:
    TreePlacement placement_; // written by the task alone until it is done
    std::shared_ptr<Task> task_;
};

// One leave-one-out run's hold on the folder, which holds no file of the
// run when it begins: however the run ends, it leaves none behind. The
// folder is the one of the files in force when it begins.
class RunScope {
public:
    RunScope(FileSystem& files, std::string dir, std::string run)
        : files_(files), dir_(std::move(dir)), run_(std::move(run)) {}
    // The normal end: the run's files, those on the disk and those held, go
    // to the deletion, which reports a file that cannot be deleted.
    void finish(BackgroundDeletion& deletion, std::unique_ptr<HeldFiles> held) {
        done_ = true;
        deletion.start(files_, dir_, run_, std::move(held));
    }
    ~RunScope() {
        if (done_) return;
        try {
            deleteRunFiles(files_, dir_, {run_});
        } catch (const KalvonError&) {
            // The failure already on its way to the user matters more.
        }
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    FileSystem& files_;
    std::string dir_, run_;
    bool done_ = false;
};

// Where a leave-one-out run put its left-out row, and whether it paused.
struct LeftOut {
    TreePlacement placement;
    bool paused = false;
};

// The run that leaves row k out, through its own files: its tree, drawn
// while the row is placed in it. Every completed run draws its tree; only
// the last drawing is the user's, so only it may stop the command for the
// canvas box. A paused run draws nothing; the last run's tree is drawn all
// the same.
LeftOut leaveOut(Workbench& wb, FileSystem& files, const std::string& run, int k, bool last,
                 RunSuccession& succession) {
    wb.RebuildTree = false;
    const bool paused = RunOrvandel(wb, run, files, succession) == RunEnd::Paused;
    Placing placing(wb, files, run, k);
    if (!paused || last) {
        wb.platform.closeChildWindows();
        DrawTree(wb, files, run, DrawOptions{!last, succession.idle()});
    }
    return {placing.result(), paused};
}

} // namespace

void LOOCV_Click(Workbench& wb) { leaveOneOut(wb, kHeldFilesBudget); }

void leaveOneOut(Workbench& wb, std::size_t heldBudget, const RunOptions& options) {
    if (!requireProject(wb)) return;
    Platform& platform = wb.platform;
    if (platform.messageBox("Run Leave-one-out Cross-Validation for " + wb.srcFile + "?",
                            Buttons::OKCancel) == Answer::Cancel)
        return;

    const int n = wb.simMatrix.size();
    const ProjectSource source = readProjectSource(wb);
    const std::vector<std::string> classes = trueClasses(wb, n);
    const std::string dir = wb.RootDir + wb.ProjDir;

    LineWriter report(wb.files(), dir + wb.srcFile + ".loo");
    report.writeLine("Leave-one-out Cross-validation for " + wb.srcFile + ", " +
                     dateTimeText(platform.now()));
    int correct = 0;
    BackgroundDeletion deletion;
    // The .src lines of the run that leaves row k out.
    const auto runSource = [&project = source.lines, n](int k) {
        std::vector<std::uint32_t> at;
        at.reserve(static_cast<std::size_t>(n));
        for (int line = 0; line <= n; ++line)
            if (line != k) at.push_back(static_cast<std::uint32_t>(line));
        return std::make_shared<const NodeLines>(project, std::move(at));
    };
    // Each run's first nodes are scored while the run before ends, and every
    // run's rows are the project's, parsed once.
    auto projectRows = std::make_shared<ParsedRows>();
    parseSourceTable(source.path, source.lines, SourceCells::Read, projectRows.get());
    // The runs' files are deleted unread but for the .src and .ano files of
    // the descent and the tree file: the split reports are not written.
    RunOptions runOptions = options;
    runOptions.splitReports = false;
    RunSuccession succession(wb, wb.files(), std::move(projectRows), runOptions);
    // No run may meet a file of its name in the folder: a node file left by
    // a command stopped midway would mislead its descent.
    std::vector<std::string> runs;
    for (int k = 1; k <= n; ++k) runs.push_back(wb.srcFile + "-" + iToStr(platform, k, 3));
    deleteRunFiles(wb.files(), dir, runs);
    std::shared_ptr<const NodeLines> lines = runSource(1);
    for (int k = 1; k <= n; ++k) {
        const std::string& run = runs[static_cast<std::size_t>(k - 1)];
        RunScope scope(wb.files(), dir, run);
        // No one sees a run's files but the run and its descent, and creating
        // and deleting some thousand files per run cost more than its tree.
        auto held = std::make_unique<HeldFiles>(
            wb.files(), std::vector<std::string>{dir + run + ".", dir + run + "_"}, heldBudget);
        writeNodeLines(*held, dir + run + ".src", *lines);
        const std::string& left = source.lines[static_cast<std::size_t>(k)];
        if (rowId(std::string_view(left).substr(0, left.find('\t'))) != k)
            platform.messageBox("Error in File structure");

        std::shared_ptr<const NodeLines> next;
        if (k < n) next = runSource(k + 1);
        succession.follow(k < n ? runs[static_cast<std::size_t>(k)] : std::string(), next);
        const auto [p, paused] = leaveOut(wb, *held, run, k, k == n, succession);
        if (p.nodeRows > 1) platform.setStatus(2, run + ": " + unsplitNote(p));
        const bool hit = p.className == classes[k];
        if (hit) ++correct;
        deletion.wait();
        report.writeLine(formatInt(k) + "\t" + classes[k] + "\t" + p.className + "\t" +
                         formatInt(p.id) + "\t" + (hit ? "+" : "Error") +
                         (paused ? " (paused)" : ""));
        scope.finish(deletion, std::move(held));
        lines = std::move(next);
    }
    deletion.wait();
    report.writeLine("Correct Classification: " + formatInt(correct) + "/" + formatInt(n));
    report.close();
}

} // namespace kalvon

// The two faces of the program side by side on the same work: the scripted
// front end (`kalvon --script`) and the desktop (its Qt windows, offscreen).
//
// First, creation of a project from a table of planted clusters (Pearson
// 0 - 1) and a Kalvon Analysis of the whole set, with a Kalvon.cfg that lifts
// TreeDepth and HowLong so that the tree grows to its end. Then
// leave-one-out cross-validation of smaller tables at the built-in settings,
// whose memory should not grow with the rows. Per face and run it prints the
// seconds (and the processor seconds of all its threads, which a shared
// machine's load disturbs less), the peak resident size of the process, the
// lines of its result (a tree's splits, with its depth) and the size of the
// script's transcript; the two faces' results must be equal byte for byte.
//
//   bench_faces [--rows=10000] [--columns=40] [--runs=1] [--loo=100,200,400]
//               [--kalvon=PATH]
//
// --rows=0 leaves the analysis out, a bare --loo= leave-one-out; --kalvon
// names another build's program for the script face.
//
// Each run is a child process started afresh (the script face is the kalvon
// binary itself, its transcript written to a file; the desktop face is this
// program again, driving the main window through its menu actions and
// answering its dialogs as the script's lines say), so each peak is the
// process's own: the kernel's peak of the child, which cannot be below what
// this program held when it started the child (printed as the floor). The
// faces alternate run by run; with several runs the medians close each part.
//
//   bench_faces --desktop SCRIPT   (the desktop face, in the current folder)

#include "BenchSupport.h"
#include "app/MainWindow.h"
#include "platform/NumberText.h"
#include "platform/ParallelFor.h"
#include "platform/TextFile.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace kalvon;
namespace fs = std::filesystem;

// ---- The desktop face -------------------------------------------------------

// Answers the main window's dialogs as the script's queued answers say, and
// an OK-only box with OK, as the scripted front end does; a dialog without an
// answer is rejected and noted.
class DialogAnswers {
public:
    DialogAnswers() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(5);
    }
    std::deque<QString> files, inputs;
    std::deque<QMessageBox::StandardButton> buttons;
    QStringList unanswered;

private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal == last_) return;
        last_ = modal;
        if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && !files.empty()) {
            dialog->selectFile(files.front());
            files.pop_front();
            QMetaObject::invokeMethod(dialog, "accept");
        } else if (auto* input = qobject_cast<QInputDialog*>(modal); input && !inputs.empty()) {
            input->setTextValue(inputs.front());
            inputs.pop_front();
            input->accept();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (box->standardButtons() == QMessageBox::Ok) {
                box->button(QMessageBox::Ok)->click();
            } else if (!buttons.empty() && box->button(buttons.front())) {
                box->button(buttons.front())->click();
                buttons.pop_front();
            } else {
                unanswered << box->text();
                box->reject();
            }
        } else {
            unanswered << modal->metaObject()->className();
            if (auto* other = qobject_cast<QDialog*>(modal)) other->reject();
        }
    }

    QTimer timer_;
    QPointer<QWidget> last_;
};

// Plays the script's "file", "input", "button" and "menu" lines on the main
// window; 0 when every dialog had its answer.
int driveDesktop(const char* scriptPath) {
    // As the desktop's main starts.
    boundRetainedMemory();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_faces";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    MainWindow window;
    window.show();
    QApplication::processEvents();
    DialogAnswers answers;
    for (const std::string& line : readLines(diskFiles(), scriptPath)) {
        const auto space = line.find(' ');
        const std::string word = line.substr(0, space);
        const QString rest = QString::fromStdString(space == std::string::npos ? "" : line.substr(space + 1));
        if (word == "file") answers.files.push_back(rest);
        else if (word == "input") answers.inputs.push_back(rest);
        else if (word == "button")
            answers.buttons.push_back(rest == "Yes"  ? QMessageBox::Yes
                                      : rest == "No" ? QMessageBox::No
                                      : rest == "OK" ? QMessageBox::Ok
                                                     : QMessageBox::Cancel);
        else if (word == "menu") {
            auto* action = window.findChild<QAction*>(rest);
            if (!action) {
                std::printf("no menu item %s\n", line.c_str());
                return 1;
            }
            action->trigger();
            QApplication::processEvents();
        }
    }
    for (const QString& text : answers.unanswered) std::printf("unanswered: %s\n", text.toStdString().c_str());
    return answers.unanswered.isEmpty() ? 0 : 1;
}

// ---- The bench ----------------------------------------------------------------

// Writes a user's table: a name, a class and a note before the columns, an
// empty cell where a value is missing.
void writeSourceTable(const std::string& path, int rows, int columns, const bench::Values& values) {
    LineWriter out(diskFiles(), path);
    std::string line = "name\tclass\tnote";
    for (int c = 1; c <= columns; ++c) line += "\ts" + std::to_string(c);
    out.writeLine(line);
    for (int i = 0; i < rows; ++i) {
        line = "g" + std::to_string(i + 1) + "\tK" + std::to_string(values.classes[i]) + "\tplanted";
        for (int c = 0; c < columns; ++c) {
            const double v = values.cells[static_cast<std::size_t>(i) * columns + c];
            line += '\t';
            if (!std::isnan(v)) line += formatDouble(v);
        }
        out.writeLine(line);
    }
    out.close();
}

// A workspace of one face: the combination files, the table, the script,
// and the Kalvon.cfg lines given.
void makeWorkspace(const fs::path& dir, const std::string& table, const std::vector<std::string>& script,
                   const std::vector<std::string>& config) {
    fs::create_directories(dir);
    fs::copy(KALVON_UTIL_DIR, dir / "util",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::copy_file(table, dir / "table.txt", fs::copy_options::overwrite_existing);
    if (!config.empty()) writeLines(diskFiles(), (dir / "Kalvon.cfg").string(), config);
    std::vector<std::string> lines{"file " + (dir / "table.txt").string()};
    lines.insert(lines.end(), script.begin(), script.end());
    writeLines(diskFiles(), (dir / "run.txt").string(), lines);
}

struct Run {
    double seconds = 0, processor = 0, peakMb = 0, transcriptMb = 0;
    bool ok = false;
};

// Starts program with its arguments in dir, its output to dir/out.txt and
// its errors to dir/err.txt, and waits for it.
Run runChild(const std::vector<std::string>& command, const fs::path& dir) {
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string out = (dir / "out.txt").string();
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || err < 0 || ::chdir(dir.c_str()) != 0 || ::dup2(fd, 1) < 0 || ::dup2(err, 2) < 0)
            std::_Exit(127);
        ::execv(argv[0], argv.data());
        std::_Exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    Run run;
    run.seconds = bench::seconds(start);
    auto cpu = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    run.processor = cpu(usage.ru_utime) + cpu(usage.ru_stime);
    run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.transcriptMb = static_cast<double>(fs::file_size(out)) / (1024.0 * 1024.0);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// The lines of the file the run leaves as its result, or nothing.
std::vector<std::string> resultLines(const fs::path& file) {
    return fs::exists(file) ? readLines(diskFiles(), file.string()) : std::vector<std::string>{};
}

int treeDepth(const std::vector<std::string>& tss) {
    int depth = tss.empty() ? 0 : 1;
    for (const std::string& line : tss) {
        const std::string_view node = std::string_view(line).substr(0, line.find('\t'));
        depth = std::max(depth, static_cast<int>(std::count(node.begin(), node.end(), '_')) + 2);
    }
    return depth;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Faces {
    std::vector<double> seconds[2], processor[2], peak[2];
};

// Runs the script in a workspace of each face `runs` times, alternating, and
// prints a line per run with the lines of its result file (a tree also with
// its depth); returns the figures.
Faces compare(const std::string& label, const fs::path& root, const std::string& kalvon, const std::string& self,
              const std::string& table, const std::vector<std::string>& script,
              const std::vector<std::string>& config, const std::string& result, int runs) {
    static const char* const kFace[2] = {"script", "desktop"};
    Faces faces;
    for (int r = 0; r < runs; ++r) {
        std::vector<std::string> results[2];
        for (int f = 0; f < 2; ++f) {
            const fs::path dir = root / kFace[f];
            fs::remove_all(dir);
            makeWorkspace(dir, table, script, config);
            const std::string scriptPath = (dir / "run.txt").string();
            const double floor = bench::statusMb("VmHWM:");
            const Run run = f == 0 ? runChild({kalvon, "--script", scriptPath}, dir)
                                   : runChild({self, "--desktop", scriptPath}, dir);
            results[f] = resultLines(dir / result);
            // A report's heading carries the time of its run.
            if (result.ends_with(".loo") && !results[f].empty()) results[f].erase(results[f].begin());
            std::printf("%-28s %-8s %s seconds %7.2f (processor %7.2f)  peak %7.1f MB (floor %5.1f)  %s lines %6zu",
                        label.c_str(), kFace[f], run.ok ? "    " : "FAIL", run.seconds, run.processor, run.peakMb,
                        floor, fs::path(result).extension().c_str(), results[f].size());
            if (result.ends_with(".tss")) std::printf("  depth %5d", treeDepth(results[f]));
            if (f == 0) std::printf("  transcript %6.1f MB", run.transcriptMb);
            std::printf("\n");
            if (!run.ok)
                for (const auto* name : {"out.txt", "err.txt"})
                    for (const std::string& line : resultLines(dir / name))
                        if (line.find("rror") != std::string::npos || line.find("unanswered") != std::string::npos)
                            std::printf("    %s\n", line.c_str());
            std::fflush(stdout);
            faces.seconds[f].push_back(run.seconds);
            faces.processor[f].push_back(run.processor);
            faces.peak[f].push_back(run.peakMb);
            fs::remove_all(dir);
        }
        if (results[0] != results[1]) {
            std::size_t i = 0;
            while (i < results[0].size() && i < results[1].size() && results[0][i] == results[1][i]) ++i;
            std::printf("%-28s the faces' %s files differ from line %zu: \"%s\" and \"%s\"\n", label.c_str(),
                        result.c_str(), i + 1, i < results[0].size() ? results[0][i].c_str() : "",
                        i < results[1].size() ? results[1][i].c_str() : "");
        }
    }
    return faces;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--desktop") == 0) return driveDesktop(argv[2]);
    int rows = 10000, columns = 40, runs = 1;
    std::vector<int> looRows = {100, 200, 400};
    std::string kalvon = KALVON_BINARY;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--rows=", 0) == 0) rows = std::atoi(argv[i] + 7);
        else if (a.rfind("--columns=", 0) == 0) columns = std::atoi(argv[i] + 10);
        else if (a.rfind("--runs=", 0) == 0) runs = std::max(1, std::atoi(argv[i] + 7));
        else if (a.rfind("--loo=", 0) == 0) looRows = a.size() > 6 ? bench::numbers(argv[i] + 6) : std::vector<int>{};
        else if (a.rfind("--kalvon=", 0) == 0) kalvon = a.substr(9);
        else {
            std::fprintf(stderr, "usage: bench_faces [--rows=N] [--columns=N] [--runs=N] [--loo=N,N] [--kalvon=PATH]\n");
            return 2;
        }
    }
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const fs::path root = fs::temp_directory_path() / ("kalvon-bench-faces-" + std::to_string(::getpid()));
    fs::create_directories(root);
    std::printf("kalvon: %s\n", kalvon.c_str());

    if (rows > 0) {
        const std::string table = (root / "table.txt").string();
        writeSourceTable(table, rows, columns, bench::plantedValues(rows, columns, 8, 0.03));
        const std::string label = "analysis " + std::to_string(rows) + " x " + std::to_string(columns);
        const Faces f = compare(label, root, kalvon, self, table,
                                {"input p", "menu R01", "button Yes", "menu analyse"},
                                {"TreeDepth = 30000", "HowLong = 30000"}, "p/p.tss", runs);
        const double s0 = median(f.seconds[0]), s1 = median(f.seconds[1]);
        const double c0 = median(f.processor[0]), c1 = median(f.processor[1]);
        const double p0 = median(f.peak[0]), p1 = median(f.peak[1]);
        std::printf("%-28s medians: script %.2f s (processor %.2f), %.1f MB; desktop %.2f s (processor %.2f), "
                    "%.1f MB; script / desktop: time %.2f (target 1.30; processor %.2f), peak %.2f (target 1.10)\n",
                    label.c_str(), s0, c0, p0, s1, c1, p1, s0 / s1, c0 / c1, p0 / p1);
    }
    for (int n : looRows) {
        const std::string table = (root / "loo.txt").string();
        writeSourceTable(table, n, 40, bench::plantedValues(n, 40, 4, 0.0));
        const std::string label = "leave-one-out " + std::to_string(n) + " x 40";
        const Faces f = compare(label, root, kalvon, self, table,
                                {"input loo", "menu R01", "button OK", "menu LOOCV"}, {}, "loo/loo.loo", runs);
        std::printf("%-28s medians: script %.2f s (processor %.2f), %.1f MB; desktop %.2f s (processor %.2f), "
                    "%.1f MB\n",
                    label.c_str(), median(f.seconds[0]), median(f.processor[0]), median(f.peak[0]),
                    median(f.seconds[1]), median(f.processor[1]), median(f.peak[1]));
    }
    std::fflush(stdout);
    fs::remove_all(root);
    return 0;
}

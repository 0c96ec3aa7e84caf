// The desktop's drawing speed, offscreen: makes a wide project (38 rows x
// 3,051 columns) and a tall one (3,051 rows x 38 columns) with a small tree
// each, opens each through Open Project, clicks the root and a child on the
// tree canvas (and the root right after the child), and prints the seconds
// from the click until the event loop has nothing left to paint; then the
// seconds to draw a tree of 3,000 leaves.
// Every figure is measured several times; the best and the median are given.

#include "app/ChartView.h"
#include "app/KalvonView.h"
#include "app/MainWindow.h"
#include "platform/NumberText.h"
#include "platform/ParallelFor.h"
#include "platform/TextFile.h"
#include "commands/Commands.h"
#include "project/ProjectCreation.h"
#include "treeview/TreeDrawing.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace kalvon;

namespace {

// Measurements per figure; the first argument may change it.
int kRepeats = 5;

// Counts the paint work the event loop still does.
class PaintCounter : public QObject {
public:
    int events = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest) ++events;
        return false;
    }
};

// Runs the event loop until one pass paints nothing.
void settle(PaintCounter& counter) {
    for (int pass = 0; pass < 100; ++pass) {
        counter.events = 0;
        QCoreApplication::processEvents();
        if (counter.events == 0) return;
    }
}

// Answers the modal dialogs of a command in order.
class Answers {
public:
    explicit Answers(std::deque<std::function<void(QWidget*)>> steps) : steps_(std::move(steps)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || modal == last_ || steps_.empty()) return;
            last_ = modal;
            auto step = std::move(steps_.front());
            steps_.pop_front();
            step(modal);
        });
        timer_.start(2);
    }

private:
    std::deque<std::function<void(QWidget*)>> steps_;
    QTimer timer_;
    QWidget* last_ = nullptr;
};

std::string rowText(int id, int columns, bench::XorShift& rng, double shift) {
    std::string line = formatInt(id);
    for (int c = 0; c < columns; ++c)
        line += "\t" + formatSingle(static_cast<float>(shift + rng.unit() * 4 - 2));
    return line;
}

// A project folder with its .src, .ano and .mtx and a tree of three records
// (the root and its two children split), with the node files a click reads.
void makeProject(Workbench& wb, const std::string& name, int rows, int columns) {
    const std::string dir = wb.RootDir + name + "/";
    std::filesystem::create_directories(dir);
    bench::XorShift rng;
    std::string header = "id";
    for (int c = 1; c <= columns; ++c) header += "\tS" + formatInt(c);
    std::vector<std::string> src, ano;
    for (int id = 1; id <= rows; ++id) {
        src.push_back(rowText(id, columns, rng, id <= rows / 2 ? 1.0 : -1.0));
        ano.push_back(formatInt(id) + "\tC" + formatInt(id % 3) + "\tg" + formatInt(id) + "\tgene " +
                      formatInt(id));
    }
    const auto writeNode = [&](const std::string& node, std::size_t from, std::size_t to) {
        std::vector<std::string> lines{header};
        lines.insert(lines.end(), src.begin() + static_cast<long>(from), src.begin() + static_cast<long>(to));
        writeLines(diskFiles(), dir + node + ".src", lines);
        std::vector<std::string> notes(ano.begin() + static_cast<long>(from), ano.begin() + static_cast<long>(to));
        if (node == name) notes.insert(notes.begin(), "id\tclass\tname\tanotation");
        writeLines(diskFiles(), dir + node + ".ano", notes);
        std::vector<std::string> summary(8, "x\t0");
        for (const char* v : {"1.8", "0.4", "0.7", "0.75"}) summary.push_back(std::string("m\t") + v);
        writeLines(diskFiles(), dir + node + ".ou2", summary);
    };
    const std::size_t n = src.size();
    writeNode(name, 0, n);
    writeNode(name + "_1", 0, n / 2);
    writeNode(name + "_2", n / 2, n);
    writeNode(name + "_1_1", 0, n / 4);
    writeNode(name + "_1_2", n / 4, n / 2);
    writeNode(name + "_2_1", n / 2, 3 * n / 4);
    writeNode(name + "_2_2", 3 * n / 4, n);
    CreateMTX(wb, name, name + "/", 1);
    const std::string results = "\t1\t1.8\t0.4\t0.7\t0.75\t0";
    writeLines(diskFiles(), dir + name + ".tss", {name + "\t" + name + "_1\t" + name + "_2" + results,
                                     name + "_1\t" + name + "_1_1\t" + name + "_1_2" + results,
                                     name + "_2\t" + name + "_2_1\t" + name + "_2_2" + results});
    writeLines(diskFiles(), dir + name + ".prs", {"done"});
}

// A tree file of about `leaves` leaves whose splits fall at random, written
// breadth-first as the tree driver writes it.
void makeLeafyTree(const std::string& path, const std::string& root, int leaves) {
    bench::XorShift rng;
    std::vector<std::string> lines;
    std::deque<std::pair<std::string, int>> queue{{root, leaves}};
    while (!queue.empty()) {
        auto [node, size] = queue.front();
        queue.pop_front();
        if (size < 2) continue;
        const int first = std::clamp(static_cast<int>(size * (0.2 + 0.6 * rng.unit())), 1, size - 1);
        lines.push_back(node + "\t" + node + "_1\t" + node + "_2\t1\t1\t1\t1\t1\t1");
        queue.emplace_back(node + "_1", first);
        queue.emplace_back(node + "_2", size - first);
    }
    writeLines(diskFiles(), path, lines);
}

struct Figures {
    std::string what;
    std::vector<double> seconds;
};

void report(Figures& f) {
    std::sort(f.seconds.begin(), f.seconds.end());
    std::printf("%-52s best %.3f s  median %.3f s  (%zu runs)\n", f.what.c_str(), f.seconds.front(),
                f.seconds[f.seconds.size() / 2], f.seconds.size());
}

// A left click at the centre of a node's band, as the canvas receives it.
void clickNode(MainWindow& window, const std::string& node) {
    const Workbench& wb = window.workbench();
    const auto band = std::find_if(wb.BranchPtr.begin(), wb.BranchPtr.end(),
                                   [&](const BranchBand& b) { return b.node == node; });
    if (band == wb.BranchPtr.end()) {
        std::fprintf(stderr, "no band for %s\n", node.c_str());
        std::exit(1);
    }
    TreeCanvas* canvas = window.platform().treeWindow()->canvas();
    const QPointF at = canvas->toPixels(
        QPointF((band->xLeft + band->xRight) / 2, (band->yTop + band->yBottom) / 2));
    QMouseEvent press(QEvent::MouseButtonPress, at, canvas->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, canvas->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &press);
    QCoreApplication::sendEvent(canvas, &release);
}

void openProject(MainWindow& window, const std::string& mtx) {
    Answers answers({[mtx](QWidget* modal) {
                         auto* dialog = qobject_cast<QFileDialog*>(modal);
                         dialog->selectFile(QString::fromStdString(mtx));
                         QMetaObject::invokeMethod(dialog, "accept");
                     },
                     [](QWidget* modal) {
                         if (auto* box = qobject_cast<QMessageBox*>(modal))
                             box->button(QMessageBox::Ok)->click();
                     }});
    runMenuCommand(window.workbench(), "OpenProject");
}

} // namespace

int main(int argc, char** argv) {
    boundRetainedMemory();
    if (argc > 1) kRepeats = std::max(1, std::atoi(argv[1]));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::filesystem::path workspace =
        std::filesystem::temp_directory_path() / ("kalvon-chart-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(workspace);
    const QString home = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(workspace.string()));

    int status = 0;
    {
        QApplication app(argc, argv);
        PaintCounter counter;
        app.installEventFilter(&counter);
        MainWindow window;
        window.resize(1280, 900);
        window.show();
        settle(counter);
        Workbench& wb = window.workbench();

        std::vector<Figures> figures;
        for (const auto& [name, rows, columns] :
             {std::tuple{"wide", 38, 3051}, std::tuple{"tall", 3051, 38}}) {
            makeProject(wb, name, rows, columns);
            openProject(window, wb.RootDir + name + "/" + name + ".mtx");
            settle(counter);
            if (!window.platform().treeWindow()) {
                std::fprintf(stderr, "%s: Open Project drew no tree\n", name);
                status = 1;
                break;
            }
            const std::string root = name;
            const std::string child = root + "_1";
            // The same node again, and the root right after a child, as a
            // user goes: the charts then take other series and other axes.
            const struct {
                std::string before, node;
            } clicks[] = {{"", root}, {"", child}, {child, root}};
            for (const auto& click : clicks) {
                const std::string after = click.before.empty() ? "" : " after " + click.before;
                Figures f{std::string(name) + " " + formatInt(rows) + " x " + formatInt(columns) +
                              ", click " + click.node + after,
                          {}};
                for (int r = 0; r < kRepeats; ++r) {
                    if (!click.before.empty()) {
                        clickNode(window, click.before);
                        settle(counter);
                    }
                    const auto start = std::chrono::steady_clock::now();
                    clickNode(window, click.node);
                    settle(counter);
                    f.seconds.push_back(bench::seconds(start));
                }
                figures.push_back(std::move(f));
            }
        }

        if (status == 0) {
            makeLeafyTree(wb.projectPath("leafy.tss"), "leafy", 3000);
            Figures f{"tree of 3000 leaves drawn", {}};
            // Only the columns the canvas can take are drawn; the canvas box
            // would stop the clock, so it is not shown.
            DrawOptions quiet;
            quiet.quietCanvasLimit = true;
            for (int r = 0; r < kRepeats; ++r) {
                const auto start = std::chrono::steady_clock::now();
                DrawTree(wb, wb.files(), "leafy", quiet);
                settle(counter);
                f.seconds.push_back(bench::seconds(start));
            }
            std::printf("tree canvas: %d lines\n", window.platform().treeWindow()->canvas()->lineCount());
            figures.push_back(std::move(f));
        }
        for (Figures& f : figures) report(f);
    }
    QDir::setCurrent(home);
    std::filesystem::remove_all(workspace);
    return status;
}

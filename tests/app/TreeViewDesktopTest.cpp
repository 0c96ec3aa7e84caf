/*
 * Drives the main window end to end: it creates a project from a source table, analyses it, draws
 * the tree, clicks nodes to open the chart and annotation windows, and checks where those child
 * windows land in the MDI area. It also checks how the window behaves while a long command runs.
 * ModalScript answers the blocking dialogs a triggered menu action opens, one responder per modal
 * in order, by polling on a timer. Each script is built before its trigger and checked for done
 * and unexpected modals afterwards. The fixture works in a temp workspace made the current
 * directory, and the screenshots go to the build directory it started in.
 */
#include "AppTestSupport.h"

#include "app/AnotWindow.h"
#include "app/ChartView.h"
#include "app/KalvonView.h"
#include "app/MainWindow.h"
#include "support/TestSupport.h"
#include "treeview/TreeViewFixtures.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "treeview/NodeCharts.h"
#include "treeview/TreeDrawing.h"
#include "treeview/TreeWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QChart>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineSeries>
#include <QMenuBar>
#include <QScreen>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <random>

namespace kalvon {
namespace {

using Responder = std::function<void(QWidget*)>;

// Answers the modal dialogs of a command in order; a modal beyond the list
// is noted and rejected, so a surprise fails the test instead of hanging it.
class ModalScript {
public:
    // The 5 ms timer still fires while a modal's own event loop runs, which is how responders
    // reach dialogs that block the trigger call.
    explicit ModalScript(std::deque<Responder> responders) : responders_(std::move(responders)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(5);
    }
    const QStringList& unexpected() const { return unexpected_; }
    // True once every responder has been used.
    bool done() const { return responders_.empty(); }

private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        // last_ keeps a dialog from being answered twice across polls while it closes. Being a
        // QPointer, it turns null when the dialog is deleted, so a later dialog is never mistaken
        // for it.
        if (!modal || !modal->isVisible() || modal == last_) return;
        last_ = modal;
        if (responders_.empty()) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            // Records a message box by its text and any other modal by its class name.
            unexpected_ << (box ? box->text() : modal->metaObject()->className());
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
            return;
        }
        // Taken off the queue before it runs, so each responder is used at most once.
        Responder next = std::move(responders_.front());
        responders_.pop_front();
        next(modal);
    }

    std::deque<Responder> responders_;
    QTimer timer_;
    QPointer<QWidget> last_;
    QStringList unexpected_;
};

// The files of a tree of root r whose two rows are its two leaves, with the
// root's annotation lines `ano`.
void writeTwoRowTree(const Workbench& wb, const std::vector<std::string>& ano) {
    // The root source file holds both rows, and r_1 and r_2 hold one row each.
    const std::string header = "id\ta\tb";
    test::writeCrlf(wb.projectPath("r.tss"), {test::record("r")});
    test::writeCrlf(wb.projectPath("r.src"), {header, "1\t1\t2", "2\t3\t4"});
    test::writeCrlf(wb.projectPath("r_1.src"), {header, "1\t1\t2"});
    test::writeCrlf(wb.projectPath("r_2.src"), {header, "2\t3\t4"});
    test::writeCrlf(wb.projectPath("r.ano"), ano);
}

Responder chooseFile(const QString& path) {
    return [path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(path);
        // Calls the dialog's accept slot through the meta-object system.
        QMetaObject::invokeMethod(dialog, "accept");
    };
}

Responder typeText(const QString& text) {
    return [text](QWidget* modal) {
        auto* dialog = qobject_cast<QInputDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->setTextValue(text);
        dialog->accept();
    };
}

// When text is given, it receives the box's text before the button is clicked.
Responder pressButton(QMessageBox::StandardButton button, QString* text = nullptr) {
    return [button, text](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        if (text) *text = box->text();
        box->button(button)->click();
    };
}

void trigger(MainWindow& window, const char* item) {
    // Actions are found by object name. A failed ASSERT returns from this helper only, and the
    // calling test continues.
    auto* action = window.findChild<QAction*>(item);
    ASSERT_NE(action, nullptr) << item;
    action->trigger();
}

// A source table of `rows` genes over `columns` samples, two clear groups.
std::string writeSourceTable(const std::string& path, int rows, int columns) {
    // The fixed seed 7 gives the same table on every run.
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> noise(-1, 1);
    std::string text = "name\tclass\tnote";
    for (int c = 1; c <= columns; ++c) text += "\ts" + std::to_string(c);
    text += "\r\n";
    for (int r = 1; r <= rows; ++r) {
        text += "g" + std::to_string(r) + "\t" + (r % 2 ? "A" : "B") + "\tgene";
        for (int c = 1; c <= columns; ++c)
            text += "\t" + formatSingle(static_cast<float>((r % 2 ? c % 7 : -(c % 5)) + noise(gen)));
        text += "\r\n";
    }
    test::writeFile(path, text);
    return path;
}

// Every point of a chart as "x:y", sorted: the grid the scripted front end
// records, or the points of the desktop chart's series.
std::vector<std::string> gridPoints(const ScriptEvent& chart) {
    std::vector<std::string> out;
    // fields[0] is skipped, and field p holds ';'-separated y values for x = p. fields[2] =
    // "1.5;2" gives "2:1.5" and "2:2", and empty cells are dropped.
    for (std::size_t p = 1; p < chart.fields.size(); ++p) {
        const std::vector<std::string> cells = split(chart.fields[p], ';');
        for (const std::string& cell : cells)
            if (!cell.empty()) out.push_back(std::to_string(p) + ":" + cell);
    }
    // Sorted as strings so the order of the series or cells does not matter.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> seriesPoints(QChart* chart) {
    std::vector<std::string> out;
    for (QAbstractSeries* series : chart->series())
        for (const QPointF& point : static_cast<QLineSeries*>(series)->points())
            out.push_back(std::to_string(std::lround(point.x())) + ":" + formatDouble(point.y()));
    std::sort(out.begin(), out.end());
    return out;
}

class TreeViewDesktopTest : public ::testing::Test {
protected:
    // The build directory is captured before the current directory moves to the workspace.
    TreeViewDesktopTest() : buildDir_(QDir::currentPath()) {
        std::filesystem::copy(test::templateDir() + "util", workspace_.path() + "util");
        QDir::setCurrent(QString::fromStdString(workspace_.path()));
    }
    // Restores the starting directory so later tests and screenshot paths resolve against it.
    ~TreeViewDesktopTest() override { QDir::setCurrent(buildDir_); }

    test::TempDir workspace_;
    QString buildDir_;
};

TEST_F(TreeViewDesktopTest, SampleProjectIsAnalysedDrawnClickedAndCharted) {
    const std::string sample = test::templateDir() + "sample.txt";
    // The test is skipped, not failed, when the sample table is absent.
    if (!std::filesystem::exists(sample)) GTEST_SKIP() << "data/sample.txt is missing";

    MainWindow window;
    window.resize(1180, 800);
    window.show();
    QApplication::processEvents();
    Workbench& wb = window.workbench();

    {
        // R01 asks first for the source file and then for the project name.
        ModalScript script({chooseFile(QString::fromStdString(sample)), typeText("sample")});
        trigger(window, "R01");
        EXPECT_TRUE(script.done());
        EXPECT_TRUE(script.unexpected().isEmpty()) << script.unexpected().join("|").toStdString();
    }
    ASSERT_EQ(wb.srcFile, "sample");
    {
        ModalScript script({pressButton(QMessageBox::Yes)});
        trigger(window, "analyse");
        EXPECT_TRUE(script.unexpected().isEmpty()) << script.unexpected().join("|").toStdString();
    }
    QApplication::processEvents();

    KalvonView* tree = window.platform().treeWindow();
    ASSERT_NE(tree, nullptr) << "the completed run draws its tree";
    EXPECT_EQ(tree->windowTitle(), "TreeDraw");
    EXPECT_GT(tree->canvas()->lineCount(), 10);
    ASSERT_FALSE(wb.BranchPtr.empty());

    // A pixel of the root's band, as the user would hit it.
    const BranchBand& root = wb.BranchPtr.front();
    // The band's centre in twips goes to a pixel and back to twips, so the check below uses the
    // point a real click on that pixel reaches after rounding.
    const QPointF centre((root.xLeft + root.xRight) / 2, (root.yTop + root.yBottom) / 2);
    const QPoint pixel = tree->canvas()->toPixels(centre).toPoint();
    const QPointF twips = tree->canvas()->toTwips(pixel);
    // Ensures the click will land on a node before simulating it.
    ASSERT_FALSE(getSrc(wb, twips.x(), static_cast<std::int32_t>(std::lround(twips.y()))).empty());
    QTest::mouseClick(tree->canvas(), Qt::LeftButton, {}, pixel);
    QApplication::processEvents();

    ChartView* chart = window.platform().chartWindow();
    AnotWindow* anot = window.platform().anotWindow();
    ASSERT_NE(chart, nullptr);
    ASSERT_NE(anot, nullptr);
    EXPECT_EQ(chart->windowTitle(), "Kalvon Chart View");
    // In "All" mode each chart has more than one series; after one press, SD mode leaves exactly
    // three per chart.
    for (int i = 0; i < 3; ++i) EXPECT_GT(chart->chart(i)->series().size(), 1) << "chart " << i;
    EXPECT_EQ(chart->label(3)->text().left(11), "Parent(60)\n");
    EXPECT_TRUE(chart->label(4)->text().startsWith("MII:\n"));
    EXPECT_EQ(anot->windowTitle(), "Source Anotation: sample");
    // 61 lines: one header and the 60 rows the parent label reports.
    EXPECT_EQ(anot->toPlainText().count('\n') + 1, 61) << "the header and one line per row";
    EXPECT_EQ(chart->modeButton()->text(), "All");

    QTest::mouseClick(chart->modeButton(), Qt::LeftButton);
    EXPECT_EQ(chart->modeButton()->text(), "SD");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(chart->chart(i)->series().size(), 3) << "chart " << i;

    // Scrolling moves the canvas, not the clicked point's canvas position.
    tree->vScroll()->setValue(10);
    // A scroll of 10 moves the canvas up; it is reset to 0 before the next click.
    EXPECT_LT(tree->canvas()->y(), 0);
    tree->vScroll()->setValue(0);

    QTest::mouseClick(chart->modeButton(), Qt::LeftButton);
    EXPECT_EQ(chart->modeButton()->text(), "All");
    QApplication::processEvents();
    const QString shot = buildDir_ + "/tree-view.png";
    ASSERT_TRUE(window.grab().save(shot)) << shot.toStdString();
}

TEST_F(TreeViewDesktopTest, WideRootIsChartedWithEveryProfileAsTheScriptedFrontEndRecordsIt) {
    constexpr int kRows = 12;
    constexpr int kColumns = 600;
    // 12 rows of 600 columns.
    const std::string source = writeSourceTable(workspace_.path() + "wide.txt", kRows, kColumns);
    MainWindow window;
    window.resize(1180, 800);
    window.show();
    QApplication::processEvents();
    Workbench& wb = window.workbench();
    {
        ModalScript script({chooseFile(QString::fromStdString(source)), typeText("wide"),
                            pressButton(QMessageBox::Yes)});
        trigger(window, "R01");
        trigger(window, "analyse");
        EXPECT_TRUE(script.unexpected().isEmpty()) << script.unexpected().join("|").toStdString();
    }
    QApplication::processEvents();
    KalvonView* tree = window.platform().treeWindow();
    ASSERT_NE(tree, nullptr);
    const BranchBand& root = wb.BranchPtr.front();
    ASSERT_EQ(root.node, "wide");
    const QPointF centre((root.xLeft + root.xRight) / 2, (root.yTop + root.yBottom) / 2);
    QTest::mouseClick(tree->canvas(), Qt::LeftButton, {}, tree->canvas()->toPixels(centre).toPoint());
    QApplication::processEvents();

    // The same click as the scripted front end records it.
    ScriptedPlatform scripted;
    scripted.keepEvents();
    // The mirror shares RootDir and ProjDir, so popChart reads the same project files the desktop
    // window charted.
    Workbench mirror(scripted);
    mirror.RootDir = wb.RootDir;
    mirror.ProjDir = wb.ProjDir;
    popChart(mirror, getTriFam(wb, "wide"), 1);
    const std::vector<ScriptEvent> grids = scripted.eventsOf("chart");
    // One chart event is expected for the node and one for each of its two children.
    ASSERT_EQ(grids.size(), 3u);

    ChartView* charts = window.platform().chartWindow();
    ASSERT_NE(charts, nullptr);
    // Data lines of the first child, header excluded. If wide_1.src has 7 lines, the rows are {12,
    // 6, 6}.
    const int r1 = static_cast<int>(test::fileLines(wb.projectPath("wide_1.src")).size()) - 1;
    const int rows[] = {kRows, r1, kRows - r1};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE("chart " + std::to_string(k));
        QChart* chart = charts->chart(k);
        ASSERT_EQ(chart->series().size(), rows[k]) << "one series a profile";
        for (QAbstractSeries* series : chart->series())
            EXPECT_EQ(static_cast<QLineSeries*>(series)->count(), kColumns);
        EXPECT_EQ(seriesPoints(chart), gridPoints(grids[k]));
    }
    const QString shot = buildDir_ + "/wide-node-charts.png";
    ASSERT_TRUE(window.grab().save(shot)) << shot.toStdString();
}

// A band of a 2,500-leaf tree is thinner than a pixel: a click on the pixel
// that reaches a node's band, though its point lies beside it, charts the
// node.
TEST_F(TreeViewDesktopTest, ClickOnAPixelReachingANodesBandChartsTheNode) {
    MainWindow window;
    window.resize(1180, 800);
    window.show();
    QApplication::processEvents();
    Workbench& wb = window.workbench();
    wb.ProjDir = "p/";
    std::filesystem::create_directories(wb.RootDir + wb.ProjDir);
    // A 2,500-leaf random tree, written straight into the project.
    test::writeCrlf(wb.projectPath("r.tss"), test::randomTree(2500));
    {
        // The canvas is too small for the last columns.
        ModalScript script({pressButton(QMessageBox::Ok)});
        // DrawTree warns that the canvas is too small, and the script answers with OK.
        DrawTree(wb, wb.files(), "r");
    }
    TreeCanvas* canvas = window.platform().treeWindow()->canvas();
    // The height of one pixel row in twips.
    const double pixel = canvas->toTwips(QPointF(0, 1)).y();

    // The first node whose band holds no pixel's point, and a pixel of it.
    std::string node;
    QPoint click;
    for (const BranchBand& band : wb.BranchPtr) {
        const std::string family = getTriFam(wb, band.node);
        const int x = canvas->toPixels(QPointF((band.xLeft + band.xRight) / 2, 0)).toPoint().x();
        // The pixel column at the band's centre, back in twips, is where a click in that column
        // lands horizontally.
        const double xTwips = canvas->toTwips(QPointF(x, 0)).x();
        bool held = false;
        int reaching = -1;
        // Scans pixel rows from 2 twips above the band to 2 below it. held notes whether any row's
        // top point lies in the node's family, and reaching notes the last row whose click,
        // resolved over the whole pixel span by pixelClickRow, finds the family.
        const int firstRow = static_cast<int>((band.yTop - 2) / pixel);
        for (int row = firstRow; row * pixel <= band.yBottom + 2; ++row) {
            const double top = row * pixel;
            held = held || getSrc(wb, xTwips, static_cast<std::int32_t>(top)) == family;
            const std::int32_t clicked = pixelClickRow(wb, xTwips, top, top + pixel);
            if (getSrc(wb, xTwips, clicked) == family) reaching = row;
        }
        // Wanted: a band that a click can reach though no pixel's point falls inside it.
        if (family.empty() || held || reaching < 0) continue;
        node = band.node;
        click = QPoint(x, reaching);
        break;
    }
    ASSERT_FALSE(node.empty());
    // The node's files are written only now that it is known; the click needs them to open its
    // charts.
    test::writeCrlf(wb.projectPath(node + ".src"), {"id\ta\tb", "1\t1\t2", "2\t3\t4"});
    test::writeCrlf(wb.projectPath(node + "_1.src"), {"id\ta\tb", "1\t1\t2"});
    test::writeCrlf(wb.projectPath(node + "_2.src"), {"id\ta\tb", "2\t3\t4"});
    test::writeCrlf(wb.projectPath(node + ".ano"), {"1\tg1", "2\tg2"});

    QTest::mouseClick(canvas, Qt::LeftButton, {}, click);
    QApplication::processEvents();
    AnotWindow* anot = window.platform().anotWindow();
    ASSERT_NE(anot, nullptr) << node;
    EXPECT_EQ(anot->windowTitle().toStdString(), "Source Anotation: " + node);
    const QPointF marker = canvas->marker();
    // The marker is stored by its top-left, so adding kMarkerHalf gives its centre.
    const auto markedRow = static_cast<std::int32_t>(marker.y() + kMarkerHalf);
    EXPECT_EQ(getSrc(wb, marker.x() + kMarkerHalf, markedRow), getTriFam(wb, node))
        << "the mode button finds the node again at the marker";
    const QString shot = buildDir_ + "/wide-tree-click.png";
    ASSERT_TRUE(window.grab().save(shot)) << shot.toStdString();
}

// The frame of an open child window.
QMdiSubWindow* frameOf(QWidget* window) { return qobject_cast<QMdiSubWindow*>(window->parentWidget()); }

// The caption strip of a child window's frame: the band above its content.
QRect captionOf(const QMdiSubWindow* frame) {
    // From the frame's top-left, across its width, down to where the content widget starts inside
    // the frame.
    return {frame->geometry().topLeft(), QSize(frame->width(), frame->widget()->y())};
}

// Why a frame's caption cannot be read: off the area, or under a window
// stacked above it; empty text when it shows whole.
std::string captionHidden(QMdiArea* area, QMdiSubWindow* frame) {
    const QRect caption = captionOf(frame);
    // The whole caption must lie inside the viewport, not just touch it.
    if (!area->viewport()->rect().contains(caption)) return "off the area";
    const QList<QMdiSubWindow*> stack = area->subWindowList(QMdiArea::StackingOrder);
    // StackingOrder runs from bottom to top, so only frames after this one can cover it.
    for (qsizetype i = stack.indexOf(frame) + 1; i < stack.size(); ++i)
        if (stack[i]->isVisible() && stack[i]->geometry().intersects(caption))
            return "under " + stack[i]->windowTitle().toStdString();
    return {};
}

// A maximised tree window is no reason for the node's charts to cover it
// or each other: a click opens them at their own size beside the tree's
// normal place, whatever its state, each caption in sight.
TEST_F(TreeViewDesktopTest, ChartsOpenAtTheirOwnPlaceBesideAMaximisedTree) {
    MainWindow window;
    window.resize(1180, 1100); // room for the annotation's whole height below the charts
    window.show();
    QApplication::processEvents();
    Workbench& wb = window.workbench();
    wb.ProjDir = "p/";
    std::filesystem::create_directories(wb.RootDir + wb.ProjDir);
    std::vector<std::string> ano = {"id\tclass\tname\tanotation"};
    for (int i = 1; i <= 50; ++i) ano.push_back(std::to_string(i) + "\tA\tg" + std::to_string(i) + "\tgene");
    writeTwoRowTree(wb, ano);
    DrawTree(wb, wb.files(), "r");

    KalvonView* tree = window.platform().treeWindow();
    QMdiSubWindow* treeFrame = frameOf(tree);
    // The normal geometry is recorded after the move and before maximising.
    treeFrame->move(30, 20); // the user's own place for it
    const QRect treeNormal = treeFrame->geometry();
    treeFrame->showMaximized();
    QApplication::processEvents();

    const BranchBand& root = wb.BranchPtr.front();
    const QPointF rootCentre((root.xLeft + root.xRight) / 2, (root.yTop + root.yBottom) / 2);
    const QPoint rootPixel = tree->canvas()->toPixels(rootCentre).toPoint();
    const auto clickRoot = [&] {
        QTest::mouseClick(tree->canvas(), Qt::LeftButton, {}, rootPixel);
        QApplication::processEvents();
    };
    clickRoot();
    ChartView* chart = window.platform().chartWindow();
    AnotWindow* anot = window.platform().anotWindow();
    ASSERT_NE(chart, nullptr);
    ASSERT_NE(anot, nullptr);
    QMdiSubWindow* chartFrame = frameOf(chart);
    QMdiSubWindow* anotFrame = frameOf(anot);

    const QPointF tpp = twipsPerPixel(chart);
    // Converts a design size in twips to pixels, rounded. At 15 twips a pixel, 9,000 twips give
    // 600 pixels.
    const auto designSize = [&](double width, double height) {
        return QSize(static_cast<int>(std::lround(width / tpp.x())),
                     static_cast<int>(std::lround(height / tpp.y())));
    };
    QMdiArea* area = window.mdiArea();
    const auto expectOwnPlaces = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_FALSE(chartFrame->isMaximized());
        EXPECT_FALSE(anotFrame->isMaximized());
        EXPECT_EQ(chart->size(), designSize(ChartView::kWidthTwips, ChartView::kHeightTwips));
        EXPECT_EQ(anot->size(), designSize(AnotWindow::kWidthTwips, AnotWindow::kHeightTwips));
        // QRect::right() is left + width - 1, so right() + 1 is the first column past the tree's
        // normal frame.
        EXPECT_EQ(chartFrame->pos(), QPoint(treeNormal.right() + 1, 0)) << "beside the tree's normal place";
        EXPECT_EQ(anotFrame->pos(), QPoint(chartFrame->x(), chartFrame->geometry().bottom() + 1))
            << "below the charts";
        EXPECT_EQ(captionHidden(area, chartFrame), "");
        EXPECT_EQ(captionHidden(area, anotFrame), "");
    };
    expectOwnPlaces("opened over the maximised tree");
    EXPECT_EQ(area->activeSubWindow(), chartFrame);
    EXPECT_TRUE(treeFrame->isMaximized()) << "the tree keeps its state";
    const QString shot = buildDir_ + "/charts-over-maximised-tree.png";
    ASSERT_TRUE(window.grab().save(shot)) << shot.toStdString();

    // Back on the tree, which comes in front of both, the next click fronts
    // them again.
    area->setActiveSubWindow(treeFrame);
    QApplication::processEvents();
    // Asserts that activating the tree really covers the annotation caption, so the second click
    // has something to prove.
    ASSERT_NE(captionHidden(area, anotFrame), "");
    clickRoot();
    expectOwnPlaces("clicked again from the maximised tree");

    treeFrame->showNormal();
    QApplication::processEvents();
    EXPECT_EQ(treeFrame->geometry(), treeNormal);
    expectOwnPlaces("after the tree is restored");
    EXPECT_EQ(captionHidden(area, treeFrame), "");
    ASSERT_TRUE(window.grab().save(buildDir_ + "/charts-beside-restored-tree.png"));

    // A command that closes them, as every leave-one-out run does before it
    // draws, frees them then, not once the event loop runs again.
    const QPointer<QWidget> windows[] = {tree, chart, anot};
    window.platform().closeChildWindows();
    // Checked with no processEvents in between: the windows must already be deleted, not just
    // scheduled for deletion.
    for (const QPointer<QWidget>& w : windows) EXPECT_TRUE(w.isNull());
    EXPECT_TRUE(area->subWindowList().isEmpty());
}

// Where the node's charts do not fit beside the tree, a click opens them
// within the area over part of the tree, never over all of it: beside a tree
// dragged right, and in a small main window.
TEST_F(TreeViewDesktopTest, ChartsOpenWithinTheAreaWhereThereIsNoRoomBesideTheTree) {
    const struct Case {
        const char* what;
        QSize window;
        QPoint tree;
        const char* shot;
    } cases[] = {
        {"a tree dragged right", {1180, 800}, {700, 0}, "chart-beside-tree.png"},
        {"a main window of 600 x 450", {600, 450}, {0, 0}, "charts-in-small-window.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainWindow window;
        window.resize(c.window);
        window.show();
        QApplication::processEvents();
        Workbench& wb = window.workbench();
        wb.ProjDir = "p/";
        std::filesystem::create_directories(wb.RootDir + wb.ProjDir);
        writeTwoRowTree(wb, {"id\tclass\tname\tanotation", "1\tA\tg1\tgene"});
        DrawTree(wb, wb.files(), "r");
        KalvonView* tree = window.platform().treeWindow();
        ASSERT_NE(tree, nullptr);
        QMdiSubWindow* treeFrame = frameOf(tree);
        treeFrame->move(c.tree);
        QApplication::processEvents();

        const BranchBand& root = wb.BranchPtr.front();
        const QPointF centre((root.xLeft + root.xRight) / 2, (root.yTop + root.yBottom) / 2);
        QTest::mouseClick(tree->canvas(), Qt::LeftButton, {}, tree->canvas()->toPixels(centre).toPoint());
        QApplication::processEvents();
        ChartView* chart = window.platform().chartWindow();
        AnotWindow* anot = window.platform().anotWindow();
        ASSERT_NE(chart, nullptr);
        ASSERT_NE(anot, nullptr);

        const QRect area = window.mdiArea()->viewport()->rect();
        // The part of the tree frame that shows inside the area; no child frame may cover all of
        // it.
        const QRect seen = treeFrame->geometry().intersected(area);
        for (QMdiSubWindow* frame : {frameOf(chart), frameOf(anot)}) {
            SCOPED_TRACE(frame->windowTitle().toStdString());
            EXPECT_TRUE(area.contains(frame->geometry())) << "within the area";
            EXPECT_FALSE(frame->geometry().contains(seen)) << "some of the tree stays in sight";
        }
        EXPECT_EQ(captionHidden(window.mdiArea(), frameOf(chart)), "");
        // Only the wide window is checked for the design size and for a chart that ends just left
        // of the tree.
        if (c.window.width() > 1000) {
            EXPECT_EQ(chart->size(), chart->sizeHint()) << "the design size where the area holds it";
            EXPECT_EQ(frameOf(chart)->geometry().right() + 1, treeFrame->x()) << "left of the tree";
        }
        const QString shot = buildDir_ + "/" + c.shot;
        ASSERT_TRUE(window.grab().save(shot)) << shot.toStdString();
    }
}

TEST_F(TreeViewDesktopTest, LongCommandRepaintsAtItsStatusTextsAndStartsNothingInside) {
    const std::string source = writeSourceTable(workspace_.path() + "long.txt", 40, 30);
    MainWindow window;
    window.resize(900, 600);
    window.show();
    QApplication::processEvents();
    const QColor uncovered(40, 90, 160);

    // What the user sees while the command runs: taken from the window's
    // backing store, the pixels as last painted, at the first chance the
    // creation gives the event loop after its last box has been answered.
    QImage shot;
    QString statusThen;
    bool menusGreyed = false;
    QTimer probe;
    // A 0 ms timer fires on the first event-loop pass. It waits until the command is running with
    // no modal open, then samples the window once.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!window.commandRunning() || QApplication::activeModalWidget()) return;
        probe.stop();
        shot = window.screen()->grabWindow(window.winId()).toImage();
        statusThen = window.statusPanel(2)->text();
        menusGreyed = !window.menuBar()->isEnabled();
        // With the script's responders used up, any dialog this opens is noted as unexpected and
        // rejected.
        trigger(window, "OpenProject"); // refused: no dialog may show
    });
    Responder name = [&](QWidget* modal) {
        typeText("long")(modal);
        // The box covered the area; answering it uncovers what must be
        // painted again, in a colour that tells the new paint from the old.
        window.mdiArea()->setBackground(uncovered);
        probe.start(0);
    };
    {
        ModalScript script({chooseFile(QString::fromStdString(source)), name});
        trigger(window, "R01");
        EXPECT_TRUE(script.done());
        EXPECT_TRUE(script.unexpected().isEmpty()) << script.unexpected().join("|").toStdString();
    }
    EXPECT_EQ(window.workbench().srcFile, "long");
    ASSERT_FALSE(shot.isNull()) << "the window was never painted while the command ran";
    EXPECT_TRUE(statusThen.startsWith("Creating")) << statusThen.toStdString();
    EXPECT_TRUE(menusGreyed);
    const QPoint middle = window.mdiArea()->mapTo(&window, window.mdiArea()->rect().center());
    const qreal ratio = shot.devicePixelRatio();
    // The grab is in device pixels, so the logical point is scaled by the image's pixel ratio.
    EXPECT_EQ(shot.pixelColor(QPoint(middle.x() * ratio, middle.y() * ratio)), uncovered)
        << "the area under the answered box is painted again";
    ASSERT_TRUE(shot.save(buildDir_ + "/long-command.png"));

    // Once the command returns, the menus are enabled again and the last status text stays.
    EXPECT_TRUE(window.menuBar()->isEnabled());
    EXPECT_FALSE(window.commandRunning());
    EXPECT_EQ(window.statusPanel(2)->text(), "Loading Completed!") << "the last status text stays";
}

} // namespace
} // namespace kalvon

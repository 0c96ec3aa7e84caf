/*
 * Drives a real MainWindow through its menus. The tests check the whole menu tree as a text dump,
 * the reading of the configuration at start-up, the Exit flow, refusal of window-manager closes
 * while a command runs, the Windows menu, and the Histogram command's chain of dialogs on a large
 * header. Each test runs in a fresh temporary folder made current by the fixture, because the
 * window reads Kalvon.cfg from there when it is built. Modal dialogs are answered through
 * test::whenModal, which must be armed before the call that opens them, since that call blocks
 * until the dialog closes.
 */
#include "AppTestSupport.h"

#include "app/MainWindow.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kalvon {
namespace {

// The menu bar as the user sees it: one line per item, indented by depth,
// "caption = name", "(disabled)" for a greyed item.
void describe(const QList<QAction*>& actions, int depth, std::string& out) {
    for (const QAction* action : actions) {
        const QMenu* menu = action->menu();
        // A submenu's object name is on its QMenu, not on the action that opens it, so the name is
        // taken from the menu when there is one.
        const QObject* named = menu ? static_cast<const QObject*>(menu) : action;
        out += std::string(2 * depth, ' ') + action->text().toStdString() + " = " +
               named->objectName().toStdString() + (action->isEnabled() ? "" : " (disabled)") + "\n";
        // Each level adds two spaces, so "(0-1) compress" at depth 3 gets six.
        if (menu) describe(menu->actions(), depth + 1, out);
    }
}

// Must match the dump byte for byte, including the final newline, because every item line ends in
// "\n"; ampersands appear as they stand in the captions.
const char* const kExpectedMenus = R"(&Project = Project
  &Open Project = OpenProject
  Create &New Project = CreateProject
    R Square = RSquare
    Signed R Square = SRSquare
      (0-1) compress = r2_01
      (-1 - 1) simple = r2_11
    R Pearson Coefficient (0-1) = RPierson
      (0 - 1) = R01
      (-1 - 1) = R11
    Euclidean Distance = EuclideanDistance (disabled)
    Jack Knife Correlation = JackKnife (disabled)
    Mutual Information = MutualInformation (disabled)
  &Kalvon Analysis (Unsupervised) = analyse
  &Visualize Tree = VisualizeTree
  &ReBuilding Kalvon = Rebuild
  &Tree Learning = TreeLearning
    Input a Test Set = testSet
    Leave-one-out Cross-validation = LOOCV
    Three-way Cross-validation = TWCV
  &Hierarchical Tree Clustering = hTree (disabled)
  &K-means Analysis = kmeansMenu (disabled)
  Multiple Matrix Partitioning = matrixClustering
    Voroni = voroni
    Max Cohesion = maxcohesion
    Voroni-Multiple = voroniMultiple
    Max Cohesion-Multiple = maxCohesionMultiple
    Max Cohesion-Multiple Batch = maxCoheBatch
  &Relevance Networks Analysis = RelNetworks
  &Self-Organizing Maps = som (disabled)
  &Print = printMenu (disabled)
  Print &setup = psetupMenu (disabled)
  Exit = Exit
Analyse = Project(2)
  Normalize Data = normalize
    Row normalization = RowNormalization
      Both Mean(0) and Variance(1) = mean0var1
      Mean to 0 = meanTo0
      Variance to 1 = varianceTo1
    Column Normalization = ColumnNormalization
      Observed Mean and Variance = observedMeanVar
      Both Mean(0) and Variance(1) = colNorBoth
      Mean to 0 = colMean20
      Variance to 1 = colVar21
  Evaluate Cluster = evalCluster
    Homogeniety/Separation = homogeniety
      Single File = HomoSngFile
      Multiple Files = HomoMulFiles
    Cluster Consistancy = clConsistancy
    Singleton Generator = singGen
      Cut the most Outliers = cutOutliers
      Leave one out HomoAvg Maximizer = minHomoAve
      Cut most conflicting ones = cutConflict
    BatchGen = batchGen
  Data Conversion = dataConversion
    Cluster SOM => MMP Groups = clusterSOM2MMP
    Cluster K-means => MMP Groups = clusterKme2MMP
    Transpose tab-delimited file = transpose
  Utility = utility
    Load Data Set = LoadDataSet
    Make subset guided by a single column = MakeSubset
    Matrix Decomposition = matrixDecomposition
    MMP split source files = splitSrc
    Remove Header from Affy AvgDiff .txt = cutheader
    Combining AvgDiff from Affy .txt = extAvgDiff
    Rank Sum Analysis (K-W) = addRanks
    2-way ANOVA = ANOVA2Way
    Compare Probe Names = compareProbeNames
    Double Filtering = DoubleFiltering
    UniGene Annotation = UniGene
    TwoWayCluster = TwoWayCluster
    Histogram = Histogram
  Test = test (disabled)
    createLinks = createLinks
    getMIIMenu = getMIIMenu
    MTX = MTX
    Split Files = SplitFiles
    ttest = ttest
    count clusters for SOM = cntclusters
    Get Gene Names = getGeneNames
    gen = genCorrel
    test = TmpTest
    Filtering by Probe Names = filteringByProbeNames
Configuration = configMenu
  Basic Configuration = bCfgMenu
  Kalvon Algorithm = mcfgMenu (disabled)
  K-means Algorithm = kcfgMenu (disabled)
  Graphics = gcfgMenu (disabled)
Utility = utilMenu
  Matrix Generator = mgenMenu (disabled)
Windows = WinList
&Help = helpmenu
  About Kalvon = aboutMenu
)";

// Runs the window in a workspace of its own, so the start-up reads only the
// configuration the test writes.
class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest() : buildDir_(QDir::currentPath()) {
        QDir::setCurrent(QString::fromStdString(workspace_.path()));
    }
    // The destructor body runs before workspace_ is destroyed, so the process leaves the temporary
    // folder before it goes away, and later tests start back in the build folder.
    ~MainWindowTest() override { QDir::setCurrent(buildDir_); }

    // The path ends in a separator, which the file-name concatenations below rely on.
    std::string workspaceRoot() const { return workspace_.path(); }
    QString buildDir() const { return buildDir_; }

private:
    test::TempDir workspace_;
    QString buildDir_;
};

TEST_F(MainWindowTest, MenuBarCarriesTheWholeMenuTreeAndScreenshotIsWritten) {
    MainWindow window;
    window.show();
    // Lets the show and the layout finish before widths are read.
    QApplication::processEvents();

    std::string menus;
    describe(window.menuBar()->actions(), 0, menus);
    EXPECT_EQ(menus, kExpectedMenus);

    EXPECT_EQ(window.windowTitle(), "Kalvon");
    EXPECT_EQ(window.mdiArea()->background().color(), QColor(255, 255, 192));
    EXPECT_EQ(window.statusPanel(1)->text(), "Kalvon 0.9");
    EXPECT_EQ(window.statusPanel(2)->text(), "");
    EXPECT_EQ(window.statusPanel(3)->text(), "");
    // The middle panel is the widest; it carries progress text such as the "Loading row 12" set
    // below.
    EXPECT_GT(window.statusPanel(2)->width(), window.statusPanel(1)->width());
    EXPECT_GT(window.statusPanel(2)->width(), window.statusPanel(3)->width());

    const Workbench& wb = window.workbench();
    EXPECT_EQ(wb.RootDir, workspaceRoot()) << "the current folder & \"/\"";
    // Defaults, since the test writes no configuration file.
    EXPECT_EQ(wb.settings.HowLong, 780);
    EXPECT_EQ(wb.settings.TreeDepth, 20);

    window.platform().setStatus(2, "Loading row 12");
    QApplication::processEvents();
    const QString shot = buildDir() + "/main-window.png";
    // Saved in the build folder because the workspace is removed when the test ends.
    ASSERT_TRUE(window.grab().save(shot)) << shot.toStdString();
}

// Greying the menus for a command and enabling them again must not enable
// what was disabled from the start, the Test menu above all.
TEST_F(MainWindowTest, EveryMenuEntryKeepsItsEnabledStateThroughACommand) {
    MainWindow window;
    window.show();
    QApplication::processEvents();
    std::string before;
    describe(window.menuBar()->actions(), 0, before);
    std::size_t disabled = 0;
    // Each search restarts one past the last hit. The 13 hits are the disabled items of
    // kExpectedMenus, which pins the starting state.
    for (std::size_t at = before.find("(disabled)"); at != std::string::npos;
         at = before.find("(disabled)", at + 1))
        ++disabled;
    ASSERT_EQ(disabled, 13u);

    auto* about = window.findChild<QAction*>("aboutMenu");
    ASSERT_NE(about, nullptr);
    about->trigger();
    QApplication::processEvents();
    std::string after;
    describe(window.menuBar()->actions(), 0, after);
    // Comparing the whole dump catches any item whose state changed, not only the Test menu.
    EXPECT_EQ(after, before);
}

TEST_F(MainWindowTest, StartUpShowsTheBoxesOfAWrongConfiguration) {
    test::writeFile(workspaceRoot() + "Kalvon.cfg", "StopSignal = yes\r\nHowLong = 30\r\n");
    QString text;
    // Armed before the window is built, because the box shows inside the constructor, which does
    // not return until the box is answered.
    test::whenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    MainWindow window;
    EXPECT_EQ(text, "wrong configuration file");
    // The file is reported as wrong, yet its HowLong value is applied.
    EXPECT_EQ(window.workbench().settings.HowLong, 30);
    EXPECT_EQ(window.workbench().settings.TreeDepth, 20) << "a key the file lacks keeps its default";
}

TEST_F(MainWindowTest, ExitSaysGoodbyeAndClosesTheWindow) {
    MainWindow window;
    window.show();
    QApplication::processEvents();
    QString text, title;
    // Armed before trigger, which blocks in the box's loop.
    test::whenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        text = box->text();
        title = box->windowTitle();
        box->button(QMessageBox::Ok)->click();
    });
    auto* exitAction = window.findChild<QAction*>("Exit");
    ASSERT_NE(exitAction, nullptr);
    exitAction->trigger();
    EXPECT_EQ(text, "Thank you for using Kalvon");
    EXPECT_EQ(title, "Kalvon");
    // The window is already hidden when trigger returns after the box.
    EXPECT_FALSE(window.isVisible());
}

// A close from the window manager, as it arrives: a spontaneous event.
bool windowManagerCloses(QWidget& window) {
    QCloseEvent close;
    // A spontaneous close is how a window-manager close arrives, so handlers can tell it from the
    // program's own close() through spontaneous().
    QSpontaneKeyEvent::setSpontaneous(&close);
    // Sent as the window system's events are: sendEvent would mark it as the
    // program's own.
    QApplication::instance()->notify(&window, &close);
    // Accepted means the window let itself close; a handler refuses by ignoring the event.
    return close.isAccepted();
}

// While a command runs (here while Exit's box waits) the window manager
// cannot close the window; Exit's own close after the box does.
TEST_F(MainWindowTest, CloseFromTheWindowManagerIsRefusedWhileACommandRuns) {
    MainWindow window;
    window.show();
    QApplication::processEvents();
    // Starts true so the check fails if the handler never ran.
    bool closedInside = true;
    test::whenModal([&](QWidget* modal) {
        closedInside = windowManagerCloses(window);
        qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
    });
    window.findChild<QAction*>("Exit")->trigger();
    EXPECT_FALSE(closedInside);
    EXPECT_FALSE(window.isVisible());

    // Never shown and running no command, so the close is accepted.
    MainWindow idle;
    EXPECT_TRUE(windowManagerCloses(idle));
}

TEST_F(MainWindowTest, WindowsMenuListsTheChildWindowsAndActivatesThePickedOne) {
    MainWindow window;
    window.show();
    auto* tree = new QLabel("tree");
    tree->setWindowTitle("Kalvon Tree");
    auto* chart = new QLabel("chart");
    chart->setWindowTitle("Charts & Profiles");
    // QPointer becomes null when its frame is deleted, which the later checks depend on.
    QPointer<QMdiSubWindow> treeFrame = window.platform().addChildWindow(tree);
    QPointer<QMdiSubWindow> chartFrame = window.platform().addChildWindow(chart);
    // The chart is made active so its entry, the second, is the checked one.
    window.mdiArea()->setActiveSubWindow(chartFrame);
    QApplication::processEvents();

    // The menu is rebuilt on aboutToShow; it is emitted by hand because no menu is actually
    // opened.
    emit window.windowMenu()->aboutToShow();
    const QList<QAction*> entries = window.windowMenu()->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->text(), "&1 Kalvon Tree");
    // An "&" in a title is doubled so it shows literally instead of marking a shortcut; entries
    // are numbered &1, &2 in the order the windows were added.
    EXPECT_EQ(entries[1]->text(), "&2 Charts && Profiles");
    EXPECT_FALSE(entries[0]->isChecked());
    EXPECT_TRUE(entries[1]->isChecked());

    entries[0]->trigger();
    EXPECT_EQ(window.mdiArea()->activeSubWindow(), treeFrame.data());

    window.platform().closeChildWindows();
    // Closed frames are deleted later; flushing DeferredDelete now lets the QPointers be checked
    // as null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.mdiArea()->subWindowList().isEmpty());
    EXPECT_TRUE(treeFrame.isNull()) << "closed children are deleted";
    EXPECT_TRUE(chartFrame.isNull());
    emit window.windowMenu()->aboutToShow();
    EXPECT_TRUE(window.windowMenu()->actions().isEmpty());
}

using Answerer = std::function<void(QWidget*)>;

// Answers the modal dialogs of a command in turn, each as it shows.
void answerInTurn(std::shared_ptr<std::vector<Answerer>> answers, std::size_t next = 0) {
    if (next == answers->size()) return;
    // The answer list is shared by value, so it outlives this call and every timer. The next timer
    // is armed only after the current answer has closed its dialog, so it cannot pick that dialog
    // up again.
    test::whenModal([answers, next](QWidget* modal) {
        (*answers)[next](modal);
        answerInTurn(answers, next + 1);
    });
}

// The transpose of a 3,051-row expression table: 38 rows of 3,050 values
// under a header of 3,051 column names.
std::string writeTransposedTable(const std::string& path) {
    std::string text = "id";
    // "id" plus probe1 to probe3050 gives the 3,051 names.
    for (int c = 1; c < 3051; ++c) text += "\tprobe" + std::to_string(c);
    // CRLF line ends; the header is later cut at the first "\r\n".
    text += "\r\n";
    for (int r = 1; r <= 38; ++r) {
        text += "sample" + std::to_string(r);
        // Example: row 2, column 9 gives 18 % 17 = 1, written as "1.5".
        for (int c = 1; c < 3051; ++c) text += "\t" + std::to_string((r * c) % 17) + ".5";
        text += "\r\n";
    }
    test::writeFile(path, text);
    return path;
}

// Histogram's prompt is the header, one column name a line: 3,051 lines,
// which scroll inside the box while its entry and buttons stay in reach.
TEST_F(MainWindowTest, HistogramsColumnBoxOnAHeaderOf3051NamesKeepsItsEntryAndButtonsOnScreen) {
    const std::string table = writeTransposedTable(workspaceRoot() + "transposed.txt");
    MainWindow window;
    window.show();
    QApplication::processEvents();
    // Available geometry is the part of the screen windows may use.
    const QRect available = window.screen()->availableGeometry();

    QString title, prompt;
    // Starts non-empty so the emptiness check fails if the column box never shows.
    QStringList unreachable{"(the box never showed)"};
    QImage shot;
    // Four dialogs in order: the file dialog picks the table, then two input boxes, then a message
    // box to close.
    answerInTurn(std::make_shared<std::vector<Answerer>>(std::vector<Answerer>{
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->selectFile(QString::fromStdString(table));
            // Called by name as a slot, so QFileDialog's own accept runs on the selected file.
            QMetaObject::invokeMethod(dialog, "accept");
        },
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<QInputDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            title = dialog->windowTitle();
            prompt = dialog->labelText();
            // Measured while the box is up, because it is gone once accepted.
            unreachable = test::outOfReach(dialog, available);
            shot = test::screenShot(available, {&window, dialog});
            dialog->setTextValue("2-3");
            dialog->accept();
        },
        [](QWidget* modal) {
            auto* dialog = qobject_cast<QInputDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->setTextValue("1");
            dialog->accept();
        },
        [](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            box->button(QMessageBox::Ok)->click();
        },
    }));
    window.findChild<QAction*>("Histogram")->trigger();

    EXPECT_EQ(title, "which column?");
    QString header = QString::fromStdString(test::readFile(table));
    header.truncate(header.indexOf("\r\n"));
    // EXPECT_TRUE rather than EXPECT_EQ, so a failure prints only the message, not two 3,051-line
    // texts.
    EXPECT_TRUE(prompt == header.replace('\t', '\n')) << "the whole header, one name a line";
    // The 3,050 newlines separate the 3,051 names.
    EXPECT_EQ(prompt.count('\n'), 3050);
    EXPECT_TRUE(unreachable.isEmpty()) << unreachable.join(", ").toStdString();
    // The output file takes the table's name with the extension .hst.
    EXPECT_TRUE(std::filesystem::exists(workspaceRoot() + "transposed.hst")) << "typed in the box, counted";
    const QString file = buildDir() + "/histogram-box.png";
    ASSERT_TRUE(shot.save(file)) << file.toStdString();
}

} // namespace
} // namespace kalvon

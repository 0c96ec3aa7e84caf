#include "AppTestSupport.h"

#include "app/AnotWindow.h"
#include "app/ChartView.h"
#include "app/KalvonView.h"
#include "app/MainWindow.h"
#include "support/TestSupport.h"
#include "treeview/TreeWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QChart>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

namespace kalvon {
namespace {

using Responder = std::function<void(QWidget*)>;

// Answers the modal dialogs of a command in order; a modal beyond the list
// is noted and rejected, so a surprise fails the test instead of hanging it.
class ModalScript {
public:
    explicit ModalScript(std::deque<Responder> responders) : responders_(std::move(responders)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(5);
    }
    const QStringList& unexpected() const { return unexpected_; }
    bool done() const { return responders_.empty(); }

private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal == last_) return;
        last_ = modal;
        if (responders_.empty()) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            unexpected_ << (box ? box->text() : modal->metaObject()->className());
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
            return;
        }
        Responder next = std::move(responders_.front());
        responders_.pop_front();
        next(modal);
    }

    std::deque<Responder> responders_;
    QTimer timer_;
    QPointer<QWidget> last_;
    QStringList unexpected_;
};

Responder chooseFile(const QString& path) {
    return [path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(path);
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

Responder pressButton(QMessageBox::StandardButton button, QString* text = nullptr) {
    return [button, text](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        if (text) *text = box->text();
        box->button(button)->click();
    };
}

void trigger(MainWindow& window, const char* item) {
    auto* action = window.findChild<QAction*>(item);
    ASSERT_NE(action, nullptr) << item;
    action->trigger();
}

class TreeViewDesktopTest : public ::testing::Test {
protected:
    TreeViewDesktopTest() : buildDir_(QDir::currentPath()) {
        std::filesystem::copy(test::templateDir() + "util", workspace_.path() + "util");
        QDir::setCurrent(QString::fromStdString(workspace_.path()));
    }
    ~TreeViewDesktopTest() override { QDir::setCurrent(buildDir_); }

    test::TempDir workspace_;
    QString buildDir_;
};

TEST_F(TreeViewDesktopTest, SampleProjectIsAnalysedDrawnClickedAndCharted) {
    const std::string sample = test::templateDir() + "sample.txt";
    if (!std::filesystem::exists(sample)) GTEST_SKIP() << "data/sample.txt is missing";

    MainWindow window;
    window.resize(1180, 800);
    window.show();
    QApplication::processEvents();
    Workbench& wb = window.workbench();

    {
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
    const QPointF centre((root.xLeft + root.xRight) / 2, (root.yTop + root.yBottom) / 2);
    const QPoint pixel = tree->canvas()->toPixels(centre).toPoint();
    const QPointF twips = tree->canvas()->toTwips(pixel);
    ASSERT_FALSE(getSrc(wb, twips.x(), static_cast<std::int32_t>(std::lround(twips.y()))).empty());
    QTest::mouseClick(tree->canvas(), Qt::LeftButton, {}, pixel);
    QApplication::processEvents();

    ChartView* chart = window.platform().chartWindow();
    AnotWindow* anot = window.platform().anotWindow();
    ASSERT_NE(chart, nullptr);
    ASSERT_NE(anot, nullptr);
    EXPECT_EQ(chart->windowTitle(), "Kalvon Chart View");
    for (int i = 0; i < 3; ++i) EXPECT_GT(chart->chart(i)->series().size(), 1) << "chart " << i;
    EXPECT_EQ(chart->label(3)->text().left(11), "Parent(60)\n");
    EXPECT_TRUE(chart->label(4)->text().startsWith("MII:\n"));
    EXPECT_EQ(anot->windowTitle(), "Source Anotation: sample");
    EXPECT_EQ(anot->toPlainText().count('\n') + 1, 61) << "the header and one line per row";
    EXPECT_EQ(chart->modeButton()->text(), "All");

    QTest::mouseClick(chart->modeButton(), Qt::LeftButton);
    EXPECT_EQ(chart->modeButton()->text(), "SD");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(chart->chart(i)->series().size(), 3) << "chart " << i;

    // Scrolling moves the canvas, not the clicked point's canvas position.
    tree->vScroll()->setValue(10);
    EXPECT_LT(tree->canvas()->y(), 0);
    tree->vScroll()->setValue(0);

    QTest::mouseClick(chart->modeButton(), Qt::LeftButton);
    EXPECT_EQ(chart->modeButton()->text(), "All");
    QApplication::processEvents();
    const QString shot = buildDir_ + "/tree-view.png";
    ASSERT_TRUE(window.grab().save(shot)) << shot.toStdString();
}

} // namespace
} // namespace kalvon

/*
 * Tests QtPlatform, the desktop side of the program's platform calls. They cover how it turns
 * pipe-separated filter strings into Qt name filters, how it throttles status-panel repaints, its
 * message and input boxes, how it scrolls texts too big for the screen, and where its open-file
 * dialog starts. Every call that opens a modal blocks, so each test first gives test::whenModal a
 * callback and then makes the call. The callback reads what the dialog shows and closes it, which
 * lets the call return.
 */
#include "AppTestSupport.h"

#include "app/QtPlatform.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalvon {
namespace {

// Filters come as description|pattern pairs and the index is 1-based, so 2 picks "All Files".
// Indexes 5 and 0 both fall back to the first filter. "*.*" becomes "*", and ";"-separated
// patterns become a space-separated list in parentheses. A lone description gets "(*)", and an
// empty description leaves only the bare pattern.
TEST(QtNameFilters, ConvertsFilterPairs) {
    struct Case {
        const char* filter;
        int index;
        QStringList filters;
        const char* selected;
    };
    const Case cases[] = {
        {"Open MMP File (*.mtx)|*.mtx", 1, {"Open MMP File (*.mtx)"}, "Open MMP File (*.mtx)"},
        {"Text (*.txt)|*.txt|All Files (*.*)|*.*", 2, {"Text (*.txt)", "All Files (*)"},
         "All Files (*)"},
        {"Source tables|*.txt;*.src", 1, {"Source tables (*.txt *.src)"},
         "Source tables (*.txt *.src)"},
        {"A|*.a|B|*.b", 5, {"A (*.a)", "B (*.b)"}, "A (*.a)"},
        {"A|*.a|B|*.b", 0, {"A (*.a)", "B (*.b)"}, "A (*.a)"},
        {"Lone description", 1, {"Lone description (*)"}, "Lone description (*)"},
        {"|*.mtx", 1, {"*.mtx"}, "*.mtx"},
    };
    for (const Case& c : cases) {
        // Labels each failure with the filter string under test.
        SCOPED_TRACE(c.filter);
        const QtNameFilters got = qtNameFilters(c.filter, c.index);
        EXPECT_EQ(got.filters, c.filters);
        EXPECT_EQ(got.selected, QString::fromLatin1(c.selected));
    }
    // An empty filter string yields no filters at all, not one catch-all entry.
    EXPECT_TRUE(qtNameFilters("", 1).filters.isEmpty());
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    // Returns false so the paint still reaches the label; the filter only counts.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

TEST(QtPlatformStatus, RepaintsAtMostEvery33MsAndTheLastTextWins) {
    std::int64_t clock = 1000;
    // The lambda captures clock by reference, so adding to clock moves the time the platform sees
    // without any real waiting.
    QtPlatform platform([&clock] { return clock; });
    QLabel panel1, panel2, panel3;
    for (QLabel* label : {&panel1, &panel2, &panel3}) label->show();
    platform.attach(nullptr, nullptr, {&panel1, &panel2, &panel3});
    // Lets the first show-paints finish before the counter is installed, so the counter sees only
    // paints caused by setStatus.
    QApplication::processEvents();
    PaintCounter counter;
    panel2.installEventFilter(&counter);

    // The first argument is the 1-based panel number: 2 writes panel2, 3 writes panel3, and panel1
    // stays empty.
    platform.setStatus(2, "row 1");
    EXPECT_EQ(panel2.text(), "row 1") << "the first text shows at once";
    // The first text is painted at once, with no return to the event loop.
    EXPECT_EQ(counter.paints, 1);

    // A fast command: no time passes between its rows.
    for (int row = 2; row <= 500; ++row) platform.setStatus(2, "row " + std::to_string(row));
    // 499 calls at an unchanged clock neither paint nor change the label's text.
    EXPECT_EQ(counter.paints, 1) << "no repaint within 33 ms";
    EXPECT_EQ(panel2.text(), "row 1");

    // The clock goes from 1000 to 1033, exactly 33 ms, and that already counts as enough time for
    // a repaint.
    clock += 33;
    platform.setStatus(2, "row 501");
    EXPECT_EQ(counter.paints, 2);
    EXPECT_EQ(panel2.text(), "row 501") << "painted as soon as 33 ms have passed";

    platform.setStatus(2, "row 502");
    platform.setStatus(3, "done");
    // Row 502 arrives at the same 1033 as row 501, so it is held back rather than shown.
    EXPECT_EQ(panel2.text(), "row 501");
    // The held texts are delivered once events run: panel2 gets the last text sent, and panel3
    // gets its own.
    QApplication::processEvents(); // the command returns to the event loop
    EXPECT_EQ(panel2.text(), "row 502");
    EXPECT_EQ(panel3.text(), "done");
    EXPECT_EQ(panel1.text(), "");
}

// Holds the buttons requested, the button the callback clicks, the Answer expected back, and the
// exact set of standard buttons the box must show.
struct BoxCase {
    Buttons buttons;
    QMessageBox::StandardButton press;
    Answer expected;
    QMessageBox::StandardButtons offered;
};

TEST(QtPlatformBoxes, MessageBoxOffersItsButtonsAndReturnsThePressedOne) {
    const BoxCase cases[] = {
        {Buttons::OK, QMessageBox::Ok, Answer::OK, QMessageBox::Ok},
        {Buttons::OKCancel, QMessageBox::Cancel, Answer::Cancel,
         QMessageBox::Ok | QMessageBox::Cancel},
        {Buttons::YesNo, QMessageBox::No, Answer::No, QMessageBox::Yes | QMessageBox::No},
        {Buttons::YesNoCancel, QMessageBox::Yes, Answer::Yes,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel},
    };
    QtPlatform platform;
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(buttonsName(c.buttons));
        QString title, text;
        QMessageBox::StandardButtons offered;
        // Registered before messageBox is called, because that call blocks until the box closes.
        test::whenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            text = box->text();
            offered = box->standardButtons();
            box->button(c.press)->click();
        });
        // The "\r\n" in the input must reach the box as "\n", under the title "Kalvon".
        EXPECT_EQ(platform.messageBox("Line 1\r\nLine 2", c.buttons, {}), c.expected);
        EXPECT_EQ(title, "Kalvon");
        EXPECT_EQ(text, "Line 1\nLine 2");
        EXPECT_EQ(offered, c.offered);
    }
}

// inputBox takes the prompt, then the title, then the default text.
TEST(QtPlatformBoxes, InputBoxReturnsTheTypedTextOrEmptyOnCancel) {
    QtPlatform platform;
    QString title, prompt, shownDefault;
    test::whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QInputDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        prompt = dialog->labelText();
        shownDefault = dialog->textValue();
        // The typed value replaces the shown default "p1", and accepting returns it.
        dialog->setTextValue("leuk");
        dialog->accept();
    });
    EXPECT_EQ(platform.inputBox("Project name?", "New Project", "p1"), "leuk");
    EXPECT_EQ(title, "New Project");
    EXPECT_EQ(prompt, "Project name?");
    EXPECT_EQ(shownDefault, "p1");

    test::whenModal([&](QWidget* modal) {
        // Only the title is read here, so a plain QDialog cast is enough to reject.
        title = modal->windowTitle();
        static_cast<QDialog*>(modal)->reject();
    });
    // An empty title falls back to "Kalvon", and a cancel returns an empty string.
    EXPECT_EQ(platform.inputBox("Project name?", "", "p1"), "");
    EXPECT_EQ(title, "Kalvon");
}

TEST(QtPlatformBoxes, ATextTallerOrWiderThanTheScreenScrollsWholeInsideItsBox) {
    std::string lines, names, nulTail;
    // Builds 3,000 CRLF-joined lines and 3,051 LF-joined names.
    for (int i = 1; i <= 3000; ++i) lines += (i > 1 ? "\r\n" : "") + std::string("line ") + std::to_string(i);
    for (int i = 1; i <= 3051; ++i) names += (i > 1 ? "\n" : "") + std::string("c") + std::to_string(i);
    // "\\0" is two characters, backslash and '0', so the tail is 8,000 characters on one line with
    // no break.
    for (int i = 0; i < 4000; ++i) nulTail += "\\0";
    const std::string wide =
        "Error: the pause file names \"k_2_2_2_1" + nulTail + "\", which is not a node of k";
    const struct Case {
        const char* what;
        bool input;
        std::string text;
        bool scrolls;
    } cases[] = {
        {"a box of 3,000 lines", false, lines, true},
        {"a box of one unbroken line", false, wide, true},
        {"an input box of 3,051 lines", true, names, true},
        {"an input box of one unbroken line", true, wide, true},
        {"a short box", false, "Line 1\r\nLine 2", false},
        {"a short input box", true, "which column?", false},
    };
    // The available geometry excludes panels the desktop reserves; every part of the dialog must
    // stay inside it.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QtPlatform platform;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString shown = QString::fromStdString(c.text);
        // The expected text has CRLF collapsed to LF, as the box shows it.
        shown.replace("\r\n", "\n");
        QString text, inScroll;
        QStringList unreachable;
        bool scrolled = false;
        test::whenModal([&](QWidget* modal) {
            // Collects whatever test::outOfReach reports for the dialog against that area; the
            // failure message lists it.
            unreachable = test::outOfReach(modal, available);
            auto* scroll = modal->findChild<QScrollArea*>();
            scrolled = scroll != nullptr;
            auto* label = scroll ? qobject_cast<QLabel*>(scroll->widget()) : nullptr;
            // The label's text counts only if it is visible, so a hidden label leaves inScroll
            // empty.
            if (label && label->isVisible()) inScroll = label->text();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                text = box->text();
                box->button(QMessageBox::No)->click();
            } else if (auto* dialog = qobject_cast<QInputDialog*>(modal)) {
                text = dialog->labelText();
                dialog->setTextValue("2-3");
                dialog->accept();
            }
        });
        if (c.input) {
            EXPECT_EQ(platform.inputBox(c.text, "which column?", ""), "2-3");
        } else {
            EXPECT_EQ(platform.messageBox(c.text, Buttons::YesNo, {}), Answer::No);
        }
        // EXPECT_TRUE with == keeps gtest from printing both multi-thousand-line strings when the
        // check fails.
        EXPECT_TRUE(text == shown) << "the text as the system gives it";
        EXPECT_TRUE(unreachable.isEmpty()) << unreachable.join(", ").toStdString();
        // Exactly the four oversized texts get a scroll area; the two short ones must not.
        EXPECT_EQ(scrolled, c.scrolls);
        if (c.scrolls) {
            EXPECT_TRUE(inScroll == shown) << "the whole text scrolls";
        }
    }
}

TEST(QtPlatformDialog, StartsFromTheLastChosenFileAndReportsCancel) {
    test::TempDir dir;
    const std::string first = dir.path() + "first.mtx";
    // The file must exist for the dialog to accept it as a selection.
    test::writeFile(first, "1\r\n");
    QtPlatform platform;
    // Index 2 selects the .mtx filter, yet the dialog's expected default suffix is "txt", the
    // first filter's extension.
    const FileDialogRequest request{"Text (*.txt)|*.txt|Open MMP File (*.mtx)|*.mtx", 2, 4};

    QString title, filter, suffix;
    test::whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        filter = dialog->selectedNameFilter();
        suffix = dialog->defaultSuffix();
        dialog->selectFile(QString::fromStdString(first));
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(platform.openFileDialog(request), first);
    EXPECT_EQ(title, "Open Source File to Create a Project");
    EXPECT_EQ(filter, "Open MMP File (*.mtx)");
    EXPECT_EQ(suffix, "txt");

    // The second dialog must start with the file chosen before already selected.
    QStringList startsWith;
    test::whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        startsWith = dialog->selectedFiles();
        dialog->reject();
    });
    // A rejected dialog yields std::nullopt, not an empty path.
    EXPECT_EQ(platform.openFileDialog(request), std::nullopt);
    EXPECT_EQ(startsWith, QStringList{QString::fromStdString(first)});
}

TEST(QtPlatformDialog, UnderAFilterThatHidesTheLastFileStartsInItsFolderWithNoName) {
    test::TempDir dir;
    const std::string golub = dir.path() + "golub.txt";
    test::writeFile(golub, "id\r\n");
    // A .tss file in the same folder, with the stem of the file chosen first, under the filter
    // used next.
    test::writeFile(dir.path() + "golub.tss", "");
    QtPlatform platform;
    test::whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(QString::fromStdString(golub));
        static_cast<QDialog*>(dialog)->accept();
    });
    ASSERT_EQ(platform.openFileDialog({"Text (*.txt)|*.txt", 1, 4}), golub);

    QString folder;
    // Starts non-empty so the final check fails if the callback never ran.
    QStringList startsWith{"(not shown)"};
    test::whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // A "/" is appended so the path can be compared with dir.path(), which ends in a
        // separator.
        folder = dialog->directory().absolutePath() + "/";
        startsWith = dialog->selectedFiles();
        dialog->reject();
    });
    EXPECT_EQ(platform.openFileDialog({"Kalvon Tree Structure Files(*.tss)|*.tss", 1, 4}),
              std::nullopt);
    EXPECT_EQ(folder.toStdString(), dir.path());
    // Under a filter that hides golub.txt, no file is preselected, though the folder is kept.
    EXPECT_TRUE(startsWith.isEmpty()) << startsWith.join("|").toStdString();
}

} // namespace
} // namespace kalvon

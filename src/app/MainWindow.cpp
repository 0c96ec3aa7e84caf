#include "app/MainWindow.h"

#include "commands/Commands.h"
#include "project/Configuration.h"
#include "treeview/TreeWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>

#include <exception>

namespace kalvon {
namespace {

// Swallows the user's clicks, keys and wheel turns.
class InputDrop : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd: return true;
        default: return false;
        }
    }
};

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), workbench_(platform_) {
    setWindowTitle(QString::fromLatin1(kAppTitle));

    mdiArea_ = new QMdiArea(this);
    mdiArea_->setBackground(QColor(255, 255, 192));
    mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A maximised tree window keeps its state when a click opens or fronts
    // the node's charts, which come up at their own size beside it.
    mdiArea_->setOption(QMdiArea::DontMaximizeSubWindowOnActivation);
    setCentralWidget(mdiArea_);

    createMenus();
    createStatusBar();
    platform_.attach(this, mdiArea_, panels_);
    platform_.setTreeHandlers(
        [this](double x, double y, double yBelow) {
            // A click stands for its whole pixel.
            runCommand([&] {
                treeCanvasClick(workbench_, x, pixelClickRow(workbench_, x, y, yBelow));
            });
        },
        [this] { runCommand([&] { pressCommand2(workbench_); }); });
    centreOnScreen();

    platform_.setStatus(1, "Kalvon 0.9");
    // The start-up runs outside any command, so it reports its own failure
    // (an unreadable Kalvon.cfg) rather than ending the program.
    try {
        MDIForm_Load(workbench_, QDir::currentPath().toStdString());
    } catch (const std::exception& e) {
        platform_.messageBox(e.what(), Buttons::OK, {});
    }
}

MainWindow::~MainWindow() = default;

void MainWindow::createMenus() {
    for (const MenuItem& top : menuTree()) {
        QMenu* menu = menuBar()->addMenu(QString::fromStdString(top.caption));
        menu->setObjectName(QString::fromStdString(top.name));
        menu->setEnabled(top.enabled);
        if (top.name == "WinList") {
            windowMenu_ = menu;
            connect(menu, &QMenu::aboutToShow, this, &MainWindow::updateWindowMenu);
            continue;
        }
        addItems(menu, top.children);
    }
}

void MainWindow::addItems(QMenu* menu, const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items) {
        const QString caption = QString::fromStdString(item.caption);
        if (!item.children.empty()) {
            QMenu* sub = menu->addMenu(caption);
            sub->setObjectName(QString::fromStdString(item.name));
            // Disabled on the menu itself, not on its entry: a menu enabled
            // again with its parent (the menu bar after every command) stays
            // greyed only when it was disabled in its own right.
            sub->setEnabled(item.enabled);
            addItems(sub, item.children);
            continue;
        }
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromStdString(item.name));
        action->setEnabled(item.enabled);
        // The command is looked up when picked; an item without one does
        // nothing.
        connect(action, &QAction::triggered, this, [this, name = item.name] {
            runCommand([&] { runMenuCommand(workbench_, name); });
        });
    }
}

void MainWindow::runCommand(const std::function<void()>& command) {
    if (commandRunning_) return;
    commandRunning_ = true;
    menuBar()->setEnabled(false);
    platform_.setCommandRunning(true);
    struct Ending {
        MainWindow& window;
        ~Ending() {
            window.platform_.setCommandRunning(false);
            window.menuBar()->setEnabled(true);
            // Clicks and keys held back while the command painted arrive
            // now, still under the guard, and go; what is painted meanwhile
            // shows the menus as they are after the command.
            InputDrop drop;
            QCoreApplication::instance()->installEventFilter(&drop);
            QCoreApplication::processEvents();
            QCoreApplication::instance()->removeEventFilter(&drop);
            // The command's last status text stays, painted.
            window.platform_.flushStatus();
            window.commandRunning_ = false;
        }
    } ending{*this};
    command();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (commandRunning_ && event->spontaneous()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::updateWindowMenu() {
    windowMenu_->clear();
    const QList<QMdiSubWindow*> windows = mdiArea_->subWindowList();
    for (qsizetype i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* child = windows[i];
        QString title = child->windowTitle();
        title.replace(QLatin1Char('&'), QLatin1String("&&"));
        if (i < 9) title = QStringLiteral("&%1 %2").arg(i + 1).arg(title);
        QAction* action = windowMenu_->addAction(title);
        action->setCheckable(true);
        action->setChecked(child == mdiArea_->activeSubWindow());
        connect(action, &QAction::triggered, child,
                [this, child] { mdiArea_->setActiveSubWindow(child); });
    }
}

void MainWindow::createStatusBar() {
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        auto* label = new QLabel(this);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setMinimumWidth(i == 1 ? 240 : 120);
        statusBar()->addWidget(label, i == 1 ? 1 : 0);
        panels_[i] = label;
    }
}

void MainWindow::centreOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        resize(1024, 720);
        return;
    }
    const QRect available = screen->availableGeometry();
    resize(std::min(1024, available.width() * 9 / 10), std::min(720, available.height() * 9 / 10));
    move(available.center() - rect().center());
}

} // namespace kalvon

#pragma once

#include "app/QtPlatform.h"
#include "commands/MenuTree.h"
#include "project/Workbench.h"

#include <QMainWindow>

#include <array>
#include <functional>

class QCloseEvent;
class QLabel;
class QMdiArea;
class QMenu;

namespace kalvon {

// MDIForm1: the application frame. It owns the desktop platform and the
// workbench for the program's lifetime, carries the whole menu bar and the
// three status panels, and runs the start-up when it is created.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    Workbench& workbench() { return workbench_; }
    QtPlatform& platform() { return platform_; }
    QMdiArea* mdiArea() const { return mdiArea_; }
    // Status panel 1, 2 or 3.
    QLabel* statusPanel(int panel) const { return panels_[panel - 1]; }
    // The Windows menu (WinList).
    QMenu* windowMenu() const { return windowMenu_; }

    // Runs one command (a menu item, a canvas click, the mode button) on
    // this thread. While it runs the menus are greyed and every further
    // request is refused without a word, so nothing starts inside it; input
    // that arrived meanwhile is dropped when it ends.
    void runCommand(const std::function<void()>& command);
    bool commandRunning() const { return commandRunning_; }

protected:
    // A close from the window manager while a command runs is refused: the
    // command goes on to its end, and the frame that shows it stays. Exit
    // closes the window from inside its command, and that close is kept.
    void closeEvent(QCloseEvent* event) override;

private slots:
    void updateWindowMenu();

private:
    void createMenus();
    void addItems(QMenu* menu, const std::vector<MenuItem>& items);
    void createStatusBar();
    void centreOnScreen();

    QtPlatform platform_;
    Workbench workbench_;
    QMdiArea* mdiArea_ = nullptr;
    QMenu* windowMenu_ = nullptr;
    std::array<QLabel*, 3> panels_{};
    bool commandRunning_ = false;
};

} // namespace kalvon

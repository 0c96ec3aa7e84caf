#pragma once

#include "platform/Platform.h"
#include "platform/Random.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QMainWindow;
class QMdiArea;
class QMdiSubWindow;
class QNetworkAccessManager;
class QWidget;

namespace kalvon {

class AnotWindow;
class ChartView;
class KalvonView;

// The Qt form of a filter text: the name filters of QFileDialog and the one
// to preselect.
struct QtNameFilters {
    QStringList filters;
    QString selected;
};

// Turns "desc|pattern|desc|pattern" into Qt's "desc (pattern)" filters and
// picks the 1-based filterIndex (the first filter when it is out of range).
// Patterns joined by ";" become Qt's blank-separated list, "*.*" becomes "*"
// (a filter for every file lists the files without an extension too), and a
// description that already ends in its own "(pattern)" is not given a second
// one. An empty filter text gives none.
QtNameFilters qtNameFilters(const std::string& filter, int filterIndex);

// The desktop: modal Qt boxes and dialogs, the main window's status panels,
// caption and child windows.
class QtPlatform : public Platform {
public:
    // Milliseconds of a monotonic clock; the status throttle measures with it.
    using MsClock = std::function<std::int64_t()>;

    // clock: the throttle's clock; empty means the steady clock.
    explicit QtPlatform(MsClock clock = {});
    ~QtPlatform() override;

    // The widgets it drives. Any may be null (a box then has no parent, a
    // status text or caption goes nowhere).
    void attach(QMainWindow* window, QMdiArea* mdiArea, std::array<QLabel*, 3> panels);

    Answer messageBox(const std::string& text, Buttons buttons, const std::string& title) override;
    std::string inputBox(const std::string& prompt, const std::string& title,
                         const std::string& defaultText) override;
    std::optional<std::string> openFileDialog(const FileDialogRequest& request) override;
    void setStatus(int panel, const std::string& text) override;
    void setCaption(const std::string& caption) override;
    WallTime now() override;
    float nextRandom() override { return random_.next(); }
    std::optional<Random> positionOfRandom() const override { return random_; }
    void moveRandomTo(const Random& position) override { random_ = position; }
    void exitProgram() override;
    void closeChildWindows() override;

    bool loadTreeWindow() override;
    void clearCanvas() override;
    void drawCanvasLine(double x0, double y0, double x1, double y1, Rgb colour) override;
    void moveClickMarker(double left, double top) override;
    bool loadChartWindow() override;
    void setChartPen(int chart, int series, Rgb colour, int width) override;
    void setChartData(int chart, const ChartGrid& grid) override;
    void setChartLabel(int label, const std::string& text) override;
    void moveChartCircle(double left, double top) override;
    void setModeCaption(const std::string& caption) override;
    void focusChartWindow() override;
    bool loadAnotWindow() override;
    void clearAnot() override;
    void printAnotLine(const std::string& text) override;
    void setAnotCaption(const std::string& caption) override;

    // A fetch runs a local event loop until the reply has finished or the
    // time-out has passed (a failure, like any network or HTTP error).
    // Redirects are followed; the page is the reply's bytes as they came.
    std::optional<std::string> fetchUrl(const std::string& url) override;
    void setFetchTimeoutMs(int ms) { fetchTimeoutMs_ = ms; }
    static constexpr int kDefaultFetchTimeoutMs = 30000;

    // Started detached with its argument list, in the current folder. Qt can
    // show a program's window minimized or without focus only on Windows;
    // elsewhere the style and focus hints are ignored.
    bool launchProgram(const LaunchRequest& request) override;
    bool changeDrive(const std::string& drive) override;
    bool changeFolder(const std::string& folder) override;

    // What a click on the tree canvas (at the canvas twips of the pixel, as
    // TreeCanvas::onClick gives them) and a press of the chart window's mode
    // button run.
    using CanvasClick = std::function<void(double x, double y, double yBelow)>;
    void setTreeHandlers(CanvasClick canvasClick, std::function<void()> modeButton);
    // The open tree, chart and annotation windows, or nullptr.
    KalvonView* treeWindow() const;
    ChartView* chartWindow() const;
    AnotWindow* anotWindow() const;

    // Shows widget as a child window of the main window; it is deleted when
    // closed. Returns its frame, or nullptr without a main window.
    QMdiSubWindow* addChildWindow(QWidget* widget);

    // Paints every status text still waiting for its repaint; while a
    // command runs, the rest of the desktop is painted with it.
    void flushStatus();

    // Status texts repaint at once, but at most once per this many
    // milliseconds; the latest text waits for the next chance. The first
    // text after a box has been answered repaints at once.
    static constexpr std::int64_t kStatusRepaintMs = 33;

    // Told by the main window while a command runs on the GUI thread: its
    // status changes then also let the windows repaint (user input waits).
    void setCommandRunning(bool running) { commandRunning_ = running; }

private:
    QWidget* parentWidget() const;
    // The available geometry of the screen the main window is on, which
    // bounds a box.
    QRect availableScreen() const;
    // The window under an answered box needs painting: the next status text
    // repaints at once.
    void boxAnswered() { repainted_ = false; }

    MsClock clock_;
    QPointer<QMainWindow> window_;
    QPointer<QMdiArea> mdiArea_;
    std::array<QPointer<QLabel>, 3> panels_;
    std::array<QString, 3> pendingText_;
    std::array<bool, 3> pending_{};
    bool flushQueued_ = false;
    // Owns the queued flush, so that it dies with the platform.
    std::unique_ptr<QObject> flushContext_;
    std::int64_t lastRepaint_ = 0;
    bool repainted_ = false;
    bool commandRunning_ = false;
    bool painting_ = false;
    QString lastFile_;
    Random random_;
    QPointer<KalvonView> tree_;
    QPointer<ChartView> chart_;
    QPointer<AnotWindow> anot_;
    CanvasClick canvasClick_;
    std::function<void()> modeButton_;
    int fetchTimeoutMs_ = kDefaultFetchTimeoutMs;
    std::unique_ptr<QNetworkAccessManager> network_;
};

} // namespace kalvon

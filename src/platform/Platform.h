#pragma once

#include "platform/FileSystem.h"
#include "platform/ParallelFor.h"
#include "platform/Random.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kalvon {

// The button sets a message box offers.
enum class Buttons { OK, OKCancel, YesNo, YesNoCancel };

// The button the user pressed.
enum class Answer { OK, Cancel, Yes, No };

// One showing of the open-file dialog: the filter text is pairs of description
// and pattern joined by "|"; filterIndex is 1-based; flags 4 hides the
// read-only box.
struct FileDialogRequest {
    std::string filter;
    int filterIndex = 1;
    int flags = 4;
};

// A colour by its red, green and blue components.
struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The data of one line chart: rows are the points along the x axis, columns
// the series, both numbered from 1. An absent value is a gap in its series.
class ChartGrid {
public:
    ChartGrid() = default;
    ChartGrid(int points, int series)
        : points_(points), series_(series),
          cells_(static_cast<std::size_t>(points) * static_cast<std::size_t>(series)) {}

    int points() const { return points_; }
    int series() const { return series_; }
    std::optional<double>& at(int point, int series) { return cells_[index(point, series)]; }
    const std::optional<double>& at(int point, int series) const {
        return cells_[index(point, series)];
    }

private:
    std::size_t index(int point, int series) const {
        return static_cast<std::size_t>(point - 1) * static_cast<std::size_t>(series_) +
               static_cast<std::size_t>(series - 1);
    }
    int points_ = 0;
    int series_ = 0;
    std::vector<std::optional<double>> cells_;
};

// How the window of a started program shows.
enum class WindowStyle { Normal, Minimized };

// One start of an outside program. The arguments reach it as they stand, one
// by one, never through a shell, so blanks and shell characters in a path or
// a name stay inside their argument.
struct LaunchRequest {
    std::string program;
    std::vector<std::string> arguments;
    WindowStyle style = WindowStyle::Normal;
    bool focus = true;
};

// Wall-clock time: seconds since 1970-01-01 00:00:00 in local time, so that
// whole-minute differences count clock-minute boundaries.
using WallTime = std::int64_t;

// Everything the core asks of the outside world. The desktop implements it
// with Qt; tests and unattended runs use ScriptedPlatform.
class Platform {
public:
    virtual ~Platform() = default;

    // The files every command reads, writes, finds and deletes: the disk,
    // unless the scripted platform was given others (installFiles).
    // Command thread only: work on the pool is handed the files it uses.
    FileSystem& files() const {
        assertCommandThread();
        return *files_;
    }

    // Shows a modal message box; an empty title shows the application's title.
    virtual Answer messageBox(const std::string& text, Buttons buttons = Buttons::OK,
                              const std::string& title = {}) = 0;

    // Asks for a line of text; returns empty text when the user cancels.
    virtual std::string inputBox(const std::string& prompt, const std::string& title = {},
                                 const std::string& defaultText = {}) = 0;

    // Shows the open-file dialog (title "Open Source File to Create a Project",
    // default extension "txt", starting from the name chosen last); returns the
    // chosen full path, or nothing when the user cancels.
    virtual std::optional<std::string> openFileDialog(const FileDialogRequest& request) = 0;

    // Replaces the text of status-bar panel 1, 2 or 3.
    virtual void setStatus(int panel, const std::string& text) = 0;

    // Replaces the main window's caption.
    virtual void setCaption(const std::string& caption) = 0;

    // The current local date and time.
    virtual WallTime now() = 0;

    // The next value of the one never-reseeded generator: a single in [0, 1).
    // Command thread only, so that the draws keep the commands' order.
    float random() {
        assertCommandThread();
        return nextRandom();
    }
    // The generator's position, and its return there: a tree run takes back
    // the draws it made for nodes ahead of a pause. Nothing where the values
    // come from elsewhere (a test's queue); such a platform ignores the
    // return. Command thread only.
    std::optional<Random> randomPosition() const {
        assertCommandThread();
        return positionOfRandom();
    }
    void returnRandomTo(const Random& position) {
        assertCommandThread();
        moveRandomTo(position);
    }

    // Closes the main window and its children, ending the program.
    virtual void exitProgram() = 0;

    // Fetches the whole text of the page at url, blocking the command until
    // it has arrived; nothing when the fetch failed (the caller may retry).
    virtual std::optional<std::string> fetchUrl(const std::string& /*url*/) { return std::nullopt; }

    // Starts a program without waiting for it to end; false when it could not
    // be started. The window style and focus are hints.
    virtual bool launchProgram(const LaunchRequest& /*request*/) { return false; }

    // Makes drive the current drive; false when it cannot. Linux has no
    // drive letters: an empty drive is the one there is (nothing changes),
    // any other is the folder a volume is mounted on and becomes current.
    virtual bool changeDrive(const std::string& /*drive*/) { return false; }
    // Makes folder the current folder; false when it cannot.
    virtual bool changeFolder(const std::string& /*folder*/) { return false; }

    // Closes the tree, chart and annotation windows (they are loaded again
    // on use).
    virtual void closeChildWindows() {}

    // The tree window: a white canvas 3000 x 25000 twips, origin at its
    // top-left corner, y growing downward, that keeps what is drawn on it.
    // Shows the window, loading it when it is closed; returns true when it
    // was loaded afresh (scroll bars at their start, marker at the corner).
    virtual bool loadTreeWindow() { return false; }
    virtual void clearCanvas() {}
    // A line one pixel wide between two canvas points given in twips.
    virtual void drawCanvasLine(double /*x0*/, double /*y0*/, double /*x1*/, double /*y1*/,
                                Rgb /*colour*/) {}
    // Moves the red click marker (60 x 60 twips) to a canvas position.
    virtual void moveClickMarker(double /*left*/, double /*top*/) {}

    // The chart window: three line charts (0 the node, 1 its first child, 2
    // its second child), the mode button, four labels and a red circle.
    // Shows it, loading it when closed; true when loaded afresh (charts
    // empty, mode button reading "All").
    virtual bool loadChartWindow() { return false; }
    // Sets the pen of series 1 to 3 of a chart.
    virtual void setChartPen(int /*chart*/, int /*series*/, Rgb /*colour*/, int /*width*/) {}
    // Replaces the data of a chart.
    virtual void setChartData(int /*chart*/, const ChartGrid& /*grid*/) {}
    // Replaces the text of label 1 to 4 (line breaks are LF).
    virtual void setChartLabel(int /*label*/, const std::string& /*text*/) {}
    // Moves the red circle (252 x 252 twips) to a position in the window.
    virtual void moveChartCircle(double /*left*/, double /*top*/) {}
    // Replaces the caption of the mode button.
    virtual void setModeCaption(const std::string& /*caption*/) {}
    virtual void focusChartWindow() {}

    // The annotation window: text printed line by line, kept until cleared.
    // Shows it, loading it when closed; true when loaded afresh.
    virtual bool loadAnotWindow() { return false; }
    virtual void clearAnot() {}
    virtual void printAnotLine(const std::string& /*text*/) {}
    virtual void setAnotCaption(const std::string& /*caption*/) {}

protected:
    // The generator behind random(), randomPosition() and returnRandomTo().
    virtual float nextRandom() = 0;
    virtual std::optional<Random> positionOfRandom() const { return std::nullopt; }
    virtual void moveRandomTo(const Random& /*position*/) {}
    // Puts other files in the disk's place; returns those in force before.
    FileSystem& replaceFiles(FileSystem& files) { return *std::exchange(files_, &files); }

private:
    // Pool work is handed what it uses: a draw there would leave the queue's
    // order, and a file system swapped meanwhile would change under it.
    static void assertCommandThread() { assert(!inPoolWork() && "command thread only"); }

    FileSystem* files_ = &diskFiles();
};

// The application's title, shown by boxes without a title of their own.
inline constexpr const char* kAppTitle = "Kalvon";

// The dialog's fixed title and default extension.
inline constexpr const char* kDialogTitle = "Open Source File to Create a Project";
inline constexpr const char* kDialogDefaultExtension = "txt";

} // namespace kalvon

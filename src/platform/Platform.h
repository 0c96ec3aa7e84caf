#pragma once

#include <cstdint>
#include <optional>
#include <string>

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

// Wall-clock time: seconds since 1970-01-01 00:00:00 in local time, so that
// whole-minute differences count clock-minute boundaries.
using WallTime = std::int64_t;

// Everything the core asks of the outside world. The desktop implements it
// with Qt; tests and unattended runs use ScriptedPlatform.
class Platform {
public:
    virtual ~Platform() = default;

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
    virtual float random() = 0;

    // Closes the main window and its children, ending the program.
    virtual void exitProgram() = 0;

    // Closes the tree, chart and annotation windows (they are loaded again
    // on use).
    virtual void closeChildWindows() {}
};

// The application's title, shown by boxes without a title of their own.
inline constexpr const char* kAppTitle = "Kalvon";

// The dialog's fixed title and default extension.
inline constexpr const char* kDialogTitle = "Open Source File to Create a Project";
inline constexpr const char* kDialogDefaultExtension = "txt";

} // namespace kalvon

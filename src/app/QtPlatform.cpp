#include "app/QtPlatform.h"

#include "platform/Error.h"
#include "platform/FileDialog.h"
#include "platform/ScriptedPlatform.h"

#include "app/AnotWindow.h"
#include "app/ChartView.h"
#include "app/ChildWindowPlace.h"
#include "app/KalvonView.h"
#include "app/ScreenBoxes.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include <chrono>
#include <initializer_list>
#include <optional>

namespace kalvon {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The system's texts break lines with CR LF; Qt wants LF.
QString boxText(const std::string& text) {
    QString out = qs(visibleNuls(text));
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

QString titleOrApp(const std::string& title) {
    return title.empty() ? QString::fromLatin1(kAppTitle) : qs(title);
}

QString qtPattern(QString pattern) {
    pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
    QStringList globs = pattern.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString& glob : globs)
        if (glob == QLatin1String("*.*")) glob = QStringLiteral("*");
    return globs.isEmpty() ? QStringLiteral("*") : globs.join(QLatin1Char(' '));
}

std::int64_t steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

QtNameFilters qtNameFilters(const std::string& filter, int filterIndex) {
    QtNameFilters out;
    if (filter.empty()) return out;
    const QStringList pieces = qs(filter).split(QLatin1Char('|'));
    for (qsizetype i = 0; i < pieces.size(); i += 2) {
        QString description = pieces[i].trimmed();
        const QString pattern = i + 1 < pieces.size() ? pieces[i + 1].trimmed() : QString();
        const QString own = QLatin1Char('(') + pattern + QLatin1Char(')');
        if (!pattern.isEmpty() && description.endsWith(own))
            description.chop(own.size());
        description = description.trimmed();
        const QString globs = qtPattern(pattern);
        out.filters << (description.isEmpty() ? globs
                                               : description + QLatin1String(" (") + globs +
                                                     QLatin1Char(')'));
    }
    const qsizetype index = filterIndex >= 1 && filterIndex <= out.filters.size() ? filterIndex - 1 : 0;
    out.selected = out.filters[index];
    return out;
}

QtPlatform::QtPlatform(MsClock clock)
    : clock_(clock ? std::move(clock) : MsClock(steadyMs)), flushContext_(new QObject) {}

namespace {

// Without a main window (the tests' platform) no frame owns the child
// windows, so the platform does. A command may close them from inside one of
// their own events, so there they go when the event loop runs again.
void dropUnframed(std::initializer_list<QWidget*> windows) {
    for (QWidget* window : windows)
        if (window && !window->parentWidget()) delete window;
}

} // namespace

QtPlatform::~QtPlatform() { dropUnframed({tree_, chart_, anot_}); }

void QtPlatform::attach(QMainWindow* window, QMdiArea* mdiArea, std::array<QLabel*, 3> panels) {
    window_ = window;
    mdiArea_ = mdiArea;
    for (std::size_t i = 0; i < panels.size(); ++i) panels_[i] = panels[i];
}

QWidget* QtPlatform::parentWidget() const {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return window_.data();
}

QRect QtPlatform::availableScreen() const {
    const QWidget* shown = window_ ? window_.data() : parentWidget();
    QScreen* screen = shown ? shown->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

Answer QtPlatform::messageBox(const std::string& text, Buttons buttons, const std::string& title) {
    flushStatus();
    ScreenMessageBox box(parentWidget(), availableScreen());
    box.setWindowTitle(titleOrApp(title));
    box.setTextFormat(Qt::PlainText);
    box.setText(boxText(text));
    QMessageBox::StandardButtons set;
    switch (buttons) {
    case Buttons::OK: set = QMessageBox::Ok; break;
    case Buttons::OKCancel: set = QMessageBox::Ok | QMessageBox::Cancel; break;
    case Buttons::YesNo: set = QMessageBox::Yes | QMessageBox::No; break;
    case Buttons::YesNoCancel: set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    }
    box.setStandardButtons(set);
    box.exec();
    boxAnswered();
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok: return Answer::OK;
    case QMessageBox::Cancel: return Answer::Cancel;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: break;
    }
    // Closed without a button (the frame's close box): the most cautious
    // answer the box offers.
    switch (buttons) {
    case Buttons::OK: return Answer::OK;
    case Buttons::YesNo: return Answer::No;
    case Buttons::OKCancel:
    case Buttons::YesNoCancel: return Answer::Cancel;
    }
    return Answer::Cancel;
}

std::string QtPlatform::inputBox(const std::string& prompt, const std::string& title,
                                 const std::string& defaultText) {
    flushStatus();
    ScreenInputDialog dialog(parentWidget(), availableScreen());
    dialog.setWindowTitle(titleOrApp(title));
    dialog.setLabelText(boxText(prompt));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextValue(qs(defaultText));
    const bool accepted = dialog.exec() == QDialog::Accepted;
    boxAnswered();
    if (!accepted) return {};
    return dialog.textValue().toStdString();
}

std::optional<std::string> QtPlatform::openFileDialog(const FileDialogRequest& request) {
    flushStatus();
    // Flag 4 hides the read-only box; Qt's open dialog has none to hide.
    QFileDialog dialog(parentWidget(), QString::fromLatin1(kDialogTitle));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QString::fromLatin1(kDialogDefaultExtension));
    const QtNameFilters filters = qtNameFilters(request.filter, request.filterIndex);
    if (!filters.filters.isEmpty()) {
        dialog.setNameFilters(filters.filters);
        dialog.selectNameFilter(filters.selected);
    }
    if (!lastFile_.isEmpty()) {
        dialog.setDirectory(QFileInfo(lastFile_).absolutePath());
        // Under a filter that hides the last file the name stays empty.
        const std::string last = QFile::encodeName(lastFile_).toStdString();
        if (dialogStartName(request, last) == last) dialog.selectFile(lastFile_);
    }
    const bool accepted = dialog.exec() == QDialog::Accepted;
    boxAnswered();
    if (!accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
    lastFile_ = chosen.front();
    return QFile::encodeName(lastFile_).toStdString();
}

void QtPlatform::setStatus(int panel, const std::string& text) {
    if (panel < 1 || panel > 3) return;
    pendingText_[panel - 1] = qs(text);
    pending_[panel - 1] = true;
    if (!repainted_ || clock_() - lastRepaint_ >= kStatusRepaintMs) {
        flushStatus();
        return;
    }
    // Too soon to paint again: the latest text shows at the next chance, at
    // the latest when the command returns to the event loop.
    if (!flushQueued_) {
        flushQueued_ = true;
        QTimer::singleShot(0, flushContext_.get(), [this] { flushStatus(); });
    }
}

void QtPlatform::flushStatus() {
    flushQueued_ = false;
    bool painted = false;
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        if (!pending_[i]) continue;
        pending_[i] = false;
        if (QLabel* label = panels_[i]) {
            label->setText(pendingText_[i]);
            label->repaint();
            painted = true;
        }
    }
    if (!painted) return;
    lastRepaint_ = clock_();
    repainted_ = true;
    // A command never returns to the event loop while it works, so the
    // windows are painted here: what an answered box covered, the drawings
    // made so far. User input waits for the command's end, so no menu, click
    // or key is handled inside it; a timer that fires meanwhile and sets a
    // status text of its own does not paint again inside this painting.
    if (commandRunning_ && !painting_) {
        painting_ = true;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        painting_ = false;
    }
}

void QtPlatform::setCaption(const std::string& caption) {
    if (window_) window_->setWindowTitle(qs(caption));
}

WallTime QtPlatform::now() { return localWallTime(); }

void QtPlatform::exitProgram() {
    if (window_) window_->close();
}

void QtPlatform::closeChildWindows() {
    // Deleted at once, not when the event loop runs again: a command that
    // closes and loads them run after run (leave-one-out draws every run's
    // tree) would hold every run's canvas until it ends. Only menu commands
    // close them, so no handler of theirs is on the stack.
    if (mdiArea_) {
        for (QMdiSubWindow* frame : mdiArea_->subWindowList())
            if (frame->close()) delete frame;
    } else {
        dropUnframed({tree_, chart_, anot_});
    }
    tree_ = nullptr;
    chart_ = nullptr;
    anot_ = nullptr;
}

namespace {

// The property of a child window's frame that keeps where it stands when
// shown normally: a maximised or minimised frame does not tell where it
// comes back to.
constexpr const char* kNormalPlace = "normalPlace";

// Keeps kNormalPlace of the frame it watches up to date.
class NormalPlaceKeeper : public QObject {
public:
    explicit NormalPlaceKeeper(QWidget* frame) : QObject(frame) {
        frame->setProperty(kNormalPlace, frame->geometry());
        frame->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
            auto* frame = static_cast<QWidget*>(watched);
            if (!(frame->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)))
                frame->setProperty(kNormalPlace, frame->geometry());
        }
        return false;
    }
};

// The normal place of the frame of an open child window, or nothing.
std::optional<QRect> normalPlace(const QWidget* window) {
    const QWidget* frame = window ? window->parentWidget() : nullptr;
    const QVariant place = frame ? frame->property(kNormalPlace) : QVariant();
    if (!place.isValid()) return std::nullopt;
    return place.toRect();
}

// A child window closed by its frame is hidden at once and deleted later.
template <typename Window>
Window* openWindow(const QPointer<Window>& window) {
    if (!window) return nullptr;
    const QWidget* frame = window->parentWidget();
    return frame && frame->isHidden() ? nullptr : window.data();
}

} // namespace

KalvonView* QtPlatform::treeWindow() const { return openWindow(tree_); }
ChartView* QtPlatform::chartWindow() const { return openWindow(chart_); }
AnotWindow* QtPlatform::anotWindow() const { return openWindow(anot_); }

void QtPlatform::setTreeHandlers(CanvasClick canvasClick, std::function<void()> modeButton) {
    canvasClick_ = std::move(canvasClick);
    modeButton_ = std::move(modeButton);
}

bool QtPlatform::loadTreeWindow() {
    if (KalvonView* open = treeWindow()) {
        open->show();
        return false;
    }
    tree_ = new KalvonView;
    tree_->canvas()->onClick = [this](double x, double y, double yBelow) {
        if (canvasClick_) canvasClick_(x, y, yBelow);
    };
    if (QMdiSubWindow* frame = addChildWindow(tree_)) {
        frame->resize(frame->sizeHint());
        frame->move(0, 0);
    }
    return true;
}

void QtPlatform::clearCanvas() {
    if (KalvonView* view = treeWindow()) view->canvas()->clear();
}

void QtPlatform::drawCanvasLine(double x0, double y0, double x1, double y1, Rgb) {
    // The canvas draws in its one ink.
    if (KalvonView* view = treeWindow()) view->canvas()->addLine(QLineF(x0, y0, x1, y1));
}

void QtPlatform::moveClickMarker(double left, double top) {
    if (KalvonView* view = treeWindow()) view->canvas()->moveMarker(QPointF(left, top));
}

bool QtPlatform::loadChartWindow() {
    if (ChartView* open = chartWindow()) {
        open->show();
        return false;
    }
    chart_ = new ChartView;
    chart_->onModeButton = [this] {
        if (modeButton_) modeButton_();
    };
    if (QMdiSubWindow* frame = addChildWindow(chart_)) {
        const QRect tree = normalPlace(treeWindow()).value_or(QRect());
        const QPoint beside(tree.isNull() ? 0 : tree.right() + 1, 0);
        frame->setGeometry(childWindowPlace(frame->sizeHint(), beside, mdiArea_->viewport()->rect(), tree));
    }
    return true;
}

void QtPlatform::setChartPen(int chart, int series, Rgb colour, int width) {
    if (ChartView* view = chartWindow()) view->setPen(chart, series, colour, width);
}

void QtPlatform::setChartData(int chart, const ChartGrid& grid) {
    if (ChartView* view = chartWindow()) view->setData(chart, grid);
}

void QtPlatform::setChartLabel(int label, const std::string& text) {
    if (ChartView* view = chartWindow()) view->setLabel(label, qs(text));
}

void QtPlatform::moveChartCircle(double left, double top) {
    if (ChartView* view = chartWindow()) view->moveCircle(QPointF(left, top));
}

void QtPlatform::setModeCaption(const std::string& caption) {
    if (ChartView* view = chartWindow()) view->setModeCaption(qs(caption));
}

void QtPlatform::focusChartWindow() {
    ChartView* view = chartWindow();
    if (!view) return;
    if (auto* frame = qobject_cast<QMdiSubWindow*>(view->parentWidget()); frame && mdiArea_)
        mdiArea_->setActiveSubWindow(frame);
    view->setFocus();
}

bool QtPlatform::loadAnotWindow() {
    if (AnotWindow* open = anotWindow()) {
        open->show();
        // The click that asks for it may have fronted the tree over it; the
        // chart window comes in front by its focus.
        if (QWidget* frame = open->parentWidget()) frame->raise();
        return false;
    }
    anot_ = new AnotWindow;
    if (QMdiSubWindow* frame = addChildWindow(anot_)) {
        const std::optional<QRect> chart = normalPlace(chartWindow());
        const QPoint place(chart ? chart->left() : 0, chart ? chart->bottom() + 1 : 0);
        QSize size = frame->sizeHint();
        // Below the charts it gets the rest of the area's height.
        if (mdiArea_->viewport()->height() - place.y() > 150)
            size.setHeight(std::min(size.height(), mdiArea_->viewport()->height() - place.y()));
        const QRect tree = normalPlace(treeWindow()).value_or(QRect());
        frame->setGeometry(childWindowPlace(size, place, mdiArea_->viewport()->rect(), tree));
    }
    return true;
}

void QtPlatform::clearAnot() {
    if (AnotWindow* view = anotWindow()) view->clearText();
}

void QtPlatform::printAnotLine(const std::string& text) {
    if (AnotWindow* view = anotWindow()) view->printLine(qs(text));
}

void QtPlatform::setAnotCaption(const std::string& caption) {
    if (AnotWindow* view = anotWindow()) view->setWindowTitle(qs(caption));
}

std::optional<std::string> QtPlatform::fetchUrl(const std::string& url) {
    flushStatus();
    const QUrl address = QUrl(qs(url), QUrl::StrictMode);
    if (!address.isValid() || address.scheme().isEmpty()) return std::nullopt;
    if (!network_) network_ = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(network_->get(request));
    // The command waits here; the loop serves only this reply and the timer
    // (user input stays blocked, as it is for the rest of the command).
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(fetchTimeoutMs_);
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!reply->isFinished()) {
        reply->abort();
        return std::nullopt;
    }
    if (reply->error() != QNetworkReply::NoError) return std::nullopt;
    const QByteArray page = reply->readAll();
    return std::string(page.constData(), static_cast<std::size_t>(page.size()));
}

bool QtPlatform::launchProgram(const LaunchRequest& request) {
    QProcess process;
    process.setProgram(QFile::decodeName(request.program.c_str()));
    QStringList arguments;
    for (const std::string& argument : request.arguments) arguments << qs(argument);
    process.setArguments(arguments);
#ifdef Q_OS_WIN
    const bool minimized = request.style == WindowStyle::Minimized;
    const bool focus = request.focus;
    process.setCreateProcessArgumentsModifier(
        [minimized, focus](QProcess::CreateProcessArguments* args) {
            args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
            args->startupInfo->wShowWindow =
                minimized ? (focus ? SW_SHOWMINIMIZED : SW_SHOWMINNOACTIVE)
                          : (focus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE);
        });
#endif
    return process.startDetached();
}

bool QtPlatform::changeDrive(const std::string& drive) {
    if (drive.empty()) return true;
    return QDir::setCurrent(QFile::decodeName(drive.c_str()));
}

bool QtPlatform::changeFolder(const std::string& folder) {
    if (folder.empty()) return false;
    return QDir::setCurrent(QFile::decodeName(folder.c_str()));
}

QMdiSubWindow* QtPlatform::addChildWindow(QWidget* widget) {
    if (!mdiArea_) return nullptr;
    QMdiSubWindow* frame = mdiArea_->addSubWindow(widget);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    new NormalPlaceKeeper(frame);
    frame->show();
    return frame;
}

} // namespace kalvon

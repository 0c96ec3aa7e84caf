/*
 * Creates one QApplication for the whole gtest program through a global test environment, which
 * gtest sets up before the first test builds a widget. It also gives the tests three helpers. The
 * first answers the next modal dialog from a polling timer, because the dialog's own loop blocks
 * the test. The second lists the box, buttons and line entries that lie outside a screen
 * rectangle. The third paints window grabs onto a grey picture of the screen.
 */
#include "AppTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace kalvon::test {
namespace {

// One QApplication for the whole test program, offscreen unless the caller
// chose a display.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The platform plugin is picked when QApplication is built, so the variable is set first;
        // a value the caller already set is kept.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // Static, because QApplication keeps references to argc and argv for as long as it lives.
        static int argc = 1;
        static char name[] = "app_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] const ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace

void whenModal(std::function<void(QWidget*)> handle) {
    // The timer has no parent and deletes itself once a modal shows; until then it polls every 5
    // ms.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, handle] {
        QWidget* modal = QApplication::activeModalWidget();
        // Before the dialog's exec shows it, there is no visible modal yet, so the timer keeps
        // polling.
        if (!modal || !modal->isVisible()) return;
        // The timer is stopped before handle runs, so one timer answers at most one dialog.
        timer->stop();
        timer->deleteLater();
        handle(modal);
    });
    timer->start();
}

QStringList outOfReach(QWidget* box, const QRect& available) {
    QStringList out;
    if (!available.contains(box->frameGeometry())) out << "the box";
    for (QWidget* part : box->findChildren<QWidget*>()) {
        auto* button = qobject_cast<QAbstractButton*>(part);
        // Only visible buttons and line edits are checked; labels and hidden parts are skipped.
        if (!part->isVisible() || (!button && !qobject_cast<QLineEdit*>(part))) continue;
        // The top-left corner is mapped to global coordinates and given the widget's size, so it
        // can be compared with the screen's rectangle.
        if (!available.contains(QRect(part->mapToGlobal(QPoint(0, 0)), part->size())))
            out << (button ? button->text() : QStringLiteral("the entry"));
    }
    return out;
}

QImage screenShot(const QRect& screen, std::initializer_list<QWidget*> windows) {
    QImage image(screen.size(), QImage::Format_RGB32);
    image.fill(QColor(64, 64, 64));
    QPainter painter(&image);
    for (QWidget* window : windows)
        painter.drawPixmap(window->geometry().topLeft() - screen.topLeft(), window->grab());
    return image;
}

} // namespace kalvon::test

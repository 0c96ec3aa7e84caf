#include "app/AnotWindow.h"

#include "app/KalvonView.h"

#include <QScrollBar>
#include <QTimer>

#include <cmath>

namespace kalvon {

AnotWindow::AnotWindow(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("AnotWindow"));
    setWindowTitle(QStringLiteral("Form1"));
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    resize(sizeHint());
}

void AnotWindow::clearText() {
    pending_.clear();
    clear();
    fromTop_ = true;
}

void AnotWindow::printLine(const QString& text) {
    if (pending_.isEmpty()) QTimer::singleShot(0, this, [this] { flushLines(); });
    pending_ << text;
}

void AnotWindow::flushLines() {
    if (pending_.isEmpty()) return;
    // One paragraph a line, as the lines were printed.
    appendPlainText(pending_.join(QLatin1Char('\n')));
    pending_.clear();
    // Appending follows the text down; the reader of a fresh annotation
    // starts at its top.
    if (fromTop_) verticalScrollBar()->setValue(0);
    fromTop_ = false;
}

QString AnotWindow::text() {
    flushLines();
    return toPlainText();
}

QSize AnotWindow::sizeHint() const {
    const QPointF tpp = twipsPerPixel(this);
    return {static_cast<int>(std::lround(kWidthTwips / tpp.x())),
            static_cast<int>(std::lround(kHeightTwips / tpp.y()))};
}

} // namespace kalvon

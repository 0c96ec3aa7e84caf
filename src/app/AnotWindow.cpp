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
    clear();
    // Appending follows the text down; the reader starts at the top once the
    // whole annotation has arrived.
    QTimer::singleShot(0, this, [this] { verticalScrollBar()->setValue(0); });
}

QSize AnotWindow::sizeHint() const {
    const QPointF tpp = twipsPerPixel(this);
    return {static_cast<int>(std::lround(kWidthTwips / tpp.x())),
            static_cast<int>(std::lround(kHeightTwips / tpp.y()))};
}

} // namespace kalvon

#include "app/AnotWindow.h"

#include "app/KalvonView.h"

#include <cmath>

namespace kalvon {

AnotWindow::AnotWindow(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("AnotWindow"));
    setWindowTitle(QStringLiteral("Form1"));
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    resize(sizeHint());
}

QSize AnotWindow::sizeHint() const {
    const QPointF tpp = twipsPerPixel(this);
    return {static_cast<int>(std::lround(kWidthTwips / tpp.x())),
            static_cast<int>(std::lround(kHeightTwips / tpp.y()))};
}

} // namespace kalvon

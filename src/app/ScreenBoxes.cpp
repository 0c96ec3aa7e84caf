#include "app/ScreenBoxes.h"

#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QShowEvent>
#include <QStyle>

#include <optional>

namespace kalvon {
namespace {

QSize roomOn(const QRect& available) {
    return {available.width() * 9 / 10, available.height() * 9 / 10};
}

// Moves the box's label that shows `text` into a scroll area that fills no
// more than the room; returns the box's new size, or nothing when the box,
// as laid out, fits the room.
std::optional<QSize> scrollTallText(QDialog& box, const QString& text, const QRect& available) {
    const QSize room = roomOn(available);
    if (box.width() <= room.width() && box.height() <= room.height()) return std::nullopt;
    QLabel* label = nullptr;
    for (QLabel* child : box.findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (child->text() == text) label = child;
    QLayout* layout = box.layout();
    if (!label || !layout) return std::nullopt;

    // The label as the box lays it out at its size, and all else in it.
    layout->setGeometry(box.contentsRect());
    const QSize textSize = label->size();
    const QSize rest = box.size() - textSize;

    auto* scroll = new QScrollArea(&box);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    delete layout->replaceWidget(label, scroll);
    scroll->setWidget(label);
    const int bar = box.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
    QSize view(textSize.width() + bar, textSize.height());
    // Lines cut at the side get a bar below them.
    if (view.width() > room.width() - rest.width()) view.rheight() += bar;
    view = view.boundedTo(room - rest);
    scroll->setFixedSize(view);
    // Made while the box is being shown, so shown by hand.
    label->show();
    scroll->show();
    // A layout that bounds its box (the input box's) bounds it anew.
    layout->invalidate();
    layout->activate();
    return rest + view;
}

} // namespace

ScreenMessageBox::ScreenMessageBox(QWidget* parent, const QRect& available)
    : QMessageBox(parent), available_(available) {}

void ScreenMessageBox::showEvent(QShowEvent* event) {
    // Qt sizes the box here, wrapping a long line; the room is judged after.
    QMessageBox::showEvent(event);
    if (event->spontaneous()) return;
    if (const std::optional<QSize> size = scrollTallText(*this, text(), available_)) {
        setFixedSize(*size);
        adjustPosition(parentWidget());
        setAttribute(Qt::WA_Moved, false);
    }
}

ScreenInputDialog::ScreenInputDialog(QWidget* parent, const QRect& available)
    : QInputDialog(parent), available_(available) {}

void ScreenInputDialog::showEvent(QShowEvent* event) {
    QInputDialog::showEvent(event);
    if (event->spontaneous()) return;
    if (const std::optional<QSize> size = scrollTallText(*this, labelText(), available_)) {
        resize(*size);
        adjustPosition(parentWidget());
        setAttribute(Qt::WA_Moved, false);
    }
}

} // namespace kalvon

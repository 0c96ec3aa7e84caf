#pragma once

#include <QInputDialog>
#include <QMessageBox>
#include <QRect>

class QShowEvent;

namespace kalvon {

// The message and input boxes of the desktop. A box that its text would make
// taller or wider than the screen's room (nine tenths of the available
// geometry, the rest for the frame a window manager adds) shows that text,
// whole and unchanged, in a scroll area bounded to the room, with its buttons
// and entry outside it, in sight. A box that fits shows as Qt lays it out.
class ScreenMessageBox : public QMessageBox {
public:
    // available: the available geometry of the screen the box shows on.
    ScreenMessageBox(QWidget* parent, const QRect& available);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QRect available_;
};

class ScreenInputDialog : public QInputDialog {
public:
    ScreenInputDialog(QWidget* parent, const QRect& available);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QRect available_;
};

} // namespace kalvon

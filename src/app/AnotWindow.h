#pragma once

#include <QPlainTextEdit>

namespace kalvon {

// AnotWindow: the annotation of the clicked node, printed line by line; it
// keeps what is printed until cleared.
class AnotWindow : public QPlainTextEdit {
    Q_OBJECT

public:
    static constexpr double kWidthTwips = 5415;
    static constexpr double kHeightTwips = 8820;

    explicit AnotWindow(QWidget* parent = nullptr);

    // Empties the window; the lines printed next are shown from the first.
    void clearText();
    // Lines printed in a row reach the window together, when the event loop
    // next runs (or text() is read): one layout for a whole annotation, not
    // one per line.
    void printLine(const QString& text);
    // The whole text, the lines still on their way included.
    QString text();
    QSize sizeHint() const override;

private:
    void flushLines();

    QStringList pending_;
    bool fromTop_ = false;
};

} // namespace kalvon

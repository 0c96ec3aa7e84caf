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
    void printLine(const QString& text) { appendPlainText(text); }
    QSize sizeHint() const override;
};

} // namespace kalvon

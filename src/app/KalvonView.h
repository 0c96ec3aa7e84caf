#pragma once

#include <QImage>
#include <QLineF>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <vector>

class QPushButton;
class QScrollBar;

namespace kalvon {

// Twips per pixel of the screen a widget shows on (1440 twips to the inch).
QPointF twipsPerPixel(const QWidget* widget);

// TreeArea: the white canvas of the tree window, 3000 x 25000 twips. It keeps
// what is drawn on it (an image it repaints from) and carries the red click
// marker. Coordinates given to it are canvas twips.
class TreeCanvas : public QWidget {
    Q_OBJECT

public:
    static constexpr double kWidthTwips = 3000;
    static constexpr double kHeightTwips = 25000;
    static constexpr double kMarkerTwips = 60;

    explicit TreeCanvas(QWidget* parent = nullptr);

    void clear();
    void addLine(const QLineF& twips);
    void moveMarker(const QPointF& twips);
    QPointF marker() const { return marker_; }
    int lineCount() const { return lineCount_; }
    // The canvas point, in twips, under a pixel of the canvas.
    QPointF toTwips(const QPointF& pixel) const;
    QPointF toPixels(const QPointF& twips) const;

    // Called at every left click with the canvas twips of the pixel clicked:
    // x and y of its point, and the y where the pixel below begins.
    std::function<void(double x, double y, double yBelow)> onClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void flushLines();

    QPointF tpp_;
    QImage image_;
    std::vector<QLineF> pending_; // twips; drawn into the image at the next paint
    QPointF marker_;
    int lineCount_ = 0;
};

// KalvonView ("TreeDraw"): the tree window. The canvas is moved inside it by
// the two scroll bars; Command1 repaints the canvas.
class KalvonView : public QWidget {
    Q_OBJECT

public:
    static constexpr double kWidthTwips = 7110;
    static constexpr double kHeightTwips = 6240;

    explicit KalvonView(QWidget* parent = nullptr);

    TreeCanvas* canvas() const { return canvas_; }
    QScrollBar* vScroll() const { return vScroll_; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void scrollCanvas();

    QPointF tpp_;
    TreeCanvas* canvas_ = nullptr;
    QScrollBar* hScroll_ = nullptr;
    QScrollBar* vScroll_ = nullptr;
    QPushButton* command1_ = nullptr;
};

} // namespace kalvon

/*
 * Draws the tree in twips. TreeCanvas keeps a white image the size of the widget. Each added line
 * is queued and drawn into that image at the next paint, and the red marker is painted over it
 * every time. Clicks on the canvas are turned into twips and passed to onClick. KalvonView holds
 * the canvas, moves it by the two scroll bars and lays the bars over it on each resize.
 */
#include "app/KalvonView.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>

#include <cmath>

namespace kalvon {
namespace {

// The scroll bars' thickness.
constexpr double kBarTwips = 200;

// Rounds to the nearest pixel. For example, 3000 twips at 15 twips per pixel gives 200.
int pixels(double twips, double perPixel) { return static_cast<int>(std::lround(twips / perPixel)); }

} // namespace

QPointF twipsPerPixel(const QWidget* widget) {
    // A DPI of zero or less falls back to 96, which avoids dividing by zero. At 96 dpi there are
    // 1440 / 96 = 15 twips per pixel.
    const double x = widget->logicalDpiX() > 0 ? widget->logicalDpiX() : 96;
    const double y = widget->logicalDpiY() > 0 ? widget->logicalDpiY() : 96;
    return {1440.0 / x, 1440.0 / y};
}

TreeCanvas::TreeCanvas(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TreeArea"));
    tpp_ = twipsPerPixel(this);
    setFixedSize(pixels(kWidthTwips, tpp_.x()), pixels(kHeightTwips, tpp_.y()));
    image_ = QImage(size(), QImage::Format_RGB32);
    image_.fill(Qt::white);
    // Every paint fills the exposed rectangle from the image, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QPointF TreeCanvas::toTwips(const QPointF& pixel) const {
    return {pixel.x() * tpp_.x(), pixel.y() * tpp_.y()};
}

QPointF TreeCanvas::toPixels(const QPointF& twips) const {
    return {twips.x() / tpp_.x(), twips.y() / tpp_.y()};
}

void TreeCanvas::clear() {
    pending_.clear();
    image_.fill(Qt::white);
    // Counts the lines added since the last clear, including those still queued.
    lineCount_ = 0;
    update();
}

void TreeCanvas::addLine(const QLineF& twips) {
    pending_.push_back(twips);
    ++lineCount_;
    update();
}

void TreeCanvas::moveMarker(const QPointF& twips) {
    marker_ = twips;
    update();
}

void TreeCanvas::flushLines() {
    if (pending_.empty()) return;
    // A whole tree arrives line by line while its command runs; drawing the
    // lines in one go at the next paint keeps that fast.
    QPainter painter(&image_);
    // Width 0 is a cosmetic pen, one pixel wide at any scale.
    painter.setPen(QPen(Qt::black, 0));
    for (const QLineF& line : pending_)
        painter.drawLine(QLineF(toPixels(line.p1()), toPixels(line.p2())));
    pending_.clear();
}

void TreeCanvas::paintEvent(QPaintEvent* event) {
    flushLines();
    QPainter painter(this);
    painter.drawImage(event->rect(), image_, event->rect());
    const QPointF corner = toPixels(marker_);
    // marker_ is the top-left corner. At 15 twips per pixel the 60-twip side is 4 px, with corners
    // of radius 1 px.
    const QSizeF side = QSizeF(kMarkerTwips / tpp_.x(), kMarkerTwips / tpp_.y());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::red);
    painter.drawRoundedRect(QRectF(corner, side), side.width() / 4, side.height() / 4);
}

void TreeCanvas::mouseReleaseEvent(QMouseEvent* event) {
    // A release dragged off the canvas, or made with any button other than the left, is ignored.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    const QPointF twips = toTwips(event->position());
    // For pixel row 10 at 15 twips per pixel, y is 150 and yBelow is 165.
    if (onClick) onClick(twips.x(), twips.y(), twips.y() + tpp_.y());
}

KalvonView::KalvonView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("KalvonView"));
    setWindowTitle(QStringLiteral("TreeDraw"));
    tpp_ = twipsPerPixel(this);
    setAutoFillBackground(true);
    QPalette pale = palette();
    pale.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xC0));
    setPalette(pale);

    canvas_ = new TreeCanvas(this);
    command1_ = new QPushButton(QStringLiteral("Command1"), canvas_);
    command1_->setObjectName(QStringLiteral("Command1"));
    // Command1 is a child of the canvas, so it scrolls with it.
    command1_->setGeometry(0, 0, pixels(75, tpp_.x()), pixels(135, tpp_.y()));
    // A repaint also draws any queued lines into the image.
    connect(command1_, &QPushButton::clicked, canvas_, qOverload<>(&QWidget::update));

    hScroll_ = new QScrollBar(Qt::Horizontal, this);
    hScroll_->setObjectName(QStringLiteral("HScroll1"));
    // These ranges are the percentages that scrollCanvas reads.
    hScroll_->setRange(0, 100);
    hScroll_->setPageStep(10);
    hScroll_->setSingleStep(10);
    vScroll_ = new QScrollBar(Qt::Vertical, this);
    vScroll_->setObjectName(QStringLiteral("VScroll1"));
    vScroll_->setRange(0, 200);
    vScroll_->setPageStep(20);
    vScroll_->setSingleStep(10);
    connect(hScroll_, &QScrollBar::valueChanged, this, &KalvonView::scrollCanvas);
    connect(vScroll_, &QScrollBar::valueChanged, this, &KalvonView::scrollCanvas);
    resize(sizeHint());
}

QSize KalvonView::sizeHint() const {
    return {pixels(kWidthTwips, tpp_.x()), pixels(kHeightTwips, tpp_.y())};
}

void KalvonView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int bar = pixels(kBarTwips, tpp_.y());
    const int wi = width();
    const int hi = height();
    hScroll_->setGeometry(0, hi - bar, wi, bar);
    vScroll_->setGeometry(wi - bar, 0, bar, hi - bar);
    // The canvas is created first and fills the window, so the bars are raised to stay visible on
    // top of it.
    hScroll_->raise();
    vScroll_->raise();
    // The offset depends on the window's size, so it is worked out again here.
    scrollCanvas();
}

void KalvonView::scrollCanvas() {
    // The horizontal bar moves the canvas by up to one window width, the
    // vertical bar by up to two window heights.
    const int left = -static_cast<int>(std::lround(hScroll_->value() / 100.0 * width()));
    const int top = -static_cast<int>(std::lround(vScroll_->value() / 100.0 * height()));
    canvas_->move(left, top);
}

} // namespace kalvon

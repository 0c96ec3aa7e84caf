#include "app/ChartView.h"

#include "app/KalvonView.h"

#include <QChart>
#include <QChartView>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineSeries>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>
#include <QValueAxis>

#include <cmath>
#include <limits>
#include <vector>

namespace kalvon {
namespace {

// Charts of at most this many points are drawn with smooth lines.
constexpr std::size_t kSmoothPoints = 10000;

// The red circle's size, in twips.
constexpr double kCircleTwips = 252;

// The pixels a label needs beside its text, that Qt Charts keeps free on
// either side of it, and a little for its own rounding.
constexpr double kLabelRoom = 12;

int px(double twips, double perPixel) { return static_cast<int>(std::lround(twips / perPixel)); }

// The step after `step` among 1, 2, 5, 10, 20, 50, ...
int nextRoundStep(int step) {
    int decade = 1;
    while (decade * 10 <= step) decade *= 10;
    const int mantissa = step / decade;
    return (mantissa == 2 ? 5 : 2 * mantissa) * decade;
}

// The number of 1, 2, 5 or 10 times a power of ten nearest x (round) or
// the least not below it: Heckbert's nice numbers for graph labels.
double niceNumber(double x, bool round) {
    const double decade = std::pow(10.0, std::floor(std::log10(x)));
    const double f = x / decade;
    if (round) return (f < 1.5 ? 1 : f < 3 ? 2 : f < 7 ? 5 : 10) * decade;
    return (f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10) * decade;
}

// The ticks of a value axis: `count` of them from min to max, `step` apart.
struct ValueTicks {
    double min;
    double max;
    double step;
    int count;
};

// About `wanted` ticks at round values, the first at lo or below it and
// the last at hi or above it (lo < hi).
ValueTicks niceTicks(double lo, double hi, int wanted) {
    const double step = niceNumber(niceNumber(hi - lo, false) / (wanted - 1), true);
    const double min = std::floor(lo / step) * step;
    const double max = std::ceil(hi / step) * step;
    return {min, max, step, static_cast<int>(std::lround((max - min) / step)) + 1};
}

QFont smallFont(int pixelSize) {
    QFont font;
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

ChartView::ChartView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ChartView"));
    setWindowTitle(QStringLiteral("Kalvon Chart View"));
    tpp_ = twipsPerPixel(this);
    setAutoFillBackground(true);

    for (int i = 0; i < 3; ++i) {
        auto* chart = new QChart;
        // The axes stay for the window's life; each grid only sets their ranges.
        auto* xAxis = new QValueAxis;
        auto* yAxis = new QValueAxis;
        for (QValueAxis* axis : {xAxis, yAxis}) axis->setLabelsFont(smallFont(9));
        // The points are the value columns, numbered from 1; they are
        // labelled at round column numbers.
        xAxis->setLabelFormat(QStringLiteral("%d"));
        xAxis->setTickType(QValueAxis::TicksDynamic);
        xAxis->setTickAnchor(0);
        chart->addAxis(xAxis, Qt::AlignBottom);
        chart->addAxis(yAxis, Qt::AlignLeft);
        axes_[i] = {xAxis, yAxis};
        chart->legend()->hide();
        chart->setMargins(QMargins(2, 2, 2, 2));
        chart->setBackgroundRoundness(0);
        auto* view = new QChartView(chart, this);
        view->setObjectName(QStringLiteral("MSChart1_%1").arg(i));
        // The charts are only looked at. A scene of some dozen items needs no
        // index, which every series' new outline would rebuild, and a view
        // that takes no mouse does not test the pointer against the outline
        // of every series at each move.
        view->scene()->setItemIndexMethod(QGraphicsScene::NoIndex);
        view->setInteractive(false);
        views_[i] = view;
        // The ticks whose labels have room depend on the plot's size.
        connect(chart, &QChart::plotAreaChanged, this, [this, i] {
            fitColumnTicks(i);
            fitValueTicks(i);
        });
        setData(i, ChartGrid());
    }

    const QFont labelFont = smallFont(10);
    const struct {
        double left, top, width, height;
    } labelPlaces[] = {{1320, 0, 1812, 372}, {1320, 720, 1812, 372}, {0, 0, 800, 492},
                       {0, 360, 1092, 732}};
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        label->setFont(labelFont);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        const auto& p = labelPlaces[i];
        label->setGeometry(pixels(p.left, p.top, p.width, p.height));
        labels_[i] = label;
    }
    labels_[3]->setText(QStringLiteral("MII"));

    command2_ = new QPushButton(QStringLiteral("All"), this);
    command2_->setObjectName(QStringLiteral("Command2"));
    command2_->setFont(smallFont(10));
    command2_->setGeometry(pixels(3480, 0, 372, 312));
    connect(command2_, &QPushButton::clicked, this, [this] {
        if (onModeButton) onModeButton();
    });
    command1_ = new QPushButton(QStringLiteral("P"), this);
    command1_->setObjectName(QStringLiteral("Command1"));
    command1_->setFont(smallFont(10));
    command1_->setGeometry(pixels(3240, 0, 252, 312));
    resize(sizeHint());
}

QSize ChartView::sizeHint() const { return {px(kWidthTwips, tpp_.x()), px(kHeightTwips, tpp_.y())}; }

QRect ChartView::pixels(double left, double top, double width, double height) const {
    return {px(left, tpp_.x()), px(top, tpp_.y()), px(width, tpp_.x()), px(height, tpp_.y())};
}

QChart* ChartView::chart(int index) const { return views_[index]->chart(); }

QColor ChartView::seriesColour(int series) const {
    // Profiles of all rows: hues spread around the wheel.
    return QColor::fromHsv((series * 47) % 360, 200, 200);
}

void ChartView::setPen(int chart, int series, Rgb colour, int width) {
    pens_[chart][series] = {QColor(colour.red, colour.green, colour.blue), width};
}

void ChartView::setData(int index, const ChartGrid& grid) {
    QChart* c = chart(index);
    QValueAxis* xAxis = axes_[index][0];
    QValueAxis* yAxis = axes_[index][1];

    // A gap splits a series into runs of its own.
    struct Run {
        QPen pen;
        QList<QPointF> points;
    };
    std::vector<Run> runs;
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (int s = 1; s <= grid.series(); ++s) {
        QPen pen(seriesColour(s), 1);
        if (auto it = pens_[index].find(s); it != pens_[index].end()) {
            pen.setColor(it->second.first);
            // Pen widths are twips.
            pen.setWidth(std::max(1, px(it->second.second, tpp_.x())));
        }
        bool open = false;
        for (int p = 1; p <= grid.points(); ++p) {
            const std::optional<double>& cell = grid.at(p, s);
            if (!cell) {
                open = false;
                continue;
            }
            if (!open) runs.push_back({pen, {}});
            open = true;
            runs.back().points.append(QPointF(p, *cell));
            lo = std::min(lo, *cell);
            hi = std::max(hi, *cell);
        }
    }

    // The series on the chart take the new runs in place. Every change of an
    // axis or of the plot area lays out again each series that holds points,
    // and a series' outline costs as much as painting it: so the old points
    // go first, then the axes and the plot area are settled on the emptied
    // series, and only then each series gets its points, in one call, laid
    // out once (a point appended to a series on a chart takes minutes for
    // some hundred thousand points).
    //
    // A lone point's series keeps its marker size for good: it goes, as do
    // the series beyond the new runs.
    QList<QLineSeries*> kept;
    for (QAbstractSeries* series : c->series()) {
        auto* line = static_cast<QLineSeries*>(series);
        if (!line->pointsVisible() && kept.size() < static_cast<qsizetype>(runs.size())) {
            line->clear();
            kept.append(line);
        } else {
            c->removeSeries(line);
            delete line;
        }
    }

    // The interval goes first: the old one over the new range would lay out
    // a label for every point.
    columns_[index] = std::max(2, grid.points());
    fitColumnTicks(index);
    xAxis->setRange(1, columns_[index]);
    if (lo > hi) {
        lo = 0;
        hi = 1;
    } else if (lo == hi) {
        lo -= 0.5;
        hi += 0.5;
    }
    values_[index] = {lo, hi};
    fitValueTicks(index);
    c->layout()->activate();

    // Smooth lines cost more to paint than the whole rest of a chart of many
    // profiles, where they show as a blur anyway.
    std::size_t total = 0;
    for (const Run& run : runs) total += static_cast<std::size_t>(run.points.size());
    views_[index]->setRenderHint(QPainter::Antialiasing, total <= kSmoothPoints);
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const Run& run = runs[r];
        const bool reused = r < static_cast<std::size_t>(kept.size());
        QLineSeries* series = reused ? kept[static_cast<qsizetype>(r)] : new QLineSeries;
        series->setPen(run.pen);
        // A lone point has no line to show it: a marker does.
        if (run.points.size() == 1) {
            series->setPointsVisible(true);
            series->setMarkerSize(4);
        }
        if (!reused) {
            c->addSeries(series);
            series->attachAxis(xAxis);
            series->attachAxis(yAxis);
        }
        series->replace(run.points);
    }
    // Adding series asks for another layout; done now, the chart is painted
    // once, as it ends up, rather than once before it and once after.
    c->layout()->activate();
}

QSizeF ChartView::plotSize(int index) const {
    // Before its first layout a chart has no plot area: its view's size
    // stands for it.
    const QRectF area = chart(index)->plotArea();
    return {area.width() > 0 ? area.width() : views_[index]->width(),
            area.height() > 0 ? area.height() : views_[index]->height()};
}

void ChartView::fitColumnTicks(int index) {
    QValueAxis* xAxis = axes_[index][0];
    const int last = columns_[index];
    const double width = plotSize(index).width();
    // The widest label is the last column's at most; Qt Charts cuts a label
    // to the plot's width shared among the ticks, less room on either side.
    const QFontMetricsF metrics(xAxis->labelsFont());
    const double label = metrics.horizontalAdvance(QString::number(last)) + kLabelRoom;
    int step = 1;
    while (last / step > 1 && last / step * label > width) step = nextRoundStep(step);
    if (xAxis->tickInterval() != step) xAxis->setTickInterval(step);
}

void ChartView::fitValueTicks(int index) {
    QValueAxis* yAxis = axes_[index][1];
    const auto [lo, hi] = values_[index];
    const double height = plotSize(index).height();
    const double label = QFontMetricsF(yAxis->labelsFont()).height() + kLabelRoom;
    ValueTicks ticks = niceTicks(lo, hi, 5);
    for (int wanted = 4; wanted >= 2 && ticks.count * label > height; --wanted)
        ticks = niceTicks(lo, hi, wanted);
    // Qt Charts takes tick i at min + i (max - min) / (count - 1), which can
    // fall a hair below zero and read "-0.0": the range is raised by a
    // billionth of a step, far below a pixel, so that it falls above.
    const double lift = ticks.step * 1e-9;
    // Each change lays out every series again.
    if (yAxis->min() == ticks.min + lift && yAxis->max() == ticks.max + lift &&
        yAxis->tickCount() == ticks.count)
        return;
    // Plain numbers, with the decimals the step needs. The format goes before
    // the range: changed after it, it left a chart that had shown another
    // node drawn otherwise than a fresh one.
    const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(ticks.step) + 1e-9)));
    yAxis->setLabelFormat(QStringLiteral("%.") + QString::number(decimals) + QStringLiteral("f"));
    yAxis->setRange(ticks.min + lift, ticks.max + lift);
    yAxis->setTickCount(ticks.count);
}

void ChartView::setLabel(int n, const QString& text) {
    QLabel* label = labels_[n - 1];
    label->setText(text);
    // The designed boxes are narrow; a longer number widens its label
    // rather than losing its last digits.
    label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
}

void ChartView::moveCircle(const QPointF& twips) {
    // Only the circle's old and new places: the whole window would paint the
    // three charts again.
    update(circleRect(circle_));
    circle_ = twips;
    update(circleRect(circle_));
}

QRect ChartView::circleRect(const QPointF& twips) const {
    const QRectF box(twips.x() / tpp_.x(), twips.y() / tpp_.y(), kCircleTwips / tpp_.x(),
                     kCircleTwips / tpp_.y());
    // Its pen reaches half its width beyond the box.
    return box.toAlignedRect().adjusted(-3, -3, 3, 3);
}

void ChartView::setModeCaption(const QString& caption) { command2_->setText(caption); }

void ChartView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto at = [this](double x, double y) { return QPointF(x / tpp_.x(), y / tpp_.y()); };
    // The fork sign: the node's stem and the two children.
    painter.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(at(360, 480), at(840, 480));
    painter.drawLine(at(840, 120), at(840, 840));
    painter.drawLine(at(840, 120), at(1200, 120));
    painter.drawLine(at(840, 840), at(1200, 840));
    painter.setPen(QPen(Qt::red, 4));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(at(circle_.x(), circle_.y()),
                               at(circle_.x() + kCircleTwips, circle_.y() + kCircleTwips)));
}

void ChartView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The rule takes the window's outer size.
    const QWidget* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
    const QSize outer = frame ? frame->size() : size();
    const double w = outer.width() * tpp_.x();
    const double h = outer.height() * tpp_.y();
    const double cw = w / 2 - 60;
    const double ch = h / 2 - 160;
    views_[0]->setGeometry(pixels(0, h / 4, cw, ch));
    views_[1]->setGeometry(pixels(w / 2, 0, cw, ch));
    views_[2]->setGeometry(pixels(w / 2, h / 2.3, cw, ch));
    command1_->raise();
    command2_->raise();
}

} // namespace kalvon

#include "app/ChartView.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLineSeries>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kalvon {
namespace {

// Profiles of `series` rows over `points` columns, each row its own shape;
// a cell for which `gap` holds stays empty.
ChartGrid profiles(int points, int series, const std::function<bool(int, int)>& gap = {}) {
    ChartGrid grid(points, series);
    for (int s = 1; s <= series; ++s)
        for (int p = 1; p <= points; ++p)
            if (!gap || !gap(p, s)) grid.at(p, s) = (s % 2 ? 1 : -1) * (p % (s + 3)) + 0.25 * s;
    return grid;
}

// Row 1 broken by a gap into two runs; row 2 a lone value: a marker.
ChartGrid gappy() {
    return profiles(30, 3, [](int p, int s) { return (s == 1 && p > 10 && p < 15) || (s == 2 && p != 7); });
}

void settle() {
    for (int pass = 0; pass < 5; ++pass) QApplication::processEvents();
}

struct Shown {
    std::vector<std::vector<QPointF>> points;
    std::vector<std::string> looks; // pen colour and width, marker
};

Shown shown(QChart* chart) {
    Shown out;
    for (QAbstractSeries* abstract : chart->series()) {
        auto* series = static_cast<QLineSeries*>(abstract);
        const QList<QPointF> points = series->points();
        out.points.emplace_back(points.begin(), points.end());
        out.looks.push_back(series->pen().color().name().toStdString() + " " +
                            std::to_string(series->pen().width()) + " " +
                            std::to_string(series->pointsVisible()) + " " +
                            std::to_string(series->markerSize()));
    }
    return out;
}

// A band's pens, as a node charted by its mean and spread sets them.
void bandPens(ChartView& view) {
    view.setPen(0, 1, Rgb{0, 255, 0}, 1);
    view.setPen(0, 2, Rgb{0, 0, 255}, 30);
    view.setPen(0, 3, Rgb{0, 255, 0}, 1);
}

// A chart that has shown other nodes holds and draws the next node exactly
// as a chart that shows only that node: no series, point, pen or marker of
// before stays behind.
TEST(ChartViewData, AChartShowingAnotherNodeHoldsAndDrawsWhatAFreshChartDoes) {
    const struct {
        const char* what;
        std::vector<ChartGrid> before;
        ChartGrid grid;
        bool band;
    } cases[] = {
        {"fewer series, a gap and a lone value", {profiles(40, 6)}, gappy(), false},
        {"more series than before, the lone value's series a line again", {gappy()}, profiles(40, 6), false},
        {"a band after profiles", {profiles(25, 8), gappy()}, profiles(25, 3), true},
        {"from nothing and back to nothing", {ChartGrid(), profiles(12, 4)}, ChartGrid(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChartView reused;
        ChartView fresh;
        if (c.band) {
            bandPens(reused);
            bandPens(fresh);
        }
        for (ChartView* view : {&reused, &fresh}) view->show();
        for (const ChartGrid& grid : c.before) {
            reused.setData(0, grid);
            settle();
        }
        reused.setData(0, c.grid);
        fresh.setData(0, c.grid);
        settle();

        const Shown now = shown(reused.chart(0));
        const Shown expected = shown(fresh.chart(0));
        EXPECT_EQ(now.points, expected.points);
        EXPECT_EQ(now.looks, expected.looks);
        EXPECT_EQ(reused.chartView(0)->grab().toImage(), fresh.chartView(0)->grab().toImage());
    }
}

// The texts of a chart's axes as they are shown.
QStringList shownLabels(QChartView* view) {
    QStringList out;
    for (QGraphicsItem* item : view->scene()->items()) {
        const auto* text = dynamic_cast<const QGraphicsTextItem*>(item);
        if (text && text->isVisible() && !text->toPlainText().isEmpty()) out << text->toPlainText();
    }
    return out;
}

// Both axes read as plain numbers, each label whole, on charts of many
// columns and in a shrunk window too; the series keep the grid's values.
TEST(ChartViewData, AxesShowEveryLabelWholeAsAPlainNumber) {
    const struct {
        const char* what;
        int points;
        double lo, hi;
        QSize window; // the designed size when empty
    } cases[] = {
        {"3,051 columns of values up to 4000", 3051, 80, 4000, {}},
        {"600 columns around zero, a tall window", 600, -0.55, 0.4, {760, 575}},
        {"a few columns of small values", 12, 0.0012, 0.0041, {}},
        {"a shrunk window", 3051, -0.55, 0.4, {300, 227}},
    };
    const QRegularExpression plain(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChartGrid grid(c.points, 2);
        for (int p = 1; p <= c.points; ++p) {
            grid.at(p, 1) = c.lo + (c.hi - c.lo) * (p % 7) / 6;
            grid.at(p, 2) = c.hi - (c.hi - c.lo) * (p % 5) / 4;
        }
        ChartView view;
        if (!c.window.isEmpty()) view.resize(c.window);
        view.show();
        view.setData(0, grid);
        settle();
        const QStringList labels = shownLabels(view.chartView(0));
        EXPECT_GE(labels.size(), 3) << labels.join(' ').toStdString();
        for (const QString& label : labels) {
            EXPECT_TRUE(plain.match(label).hasMatch()) << label.toStdString();
            EXPECT_FALSE(label.startsWith('-') && label.toDouble() == 0) << label.toStdString();
        }
        const auto* series = static_cast<QLineSeries*>(view.chart(0)->series()[0]);
        const QList<QPointF> first = series->points();
        ASSERT_EQ(first.size(), c.points);
        for (int p = 1; p <= c.points; ++p) EXPECT_EQ(first[p - 1], QPointF(p, *grid.at(p, 1)));
        if (c.points == 3051) view.grab().save(QStringLiteral("chart-axes.png"));
    }
}

// Counts the paintings of a widget.
class PaintCount : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Painting a chart of many profiles costs as much as laying it out: a node's
// three charts are painted once each, as they end up.
TEST(ChartViewData, ANodesThreeChartsArePaintedOnceEach) {
    ChartView view;
    view.show();
    view.setData(0, profiles(50, 9));
    settle();
    PaintCount counts[3];
    for (int k = 0; k < 3; ++k) view.chartView(k)->viewport()->installEventFilter(&counts[k]);

    const ChartGrid grids[] = {profiles(300, 12), profiles(300, 5), gappy()};
    for (int k = 0; k < 3; ++k) view.setData(k, grids[k]);
    settle();
    for (int k = 0; k < 3; ++k) EXPECT_EQ(counts[k].paints, 1) << "chart " << k;
}

} // namespace
} // namespace kalvon

#pragma once

#include "platform/Platform.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <utility>

class QChart;
class QChartView;
class QValueAxis;
class QLabel;
class QPushButton;

namespace kalvon {

// ChartView ("Kalvon Chart View"): the profiles of a node (chart 0) and of
// its two children (charts 1 and 2), the split's values in four labels, a
// fork sign with a red circle on the entry whose annotation is shown, the
// mode button Command2 and the button "P". Positions are given in twips.
class ChartView : public QWidget {
    Q_OBJECT

public:
    static constexpr double kWidthTwips = 7590;
    static constexpr double kHeightTwips = 5745;

    explicit ChartView(QWidget* parent = nullptr);

    // The pen of series 1 to 3 of a chart; it stays until set again.
    void setPen(int chart, int series, Rgb colour, int width);
    void setData(int chart, const ChartGrid& grid);
    void setLabel(int label, const QString& text);
    void moveCircle(const QPointF& twips);
    void setModeCaption(const QString& caption);

    QChart* chart(int index) const;
    QChartView* chartView(int index) const { return views_[index]; }
    QLabel* label(int n) const { return labels_[n - 1]; }
    QPushButton* modeButton() const { return command2_; }
    QSize sizeHint() const override;

    // Called when the mode button is pressed.
    std::function<void()> onModeButton;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect pixels(double left, double top, double width, double height) const;
    QColor seriesColour(int series) const;
    QRect circleRect(const QPointF& twips) const;
    // The size of a chart's plot area, the ticks' room.
    QSizeF plotSize(int index) const;
    // Sets the step between the column ticks of a chart: as small as lets
    // every label show whole at the chart's width.
    void fitColumnTicks(int index);
    // Sets the value ticks of a chart at round numbers over its values: up
    // to five, as many as let every label show whole at the chart's height.
    void fitValueTicks(int index);

    QPointF tpp_;
    std::array<QChartView*, 3> views_{};
    std::array<std::array<QValueAxis*, 2>, 3> axes_{};
    std::array<int, 3> columns_{2, 2, 2}; // the last column of each chart
    std::array<std::pair<double, double>, 3> values_{}; // the least and greatest value of each
    std::array<std::map<int, std::pair<QColor, int>>, 3> pens_;
    std::array<QLabel*, 4> labels_{};
    QPushButton* command2_ = nullptr;
    QPushButton* command1_ = nullptr;
    QPointF circle_{360, 360};
};

} // namespace kalvon

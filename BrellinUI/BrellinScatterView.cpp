/*
 * Draws a list of numbers as dots. The widget keeps only the samples and the display settings;
 * each paint has scatterPlot() work out the dot centres and the optional zero line for the current
 * size, so replacing the samples needs no more than a repaint.
 */
#include "BrellinUI/BrellinScatterView.h"

#include "BrellinUI/PlotPanel.h"

#include <QPainter>

#include <cmath>
#include <utility>

namespace brellin::ui {

BrellinScatterView::BrellinScatterView(std::vector<double> samples, std::optional<PlotRange> yRange,
                                       QColor pointColor, bool showZeroLine, double width, double height,
                                       QWidget* parent)
    : QWidget(parent), _samples(std::move(samples)), _yRange(yRange), _pointColor(pointColor),
      _showZeroLine(showZeroLine) {
    // Rounds to the nearest whole pixel, so a width of 199.6 becomes 200.
    setFixedSize(static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
}

void BrellinScatterView::setSamples(std::vector<double> samples) {
    _samples = std::move(samples);
    update();
}

void BrellinScatterView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF area = rect();
    plotpanel::begin(painter, area);
    const ScatterPlot plot = scatterPlot(_samples, _yRange, _showZeroLine, area.width(), area.height());
    if (plot.zeroY) {
        painter.setPen(QPen(plotpanel::white(0.25f), 0.5));
        painter.drawLine(QPointF(0.0, *plot.zeroY), QPointF(area.width(), *plot.zeroY));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(_pointColor);
    // Plot points are centres while drawEllipse takes a bounding box: with a diameter of 5, a dot
    // at x = 10 spans 7.5 to 12.5.
    const double radius = dotDiameter / 2.0;
    for (const PlotPoint& dot : plot.dots)
        painter.drawEllipse(QRectF(dot.x - radius, dot.y - radius, dotDiameter, dotDiameter));
}

}  // namespace brellin::ui

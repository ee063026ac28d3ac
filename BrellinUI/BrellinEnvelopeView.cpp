/*
 * Paints a breakpoint envelope from geometry that envelopePlot computes for the widget's size. The
 * view keeps the envelope itself and no geometry, so each paint derives the plot afresh and
 * setEnvelope has only to swap the data and ask for a repaint. A paint goes from back to front:
 * panel, guide lines, coloured segments, then the marks. A plot with a flat level is drawn as a
 * single line instead.
 */
#include "BrellinUI/BrellinEnvelopeView.h"

#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/PlotGeometry.h"
#include "BrellinUI/PlotPanel.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

#include <cmath>
#include <utility>

namespace brellin::ui {

namespace {

QColor phaseColor(EnvelopePhase phase) {
    switch (phase) {
    case EnvelopePhase::attack: return KitColors::cyan();
    case EnvelopePhase::loop: return KitColors::green();
    case EnvelopePhase::release: return KitColors::orange();
    }
    // Reached only by a value outside the three phases. The switch has no default, so a compiler
    // can warn when a phase is added.
    return KitColors::cyan();
}

QFont markFont() {
    QFont font("DejaVu Sans Mono");
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(9);
    font.setWeight(QFont::DemiBold);
    return font;
}

/// A dashed line down the whole height at `x`, and its letter beside the top.
void drawMark(QPainter& painter, double x, double height, const QColor& color, const QString& letter) {
    QColor line = color;
    line.setAlphaF(0.7f);
    QPen dashed(line, 1.0, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dashed.setMiterLimit(10.0);
    // Dash lengths count in pen widths: at width 1 that is 4 drawn and 3 left open.
    dashed.setDashPattern({4.0, 3.0});
    painter.setPen(dashed);
    painter.drawLine(QPointF(x, 0.0), QPointF(x, height));
    const QFont font = markFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(color);
    // Anchored at its leading edge's vertical centre, 6 from the top.
    const double baseline = 6.0 + (metrics.ascent() - metrics.descent()) / 2.0;
    painter.drawText(QPointF(x + 4.0, baseline), letter);
}

}  // namespace

BrellinEnvelopeView::BrellinEnvelopeView(Envelope envelope, double width, double height, QWidget* parent)
    : QWidget(parent), _envelope(std::move(envelope)) {
    // The size is fixed in whole pixels: 199.5 becomes 200.
    setFixedSize(static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
}

void BrellinEnvelopeView::setEnvelope(Envelope envelope) {
    _envelope = std::move(envelope);
    update();
}

void BrellinEnvelopeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF area = rect();
    plotpanel::begin(painter, area);
    const double w = area.width();
    const double h = area.height();
    const EnvelopePlot plot = envelopePlot(_envelope, w, h);
    // A flat plot ends the paint here, so it gets no guides, segments or marks.
    if (plot.flatY) {
        painter.setPen(QPen(KitColors::cyan(), 1.5));
        painter.drawLine(QPointF(0.0, *plot.flatY), QPointF(w, *plot.flatY));
        return;
    }
    painter.setPen(QPen(plotpanel::white(0.2f), 0.5));
    for (const double y : plot.guideYs) painter.drawLine(QPointF(0.0, y), QPointF(w, y));
    QPolygonF line;
    for (const EnvelopePlot::Segment& segment : plot.segments) {
        // One polygon serves all segments; the resize drops what a longer one before it left
        // behind.
        line.resize(static_cast<qsizetype>(segment.points.size()));
        for (std::size_t k = 0; k < segment.points.size(); ++k)
            line[static_cast<qsizetype>(k)] = QPointF(segment.points[k].x, segment.points[k].y);
        painter.setPen(QPen(phaseColor(segment.phase), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.drawPolyline(line);
    }
    // Drawn last so that the marks lie over the curve; either may be absent.
    if (plot.loopX) drawMark(painter, *plot.loopX, h, KitColors::green(), QStringLiteral("L"));
    if (plot.releaseX) drawMark(painter, *plot.releaseX, h, KitColors::orange(), QStringLiteral("R"));
}

}  // namespace brellin::ui

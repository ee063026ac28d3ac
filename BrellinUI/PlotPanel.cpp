/*
 * Prepares a painter for a plot and mixes its translucent whites.
 */
#include "BrellinUI/PlotPanel.h"

#include "BrellinUI/Foundation/KitColors.h"

#include <QPainterPath>

namespace brellin::ui::plotpanel {

void begin(QPainter& painter, const QRectF& area) {
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(area, cornerRadius, cornerRadius);
    // Set before the fill, so the plain rectangle comes out with rounded corners.
    painter.setClipPath(panel);
    painter.fillRect(area, KitColors::plotPanel());
}

QColor white(float opacity) {
    QColor color(Qt::white);
    color.setAlphaF(opacity);
    return color;
}

}  // namespace brellin::ui::plotpanel

/*
 * Paints the lamp from back to front: the glow first when lit, then the dot and its rim over it.
 * The painter keeps the last pen and brush set here.
 */
#include "BrellinUI/Foundation/LampPaint.h"

#include <QBrush>
#include <QPainter>
#include <QPen>
#include <QRadialGradient>

namespace brellin::ui {

void paintLamp(QPainter& painter, const QPointF& centre, const LampLook& look, bool lit) {
    painter.setPen(Qt::NoPen);
    if (lit) {
        // A blurred disc, drawn as a radial gradient.
        QRadialGradient glow(centre, look.glowRadius);
        QColor inner = look.lit;
        inner.setAlphaF(static_cast<float>(look.glowOpacity));
        // The same colour at zero alpha, so the fade changes only opacity and not hue.
        QColor rim = look.lit;
        rim.setAlphaF(0.0f);
        glow.setColorAt(0.0, inner);
        glow.setColorAt(look.glowSolidTo, inner);
        glow.setColorAt(1.0, rim);
        painter.setBrush(glow);
        painter.drawEllipse(centre, look.glowRadius, look.glowRadius);
    }
    // Still lit's full colour: glowOpacity was applied to copies.
    painter.setBrush(lit ? look.lit : look.dark);
    painter.setPen(QPen(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.3f), 0.5));
    painter.drawEllipse(centre, look.dotRadius, look.dotRadius);
}

}  // namespace brellin::ui

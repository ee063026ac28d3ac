#pragma once
// A lamp as the faces and the routing cards draw it: a small dot in a faint
// white rim, lit in its colour over a soft glow of the same colour, dark in
// an opaque grey. Plain painter calls, so a view and a bare-painter
// reference of it draw exactly the same.
#include <QColor>
#include <QPointF>

class QPainter;

namespace brellin::ui {

struct LampLook {
    /// The dot's and the glow's colour while lit.
    QColor lit;
    /// The dot's colour while dark.
    QColor dark;
    double dotRadius = 0.0;
    double glowRadius = 0.0;
    double glowOpacity = 1.0;
    /// How far out, as a share of its radius, the glow keeps its full opacity
    /// before it fades to clear at its rim.
    double glowSolidTo = 0.0;
};

/// Draws the lamp centred on `centre`; the painter's antialiasing is the caller's.
void paintLamp(QPainter& painter, const QPointF& centre, const LampLook& look, bool lit);

}  // namespace brellin::ui

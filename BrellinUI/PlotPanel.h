#pragma once
// What the two static plots share: the near-black panel with rounded corners
// that everything is drawn inside, and the faint white of their lines.
#include <QColor>
#include <QPainter>

namespace brellin::ui::plotpanel {

constexpr double cornerRadius = 4.0;

/// Fills the panel and clips what follows to its rounded shape.
void begin(QPainter& painter, const QRectF& area);

QColor white(float opacity);

}  // namespace brellin::ui::plotpanel

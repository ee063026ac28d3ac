#include "BrellinFuzzmoorUI/Faces/LEDIndicator.h"

#include "BrellinFuzzmoorUI/Faces/FacePaint.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/PaintCache.h"

#include <QColor>
#include <QPainter>
#include <QRadialGradient>

namespace fuzzmoor::ui {

LEDIndicator::LEDIndicator(bool isOn, QWidget* parent)
    : QWidget(parent), _isOn(isOn), _cache(std::make_unique<brellin::ui::PaintCache>()) {
    setFixedSize(boxSize, boxSize);
}

LEDIndicator::~LEDIndicator() = default;

void LEDIndicator::setOn(bool on) {
    if (on == _isOn) return;
    _isOn = on;
    _cache->invalidate();
    update();
}

void LEDIndicator::paintEvent(QPaintEvent*) {
    QPainter onScreen(this);
    _cache->paint(onScreen, *this, [this](QPainter& painter) { draw(painter); });
}

void LEDIndicator::draw(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const QColor green = brellin::ui::KitColors::meterGreen();
    painter.setPen(Qt::NoPen);
    if (_isOn) {
        // The glow: a green disc over the whole box, soft towards its rim.
        QRadialGradient glow(centre, boxSize / 2.0);
        QColor inner = green;
        inner.setAlphaF(0.75f);
        QColor rim = green;
        rim.setAlphaF(0.0f);
        glow.setColorAt(0.0, inner);
        glow.setColorAt(0.55, inner);
        glow.setColorAt(1.0, rim);
        painter.setBrush(glow);
        painter.drawEllipse(centre, boxSize / 2.0, boxSize / 2.0);
    }
    painter.setBrush(_isOn ? green : faceGrey(0.15));
    painter.setPen(QPen(faceWhite(0.3), 0.5));
    painter.drawEllipse(centre, dotSize / 2.0, dotSize / 2.0);
}

}  // namespace fuzzmoor::ui

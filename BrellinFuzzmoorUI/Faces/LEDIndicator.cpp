/*
 * Shows one on/off state as a lamp, painted through a cache that is dropped when the state flips.
 * The owner pushes the state in with setOn.
 */
#include "BrellinFuzzmoorUI/Faces/LEDIndicator.h"

#include "BrellinFuzzmoorUI/Faces/FacePaint.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/LampPaint.h"
#include "BrellinUI/Foundation/PaintCache.h"

#include <QPainter>

namespace fuzzmoor::ui {

LEDIndicator::LEDIndicator(bool isOn, QWidget* parent)
    : QWidget(parent), _isOn(isOn), _cache(std::make_unique<brellin::ui::PaintCache>()) {
    setFixedSize(boxSize, boxSize);
}

LEDIndicator::~LEDIndicator() = default;

void LEDIndicator::setOn(bool on) {
    // Setting the same state again costs no repaint and keeps the cached drawing.
    if (on == _isOn) return;
    _isOn = on;
    // Without this the coming paint event could show the drawing of the old state.
    _cache->invalidate();
    update();
}

void LEDIndicator::paintEvent(QPaintEvent*) {
    QPainter onScreen(this);
    _cache->paint(onScreen, *this, [this](QPainter& painter) { draw(painter); });
}

// The dot's radius is 5 and the glow's 8, which reaches the edges of the 16-pixel box.
brellin::ui::LampLook LEDIndicator::look() {
    return {.lit = brellin::ui::KitColors::meterGreen(),
            .dark = faceGrey(0.15),
            .dotRadius = dotSize / 2.0,
            .glowRadius = boxSize / 2.0,
            .glowOpacity = 0.75,
            .glowSolidTo = 0.55};
}

void LEDIndicator::draw(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    // The glow covers the whole box.
    brellin::ui::paintLamp(painter, QRectF(rect()).center(), look(), _isOn);
}

}  // namespace fuzzmoor::ui

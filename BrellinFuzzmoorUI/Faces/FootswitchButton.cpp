/*
 * Draws the round switch as three concentric circles and hands the given action to Clickable's
 * clicked member. The drawing depends on no state, so the paint cache is never invalidated here.
 */
#include "BrellinFuzzmoorUI/Faces/FootswitchButton.h"

#include "BrellinFuzzmoorUI/Faces/FacePaint.h"
#include "BrellinUI/Foundation/PaintCache.h"

#include <QColor>
#include <QPainter>

#include <utility>

namespace fuzzmoor::ui {

FootswitchButton::FootswitchButton(std::function<void()> action, QWidget* parent)
    : Clickable(parent), _cache(std::make_unique<brellin::ui::PaintCache>()) {
    clicked = std::move(action);
    setFixedSize(diameter, diameter);
}

// Defined here because the header only declares PaintCache, and unique_ptr needs the whole type to
// delete it.
FootswitchButton::~FootswitchButton() = default;

void FootswitchButton::paintEvent(QPaintEvent*) {
    QPainter onScreen(this);
    _cache->paint(onScreen, *this, [this](QPainter& painter) { draw(painter, QRectF(rect())); });
}

void FootswitchButton::draw(QPainter& painter, const QRectF& area) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = area.center();
    const double outer = diameter / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(faceGrey(0.18));
    painter.drawEllipse(centre, outer, outer);
    // The rim's 2.5-pixel stroke stays inside the button.
    painter.setPen(QPen(faceGrey(0.5), 2.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, outer - 1.25, outer - 1.25);
    painter.setPen(Qt::NoPen);
    painter.setBrush(faceGrey(0.25));
    // The rim's inner edge is at 22 - 2.5 = 19.5, so 1.5 pixels of the darker base show around
    // this cap.
    painter.drawEllipse(centre, 18.0, 18.0);
}

}  // namespace fuzzmoor::ui

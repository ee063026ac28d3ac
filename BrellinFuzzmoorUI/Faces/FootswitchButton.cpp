#include "BrellinFuzzmoorUI/Faces/FootswitchButton.h"

#include "BrellinFuzzmoorUI/Faces/FacePaint.h"
#include "BrellinUI/Foundation/PaintCache.h"

#include <QColor>
#include <QMouseEvent>
#include <QPainter>

#include <utility>

namespace fuzzmoor::ui {

FootswitchButton::FootswitchButton(std::function<void()> action, QWidget* parent)
    : QWidget(parent), _action(std::move(action)), _cache(std::make_unique<brellin::ui::PaintCache>()) {
    setFixedSize(diameter, diameter);
}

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
    painter.drawEllipse(centre, 18.0, 18.0);
}

void FootswitchButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    _pressed = true;
    event->accept();
}

void FootswitchButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_pressed) return;
    _pressed = false;
    // A press carried off the button before release is no click.
    if (!rect().contains(event->position().toPoint()) || !_action) return;
    // Run from a copy: the action may end this button (a face rebuilt).
    const std::function<void()> action = _action;
    action();
}

}  // namespace fuzzmoor::ui

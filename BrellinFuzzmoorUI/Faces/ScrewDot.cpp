/*
 * Draws a small screw head from a dark translucent disc, a light rim and a cross slot. The
 * widget's paint event only hands its centre to the static paint, so both ways of drawing give the
 * same screw.
 */
#include "BrellinFuzzmoorUI/Faces/ScrewDot.h"

#include "BrellinFuzzmoorUI/Faces/FacePaint.h"

#include <QColor>
#include <QPainter>

namespace fuzzmoor::ui {

ScrewDot::ScrewDot(QWidget* parent) : QWidget(parent) { setFixedSize(diameter, diameter); }

void ScrewDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(rect()).center());
}

void ScrewDot::paint(QPainter& painter, const QPointF& centre) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(centre);
    const QRectF head(-diameter / 2.0, -diameter / 2.0, diameter, diameter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(faceGrey(0.0, 0.25));
    painter.drawEllipse(head);
    painter.setPen(QPen(faceWhite(0.18), 1.0));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the pen's width, so the stroke's outer edge ends at radius 4, on the disc's
    // edge.
    painter.drawEllipse(head.adjusted(0.5, 0.5, -0.5, -0.5));
    // The cross slot.
    painter.fillRect(QRectF(-0.5, -2.0, 1.0, 4.0), faceGrey(0.0, 0.5));
    painter.fillRect(QRectF(-2.0, -0.5, 4.0, 1.0), faceGrey(0.0, 0.5));
    painter.restore();
}

}  // namespace fuzzmoor::ui

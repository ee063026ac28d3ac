/*
 * Pairs a left press with its release: the release uses up the flag wherever it lands, before
 * position and action are checked.
 */
#include "BrellinFuzzmoorUI/Faces/Clickable.h"

#include <QMouseEvent>

#include <utility>

namespace fuzzmoor::ui {

void Clickable::mousePressEvent(QMouseEvent* event) {
    _pressed = event->button() == Qt::LeftButton;
    // Presses of other buttons stay unaccepted and pass on to the parent.
    event->setAccepted(_pressed);
}

void Clickable::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !std::exchange(_pressed, false)) return;
    if (!rect().contains(event->position().toPoint()) || !clicked) return;
    const std::function<void()> run = clicked;
    run();
}

}  // namespace fuzzmoor::ui

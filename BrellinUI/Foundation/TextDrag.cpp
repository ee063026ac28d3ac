/*
 * Decides when a press has become a drag, then runs it, returning from QDrag::exec once the drag
 * has ended.
 */
#include "BrellinUI/Foundation/TextDrag.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QPoint>
#include <QWidget>

namespace brellin::ui {

bool beyondDragDistance(const QPoint& pressAt, const QPoint& now) {
    // This is |dx| + |dy|: with a threshold of 10, 6 across and 4 down is enough.
    return (now - pressAt).manhattanLength() >= QApplication::startDragDistance();
}

void runTextDrag(QWidget& source, QMimeData* data, const QPoint& hotSpot, bool preferMove) {
    auto* drag = new QDrag(&source);
    drag->setMimeData(data);
    drag->setPixmap(source.grab());
    drag->setHotSpot(hotSpot);
    drag->exec(Qt::CopyAction | Qt::MoveAction, preferMove ? Qt::MoveAction : Qt::CopyAction);
}

}  // namespace brellin::ui

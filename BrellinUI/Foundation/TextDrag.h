#pragma once
// Dragging a widget's text payload: the press carried past the platform's
// drag distance starts a drag with the widget's picture; the source never
// acts on the drop's result.
class QMimeData;
class QPoint;
class QWidget;

namespace brellin::ui {

/// Whether a press at `pressAt` moved to `now` has become a drag.
bool beyondDragDistance(const QPoint& pressAt, const QPoint& now);

/// Runs a drag of `data` (taken over) from `source`, the picture held at `hotSpot`; copy preferred unless `preferMove`.
void runTextDrag(QWidget& source, QMimeData* data, const QPoint& hotSpot, bool preferMove);

}  // namespace brellin::ui

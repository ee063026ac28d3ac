#pragma once
// A view's drawing kept as a picture until what the view shows changes: a
// view whose paint is text and antialiased shapes draws it once into the
// cache and then, for every repaint its neighbours cause, only copies the
// picture. The view says when its content changed (invalidate()); a new
// size or pixel ratio is noticed here. Main thread; held in a view's private
// part, so its header stays free of the image classes.
//
//   void Knob::paintEvent(QPaintEvent*) {
//       QPainter painter(this);
//       _cache.paint(painter, *this, [this](QPainter& p) { drawFace(p); });
//   }
//   // when the value changes: _cache.invalidate(); update();
#include <QPixmap>

#include <functional>

class QPainter;
class QWidget;

namespace brellin::ui {

class PaintCache {
public:
    /// Draws the kept picture of `widget`'s whole area at (0, 0), drawing it
    /// afresh with `draw` first when it was let go or no longer fits the
    /// widget's size and pixel ratio. `draw` paints on a clear picture of the
    /// widget's size, in the widget's coordinates.
    void paint(QPainter& painter, const QWidget& widget, const std::function<void(QPainter&)>& draw);
    /// What the view shows changed: the next paint draws afresh.
    void invalidate() { _valid = false; }
    /// How many times the picture was drawn afresh.
    int renders() const { return _renders; }

private:
    QPixmap _picture;
    bool _valid = false;
    int _renders = 0;
};

}  // namespace brellin::ui

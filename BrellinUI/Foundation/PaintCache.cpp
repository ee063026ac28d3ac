/*
 * Redraws a widget's picture only when it is invalid or its pixel size or ratio changed, then
 * copies it to the painter.
 */
#include "BrellinUI/Foundation/PaintCache.h"

#include <QPainter>
#include <QWidget>

namespace brellin::ui {

void PaintCache::paint(QPainter& painter, const QWidget& widget, const std::function<void(QPainter&)>& draw) {
    const qreal ratio = widget.devicePixelRatioF();
    const QSize pixels = widget.size() * ratio;
    if (pixels.isEmpty()) return;
    if (!_valid || _picture.size() != pixels || _picture.devicePixelRatio() != ratio) {
        if (_picture.size() != pixels) _picture = QPixmap(pixels);
        // Set before the painter opens, so draw works in widget coordinates: at ratio 2, 10 units
        // cover 20 pixels.
        _picture.setDevicePixelRatio(ratio);
        _picture.fill(Qt::transparent);
        QPainter onPicture(&_picture);
        draw(onPicture);
        _valid = true;
        ++_renders;
    }
    painter.drawPixmap(0, 0, _picture);
}

}  // namespace brellin::ui

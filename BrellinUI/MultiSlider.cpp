/*
 * Shows a run of buffer values as bars and lets a left-button drag rewrite them. Painting uses the
 * widget's own copy, filled once at construction; an edit goes to both that copy and the buffer,
 * so changes made to the buffer elsewhere don't appear here. A drag lasts from press to release,
 * and the values from before its first edit are saved so that the callback receives the old run
 * and the new one.
 */
#include "BrellinUI/MultiSlider.h"

#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/MultiSliderRules.h"

#include <QColor>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace brellin::ui {

namespace {

// Called from the initialiser list, so the buffer and the run are checked before the constructor
// body reserves space for count values or indexes the buffer.
std::shared_ptr<BrellinBuffer> checkedBuffer(std::shared_ptr<BrellinBuffer> buffer, std::int64_t count,
                                             std::int64_t startIndex, ParameterRange range) {
    if (!buffer) throw std::invalid_argument("multi-slider: no buffer");
    checkMultiSliderRun(startIndex, count, buffer->channelCount(), buffer->count(), range);
    return buffer;
}

}  // namespace

MultiSlider::MultiSlider(std::shared_ptr<BrellinBuffer> buffer, std::int64_t count, std::int64_t startIndex,
                         ParameterRange range, int height, QWidget* parent)
    : QWidget(parent), _buffer(checkedBuffer(std::move(buffer), count, startIndex, range)), _startIndex(startIndex),
      _range(range) {
    _values.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i)
        _values.push_back(multiSliderHeldValue((*_buffer)[startIndex + i], _range));
    setFixedHeight(std::max(0, height));
}

MultiSlider::~MultiSlider() = default;

MultiSlider& MultiSlider::onEditingEnded(std::function<void(const Values&, const Values&)> ended) {
    _ended = std::move(ended);
    return *this;
}

QSize MultiSlider::sizeHint() const { return QSize(200, height()); }

void MultiSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double w = width();
    const double h = height();
    painter.fillRect(rect(), KitColors::controlBackground());
    const QColor accent = KitColors::accent();
    const auto count = static_cast<std::int64_t>(_values.size());
    for (std::int64_t i = 0; i < count; ++i) {
        const BarRect bar = multiSliderBar(i, count, w, h, _values[static_cast<std::size_t>(i)], _range);
        painter.fillRect(QRectF(bar.left, bar.top, bar.width, bar.height), accent);
    }
    painter.setPen(QPen(KitColors::separator(), 1.0));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the 1-pixel line on whole pixels: at a width of 100 the left edge
    // covers 0 to 1 and the right edge 99 to 100.
    painter.drawRect(QRectF(0.5, 0.5, w - 1.0, h - 1.0));
}

void MultiSlider::dragTo(QPointF pointer) {
    // A collapsed area maps no pointer: the event is no part of a drag.
    if (!multiSliderAreaUsable(width(), height())) return;
    // Taken once per drag and before any edit; if no edit follows, the release reports two equal
    // runs.
    if (!_dragStartValues) _dragStartValues = _values;
    const auto edit = multiSliderEdit(pointer.x(), pointer.y(), width(), height(),
                                      static_cast<std::int64_t>(_values.size()), _range);
    if (!edit) return;
    _values[static_cast<std::size_t>(edit->bar)] = edit->value;
    // Bars count from 0 within the run: with a start index of 8, bar 2 writes buffer index 10.
    _buffer->setValue(edit->value, _startIndex + edit->bar);
    update();
}

void MultiSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    _pressed = true;
    dragTo(event->position());
    event->accept();
}

void MultiSlider::mouseMoveEvent(QMouseEvent* event) {
    if (_pressed) dragTo(event->position());
}

void MultiSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_pressed) return;
    _pressed = false;
    // Both arguments refer to members and the saved run is cleared right afterwards, so a callback
    // that needs them later must copy them.
    if (_dragStartValues && _ended) _ended(*_dragStartValues, _values);
    _dragStartValues.reset();
}

}  // namespace brellin::ui

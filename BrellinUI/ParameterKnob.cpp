/*
 * Draws a rotary knob with its caption and value, and turns vertical drags on its face into writes
 * to a parameter node. The mouse handlers never set the shown value themselves: they update the
 * node, and the observer set up in the constructor stores what the node reports, drops the cached
 * picture and asks for a repaint. A gesture runs from press to first real movement to release, and
 * only one that became a drag is reported. Fonts and text measurements are made once and shared by
 * sizing, eliding and painting.
 */
#include "BrellinUI/ParameterKnob.h"

#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/PaintCache.h"
#include "BrellinUI/KnobGesture.h"
#include "BrellinUI/ParameterFormat.h"
#include "Platform/MainExecutor.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

namespace brellin::ui {

namespace {

constexpr int spacing = 4;

/// The widest value text the knob makes room for.
constexpr const char* widestValue = "-0000.000";

}  // namespace

// Members are initialised in the order declared, so the fonts must stay above the metrics and
// heights measured from them.
struct ParameterKnob::Text {
    QFont caption = houseFont(TextStyle::caption);
    QFont digits = houseFont(TextStyle::caption, true);
    QFontMetricsF captionMetrics{caption};
    int captionHeight = QFontMetrics(caption).height();
    int digitsHeight = QFontMetrics(digits).height();
    QString label;
    QColor captionColor = KitColors::primaryText();
    QColor valueColor = KitColors::secondary();
    // Drawn again only when the value, the caption or the colours change.
    PaintCache cache;
};

ParameterKnob::ParameterKnob(std::string label, std::shared_ptr<UIParamNode> node, ParameterRange range,
                             QWidget* parent)
    : QWidget(parent), _label(std::move(label)), _node(std::move(node)), _range(range),
      _shown(_node ? _node->value() : range.lower), _text(std::make_unique<Text>()) {
    _text->label = QString::fromStdString(_label);
    _shownCaption = _text->label;
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    _subscriptions.observe(_node, [this](double value) {
        assert(platform::isMainThread() && "a knob hears its parameter on the main thread");
        _shown = value;
        // Without this, update() would only bring the old picture back from the cache.
        _text->cache.invalidate();
        update();
    });
}

ParameterKnob::~ParameterKnob() = default;

ParameterKnob& ParameterKnob::onEditingEnded(std::function<void(double, double)> ended) {
    _ended = std::move(ended);
    return *this;
}

void ParameterKnob::setTextColors(const QColor& caption, const QColor& value) {
    _text->captionColor = caption;
    _text->valueColor = value;
    _text->cache.invalidate();
    update();
}

QRect ParameterKnob::faceRect() const { return QRect((width() - faceSize) / 2, 0, faceSize, faceSize); }

QSize ParameterKnob::sizeHint() const {
    const QFontMetrics digits(_text->digits);
    // Rounded up: cutting 61.4 to 61 would give a knob of the hinted width a caption that
    // resizeEvent then shortens.
    const int textWidth = std::max(static_cast<int>(std::ceil(_text->captionMetrics.horizontalAdvance(_text->label))),
                                   digits.horizontalAdvance(QString::fromLatin1(widestValue)));
    return QSize(std::max(faceSize, textWidth),
                 faceSize + spacing + _text->captionHeight + spacing + _text->digitsHeight);
}

void ParameterKnob::resizeEvent(QResizeEvent*) {
    // Measured unrounded: a caption that fits is never cut for a pixel's fraction.
    const bool fits = _text->captionMetrics.horizontalAdvance(_text->label) <= width();
    _shownCaption = fits ? _text->label : _text->captionMetrics.elidedText(_text->label, Qt::ElideRight, width());
    setToolTip(fits ? QString() : _text->label);
    // The cached picture holds the previous caption and layout, both of which depend on the width.
    _text->cache.invalidate();
}

void ParameterKnob::paintFace(QPainter& painter, const QRectF& face, double angle) {
    painter.setPen(QPen(KitColors::separator(), 1.0));
    painter.setBrush(KitColors::controlBackground());
    painter.drawEllipse(face.adjusted(0.5, 0.5, -0.5, -0.5));

    painter.save();
    // Moving the origin to the centre before rotating makes the pointer turn about the middle of
    // the face. It is drawn along negative y, which is up, so angle 0 points straight up.
    painter.translate(face.center());
    painter.rotate(angle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(KitColors::accent());
    // 2 x 14, its middle 15 above the centre: radii 8 to 22.
    painter.drawRect(QRectF(-1.0, -22.0, 2.0, 14.0));
    painter.restore();
}

void ParameterKnob::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Whatever changes something read in this drawing has to invalidate the cache, as the
    // observer, setTextColors and resizeEvent do; otherwise the change stays unseen.
    _text->cache.paint(painter, *this, [this](QPainter& onCache) {
        onCache.setRenderHint(QPainter::Antialiasing);
        paintFace(onCache, faceRect(), knobPointerAngle(_shown, _range));
        int y = faceSize + spacing;
        onCache.setFont(_text->caption);
        onCache.setPen(_text->captionColor);
        onCache.drawText(QRect(0, y, width(), _text->captionHeight), Qt::AlignHCenter | Qt::AlignVCenter, _shownCaption);
        y += _text->captionHeight + spacing;
        onCache.setFont(_text->digits);
        onCache.setPen(_text->valueColor);
        onCache.drawText(QRect(0, y, width(), _text->digitsHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                         QString::fromStdString(formatParameterValue(_shown)));
    });
}

void ParameterKnob::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !faceRect().contains(event->position().toPoint())) {
        // An ignored press is passed on to the parent widget, so clicks on the caption or value
        // are not swallowed.
        event->ignore();
        return;
    }
    _pressed = true;
    _dragging = false;
    _pressX = event->position().x();
    _pressY = event->position().y();
    event->accept();
}

void ParameterKnob::mouseMoveEvent(QMouseEvent* event) {
    if (!_pressed || !_node) return;
    const double x = event->position().x();
    const double y = event->position().y();
    if (!_dragging) {
        // Travel on either axis counts: from a press at (25, 25), a move to (25.6, 25.4) is still
        // no drag, while (26, 25) starts one even though it is horizontal.
        if (std::fabs(x - _pressX) < 1.0 && std::fabs(y - _pressY) < 1.0) return;  // not yet a drag
        // The origin is where the drag was first seen, so that first pixel of
        // travel moves nothing.
        _dragging = true;
        _dragStartY = y;
        // Taken from the node rather than the shown value, so the drag starts from what the
        // parameter holds now.
        _dragStartValue = _node->value();
    }
    // Computed from the fixed origin on every move, not from the previous move, so small errors do
    // not add up over a long drag.
    _node->update(knobDragValue(_dragStartValue, _dragStartY, y, _dragSensitivity, _range));
}

void ParameterKnob::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_pressed) return;
    _pressed = false;
    if (!_dragging) return;
    // Kept aside because the gesture's fields are reset before the callback runs, which then finds
    // the knob idle.
    const double start = _dragStartValue;
    _dragging = false;
    _dragStartY = 0.0;
    _dragStartValue = 0.0;
    // The node exists here, since a drag cannot start without one. Its current value is reported,
    // which includes writes by others during the drag.
    if (_ended) _ended(start, _node->value());
}

}  // namespace brellin::ui

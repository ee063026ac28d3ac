#include "BrellinUI/ParameterKnob.h"

#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/KnobGesture.h"
#include "BrellinUI/ParameterFormat.h"
#include "Platform/MainExecutor.h"

#include <QFontMetrics>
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

ParameterKnob::ParameterKnob(std::string label, std::shared_ptr<UIParamNode> node, ParameterRange range,
                             QWidget* parent)
    : QWidget(parent), _label(std::move(label)), _node(std::move(node)), _range(range),
      _shown(_node ? _node->value() : range.lower) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    _subscriptions.observe(_node, [this](double value) {
        assert(platform::isMainThread() && "a knob hears its parameter on the main thread");
        _shown = value;
        update();
    });
}

ParameterKnob::~ParameterKnob() = default;

ParameterKnob& ParameterKnob::onEditingEnded(std::function<void(double, double)> ended) {
    _ended = std::move(ended);
    return *this;
}

QRect ParameterKnob::faceRect() const { return QRect((width() - faceSize) / 2, 0, faceSize, faceSize); }

QSize ParameterKnob::sizeHint() const {
    const QFontMetrics caption(houseFont(TextStyle::caption));
    const QFontMetrics digits(houseFont(TextStyle::caption, true));
    const int textWidth = std::max(caption.horizontalAdvance(QString::fromStdString(_label)),
                                   digits.horizontalAdvance(QString::fromLatin1(widestValue)));
    return QSize(std::max(faceSize, textWidth), faceSize + spacing + caption.height() + spacing + digits.height());
}

void ParameterKnob::paintFace(QPainter& painter, const QRectF& face, double angle) {
    painter.setPen(QPen(KitColors::separator(), 1.0));
    painter.setBrush(KitColors::controlBackground());
    painter.drawEllipse(face.adjusted(0.5, 0.5, -0.5, -0.5));

    painter.save();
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
    painter.setRenderHint(QPainter::Antialiasing);
    paintFace(painter, faceRect(), knobPointerAngle(_shown, _range));

    const QFont captionFont = houseFont(TextStyle::caption);
    const QFont digitsFont = houseFont(TextStyle::caption, true);
    const QFontMetrics caption(captionFont);
    const QFontMetrics digits(digitsFont);
    int y = faceSize + spacing;
    painter.setFont(captionFont);
    painter.setPen(KitColors::primaryText());
    painter.drawText(QRect(0, y, width(), caption.height()), Qt::AlignHCenter | Qt::AlignVCenter,
                     QString::fromStdString(_label));
    y += caption.height() + spacing;
    painter.setFont(digitsFont);
    painter.setPen(KitColors::secondary());
    painter.drawText(QRect(0, y, width(), digits.height()), Qt::AlignHCenter | Qt::AlignVCenter,
                     QString::fromStdString(formatParameterValue(_shown)));
}

void ParameterKnob::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !faceRect().contains(event->position().toPoint())) {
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
        if (std::fabs(x - _pressX) < 1.0 && std::fabs(y - _pressY) < 1.0) return;  // not yet a drag
        // The origin is where the drag was first seen, so that first pixel of
        // travel moves nothing.
        _dragging = true;
        _dragStartY = y;
        _dragStartValue = _node->value();
    }
    _node->update(knobDragValue(_dragStartValue, _dragStartY, y, _dragSensitivity, _range));
}

void ParameterKnob::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_pressed) return;
    _pressed = false;
    if (!_dragging) return;
    const double start = _dragStartValue;
    _dragging = false;
    _dragStartY = 0.0;
    _dragStartValue = 0.0;
    if (_ended) _ended(start, _node->value());
}

}  // namespace brellin::ui

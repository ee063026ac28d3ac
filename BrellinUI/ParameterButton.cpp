/*
 * Draws a push button and turns a completed left click into either a callback or a write to a
 * parameter node. In toggle style the click writes the on or off value to the node, and the
 * button's look follows from the node's notification, which stores the shown value and asks for a
 * repaint. A press only marks the button as held; the effect comes with the release.
 */
#include "BrellinUI/ParameterButton.h"

#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/KitColors.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

namespace brellin::ui {

namespace {
constexpr double cornerRadius = 6.0;
constexpr int toggleMinimumWidth = 60;
}  // namespace

// The shown value is read from the node at once, so the first paint need not wait for a
// notification.
ParameterButton::ParameterButton(std::string label, std::shared_ptr<UIParamNode> node, Style style, QWidget* parent)
    : QWidget(parent), _label(std::move(label)), _node(std::move(node)), _style(style),
      _shown(_node ? _node->value() : 0.0) {
    setFocusPolicy(Qt::StrongFocus);
    _subscriptions.observe(_node, [this](double value) {
        _shown = value;
        update();
    });
}

ParameterButton::ParameterButton(std::string label, std::function<void()> action, QWidget* parent)
    : QWidget(parent), _label(std::move(label)), _style(Style::momentary), _action(std::move(action)) {
    setFocusPolicy(Qt::StrongFocus);
}

ParameterButton::~ParameterButton() = default;

bool ParameterButton::isOn() const { return _style == Style::toggle && _node && _shown >= 0.5; }

void ParameterButton::press() {
    if (_style == Style::momentary) {
        if (_action) _action();
        return;
    }
    if (!_node) return;
    // The shown value is not touched here; it changes when the node reports the write. With the
    // default values, a toggle showing 0.7 counts as on and writes 0.0.
    _node->update(isOn() ? _offValue : _onValue);
}

QSize ParameterButton::sizeHint() const {
    const QFontMetrics metrics(houseFont(TextStyle::body));
    int width = metrics.horizontalAdvance(QString::fromStdString(_label)) + 24;
    if (_style == Style::toggle) width = std::max(width, toggleMinimumWidth);
    return QSize(width, metrics.height() + 10);
}

void ParameterButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel of inset puts the 1-pixel outline on pixel centres and inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, cornerRadius, cornerRadius);
    painter.setClipPath(shape);
    painter.fillPath(shape, _down ? KitColors::controlBackground().lighter(130) : KitColors::controlBackground());
    if (isOn()) {
        QColor tint = KitColors::accent();
        tint.setAlphaF(0.3f);
        painter.fillPath(shape, tint);
    }
    // The outline straddles the path, so with the clip still set its outer half would be cut away.
    painter.setClipping(false);
    painter.setPen(QPen(KitColors::separator(), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.setFont(houseFont(TextStyle::body));
    painter.setPen(KitColors::primaryText());
    painter.drawText(rect(), Qt::AlignCenter, QString::fromStdString(_label));
}

void ParameterButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    _down = true;
    update();
}

void ParameterButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_down) return;
    // Cleared before press(), so an action already finds the button released.
    _down = false;
    update();
    // A release outside the button is a change of mind.
    if (rect().contains(event->position().toPoint())) press();
}

}  // namespace brellin::ui

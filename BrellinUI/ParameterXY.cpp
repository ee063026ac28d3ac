/*
 * Draws a two-axis pad and turns mouse input into writes to two parameter nodes. A press, and each
 * move after it, goes through dragTo, which converts the pointer to a pair of values and updates
 * the nodes. The puck and the value texts are drawn from _shown, which the constructor fills and
 * the two subscriptions keep current, so a drag shows up through the nodes and not directly.
 * _pressed marks a held button, while _dragInProgress marks that something was written; release
 * clears them and reports the edit only if the second was set.
 */
#include "BrellinUI/ParameterXY.h"

#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/ParameterFormat.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cassert>
#include <utility>

namespace brellin::ui {

namespace {

constexpr int spacing = 4;
constexpr double cornerRadius = 6.0;

}  // namespace

// Fonts, row heights and converted labels, made once per pad so that painting and layout need not
// measure again. Members are initialised in the order they are declared, so each font must stay
// above the height measured from it.
struct ParameterXY::Text {
    QFont caption = houseFont(TextStyle::caption);
    QFont digits = houseFont(TextStyle::caption, true);
    int captionHeight = QFontMetrics(caption).height();
    int digitsHeight = QFontMetrics(digits).height();
    QString xLabel;
    QString yLabel;
};

// Both nodes must be non-null, since they are read here and on every drag with no further check.
ParameterXY::ParameterXY(std::string xLabel, std::shared_ptr<UIParamNode> xNode, ParameterRange xRange,
                         std::string yLabel, std::shared_ptr<UIParamNode> yNode, ParameterRange yRange,
                         QWidget* parent)
    : QWidget(parent), _xLabel(std::move(xLabel)), _xNode(std::move(xNode)), _xRange(xRange),
      _yLabel(std::move(yLabel)), _yNode(std::move(yNode)), _yRange(yRange), _text(std::make_unique<Text>()) {
    assert(_xNode && _yNode && "a pad edits two parameters");
    _text->xLabel = QString::fromStdString(_xLabel);
    _text->yLabel = QString::fromStdString(_yLabel);
    // Gives the first paint the current values without waiting for either parameter to change.
    _shown = {_xNode->value(), _yNode->value()};
    _subscriptions.observe(_xNode, [this](double value) {
        _shown.x = value;
        update();
    });
    _subscriptions.observe(_yNode, [this](double value) {
        _shown.y = value;
        update();
    });
}

// Defined here because the unique_ptr can delete Text only where that type is complete.
ParameterXY::~ParameterXY() = default;

ParameterXY& ParameterXY::onEditingEnded(std::function<void(XYPoint, XYPoint)> ended) {
    _ended = std::move(ended);
    return *this;
}

// Must match the vertical steps paintEvent takes under the pad: with both fonts 14 high this is 4
// + 14 + 4 + 14 = 36.
int ParameterXY::rowsHeight() const { return spacing + _text->captionHeight + spacing + _text->digitsHeight; }

// A widget no taller than its text rows gets a pad of height 0, which painting skips and pressing
// treats as collapsed.
QRect ParameterXY::padRect() const { return QRect(0, 0, width(), std::max(0, height() - rowsHeight())); }

// The vertical position is inverted because widget y grows downwards: 0.75 on a pad 200 high puts
// the centre at y = 50. No offset is added, as the pad starts at the widget's origin.
QPointF ParameterXY::puckCentre() const {
    const QRect pad = padRect();
    return QPointF(pad.width() * xyPadPosition(_shown.x, _xRange),
                   pad.height() * (1.0 - xyPadPosition(_shown.y, _yRange)));
}

QString ParameterXY::yValueText() const { return QString::fromStdString(formatParameterValue(_shown.y)); }
QString ParameterXY::xValueText() const { return QString::fromStdString(formatParameterValue(_shown.x)); }

// The rows' height is added to the width, so the pad itself comes out square at the hinted size.
QSize ParameterXY::sizeHint() const { return QSize(200, 200 + rowsHeight()); }
QSize ParameterXY::minimumSizeHint() const { return QSize(60, 60 + rowsHeight()); }

void ParameterXY::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pad = padRect();
    if (pad.width() > 0 && pad.height() > 0) {
        painter.setPen(QPen(KitColors::separator(), 1.0));
        painter.setBrush(KitColors::controlBackground());
        // The outline is centred on its path, so the half-pixel inset keeps a pen one pixel wide
        // inside the pad.
        painter.drawRoundedRect(pad.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);

        QColor cross = KitColors::separator();
        cross.setAlphaF(0.4f);
        painter.setPen(QPen(cross, 0.5));
        painter.drawLine(QPointF(pad.width() / 2, 0), QPointF(pad.width() / 2, pad.height()));
        painter.drawLine(QPointF(0, pad.height() / 2), QPointF(pad.width(), pad.height() / 2));

        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::accent());
        constexpr double radius = puckDiameter / 2.0;
        painter.drawEllipse(puckCentre(), radius, radius);
    }

    // The text rows are drawn even when the pad has collapsed and the block above was skipped.
    int y = padRect().height() + spacing;
    painter.setFont(_text->caption);
    painter.setPen(KitColors::primaryText());
    const QRect names(0, y, width(), _text->captionHeight);
    painter.drawText(names, Qt::AlignLeft | Qt::AlignVCenter, _text->yLabel);
    painter.drawText(names, Qt::AlignRight | Qt::AlignVCenter, _text->xLabel);
    y += _text->captionHeight + spacing;
    painter.setFont(_text->digits);
    painter.setPen(KitColors::secondary());
    const QRect values(0, y, width(), _text->digitsHeight);
    painter.drawText(values, Qt::AlignLeft | Qt::AlignVCenter, yValueText());
    painter.drawText(values, Qt::AlignRight | Qt::AlignVCenter, xValueText());
}

// Writes the point under the pointer to both nodes and, on the first write of a drag, remembers
// where the values stood.
void ParameterXY::dragTo(QPointF pointer) {
    const QRect pad = padRect();
    const auto written = xyPadWrite(pointer.x() - pad.x(), pointer.y() - pad.y(), pad.width(), pad.height(),
                                    _xRange, _yRange);
    if (!written) return;  // a collapsed pad has no point to write
    if (!_dragInProgress) {
        _dragInProgress = true;
        // Has to be read before the updates below, or the reported start would already be the
        // moved value.
        _dragStart = {_xNode->value(), _yNode->value()};
    }
    _xNode->update(written->x);
    _yNode->update(written->y);
}

void ParameterXY::mousePressEvent(QMouseEvent* event) {
    const QRect pad = padRect();
    // A collapsed pad contains no point; its press is still taken, and writes nothing.
    // The pad's edges are part of it: a press on the right or bottom line reaches the upper or lower end.
    if (event->button() != Qt::LeftButton || (!pad.isEmpty() && !QRectF(pad).contains(event->position()))) {
        event->ignore();
        return;
    }
    // Set for a collapsed pad too, so if the pad gains an area while the button is held, the next
    // move starts the drag.
    _pressed = true;
    dragTo(event->position());
    event->accept();
}

void ParameterXY::mouseMoveEvent(QMouseEvent* event) {
    // Only the press is tested against the pad's area, so a drag goes on when the pointer leaves
    // it.
    if (_pressed) dragTo(event->position());
}

void ParameterXY::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_pressed) return;
    _pressed = false;
    if (!_dragInProgress) return;
    // Cleared before the callback runs, so code called from it finds the pad idle.
    _dragInProgress = false;
    // The end values are read back from the nodes, so they are what the parameters hold now and
    // not merely what the last move asked for.
    if (_ended) _ended(_dragStart, {_xNode->value(), _yNode->value()});
}

}  // namespace brellin::ui

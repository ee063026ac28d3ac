/*
 * Draws a parameter's value as a fader and turns left-button drags into writes to the parameter. A
 * drag only writes the node; the node's notification then drops the cached picture and asks for a
 * repaint, so pointer edits and outside writes reach the screen the same way. A press opens the
 * drag and keeps the old value, moves write on, and the release closes it and reports one edit.
 */
#include "BrellinFuzzmoorUI/Faces/VerticalParameterSlider.h"

#include "BrellinFuzzmoorUI/Faces/FacePaint.h"
#include "BrellinUI/Foundation/PaintCache.h"
#include "BrellinFuzzmoorUI/Faces/FaderRules.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace fuzzmoor::ui {

namespace {

constexpr int spacing = 4;
constexpr double grooveWidth = 10.0;
constexpr double grooveRadius = 5.0;
constexpr double thumbWidth = 20.0;
constexpr double thumbHeight = 4.0;
constexpr double thumbRadius = 2.0;

}  // namespace

struct VerticalParameterSlider::Layout {
    QFont labelFont = faceFont(9, true);
    QFont valueFont = faceFont(9, false, true);
    // The heights are measured from the fonts, and members are initialised in the order of
    // declaration, so the fonts must stay above them.
    int labelHeight = QFontMetrics(labelFont).height();
    int valueHeight = QFontMetrics(valueFont).height();
    // Drawn again only when the value changes.
    brellin::ui::PaintCache cache;
};

VerticalParameterSlider::VerticalParameterSlider(std::string label, std::shared_ptr<brellin::UIParamNode> node,
                                                 brellin::ui::ParameterRange range, ViewContext context,
                                                 QWidget* parent)
    : QWidget(parent), _label(std::move(label)), _node(std::move(node)), _range(range),
      _context(std::move(context)), _layout(std::make_unique<Layout>()) {
    // The picture is cached, so `update()` alone would show the old one again. The callback uses
    // `_layout`, so `_subscriptions` must stay declared after it, to be destroyed first.
    _subscriptions.observe(_node, [this](double) {
        _layout->cache.invalidate();
        update();
    });
}

VerticalParameterSlider::~VerticalParameterSlider() = default;

double VerticalParameterSlider::value() const {
    return _node ? _node->value() : std::numeric_limits<double>::quiet_NaN();
}

QRect VerticalParameterSlider::areaRect() const { return QRect((width() - areaWidth) / 2, 0, areaWidth, areaHeight); }

QRectF VerticalParameterSlider::thumbRect() const {
    const QRectF area = areaRect();
    const double fill = area.height() * faderFillFraction(value(), _range);
    const double centre = faderThumbCentre(fill, area.height());
    // The centre is counted up from the bottom while y runs down, hence the subtraction: in the
    // area of 110 pixels, a centre of 55 puts the top of the 4 pixel thumb at 110 - 55 - 2 = 53.
    return QRectF(area.center().x() - thumbWidth / 2.0, area.top() + area.height() - centre - thumbHeight / 2.0, thumbWidth,
                  thumbHeight);
}

QString VerticalParameterSlider::valueText() const {
    return QString::fromStdString(faderValueText(value(), _range));
}

QSize VerticalParameterSlider::sizeHint() const {
    // The area keeps its 28 pixels; a longer label or value widens the view
    // around it rather than being cut.
    // Measured unrounded and rounded up, so no text is cut for a fraction of a pixel.
    const QFontMetricsF label(_layout->labelFont);
    const QFontMetricsF digits(_layout->valueFont);
    const double text = std::max(label.horizontalAdvance(QString::fromStdString(_label)),
                                 digits.horizontalAdvance(valueText()));
    return QSize(std::max(areaWidth, static_cast<int>(std::ceil(text))), areaHeight + spacing + _layout->labelHeight + spacing + _layout->valueHeight);
}

void VerticalParameterSlider::paintEvent(QPaintEvent*) {
    QPainter onScreen(this);
    _layout->cache.paint(onScreen, *this, [this](QPainter& painter) { draw(painter); });
}

void VerticalParameterSlider::draw(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = areaRect();
    const double grooveLeft = area.center().x() - grooveWidth / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(faceGrey(0.0, 0.3));
    painter.drawRoundedRect(QRectF(grooveLeft, area.top(), grooveWidth, area.height()), grooveRadius, grooveRadius);

    const double fill = area.height() * faderFillFraction(value(), _range);
    // With nothing to fill the groove stays unlit; a NaN fails this comparison too.
    if (fill > 0.0) {
        const QRectF lit(grooveLeft, area.top() + area.height() - fill, grooveWidth, fill);
        QLinearGradient gradient(lit.topLeft(), lit.bottomLeft());
        gradient.setColorAt(0.0, faceWhite(0.95));
        gradient.setColorAt(1.0, faceWhite(0.55));
        painter.setBrush(gradient);
        // A short fill has no room for two full corners: at 6 pixels the radius drops from 5 to 3.
        const double radius = std::min(grooveRadius, fill / 2.0);
        painter.drawRoundedRect(lit, radius, radius);
    }

    painter.setBrush(faceWhite(0.95));
    painter.drawRoundedRect(thumbRect(), thumbRadius, thumbRadius);

    int y = areaHeight + spacing;
    painter.setFont(_layout->labelFont);
    painter.setPen(faceWhite(0.85));
    painter.drawText(QRect(0, y, width(), _layout->labelHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                     QString::fromStdString(_label));
    y += _layout->labelHeight + spacing;
    painter.setFont(_layout->valueFont);
    painter.setPen(faceWhite(0.7));
    painter.drawText(QRect(0, y, width(), _layout->valueHeight), Qt::AlignHCenter | Qt::AlignVCenter, valueText());
}

void VerticalParameterSlider::follow(double y) {
    if (!_node || areaHeight <= 0) return;
    _node->update(faderValueAt(y, areaHeight, _range));
}

void VerticalParameterSlider::mousePressEvent(QMouseEvent* event) {
    const QPointF point = event->position();
    const QRectF area = areaRect();
    // The bottom edge counts: a click on it sets the lower end.
    const bool inside = point.x() >= area.left() && point.x() < area.left() + areaWidth && point.y() >= 0.0 &&
                        point.y() <= areaHeight;
    // An ignored press goes on to the parent widget. It leaves `_dragInProgress` alone, so a right
    // click in the middle of a left drag does not end the drag.
    if (event->button() != Qt::LeftButton || !inside) {
        event->ignore();
        return;
    }
    event->accept();
    _dragInProgress = true;
    // Read before `follow`, which already moves the value: a press that takes it from 0.2 to 0.5
    // must be recorded as starting at 0.2.
    _dragStartValue = value();
    follow(point.y());
}

void VerticalParameterSlider::mouseMoveEvent(QMouseEvent* event) {
    // Qt keeps sending moves to the pressed widget when the pointer leaves it, so y may be below 0
    // or above the area's height.
    if (_dragInProgress) follow(event->position().y());
}

void VerticalParameterSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_dragInProgress) return;
    _dragInProgress = false;
    // The call goes through a local copy, which stays valid even if the callback leads to
    // `_context` being changed. A click without a move is reported as well.
    const ViewContext::RecordEdit recordEdit = _context.recordEdit;
    if (recordEdit) recordEdit(PedalControlGroup::slider, _label, _dragStartValue, value());
}

}  // namespace fuzzmoor::ui

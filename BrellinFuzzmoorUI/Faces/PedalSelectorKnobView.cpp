/*
 * Draws a dial with one position per stop and turns vertical mouse travel into writes to one
 * parameter node. The current position is not stored here: painting, dragging and committing read
 * the node again and take the stop nearest its value. A write reaches the screen through the
 * node's observer, which empties the paint cache and asks for a repaint, so the mouse handlers
 * draw nothing themselves. Press, move and release share a small drag state, and only a release on
 * another stop than the drag began on commits an edit.
 */
#include "BrellinFuzzmoorUI/Faces/PedalSelectorKnobView.h"

#include "BrellinFuzzmoorUI/Faces/FacePaint.h"
#include "BrellinUI/Foundation/PaintCache.h"
#include "BrellinFuzzmoorUI/Faces/SteppedControlRules.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/ParameterKnob.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace fuzzmoor::ui {

namespace {
constexpr int spacing = 4;
}

// The members are initialised in the order they are declared, so the font must stay ahead of the
// line height measured from it.
struct PedalSelectorKnobView::Layout {
    QFont caption = brellin::ui::houseFont(brellin::ui::TextStyle::caption);
    int lineHeight = QFontMetrics(caption).height();
    // Drawn again only when the stop changes.
    brellin::ui::PaintCache cache;
};

PedalSelectorKnobView::PedalSelectorKnobView(const PedalSelectorKnob& selector, std::function<void()> onCommit,
                                             ViewContext context, QWidget* parent)
    : QWidget(parent), _selector(selector), _onCommit(std::move(onCommit)), _context(std::move(context)),
      _layout(std::make_unique<Layout>()) {
    // Kept in the order of the stops, so that one index serves both this list and the titles.
    _values.reserve(_selector.stops.size());
    for (const PedalSelectorKnob::Stop& stop : _selector.stops) _values.push_back(stop.value);
    _subscriptions.observe(_selector.node, [this](double) {
        _layout->cache.invalidate();
        update();
    });
}

PedalSelectorKnobView::~PedalSelectorKnobView() = default;

double PedalSelectorKnobView::value() const {
    return _selector.node ? _selector.node->value() : std::numeric_limits<double>::quiet_NaN();
}

int PedalSelectorKnobView::currentIndex() const { return nearestIndex(_values, value()); }

QRect PedalSelectorKnobView::dialRect() const { return QRect((width() - dialSize) / 2, 0, dialSize, dialSize); }

QSize PedalSelectorKnobView::sizeHint() const {
    // Measured unrounded and rounded up: a rounded-down advance would cut a
    // title a fraction of a pixel wider.
    const QFontMetricsF caption(_layout->caption);
    double textWidth = caption.horizontalAdvance(QString::fromStdString(_selector.label));
    // Taking the widest of all titles keeps the width the same whichever stop is current.
    for (const PedalSelectorKnob::Stop& stop : _selector.stops)
        textWidth = std::max(textWidth, caption.horizontalAdvance(QString::fromStdString(stop.title)));
    // With a line height of 14 the height is 50 + 4 + 28 + 4 = 86.
    return QSize(std::max(dialSize, static_cast<int>(std::ceil(textWidth))),
                 dialSize + spacing + 2 * _layout->lineHeight + spacing);
}

void PedalSelectorKnobView::paintEvent(QPaintEvent*) {
    QPainter onScreen(this);
    _layout->cache.paint(onScreen, *this, [this](QPainter& painter) { draw(painter); });
}

void PedalSelectorKnobView::draw(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    const int index = currentIndex();
    brellin::ui::ParameterKnob::paintFace(painter, dialRect(),
                                          selectorDialAngle(index, static_cast<int>(_values.size())));

    const int lineHeight = _layout->lineHeight;
    painter.setFont(_layout->caption);
    painter.setPen(faceWhite(1.0));
    int y = dialSize + spacing;
    painter.drawText(QRect(0, y, width(), lineHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                     QString::fromStdString(_selector.label));
    y += lineHeight + spacing;
    // Without stops there is no title to draw and that line stays blank; a negative index turns
    // into a huge unsigned number and fails the test too.
    if (static_cast<std::size_t>(index) < _selector.stops.size())
        painter.drawText(QRect(0, y, width(), lineHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                         QString::fromStdString(_selector.stops[static_cast<std::size_t>(index)].title));
}

void PedalSelectorKnobView::mousePressEvent(QMouseEvent* event) {
    // An ignored press goes on to the parent widget, so the label and title do not swallow clicks.
    if (event->button() != Qt::LeftButton || !dialRect().contains(event->position().toPoint())) {
        event->ignore();
        return;
    }
    _pressed = true;
    _dragInProgress = false;
    _pressPoint = event->position();
    event->accept();
}

void PedalSelectorKnobView::mouseMoveEvent(QMouseEvent* event) {
    if (!_pressed) return;
    const QPointF travel = event->position() - _pressPoint;
    if (!_dragInProgress) {
        // A travel of (0.6, 0.6) is 0.85 pixels long and still counts as a click; (0.8, 0.8) is
        // 1.13 and starts the drag.
        if (std::hypot(travel.x(), travel.y()) < 1.0) return;  // not yet a drag
        _dragInProgress = true;
        _dragStartIndex = currentIndex();
        _dragStartValue = value();
    }
    if (!_selector.node || _values.empty()) return;
    // Counted from the stop the drag began on, not the present one, so repeated move events at the
    // same spot ask for the same stop.
    const int target = selectorDragTarget(_dragStartIndex, travel.y(), static_cast<int>(_values.size()));
    const double chosen = _values[static_cast<std::size_t>(target)];
    // Moves within one stop's travel would otherwise write the same value again and again.
    if (chosen != _selector.node->value()) _selector.node->update(chosen);
}

void PedalSelectorKnobView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_pressed) return;
    _pressed = false;
    if (!_dragInProgress) return;
    _dragInProgress = false;
    if (currentIndex() == _dragStartIndex) return;  // back where it began: nothing happened
    // The edit carries parameter values, not stop numbers, and the value before may lie between
    // two stops.
    commitSteppedEdit(_onCommit, _context.recordEdit, _selector.rebuildsOnChange, PedalControlGroup::selector,
                      _selector.label, _dragStartValue, value());
}

}  // namespace fuzzmoor::ui

/*
 * Lays a row of segments over the widget's width, paints them with the label below, and turns a
 * click into a write to one parameter node. The lit segment is worked out from the node's value
 * whenever the view is drawn, so a click changes the picture by way of the node's observer. The
 * segment boxes are cached by width and serve both drawing and hit testing, which keeps what is
 * seen and what can be clicked the same. The tempo flag in the view's own copy of the context
 * decides whether a tempo-dependent switch is enabled or dimmed.
 */
#include "BrellinFuzzmoorUI/Faces/PedalSwitchView.h"

#include "BrellinFuzzmoorUI/Faces/FacePaint.h"
#include "BrellinUI/Foundation/PaintCache.h"
#include "BrellinFuzzmoorUI/Faces/SteppedControlRules.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace fuzzmoor::ui {

namespace {

constexpr int spacing = 4;
constexpr double segmentSpacing = 3.0;
constexpr int segmentPadX = 6;
constexpr int segmentPadY = 5;
constexpr double cornerRadius = 6.0;
constexpr double dimmedOpacity = 0.4;

}  // namespace

// The heights are measured from the fonts declared above them, so that order has to stay. A line
// height of 14 gives a row of 14 + 2 * 5 = 24.
struct PedalSwitchView::Layout {
    QFont segmentFont = faceFont(11, true);
    QFont labelFont = faceFont(11, false);
    int rowHeight = QFontMetrics(segmentFont).height() + 2 * segmentPadY;
    int labelHeight = QFontMetrics(labelFont).height();
    std::vector<QRect> segments;
    // No widget has a width of -1, so the first call to segments() builds the list.
    int segmentsWidth = -1;
    // Drawn again only when the option or the tempo switch changes.
    brellin::ui::PaintCache cache;
};

PedalSwitchView::PedalSwitchView(const PedalSwitch& pedalSwitch, std::function<void()> onCommit,
                                 ViewContext context, QWidget* parent)
    : QWidget(parent), _switch(pedalSwitch), _onCommit(std::move(onCommit)), _context(std::move(context)),
      _layout(std::make_unique<Layout>()) {
    // Same order as the options and the segments: one index picks the value, the title and the
    // box.
    _values.reserve(_switch.options.size());
    for (const PedalSwitch::Option& option : _switch.options) _values.push_back(option.value);
    // A disabled widget gets no mouse events from Qt, which is why the mouse handlers do not ask
    // about the tempo.
    setEnabled(!isDimmed());
    _subscriptions.observe(_switch.node, [this](double) {
        _layout->cache.invalidate();
        update();
    });
}

PedalSwitchView::~PedalSwitchView() = default;

double PedalSwitchView::value() const {
    return _switch.node ? _switch.node->value() : std::numeric_limits<double>::quiet_NaN();
}

int PedalSwitchView::currentIndex() const { return nearestIndex(_values, value()); }

void PedalSwitchView::setTempoEnabled(bool enabled) {
    if (enabled == _context.tempoEnabled) return;
    _context.tempoEnabled = enabled;
    setEnabled(!isDimmed());
    updateGeometry();  // the label's length changes
    _layout->cache.invalidate();
    update();
}

bool PedalSwitchView::isDimmed() const { return _switch.tempoDependent && !_context.tempoEnabled; }

QString PedalSwitchView::labelText() const {
    QString text = QString::fromStdString(_switch.label);
    if (isDimmed()) text += QStringLiteral(" (tempo off)");
    return text;
}

int PedalSwitchView::rowHeight() const { return _layout->rowHeight; }

const std::vector<QRect>& PedalSwitchView::segments() const {
    // Only the width can make the boxes stale, as the row height and the number of options stay as
    // constructed. The returned reference shows the new boxes after a resize.
    if (_layout->segmentsWidth != width()) {
        _layout->segments.clear();
        for (const SegmentSpan& span : segmentSpans(width(), static_cast<int>(_values.size()), segmentSpacing)) {
            // Both edges are rounded, rather than the left edge and the width, so rounding errors
            // do not add up along the row. Spans 31.33 wide at 0, 34.33 and 68.67 become boxes 31,
            // 32 and 31 wide, the last one ending at 100.
            const int left = static_cast<int>(std::lround(span.left));
            const int right = static_cast<int>(std::lround(span.left + span.width));
            _layout->segments.emplace_back(left, 0, right - left, _layout->rowHeight);
        }
        _layout->segmentsWidth = width();
    }
    return _layout->segments;
}

QRect PedalSwitchView::segmentRect(int index) const {
    const std::vector<QRect>& all = segments();
    if (index < 0 || static_cast<std::size_t>(index) >= all.size()) return {};
    return all[static_cast<std::size_t>(index)];
}

QSize PedalSwitchView::sizeHint() const {
    // Measured unrounded and rounded up, so no title is cut for a fraction of a pixel.
    const QFontMetricsF segment(_layout->segmentFont);
    const QFontMetricsF label(_layout->labelFont);
    // Equal shares: the widest title sets every segment's width.
    double widestTitle = 0.0;
    for (const PedalSwitch::Option& option : _switch.options)
        widestTitle = std::max(widestTitle, segment.horizontalAdvance(QString::fromStdString(option.title)));
    const int widest = static_cast<int>(std::ceil(widestTitle));
    const int count = static_cast<int>(_switch.options.size());
    // Three options with a widest title of 40 need 3 * (40 + 12) + 2 * 3 = 162. The max keeps the
    // gaps at 0 when there are no options.
    const int row = count * (widest + 2 * segmentPadX) + std::max(0, count - 1) * static_cast<int>(segmentSpacing);
    // The label is measured as shown, so a dimmed switch may ask for more width than the same
    // switch with the tempo on.
    const int width = std::max(row, static_cast<int>(std::ceil(label.horizontalAdvance(labelText()))));
    return QSize(width, _layout->rowHeight + spacing + _layout->labelHeight);
}

void PedalSwitchView::paintEvent(QPaintEvent*) {
    QPainter onScreen(this);
    _layout->cache.paint(onScreen, *this, [this](QPainter& painter) { draw(painter); });
}

void PedalSwitchView::draw(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so the segments, the outline and the label fade together.
    if (isDimmed()) painter.setOpacity(dimmedOpacity);

    const int current = currentIndex();
    painter.setFont(_layout->segmentFont);
    const std::vector<QRect>& boxes = segments();
    for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
        const QRectF box = boxes[static_cast<std::size_t>(i)];
        const bool isCurrent = i == current;
        painter.setPen(Qt::NoPen);
        painter.setBrush(faceWhite(isCurrent ? 0.88 : 0.16));
        painter.drawRoundedRect(box, cornerRadius, cornerRadius);
        painter.setPen(isCurrent ? faceGrey(0.12) : faceWhite(1.0));
        painter.drawText(box, Qt::AlignCenter,
                         QString::fromStdString(_switch.options[static_cast<std::size_t>(i)].title));
    }
    // The outline over the whole row, drawn inside it.
    painter.setPen(QPen(faceGrey(0.0, 0.35), 1.0));
    painter.setBrush(Qt::NoBrush);
    // A pen one pixel wide is centred on its path; the inset of half a pixel puts the whole stroke
    // on the outermost pixels instead of cutting it in half at the edge.
    painter.drawRoundedRect(QRectF(0.5, 0.5, width() - 1.0, _layout->rowHeight - 1.0), cornerRadius, cornerRadius);

    painter.setFont(_layout->labelFont);
    painter.setPen(faceWhite(1.0));
    painter.drawText(QRect(0, _layout->rowHeight + spacing, width(), _layout->labelHeight),
                     Qt::AlignHCenter | Qt::AlignVCenter, labelText());
}

// Gives -1 for the gaps between segments and for the label below the row.
int PedalSwitchView::segmentAt(QPointF point) const {
    const std::vector<QRect>& boxes = segments();
    for (int i = 0; i < static_cast<int>(boxes.size()); ++i)
        if (boxes[static_cast<std::size_t>(i)].contains(point.toPoint())) return i;
    return -1;
}

void PedalSwitchView::mousePressEvent(QMouseEvent* event) {
    // Each press sets this anew, so pressing another button while the left one is held drops the
    // pending click.
    _pressedSegment = event->button() == Qt::LeftButton ? segmentAt(event->position()) : -1;
    if (_pressedSegment < 0) {
        event->ignore();
        return;
    }
    event->accept();
}

void PedalSwitchView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Cleared before choose() runs, so whatever the commit sets off finds no press still pending.
    const int pressed = std::exchange(_pressedSegment, -1);
    // A click: pressed and released over the same segment.
    if (pressed >= 0 && segmentAt(event->position()) == pressed) choose(pressed);
}

void PedalSwitchView::choose(int index) {
    if (!_switch.node) return;
    const double before = _switch.node->value();
    // The index must come from segmentAt(), whose boxes match this list one to one; it is not
    // checked here.
    const double chosen = _values[static_cast<std::size_t>(index)];
    _switch.node->update(chosen);  // written even when it is the value already
    // Values are compared, not segments. With options 0 and 1 and the node at 0.9, a click on the
    // lit second segment still commits the change from 0.9 to 1.
    if (before == chosen) return;  // NaN on either side counts as a change
    commitSteppedEdit(_onCommit, _context.recordEdit, _switch.rebuildsOnChange, PedalControlGroup::switch_,
                      _switch.label, before, chosen);
}

}  // namespace fuzzmoor::ui

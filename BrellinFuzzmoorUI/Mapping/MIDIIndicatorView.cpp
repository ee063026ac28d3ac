/*
 * Keeps a painted copy of the MIDI controller's connection state. A change to either observed
 * property runs refresh(), which rereads both, derives symbol, count and tooltip through the
 * indicator rules, and drops the cached picture. Painting then goes through the cache, which calls
 * draw() when it needs a new picture.
 */
#include "BrellinFuzzmoorUI/Mapping/MIDIIndicatorView.h"

#include "BrellinFuzzmoor/Midi/MIDIController.h"
#include "BrellinFuzzmoorUI/Mapping/MIDIIndicatorRules.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/IconRegistry.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/PaintCache.h"
#include "BrellinUI/Foundation/ViewSubscriptions.h"

#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QPainter>

#include <utility>

namespace fuzzmoor::ui {

namespace {

// Built once and shared by measuring and drawing, so the width reserved in sizeHint() fits the
// text that is painted.
const QFont& countFont() {
    static const QFont font = [] {
        QFont made = brellin::ui::houseFont(brellin::ui::TextStyle::caption2, true);
        made.setPixelSize(10);
        made.setWeight(QFont::DemiBold);
        return made;
    }();
    return font;
}

constexpr int margin = 2;

}  // namespace

MIDIIndicatorView::MIDIIndicatorView(std::shared_ptr<MIDIController> controller, std::function<void()> onTap,
                                     QWidget* parent)
    : QAbstractButton(parent), _controller(std::move(controller)),
      _cache(std::make_unique<brellin::ui::PaintCache>()), _subscriptions(std::make_unique<brellin::ui::ViewSubscriptions>()) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap) onTap();
    });
    // Without a controller there is nothing to observe, and the view stays in its disconnected
    // look.
    if (_controller) {
        _subscriptions->observe(_controller->isConnected, [this](bool) { refresh(); });
        _subscriptions->observe(_controller->connectedDeviceNames, [this](const auto&) { refresh(); });
    }
    // Fills the fields before the first paint, also when there is no controller to trigger it.
    refresh();
}

MIDIIndicatorView::~MIDIIndicatorView() = default;

void MIDIIndicatorView::refresh() {
    _connected = _controller && _controller->isConnected.get();
    _names = _controller ? _controller->connectedDeviceNames.get() : std::vector<std::string>{};
    const std::string symbol = indicatorSymbol(_connected);
    // The colour depends on the same flag as the symbol, so comparing symbols is enough to catch a
    // colour change. A null icon is requested again on the next refresh.
    if (symbol != _symbol || _icon.isNull()) {
        _symbol = symbol;
        _icon = brellin::ui::IconRegistry::icon(
            _symbol, _connected ? brellin::ui::KitColors::green() : QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.5f));
    }
    const std::optional<std::string> count = indicatorCount(_names);
    _count = count ? QString::fromStdString(*count) : QString();
    setToolTip(QString::fromStdString(indicatorHelp(_connected, _names)));
    // All three are needed: the old picture is stale, the count may have changed the preferred
    // width, and the widget must repaint.
    _cache->invalidate();
    updateGeometry();
    update();
}

QString MIDIIndicatorView::countText() const { return _count; }

QRect MIDIIndicatorView::symbolRect() const {
    return QRect(margin, (height() - symbolSize) / 2, symbolSize, symbolSize);
}

QRect MIDIIndicatorView::countRect() const {
    const QString count = countText();
    if (count.isEmpty()) return {};
    const QFontMetrics metrics(countFont());
    return QRect(margin + symbolSize + spacing, (height() - metrics.height()) / 2, metrics.horizontalAdvance(count),
                 metrics.height());
}

QSize MIDIIndicatorView::sizeHint() const {
    const QString count = countText();
    const int countWidth = count.isEmpty() ? 0 : spacing + QFontMetrics(countFont()).horizontalAdvance(count);
    // Without a count this is 2 * 2 + 13 = 17 wide and 13 + 4 + 4 = 21 high; a count adds the 3
    // pixel gap and its text width.
    return {2 * margin + symbolSize + countWidth, symbolSize + 2 * margin + 4};
}

void MIDIIndicatorView::paintEvent(QPaintEvent*) {
    QPainter onScreen(this);
    _cache->paint(onScreen, *this, [this](QPainter& painter) { draw(painter); });
}

void MIDIIndicatorView::draw(QPainter& painter) const {
    const QColor green = brellin::ui::KitColors::green();
    _icon.paint(&painter, symbolRect());
    if (_count.isEmpty()) return;
    painter.setFont(countFont());
    painter.setPen(green);
    // Starts at x = 2 + 13 + 3 = 18, as countRect() does, but runs to the right edge and centres
    // the text there, so extra width shifts the count to the right.
    painter.drawText(QRect(margin + symbolSize + spacing, 0, width() - margin - symbolSize - spacing, height()),
                     Qt::AlignCenter, _count);
}

}  // namespace fuzzmoor::ui

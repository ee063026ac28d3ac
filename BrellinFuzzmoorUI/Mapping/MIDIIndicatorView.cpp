#include "BrellinFuzzmoorUI/Mapping/MIDIIndicatorView.h"

#include "BrellinFuzzmoor/Midi/MIDIController.h"
#include "BrellinFuzzmoorUI/Mapping/MIDIIndicatorRules.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/IconRegistry.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/ViewSubscriptions.h"

#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QPainter>

#include <utility>

namespace fuzzmoor::ui {

namespace {

QFont countFont() {
    QFont font = brellin::ui::houseFont(brellin::ui::TextStyle::caption2, true);
    font.setPixelSize(10);
    font.setWeight(QFont::DemiBold);
    return font;
}

constexpr int margin = 2;

}  // namespace

MIDIIndicatorView::MIDIIndicatorView(std::shared_ptr<MIDIController> controller, std::function<void()> onTap,
                                     QWidget* parent)
    : QAbstractButton(parent), _controller(std::move(controller)),
      _subscriptions(std::make_unique<brellin::ui::ViewSubscriptions>()) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap) onTap();
    });
    if (_controller) {
        _subscriptions->observe(_controller->isConnected, [this](bool) { refresh(); });
        _subscriptions->observe(_controller->connectedDeviceNames, [this](const auto&) { refresh(); });
    }
    refresh();
}

MIDIIndicatorView::~MIDIIndicatorView() = default;

void MIDIIndicatorView::refresh() {
    _connected = _controller && _controller->isConnected.get();
    _names = _controller ? _controller->connectedDeviceNames.get() : std::vector<std::string>{};
    _symbol = indicatorSymbol(_connected);
    setToolTip(QString::fromStdString(indicatorHelp(_connected, _names)));
    updateGeometry();
    update();
}

QString MIDIIndicatorView::countText() const {
    const std::optional<std::string> count = indicatorCount(_names);
    return count ? QString::fromStdString(*count) : QString();
}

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
    return {2 * margin + symbolSize + countWidth, symbolSize + 2 * margin + 4};
}

void MIDIIndicatorView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor green = brellin::ui::KitColors::green();
    const QColor color = _connected ? green : QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.5f);
    brellin::ui::IconRegistry::icon(_symbol, color).paint(&painter, symbolRect());
    const QString count = countText();
    if (count.isEmpty()) return;
    painter.setFont(countFont());
    painter.setPen(green);
    painter.drawText(countRect(), Qt::AlignCenter, count);
}

}  // namespace fuzzmoor::ui

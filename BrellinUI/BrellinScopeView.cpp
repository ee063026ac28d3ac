#include "BrellinUI/BrellinScopeView.h"

#include "BrellinSynth/Scope/ScopeCapture.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/ScopeGeometry.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointF>

#include <chrono>
#include <utility>

namespace brellin::ui {

namespace {

constexpr std::chrono::nanoseconds pollPeriod{33'333'333};

QColor white(float opacity) {
    QColor color(Qt::white);
    color.setAlphaF(opacity);
    return color;
}

}  // namespace

BrellinScopeView::BrellinScopeView(std::shared_ptr<ScopeCapture> capture, QWidget* parent)
    : QWidget(parent), _capture(std::move(capture)) {}

BrellinScopeView::~BrellinScopeView() = default;

void BrellinScopeView::setCapture(std::shared_ptr<ScopeCapture> capture) {
    if (capture == _capture) return;
    _capture = std::move(capture);
    _copied = false;
    _poller.restart();
}

void BrellinScopeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _poller.start(pollPeriod, [this] { poll(); });
}

void BrellinScopeView::hideEvent(QHideEvent* event) {
    _poller.stop();
    QWidget::hideEvent(event);
}

void BrellinScopeView::poll() {
    if (!_capture) return;
    // Nothing new since the last copy (a stopped engine publishes nothing):
    // no copy, no redraw.
    const std::uint64_t publication = _capture->publicationCount();
    if (_copied && publication == _copiedPublication) return;
    _channels = _capture->snapshot();
    _copied = true;
    _copiedPublication = publication;
    ++_copies;
    update();
}

void BrellinScopeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    QPainterPath panel;
    panel.addRoundedRect(area, 4.0, 4.0);
    painter.setClipPath(panel);
    painter.fillRect(area, KitColors::plotPanel());
    if (_channels.empty()) return;

    const int lanes = static_cast<int>(_channels.size());
    const ScopeGeometry geometry(area.width(), area.height(), lanes);
    const QPen centreLine(white(0.25f), 0.5);
    const QPen separator(white(0.3f), 0.5);
    QPolygonF trace;
    for (int lane = 0; lane < lanes; ++lane) {
        const double centre = geometry.laneCentre(lane);
        painter.setPen(centreLine);
        painter.drawLine(QPointF(0.0, centre), QPointF(area.width(), centre));
        if (lane < lanes - 1) {
            const double y = geometry.separatorY(lane);
            painter.setPen(separator);
            painter.drawLine(QPointF(0.0, y), QPointF(area.width(), y));
        }
        const std::vector<float>& samples = _channels[static_cast<std::size_t>(lane)];
        const int count = static_cast<int>(samples.size());
        if (count < 2) continue;
        trace.resize(count);
        for (int k = 0; k < count; ++k)
            trace[k] = QPointF(geometry.sampleX(k, count), geometry.sampleY(lane, samples[static_cast<std::size_t>(k)]));
        painter.setPen(QPen(KitColors::lane(lane), 1.0));
        painter.drawPolyline(trace);
    }
}

}  // namespace brellin::ui

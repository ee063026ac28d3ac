#include "BrellinUI/BrellinScopeView.h"

#include "BrellinSynth/Scope/ScopeCapture.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/ScopeGeometry.h"

#include <QPainter>
#include <QPalette>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>

#include <chrono>
#include <utility>

namespace brellin::ui {

namespace {

constexpr std::chrono::nanoseconds pollPeriod{33'333'333};
constexpr double cornerRadius = 4.0;

QColor white(float opacity) {
    QColor color(Qt::white);
    color.setAlphaF(opacity);
    return color;
}

}  // namespace

BrellinScopeView::BrellinScopeView(std::shared_ptr<ScopeCapture> capture, QWidget* parent)
    : QWidget(parent), _capture(std::move(capture)), _trace(std::make_unique<QPolygonF>()) {
    // Every pixel is painted here, the rounded corners in the parent's
    // colour: nothing under the view is drawn again thirty times a second.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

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
    const QRectF area = rect();
    // The panel fills the view; the lines are drawn with a plain rectangular
    // clip, and the rounded corners are cut last by painting what lies outside
    // them in the parent's colour. That looks the same as clipping every line
    // to the rounded panel, at a fraction of the cost of a clip path.
    painter.fillRect(area, KitColors::plotPanel());
    if (!_channels.empty()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(area);
        const int lanes = static_cast<int>(_channels.size());
        const ScopeGeometry geometry(area.width(), area.height(), lanes);
        // Cosmetic pens: at one pixel per point they draw the same lines as
        // geometric ones, through the rasteriser's fast line path instead of
        // the general stroker.
        QPen centreLine(white(0.25f), 0.5);
        centreLine.setCosmetic(true);
        QPen separator(white(0.3f), 0.5);
        separator.setCosmetic(true);
        QPen tracePen(Qt::white, 1.0);
        tracePen.setCosmetic(true);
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
            _trace->resize(count);
            for (int k = 0; k < count; ++k)
                (*_trace)[k] =
                    QPointF(geometry.sampleX(k, count), geometry.sampleY(lane, samples[static_cast<std::size_t>(k)]));
            tracePen.setColor(KitColors::lane(lane));
            painter.setPen(tracePen);
            painter.drawPolyline(*_trace);
        }
        painter.setClipping(false);
    }
    QPainterPath outside;
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(area);
    outside.addRoundedRect(area, cornerRadius, cornerRadius);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(outside, palette().color(QPalette::Window));
}

}  // namespace brellin::ui

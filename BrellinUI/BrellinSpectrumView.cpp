#include "BrellinUI/BrellinSpectrumView.h"

#include "BrellinSynth/Generators/Spectral/SpectrumCapture.h"
#include "BrellinUI/Foundation/KitColors.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPolygonF>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace brellin::ui {

namespace {

constexpr std::chrono::nanoseconds pollPeriod{33'333'333};
constexpr double cornerRadius = 4.0;

std::shared_ptr<SpectrumCapture> checkedCapture(std::shared_ptr<SpectrumCapture> capture,
                                                const SpectrumSettings& settings) {
    if (!capture) throw std::invalid_argument("spectrum view: no capture");
    checkSpectrumSettings(settings);
    return capture;
}

}  // namespace

/// The waterfall as a picture of one pixel row per history row, newest on
/// top: each row is coloured once, when it arrives, and the picture is drawn
/// stretched to the rows' height.
struct BrellinSpectrumView::Waterfall {
    int columns = 0;
    std::vector<std::int64_t> bins;
    QImage picture;
};

BrellinSpectrumView::BrellinSpectrumView(std::shared_ptr<SpectrumCapture> capture, double sampleRate, double minHz,
                                         double maxHz, double floorDB, double ceilDB, int waterfallRows,
                                         QWidget* parent)
    : QWidget(parent), _settings{sampleRate, minHz, maxHz, floorDB, ceilDB},
      _rows(waterfallRows > 0 ? waterfallRows : 0), _waterfall(std::make_unique<Waterfall>()) {
    _capture = checkedCapture(std::move(capture), _settings);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

BrellinSpectrumView::~BrellinSpectrumView() = default;

void BrellinSpectrumView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _poller.start(pollPeriod, [this] { poll(); });
}

void BrellinSpectrumView::hideEvent(QHideEvent* event) {
    _poller.stop();
    QWidget::hideEvent(event);
}

void BrellinSpectrumView::resizeEvent(QResizeEvent*) {
    if (_rows > 0 && waterfallColumns(width()) != _waterfall->columns) colourAllRows();
}

void BrellinSpectrumView::poll() {
    const std::uint64_t publication = _capture->publicationCount();
    if (_rows == 0) {
        // The curve: nothing new since the last copy, no copy and no redraw.
        if (_copied && publication == _copiedPublication) return;
        _magnitudes = _capture->snapshot();
    } else {
        // The waterfall moves on every poll, repeating an idle capture's spectrum.
        if (!_copied || publication != _copiedPublication) _magnitudes = _capture->snapshot();
        if (_history.size() == static_cast<std::size_t>(_rows)) {
            // The oldest row's storage is reused for the newest.
            std::vector<float> reused = std::move(_history.back());
            _history.pop_back();
            reused.assign(_magnitudes.begin(), _magnitudes.end());
            _history.push_front(std::move(reused));
        } else {
            _history.push_front(_magnitudes);
        }
        colourNewestRow();
    }
    _copied = true;
    _copiedPublication = publication;
    update();
}

void BrellinSpectrumView::colourAllRows() {
    Waterfall& w = *_waterfall;
    w.columns = waterfallColumns(width());
    w.bins = waterfallColumnBins(w.columns, _capture->fftSize(), _settings);
    w.picture = QImage(w.columns, _rows, QImage::Format_RGB32);
    w.picture.fill(KitColors::plotPanel());
    // Oldest first, so each row scrolls down into its place.
    const std::size_t rows = _history.size();
    std::deque<std::vector<float>> all = std::move(_history);
    _history.clear();
    for (std::size_t r = rows; r-- > 0;) {
        _history.push_front(std::move(all[r]));
        colourNewestRow();
    }
}

void BrellinSpectrumView::colourNewestRow() {
    Waterfall& w = *_waterfall;
    if (w.picture.isNull() || w.columns != waterfallColumns(width())) return colourAllRows();
    // Every row moves one down; the oldest falls off the bottom.
    const qsizetype rowBytes = w.picture.bytesPerLine();
    for (int r = _rows - 1; r > 0; --r) std::memcpy(w.picture.scanLine(r), w.picture.constScanLine(r - 1), rowBytes);
    auto* row = reinterpret_cast<QRgb*>(w.picture.scanLine(0));
    const QRgb panel = KitColors::plotPanel().rgb();
    std::fill(row, row + w.columns, panel);
    if (_history.empty()) return;
    const std::vector<float>& values = _history.front();
    const auto length = static_cast<std::int64_t>(values.size());
    // Each stripe ends at its column and takes that column's bin; column 0
    // is never drawn, and a skipped column widens the next stripe.
    int p = 0;
    for (int i = 0; i < w.columns; ++i) {
        const std::int64_t b = w.bins[static_cast<std::size_t>(i)];
        if (b < 0 || b >= length) continue;
        if (i > p) {
            const StripeColour c =
                waterfallColour(spectrumLevel(values[static_cast<std::size_t>(b)], _settings.floorDB, _settings.ceilDB));
            const QRgb colour = QColor::fromHsvF(static_cast<float>(c.hue), static_cast<float>(c.saturation),
                                                 static_cast<float>(c.brightness))
                                    .rgb();
            std::fill(row + p, row + i, colour);
        }
        p = i;
    }
}

void BrellinSpectrumView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF area = rect();
    painter.fillRect(area, KitColors::plotPanel());
    if (_magnitudes.size() >= 2) {
        if (_rows == 0)
            paintCurve(painter);
        else
            paintWaterfall(painter);
    }
    // The rounded corners are cut last, in the parent's colour, as the scope's are.
    QPainterPath outside;
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(area);
    outside.addRoundedRect(area, cornerRadius, cornerRadius);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(outside, palette().color(QPalette::Window));
}

void BrellinSpectrumView::paintCurve(QPainter& painter) {
    const double w = width();
    const double h = height();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor faint(Qt::white);
    faint.setAlphaF(0.2f);
    QPen line(faint, 0.5);
    line.setCosmetic(true);
    painter.setPen(line);
    const double zero = zeroDBLineY(_settings.floorDB, _settings.ceilDB, h);
    painter.drawLine(QPointF(0.0, zero), QPointF(w, zero));

    spectrumCurve(_magnitudes, _capture->fftSize(), _settings, w, h, _points);
    if (_points.size() < 2) return;  // a lone point starts a path and strokes nothing
    QPolygonF trace;
    trace.reserve(static_cast<qsizetype>(_points.size()));
    for (const SpectrumPoint& point : _points) trace.append(QPointF(point.x, point.y));
    QPen pen(KitColors::green(), 1.0);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.drawPolyline(trace);
}

void BrellinSpectrumView::paintWaterfall(QPainter& painter) {
    const Waterfall& w = *_waterfall;
    if (_history.empty() || w.picture.isNull()) return;
    const double rowHeight = static_cast<double>(height()) / _rows;
    const auto shown = static_cast<int>(_history.size());
    painter.drawImage(QRectF(0.0, 0.0, w.columns, rowHeight * shown), w.picture, QRectF(0, 0, w.columns, shown));
}

}  // namespace brellin::ui

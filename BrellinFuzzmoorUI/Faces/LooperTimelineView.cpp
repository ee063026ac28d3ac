/*
 * Draws a looper's state as badge, track dots, length, progress bar and status line, and turns
 * clicks on the dots into taps on the source. A poll reads a whole snapshot and compares it with
 * the stored one; a difference beyond the play head goes through relayout, which derives texts and
 * rectangles and drops the cached still picture. Painting rebuilds that picture when needed and
 * lays the fill and head over it. Code that changes more of the snapshot than the position must
 * therefore call relayout before the next paint. Showing the widget starts the polling; hiding it
 * stops it and resets the snapshot.
 */
#include "BrellinFuzzmoorUI/Faces/LooperTimelineView.h"

#include "BrellinFuzzmoor/Pedals/Looper/LooperPedal.h"
#include "BrellinFuzzmoorUI/Faces/FacePaint.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/PaintCache.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace fuzzmoor::ui {

namespace {

constexpr double barRadius = 4.0;
constexpr double lineWidth = 1.5;
/// What the widest readout is measured by: a full track's minute at a fast tempo.
constexpr double widestSeconds = 60.0;
constexpr double widestBeats = 999.0;

QColor colorOf(const TimelineColor& color) {
    // Replaces the alpha of a system colour, whereas faceWhite and faceGrey take the opacity as an
    // argument.
    const auto withOpacity = [&](QColor c) {
        c.setAlphaF(static_cast<float>(color.opacity));
        return c;
    };
    switch (color.kind) {
    case TimelineColor::Kind::clear: return QColor(Qt::transparent);
    case TimelineColor::Kind::white: return faceWhite(color.opacity);
    case TimelineColor::Kind::grey: return faceGrey(color.level, color.opacity);
    case TimelineColor::Kind::green: return withOpacity(brellin::ui::KitColors::green());
    case TimelineColor::Kind::orange: return withOpacity(brellin::ui::KitColors::orange());
    case TimelineColor::Kind::red: return withOpacity(brellin::ui::KitColors::red());
    }
    // Reached only by a value outside the enumerators; with no default case, a compiler can still
    // warn when a new kind is not handled.
    return QColor(Qt::transparent);
}

QFont monoFont(int pixels, QFont::Weight weight) {
    QFont font = faceFont(pixels, false, true);
    font.setWeight(weight);
    return font;
}

QRect toQRect(const TimelineRect& r) { return QRect(r.x, r.y, r.width, r.height); }

// Rounds up, so a text measured at 41.2 gets 42 whole pixels and is not cut by a fraction.
int advance(const QFontMetricsF& metrics, const QString& text) {
    return static_cast<int>(std::ceil(metrics.horizontalAdvance(text)));
}

}  // namespace

// Fonts and measures made once per view, then what relayout derives from the snapshot. Members are
// initialised in declaration order, so the fonts must stay above their metrics, and the metrics
// above the widths computed from them.
struct LooperTimelineView::Drawing {
    QFont badgeFont = monoFont(11, QFont::DemiBold);
    QFont readoutFont = monoFont(11, QFont::Normal);
    QFont statusFont = [] {
        QFont font = faceFont(11, false);
        font.setWeight(QFont::Medium);
        return font;
    }();
    QFont letterFont = monoFont(10, QFont::Bold);
    QFontMetricsF badgeMetrics{badgeFont};
    QFontMetricsF readoutMetrics{readoutFont};
    QFontMetricsF statusMetrics{statusFont};
    // One height serves badge, readout and status, so the tallest of their three fonts decides it.
    int lineHeight = std::max({QFontMetrics(badgeFont).height(), QFontMetrics(readoutFont).height(),
                               QFontMetrics(statusFont).height()});
    int endWidth = advance(badgeMetrics, QString::fromUtf8(cueStopMark));
    int widestBadge = 0;
    int widestReadout = advance(readoutMetrics, QString::fromStdString(lengthText(widestSeconds, widestBeats)));

    // What the still picture shows now.
    QString badge;
    QString readout;
    QString shownReadout;
    QString shownStatus;
    TimelineGeometry geometry;
    brellin::ui::PaintCache cache;
    QRect lastPaint;

    // Measures the badge text of the six listed phases and takes the widest with the cue stop mark
    // included, so neither a phase change nor arming the stop can alter the arrangement. A new
    // phase must be added to this list.
    Drawing() {
        int widestText = 0;
        for (const LooperTransportState state :
             {LooperTransportState::clear, LooperTransportState::armedRecord, LooperTransportState::recordingMaster,
              LooperTransportState::armedClose, LooperTransportState::playing, LooperTransportState::stopped})
            widestText = std::max(widestText, advance(badgeMetrics, QString::fromStdString(transportBadge(state).text)));
        widestBadge = badgeWidth(widestText, true);
    }
    // Light, gap and text, then a further gap and the mark when armed: a text of 50 and a mark of
    // 30 give 9 + 4 + 50 = 63, or 97 armed.
    int badgeWidth(int textWidth, bool armed) const {
        return timelineLightSize + timelineBadgeSpacing + textWidth + (armed ? timelineBadgeSpacing + endWidth : 0);
    }
};

LooperTimelineView::LooperTimelineView(std::shared_ptr<LooperPedal> looper, QWidget* parent)
    : LooperTimelineView(looperTimelineSource(std::move(looper)), parent) {}

// Lays out the initial snapshot at once, so the texts and rectangles can be asked for before the
// first showing; polling waits for showEvent.
LooperTimelineView::LooperTimelineView(std::shared_ptr<LooperTimelineSource> source, QWidget* parent)
    : QWidget(parent), _source(std::move(source)), _drawing(std::make_unique<Drawing>()) {
    setAccessibleName(QStringLiteral("Looper timeline"));
    relayout();
}

// Defaulted here because the unique_ptr can only delete Drawing where that type is complete.
LooperTimelineView::~LooperTimelineView() = default;

void LooperTimelineView::setPedal(std::shared_ptr<LooperPedal> looper) { setSource(looperTimelineSource(std::move(looper))); }

// The snapshot is cleared before the layout, so nothing of the previous looper stays visible. A
// null source is accepted: poll then returns at once and the initial values remain.
void LooperTimelineView::setSource(std::shared_ptr<LooperTimelineSource> source) {
    _source = std::move(source);
    _snapshot = {};
    relayout();
    update();
    // Reads the new looper at once when shown; the old one's reads end here.
    _poller.restart();
}

void LooperTimelineView::poll() {
    if (!_source) return;
    LooperTimelineSnapshot next = _source->read();
    if (next == _snapshot) return;
    // Must be worked out before the move below, while both the old and the new values are intact.
    const bool headOnly = next.sameButPosition(_snapshot);
    _snapshot = std::move(next);
    if (headOnly) {
        // The still picture does not depend on the position, so the cache and the layout stay
        // valid and the bar's rectangle is still right.
        update(barRect());
        return;
    }
    relayout();
    update();
}

// Brings everything derived from the snapshot and the widget's width up to date. It schedules no
// repaint itself; callers that need one call update afterwards.
void LooperTimelineView::relayout() {
    Drawing& d = *_drawing;
    d.badge = QString::fromStdString(transportBadge(_snapshot.state).text);
    d.readout = QString::fromStdString(lengthText(_snapshot.lengthSeconds, _snapshot.lengthBeats));
    const TimelineTextWidths texts{
        .badge = d.badgeWidth(advance(d.badgeMetrics, d.badge), _snapshot.stopArmed),
        .readout = advance(d.readoutMetrics, d.readout),
        .widestBadge = d.widestBadge,
        .widestReadout = d.widestReadout,
        .lineHeight = d.lineHeight,
    };
    // The arrangement follows the widest widths, while the current ones place the parts within it.
    d.geometry = timelineGeometry(std::max(0, width()), texts);
    const int readoutRoom = d.geometry.readout.width;
    d.shownReadout = texts.readout <= readoutRoom ? d.readout : d.readoutMetrics.elidedText(d.readout, Qt::ElideRight, readoutRoom);
    const QString status = QString::fromStdString(_snapshot.stateDescription);
    const bool fits = d.statusMetrics.horizontalAdvance(status) <= d.geometry.status.width;
    d.shownStatus = fits ? status : d.statusMetrics.elidedText(status, Qt::ElideRight, d.geometry.status.width);
    // The tooltip carries the full status only while the line is cut; an empty string removes an
    // earlier one.
    setToolTip(fits ? QString() : status);
    // The cached picture still holds the old texts and places, so the next paint has to call
    // drawStill again.
    d.cache.invalidate();
}

// ---- Parts ---------------------------------------------------------------------------

QString LooperTimelineView::badgeText() const { return _drawing->badge; }
QString LooperTimelineView::readoutText() const { return _drawing->shownReadout; }
QString LooperTimelineView::shownStatus() const { return _drawing->shownStatus; }

QRect LooperTimelineView::dotRect(int track) const {
    // An empty rectangle contains no point, so a wrong index can never be hit, nor read past the
    // array.
    if (track < 0 || track >= timelineTracks) return {};
    return toQRect(_drawing->geometry.dots[static_cast<std::size_t>(track)]);
}

QRect LooperTimelineView::barRect() const { return toQRect(_drawing->geometry.bar); }
QRect LooperTimelineView::badgeRect() const { return toQRect(_drawing->geometry.badge); }
QRect LooperTimelineView::readoutRect() const { return toQRect(_drawing->geometry.readout); }
QRect LooperTimelineView::statusRect() const { return toQRect(_drawing->geometry.status); }

QRect LooperTimelineView::cueStopRect() const {
    if (!_snapshot.stopArmed) return {};
    const QRect badge = badgeRect();
    // QRect::right() is the last pixel inside, hence the + 1. A badge at 0, 80 wide, with a mark
    // of 30 gives 79 + 1 - 30 = 50.
    return QRect(badge.right() + 1 - _drawing->endWidth, badge.top(), _drawing->endWidth, badge.height());
}

QRect LooperTimelineView::lastPaintRect() const { return _drawing->lastPaint; }

// The current widths are left at 0 because the height depends on the widest texts; a layout need
// not be asked again when the readout changes.
int LooperTimelineView::heightForWidth(int width) const {
    const TimelineTextWidths texts{.badge = 0,
                                   .readout = 0,
                                   .widestBadge = _drawing->widestBadge,
                                   .widestReadout = _drawing->widestReadout,
                                   .lineHeight = _drawing->lineHeight};
    return timelineGeometry(width, texts).height;
}

QSize LooperTimelineView::sizeHint() const { return QSize(200, heightForWidth(200)); }
QSize LooperTimelineView::minimumSizeHint() const { return sizeHint(); }

// ---- Showing and polling ----------------------------------------------------------------

void LooperTimelineView::showEvent(QShowEvent*) {
    _poller.start(pollPeriod, [this] { poll(); });
}

void LooperTimelineView::hideEvent(QHideEvent*) {
    _poller.stop();
    // Nothing survives from one showing to the next.
    if (_snapshot != LooperTimelineSnapshot{}) {
        _snapshot = {};
        relayout();
    }
}

void LooperTimelineView::resizeEvent(QResizeEvent*) { relayout(); }

// ---- Taps -------------------------------------------------------------------------------

int LooperTimelineView::dotAt(const QPoint& point) const {
    for (int i = 0; i < timelineTracks; ++i)
        if (dotRect(i).contains(point)) return i;
    return -1;
}

// Each press overwrites the remembered dot, so pressing another button during a left press cancels
// the tap. A press off the dots is left unaccepted and goes on to the parent widget. Qt's default
// double-click handler calls this as well, so two quick clicks make two taps.
void LooperTimelineView::mousePressEvent(QMouseEvent* event) {
    _pressedDot = event->button() == Qt::LeftButton ? dotAt(event->position().toPoint()) : -1;
    event->setAccepted(_pressedDot >= 0);
}

void LooperTimelineView::mouseReleaseEvent(QMouseEvent* event) {
    // Cleared before any return, so one press gives at most one tap. Pressing dot 0 and releasing
    // over dot 2 does nothing.
    const int pressed = std::exchange(_pressedDot, -1);
    if (event->button() != Qt::LeftButton || pressed < 0 || dotAt(event->position().toPoint()) != pressed) return;
    // The looper answers at the next poll; a tap is not recorded for undo.
    if (const std::shared_ptr<LooperTimelineSource> source = _source) source->tapTrack(pressed);
}

// ---- Drawing ------------------------------------------------------------------------------

void LooperTimelineView::paintEvent(QPaintEvent* event) {
    ++_paints;
    _drawing->lastPaint = event->rect();
    QPainter painter(this);
    _drawing->cache.paint(painter, *this, [this](QPainter& still) { drawStill(still); });
    // Without a position the bar stays empty: neither fill nor head is drawn.
    if (!_snapshot.position) return;
    // The fill and the head move with every poll while playing: drawn live, over the still picture.
    const QRectF bar(barRect());
    const ProgressGeometry progress = progressGeometry(bar.width(), *_snapshot.position);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (progress.fill > 0.0) {
        painter.setBrush(faceWhite(0.22));
        painter.drawRoundedRect(QRectF(bar.left(), bar.top(), progress.fill, bar.height()), barRadius, barRadius);
    }
    painter.fillRect(QRectF(bar.left() + progress.head, bar.top(), timelineHeadWidth, bar.height()), faceWhite(1.0));
}

void LooperTimelineView::drawStill(QPainter& painter) const {
    const Drawing& d = *_drawing;
    painter.setRenderHint(QPainter::Antialiasing);

    // The badge: the light, the phase, and "→END" while a cue stop is armed.
    const QRect badge = badgeRect();
    const TransportBadge transport = transportBadge(_snapshot.state);
    // center() works in whole pixels: for top 0 and height 15 it gives 7, and the added half
    // reaches the true middle, 7.5.
    const QPointF light(badge.left() + timelineLightSize / 2.0, badge.center().y() + 0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colorOf(transport.light));
    painter.drawEllipse(light, timelineLightSize / 2.0, timelineLightSize / 2.0);
    painter.setFont(d.badgeFont);
    painter.setPen(faceWhite(1.0));
    const int textLeft = badge.left() + timelineLightSize + timelineBadgeSpacing;
    painter.drawText(QRect(textLeft, badge.top(), badge.right() + 1 - textLeft, badge.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, d.badge);
    if (_snapshot.stopArmed) {
        painter.setPen(brellin::ui::KitColors::orange());
        painter.drawText(cueStopRect(), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(cueStopMark));
    }

    // The track dots.
    for (int i = 0; i < timelineTracks; ++i) {
        const TrackDotStyle style = trackDotStyle(_snapshot, i);
        const QRectF dot(dotRect(i));
        // Opacity, font, pen and brush are set per dot; restoring them keeps a dimmed dot from
        // dimming the next one and the parts drawn later.
        painter.save();
        painter.setOpacity(style.opacity);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colorOf(style.fill));
        painter.drawEllipse(dot);
        painter.setFont(d.letterFont);
        painter.setPen(colorOf(style.letter));
        painter.drawText(dot, Qt::AlignCenter, QString::fromStdString(LooperPedal::trackLabel(i)));
        if (style.slash) {
            painter.setPen(QPen(faceWhite(0.9), lineWidth));
            painter.drawLine(dot.bottomLeft(), dot.topRight());
        }
        if (style.ring.kind != TimelineColor::Kind::clear) {
            painter.setPen(QPen(colorOf(style.ring), lineWidth));
            painter.setBrush(Qt::NoBrush);
            // A pen straddles its path, so the ring is pulled in by half its width: on an 18 pixel
            // dot the path is 16.5 wide and the outer edge lands on 18.
            const double inset = lineWidth / 2.0;
            painter.drawEllipse(dot.adjusted(inset, inset, -inset, -inset));
        }
        painter.restore();
    }

    // The length readout.
    painter.setFont(d.readoutFont);
    painter.setPen(faceWhite(0.75));
    painter.drawText(readoutRect(), Qt::AlignRight | Qt::AlignVCenter, d.shownReadout);

    // The bar's track; its fill and head are drawn live.
    const QRectF bar(barRect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(faceGrey(0.14));
    painter.drawRoundedRect(bar, barRadius, barRadius);
    painter.setPen(QPen(faceWhite(0.35), 1.0));
    painter.setBrush(Qt::NoBrush);
    // Half a pixel inward puts the one-pixel outline on whole pixels inside the bar.
    painter.drawRoundedRect(bar.adjusted(0.5, 0.5, -0.5, -0.5), barRadius, barRadius);

    // The status line.
    painter.setFont(d.statusFont);
    painter.setPen(faceWhite(0.85));
    painter.drawText(statusRect(), Qt::AlignLeft | Qt::AlignVCenter, d.shownStatus);
}

}  // namespace fuzzmoor::ui

/*
 * Shows the beat and lets the tempo be typed, stepped or tapped. Typed and stepped values pass
 * through applyBpm(), which clamps them, sends them to the session and writes them back to the
 * controls. In the other direction a poll copies the clock's beat and tempo into the view. The
 * session's tempo flag governs both the controls' visibility and the poll: tempoSwitched() is
 * where polling starts, and it needs the flag on and the view visible.
 */
#include "BrellinFuzzmoorUI/Toolbar/TempoView.h"

#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoorUI/Toolbar/TempoRules.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/Stepper.h"

#include <QColor>
#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>

#include <algorithm>
#include <chrono>
#include <utility>

namespace fuzzmoor::ui {

namespace {

// About 30 polls a second, enough to move the marker smoothly.
constexpr std::chrono::nanoseconds pollPeriod{33'333'333};

QColor white(double opacity) {
    QColor color(Qt::white);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QColor red(double opacity) {
    QColor color(0xff, 0x3b, 0x30);
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

QFont bpmFont() {
    QFont font = brellin::ui::houseFont(brellin::ui::TextStyle::body);
    font.setPixelSize(18);
    font.setWeight(QFont::DemiBold);
    return font;
}

}  // namespace

// ---- Beat indicator --------------------------------------------------------------

BeatIndicator::BeatIndicator(QWidget* parent) : QWidget(parent) { setFixedSize(trackWidth, trackHeight); }

// A clock that stands still reports the same beat at each poll and so costs no repaint.
void BeatIndicator::setBeat(double beat) {
    if (beat == _beat) return;
    _beat = beat;
    update();
}

// The marker's own width is taken off the track, so at position 1 its right edge meets the track's
// right end.
double BeatIndicator::markerLeft() const { return (trackWidth - markerWidth) * beatMarkerPosition(_beat); }

void BeatIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, 0, trackWidth, trackHeight);
    QPainterPath shape;
    shape.addRoundedRect(track, 4, 4);
    // The clip stays set for the rest of the painting, so the end bars, the glow and the marker
    // are cut at the rounded corners.
    painter.setClipPath(shape);
    painter.fillPath(shape, QColor::fromRgbF(0.14f, 0.14f, 0.14f));
    // The border inside the shape's edge.
    painter.setPen(QPen(white(0.35), 1.0));
    // A one-pixel pen is centred on its path; the half-pixel inset keeps the whole line inside the
    // track, and the radius shrinks from 4 to 3.5 to match.
    painter.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);
    painter.fillRect(QRectF(0, 0, 2, trackHeight), white(0.4));
    painter.fillRect(QRectF(trackWidth - 2, 0, 2, trackHeight), white(0.4));

    const double position = beatMarkerPosition(_beat);
    const double flash = beatFlash(position);
    const double left = (trackWidth - markerWidth) * position;
    const QPointF centre(left + markerWidth / 2.0, trackHeight / 2.0);
    // The glow: a soft red spot, brightest on the beat.
    QRadialGradient glow(centre, 8.0 + 16.0 / 3.0);
    glow.setColorAt(0.0, red(0.7 * flash));
    glow.setColorAt(1.0, red(0.0));
    // The 28-wide rectangle just covers the gradient, whose radius is about 13.3.
    painter.fillRect(QRectF(centre.x() - 14, 0, 28, trackHeight), glow);
    // The marker never vanishes: its opacity runs from 0.25 halfway between beats to 1 on a beat.
    painter.fillRect(QRectF(left, 0, markerWidth, trackHeight), red(0.25 + 0.75 * flash));
}

// ---- Tempo view ------------------------------------------------------------------

TempoView::TempoView(std::shared_ptr<Fuzzmoor> fuzzmoor, QWidget* parent)
    : QWidget(parent), _fuzzmoor(std::move(fuzzmoor)), _displayedBpm(_fuzzmoor->clock()->bpm()),
      _switch(new QPushButton(this)), _live(new QWidget(this)), _indicator(new BeatIndicator(_live)),
      _field(new QLineEdit(_live)), _bpmLabel(new QLabel("BPM", _live)),
      _stepper(new brellin::ui::Stepper(lowestBpm, highestBpm, 1.0, _live)), _tap(new QPushButton("TAP", _live)) {
    setFixedHeight(34);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    _switch->setToolTip("Show the tempo indicator and enable tempo-synced controls");
    row->addWidget(_switch);
    row->addWidget(_live);
    row->addStretch(1);

    auto* live = new QHBoxLayout(_live);
    live->setContentsMargins(0, 0, 0, 0);
    live->setSpacing(10);
    live->addWidget(_indicator);
    auto* entry = new QHBoxLayout();
    entry->setSpacing(5);
    _field->setFixedWidth(44);
    _field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _field->setFont(bpmFont());
    _field->setFrame(false);
    // QLineEdit has no signal of its own for every loss of focus, so eventFilter() watches for it.
    _field->installEventFilter(this);
    _bpmLabel->setFont(bpmFont());
    entry->addWidget(_field);
    entry->addWidget(_bpmLabel);
    live->addLayout(entry);
    live->addWidget(_stepper);
    QFont tapFont = brellin::ui::houseFont(brellin::ui::TextStyle::body);
    tapFont.setBold(true);
    _tap->setFont(tapFont);
    brellin::ui::tintButton(*_tap, brellin::ui::KitColors::secondary().darker(160));
    live->addWidget(_tap);

    setFieldText(roundedTempoText(_displayedBpm));
    _stepper->setValue(_displayedBpm);
    // A click changes only the session's flag; the button's text and colour follow through the
    // subscription below, as they do when the flag is changed elsewhere.
    connect(_switch, &QPushButton::clicked, this, [this] { _fuzzmoor->setTempoEnabled(!_fuzzmoor->tempoEnabled.get()); });
    // `textEdited` reports the user's edits and not setText(), so filterField() can rewrite the
    // field without calling itself.
    connect(_field, &QLineEdit::textEdited, this, &TempoView::filterField);
    connect(_field, &QLineEdit::returnPressed, this, &TempoView::commitBpmText);
    _stepper->onStep([this](double bpm) { applyBpm(bpm); });
    connect(_tap, &QPushButton::clicked, this, [this] {
        _fuzzmoor->tapTempo();
        // The tempo is read back from the clock after the tap instead of being computed here. The
        // field is left to the next poll, which respects its focus.
        _displayedBpm = _fuzzmoor->clock()->bpm();
        _stepper->setValue(_displayedBpm);
    });
    _subscriptions.observe(_fuzzmoor->tempoEnabled, [this](bool enabled) { tempoSwitched(enabled); });
    // Sets the initial look. The view is not visible yet, so no poll starts until showEvent().
    tempoSwitched(_fuzzmoor->tempoEnabled.get());
}

TempoView::~TempoView() = default;

// The clamped value is what the session, the stepper and the field receive: 500 sets 300 and the
// field reads "300".
void TempoView::applyBpm(double bpm) {
    const double clamped = clampedBpm(bpm);
    _fuzzmoor->setBpm(clamped);
    _displayedBpm = clamped;
    _stepper->setValue(clamped);
    setFieldText(roundedTempoText(clamped));
}

// Runs on Return and on loss of focus. A typed 12 is raised to 30 by applyBpm(); an empty field
// falls back to the last shown tempo.
void TempoView::commitBpmText() {
    if (const auto typed = committedBpm(_field->text().toStdString())) {
        applyBpm(static_cast<double>(*typed));
        return;
    }
    setFieldText(roundedTempoText(_displayedBpm));
}

void TempoView::filterField(const QString& typed) {
    const std::string kept = filteredBpmText(typed.toStdString());
    // The field is rewritten only when something was dropped, as in "12a" becoming "12", because
    // setText() moves the cursor to the end.
    if (kept != typed.toStdString()) setFieldText(kept);
}

void TempoView::setFieldText(const std::string& text) {
    const QString shown = QString::fromStdString(text);
    if (_field->text() != shown) _field->setText(shown);
}

void TempoView::tempoSwitched(bool enabled) {
    _switch->setText(enabled ? "Tempo: On" : "Tempo: Off");
    brellin::ui::tintButton(*_switch, enabled ? brellin::ui::KitColors::meterGreen().darker(130)
                                              : brellin::ui::KitColors::secondary().darker(160));
    _live->setVisible(enabled);
    // The polling follows the flag: it runs only while tempo sync is on.
    _poller.stop();
    // A flag switched on while the view is hidden starts nothing; showEvent() calls this method
    // again once the view is visible.
    if (enabled && isVisible()) _poller.start(pollPeriod, [this] { poll(); });
}

void TempoView::poll() {
    // Guards a poll that finds the flag already off: it stops the poller before touching the
    // controls.
    if (!_fuzzmoor->tempoEnabled.get()) {
        _poller.stop();
        return;
    }
    const auto& clock = _fuzzmoor->clock();
    _indicator->setBeat(clock->currentBeat());
    _displayedBpm = clock->bpm();
    _stepper->setValue(_displayedBpm);
    // What is being typed is never overwritten.
    if (!_field->hasFocus()) setFieldText(roundedTempoText(_displayedBpm));
}

void TempoView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Restarts the poll that hideEvent() stopped and takes in a flag changed meanwhile.
    tempoSwitched(_fuzzmoor->tempoEnabled.get());
}

void TempoView::hideEvent(QHideEvent* event) {
    _poller.stop();
    QWidget::hideEvent(event);
}

bool TempoView::eventFilter(QObject* watched, QEvent* event) {
    // The event is watched, not consumed: the base class returns false, so the field still handles
    // its own loss of focus.
    if (watched == _field && event->type() == QEvent::FocusOut) commitBpmText();
    return QWidget::eventFilter(watched, event);
}

}  // namespace fuzzmoor::ui

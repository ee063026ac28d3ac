/*
 * Shows the tuner's switch and, while the tuner is engaged, the latest reading. The rig's
 * tunerEngaged value decides the state: a click only toggles it, and the subscription brings the
 * change back to engagedChanged, which starts or stops the poller and redraws. poll turns the
 * rig's confidence and pitch into _latched and _tracking, and refresh draws the reading from those
 * two alone. The show and hide events confine polling to the time the row is visible.
 */
#include "BrellinFuzzmoorUI/Toolbar/TunerView.h"

#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoorUI/Toolbar/TunerCentsMeter.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/KitColors.h"

#include <QColor>
#include <QFont>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include <chrono>
#include <utility>

namespace fuzzmoor::ui {

namespace {

constexpr std::chrono::milliseconds pollPeriod{250};

QFont noteFont() {
    QFont font = brellin::ui::houseFont(brellin::ui::TextStyle::headline);
    font.setPixelSize(24);
    return font;
}

QFont statusFont() {
    QFont font = brellin::ui::houseFont(brellin::ui::TextStyle::caption, true);
    font.setPixelSize(10);
    font.setWeight(QFont::DemiBold);
    return font;
}

// Each poll sets what the row shows; only what changed reaches the labels,
// since a new palette restyles a label and a new text lays the row out again.
void colour(QLabel& label, QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(opacity));
    // Compared after the alpha is set, so a change of opacity alone still reaches the label.
    if (label.palette().color(QPalette::WindowText) == color) return;
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}

void showText(QLabel& label, const QString& text) {
    if (label.text() != text) label.setText(text);
}

}  // namespace

// The labels and the meter take _reading as their parent, so _reading must stay declared before
// them in the class; hiding it hides all three.
TunerView::TunerView(std::shared_ptr<Fuzzmoor> fuzzmoor, QWidget* parent)
    : QWidget(parent), _fuzzmoor(std::move(fuzzmoor)), _button(new QPushButton(this)), _reading(new QWidget(this)),
      _note(new QLabel(_reading)), _meter(new TunerCentsMeter(_reading)), _status(new QLabel(_reading)) {
    setFixedHeight(34);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(_button);
    row->addWidget(_reading);
    row->addStretch(1);
    auto* reading = new QHBoxLayout(_reading);
    reading->setContentsMargins(0, 0, 0, 0);
    reading->setSpacing(10);
    _note->setFont(noteFont());
    _status->setFont(statusFont());
    reading->addWidget(_note);
    reading->addWidget(_meter);
    reading->addWidget(_status);
    // Fades note, meter and status as one. refresh casts graphicsEffect() back to this type
    // unchecked, so no other kind of effect may be installed here.
    _reading->setGraphicsEffect(new QGraphicsOpacityEffect(_reading));

    connect(_button, &QPushButton::clicked, this, [this] { _fuzzmoor->toggleTunerEngaged(); });
    _subscriptions.observe(_fuzzmoor->tunerEngaged, [this](bool engaged) { engagedChanged(engaged); });
    // Draws the state the rig is already in. The row is not visible yet, so polling waits for
    // showEvent.
    engagedChanged(_fuzzmoor->tunerEngaged.get());
}

TunerView::~TunerView() = default;

void TunerView::engagedChanged(bool engaged) {
    _button->setText(engaged ? "Tuner: On" : "Tuner: Off");
    brellin::ui::tintButton(*_button, engaged ? brellin::ui::KitColors::meterGreen().darker(130)
                                              : brellin::ui::KitColors::secondary().darker(160));
    // Stopped whatever the new state is, so calling this again with an unchanged state, as
    // showEvent does, begins from a stopped poller.
    _poller.stop();
    if (!engaged) {
        // Disengaged: the next engagement starts from "play a note".
        _latched.reset();
        _tracking = false;
    } else if (isVisible()) {
        _poller.start(pollPeriod, [this] { poll(); });
    }
    _reading->setVisible(engaged);
    refresh();
}

void TunerView::poll() {
    // A tick that finds the tuner disengaged must not latch a note again after engagedChanged has
    // cleared it.
    if (!_fuzzmoor->tunerEngaged.get()) return;
    if (const auto reading = tunerReading(_fuzzmoor->currentPitchConfidence(), _fuzzmoor->currentPitchHz())) {
        _latched = reading;
        _tracking = true;
    } else {
        // _latched is kept on purpose: a poll with confidence 0.7 misses the 0.8 needed, and the
        // previous note stays on show at 0.35 opacity.
        _tracking = false;
    }
    refresh();
}

void TunerView::refresh() {
    auto* opacity = static_cast<QGraphicsOpacityEffect*>(_reading->graphicsEffect());
    if (!_latched) {
        showText(*_note, QString::fromUtf8("\u2014"));
        colour(*_note, Qt::white, 0.4);
        _meter->hide();
        showText(*_status, QStringLiteral("play a note"));
        colour(*_status, Qt::white, 0.4);
        // The dash and the prompt carry their own 0.4 alpha; a row left at 0.35 by an earlier
        // reading would dim them twice.
        if (opacity->opacity() != 1.0) opacity->setOpacity(1.0);
        return;
    }
    showText(*_note, QString::fromStdString(_latched->noteName));
    colour(*_note, tunerBandColor(_latched->cents), 1.0);
    _meter->setCents(_latched->cents);
    _meter->show();
    showText(*_status, _tracking ? QStringLiteral("TRACKING") : QString::fromUtf8("\u2026"));
    colour(*_status, Qt::white, 0.5);
    const double shown = _tracking ? 1.0 : 0.35;
    if (opacity->opacity() != shown) opacity->setOpacity(shown);
}

void TunerView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt marks a widget visible before sending this event, so the isVisible() test in
    // engagedChanged now passes and an engaged tuner starts being polled.
    engagedChanged(_fuzzmoor->tunerEngaged.get());
}

void TunerView::hideEvent(QHideEvent* event) {
    // Only the polling ends. The latched note survives, and is drawn again on the next show if the
    // tuner has stayed engaged.
    _poller.stop();
    QWidget::hideEvent(event);
}

}  // namespace fuzzmoor::ui

/*
 * Keeps a pending rate, input count and output count beside the engine's own, and hands them over
 * only while the engine is stopped. The choose methods store a value and post one task that
 * applies the three together; a start applies them again unless the view shows the transport
 * alone. Display runs through refresh(), which sets the controls from the pending values and the
 * engine's running state, after a change and on a poll while the view is shown. Showing the view
 * replaces the pending values with the engine's.
 */
#include "BrellinFuzzmoorUI/Toolbar/EngineConfigView.h"

#include "BrellinFuzzmoor/Session/EngineStartAlert.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/Presenter.h"
#include "BrellinUI/Foundation/Stepper.h"
#include "Platform/Log.h"
#include "Platform/MainExecutor.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <string>
#include <utility>

namespace fuzzmoor::ui {

namespace {

constexpr std::chrono::milliseconds runningPoll{250};

QString countLabel(const char* prefix, int count) { return QString::fromLatin1(prefix) + QString::number(count); }

}  // namespace

// The picker stores these values as item data and refresh() looks the pending rate up among them,
// so an engine at 192000 selects no entry.
const std::vector<double>& EngineConfigView::offeredRates() {
    static const std::vector<double> rates{44100.0, 48000.0, 88200.0, 96000.0};
    return rates;
}

// The pending values are read through the member `_fuzzmoor`, not the parameter, which has been
// moved from by then. That works because the member is declared before them. The session must not
// be null.
EngineConfigView::EngineConfigView(std::shared_ptr<Fuzzmoor> fuzzmoor, brellin::ui::Presenter& presenter,
                                   Options options, QWidget* parent)
    : QWidget(parent), _fuzzmoor(std::move(fuzzmoor)), _presenter(presenter), _options(std::move(options)),
      _rate(_fuzzmoor->engine()->sampleRate()), _inputs(_fuzzmoor->engine()->numInputChannels()),
      _outputs(_fuzzmoor->engine()->numOutputChannels()), _rateLabel(new QLabel("Rate", this)),
      _picker(new QComboBox(this)), _inStepper(new brellin::ui::Stepper(0, maximumChannels, 1, this)),
      _outStepper(new brellin::ui::Stepper(1, maximumChannels, 1, this)), _transport(new QPushButton(this)),
      _alive(std::make_shared<const bool>(true)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    QPalette dim = _rateLabel->palette();
    QColor secondary(Qt::white);
    secondary.setAlphaF(0.65f);
    dim.setColor(QPalette::WindowText, secondary);
    _rateLabel->setPalette(dim);
    row->addWidget(_rateLabel);
    // The rate travels as item data, so a pick yields the double itself and the "44100 Hz" label
    // is never parsed.
    for (const double rate : offeredRates())
        _picker->addItem(QString::number(static_cast<long long>(rate)) + " Hz", rate);
    row->addWidget(_picker);
    row->addWidget(_inStepper);
    row->addWidget(_outStepper);
    row->addWidget(_transport);
    row->addStretch(1);
    const bool full = !_options.transportOnly;
    // In the transport-only form the settings are hidden but still exist, so refresh() can write
    // to them without a check.
    for (QWidget* setting : std::initializer_list<QWidget*>{_rateLabel, _picker, _inStepper, _outStepper})
        setting->setVisible(full);

    // `activated` also fires when the user picks the entry already shown; chooseSampleRate() drops
    // that as unchanged.
    connect(_picker, &QComboBox::activated, this, [this](int index) {
        chooseSampleRate(_picker->itemData(index).toDouble());
    });
    _inStepper->onStep([this](double inputs) { chooseInputs(static_cast<int>(inputs)); });
    _outStepper->onStep([this](double outputs) { chooseOutputs(static_cast<int>(outputs)); });
    connect(_transport, &QPushButton::clicked, this, &EngineConfigView::pressTransport);
    refresh();
}

EngineConfigView::~EngineConfigView() = default;

void EngineConfigView::chooseSampleRate(double rate) {
    if (rate == _rate) return;
    _rate = rate;
    scheduleApplication();
}

void EngineConfigView::chooseInputs(int inputs) {
    // Clamping comes before the comparison: at 8 inputs a request for 9 becomes 8 and counts as no
    // change, so nothing is rebuilt.
    inputs = std::clamp(inputs, 0, maximumChannels);
    if (inputs == _inputs) return;
    _inputs = inputs;
    scheduleApplication();
}

void EngineConfigView::chooseOutputs(int outputs) {
    // Unlike the inputs, the outputs cannot reach zero: 0 becomes 1.
    outputs = std::clamp(outputs, 1, maximumChannels);
    if (outputs == _outputs) return;
    _outputs = outputs;
    scheduleApplication();
}

void EngineConfigView::scheduleApplication() {
    // The controls show the choice at once, before the engine has taken it.
    refresh();
    // One application for everything changed on this turn: applying each
    // value as it comes would pass through layouts nobody chose (an input
    // count on its way to another can move a live input to the test loop).
    if (_applicationScheduled) return;
    _applicationScheduled = true;
    // The task can run after the view is destroyed. The weak pointer does not prolong the token's
    // life, so lock() fails then and `this` is not touched.
    platform::MainExecutor::current().post([this, alive = std::weak_ptr<const bool>(_alive)] {
        if (!alive.lock()) return;
        // Cleared before applying, so a choice made from within `onConfigApplied` posts a new task
        // instead of being swallowed by the old one.
        _applicationScheduled = false;
        applyLive();
    });
}

// Either route may throw; both callers, applyLive() and start(), catch std::exception around it.
void EngineConfigView::apply() {
    if (_options.applyConfig)
        _options.applyConfig(_rate, _inputs, _outputs);
    else
        _fuzzmoor->reconfigureEngine(_rate, _inputs, _outputs);
}

void EngineConfigView::applyLive() {
    // Checked when the task runs, not when it is posted, since the engine may have been started in
    // between.
    if (_fuzzmoor->engine()->isRunning()) return;
    try {
        apply();
    } catch (const std::exception& error) {
        platform::logLine(std::string("[EngineConfigView] live reconfigure failed: ") + error.what());
        // The pending values are kept after a failure, and `onConfigApplied` is not called.
        refresh();
        return;
    }
    refresh();
    if (_options.onConfigApplied) _options.onConfigApplied();
}

// start() turns a std::exception into an alert instead of passing it on, so the refresh and the
// callback below are reached after a failed start too.
void EngineConfigView::pressTransport() {
    if (_fuzzmoor->engine()->isRunning())
        stop();
    else
        start();
    refresh();
    if (_options.onConfigApplied) _options.onConfigApplied();
}

void EngineConfigView::stop() { _fuzzmoor->stopEngine(); }

void EngineConfigView::start() {
    const auto& engine = _fuzzmoor->engine();
    try {
        if (!_options.transportOnly) apply();
        // Muted before the start, so the rig input is not live from the engine's first moment.
        _fuzzmoor->setInputMuted(true);
        engine->start();
    } catch (const std::exception& error) {
        showStartFailure(error);
        return;
    }
    if (!_options.hardwareSampleRate) return;
    // The device is asked after the start. One that reports no rate yet passes, and so does a
    // difference of up to 0.5 Hz: 44100.3 against 44100 is accepted, 48000 against 44100 stops the
    // engine.
    if (const auto device = _options.hardwareSampleRate();
        device && std::fabs(*device - engine->sampleRate()) > 0.5) {
        // Through the coordinator, so every pedal hears of the stop first.
        const double requested = engine->sampleRate();
        _fuzzmoor->stopEngine();
        const EngineStartAlert mismatch = sampleRateMismatchAlert(requested, *device);
        alert(mismatch.title, mismatch.text);
    }
}

void EngineConfigView::showStartFailure(const std::exception& error) {
    const EngineStartAlert failure = engineStartAlert(error);
    alert(failure.title, failure.text);
}

void EngineConfigView::alert(const std::string& title, const std::string& text) {
    _presenter.alert({.title = title, .text = text, .buttons = {{"OK", brellin::ui::AlertButton::Role::reject, {}}}});
}

// The engine's values win over the pending ones. With 2 inputs pending and 1 in the engine, the
// view takes 1 and schedules an application, which also lets `onConfigApplied` run if the engine
// is stopped; without a difference only the display is renewed.
void EngineConfigView::resynchronise() {
    const auto& engine = _fuzzmoor->engine();
    const bool differs = engine->sampleRate() != _rate || engine->numInputChannels() != _inputs ||
                         engine->numOutputChannels() != _outputs;
    _rate = engine->sampleRate();
    _inputs = engine->numInputChannels();
    _outputs = engine->numOutputChannels();
    if (differs)
        scheduleApplication();
    else
        refresh();
}

void EngineConfigView::refresh() {
    const bool running = _fuzzmoor->engine()->isRunning();
    {
        // Selecting an entry from code would otherwise send currentIndexChanged to listeners on
        // the picker.
        const QSignalBlocker quiet(_picker);
        _picker->setCurrentIndex(_picker->findData(_rate));  // -1: a rate not offered shows no entry
    }
    _inStepper->setValue(_inputs);
    _inStepper->setCaption(countLabel("In: ", _inputs));
    _outStepper->setValue(_outputs);
    _outStepper->setCaption(countLabel("Out: ", _outputs));
    // The transport button is left out of this list: it must stay usable to stop a running engine.
    for (QWidget* setting : std::initializer_list<QWidget*>{_picker, _inStepper, _outStepper})
        setting->setEnabled(!running);
    _transport->setText(running ? "Stop" : "Start");
    brellin::ui::tintButton(*_transport, running ? brellin::ui::KitColors::meterRed().darker(120)
                                                 : brellin::ui::KitColors::meterGreen().darker(130));
}

void EngineConfigView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    resynchronise();
    // Starts and stops made elsewhere (another view, a quit) show within a poll.
    _poller.start(runningPoll, [this] { refresh(); });
}

// Changes missed while hidden are picked up by resynchronise() at the next show.
void EngineConfigView::hideEvent(QHideEvent* event) {
    _poller.stop();
    QWidget::hideEvent(event);
}

}  // namespace fuzzmoor::ui

// The controller's lifecycle, device detection and message intake.
#include "BrellinFuzzmoor/Midi/MIDIController.h"

#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinSynth/Midi/MIDI.h"
#include "BrellinSynth/Midi/MIDIError.h"
#include "BrellinSynth/Midi/MIDIMessage.h"
#include "Platform/Log.h"
#include "Platform/MainExecutor.h"

#include <cassert>
#include <string>
#include <utility>

namespace fuzzmoor {

namespace {
// A null backend must pick the shorter constructor, which leaves the choice of MIDI service to the
// client.
std::shared_ptr<brellin::MIDI> makeMidi(std::shared_ptr<brellin::SynthesisEngine> engine, std::string clientName,
                                        std::shared_ptr<platform::MidiBackend> backend) {
    if (backend) return std::make_shared<brellin::MIDI>(std::move(engine), std::move(clientName), std::move(backend));
    return std::make_shared<brellin::MIDI>(std::move(engine), std::move(clientName));
}
}  // namespace

MIDIController::MIDIController(std::shared_ptr<brellin::SynthesisEngine> engine, std::weak_ptr<Fuzzmoor> fuzzmoor,
                               std::string clientName, std::shared_ptr<platform::MidiBackend> backend)
    : _midi(makeMidi(std::move(engine), std::move(clientName), std::move(backend))), _fuzzmoor(std::move(fuzzmoor)) {}

MIDIController::~MIDIController() {
    // Anything already posted holds the controller weakly and finds it gone.
    _detectionTimer.cancel();
    // The token is set only between registerHandler and stop, so a controller that was never
    // started, or already stopped, removes nothing here.
    if (_handlerToken) _midi->removeHandler(brellin::MIDIHandlerToken{*_handlerToken});
}

void MIDIController::start() {
    assert(platform::isMainThread());
    // A second handler and timer would run every binding twice.
    if (_started) return;
    // Set before the client is tried, so a failed client start still counts as started; calling
    // start again retries nothing until stop has run.
    _started = true;
    try {
        _midi->start();
    } catch (const brellin::MIDIError& error) {
        // The player hears why in words; the typed error stays for whoever
        // reads the log.
        const std::string why = error.kind() == brellin::MIDIError::Kind::clientCreateFailed
                                    ? _midi->backend()->clientFailureReason(error.status())
                                    : "the MIDI service refused a port";
        platform::logLine(std::string(startFailedPrefix) + why + " (" + error.what() + ").");
    }
    // Reached after a failed client start too. The devices are read at once because the timer
    // first fires a full interval later.
    registerHandler();
    refreshDevices();
    startDetectionTimer();
}

// Messages posted before the handler was removed still reach handleMessage afterwards, since the
// controller is alive and nothing there tests _started.
void MIDIController::stop() {
    assert(platform::isMainThread());
    _detectionTimer.cancel();
    _detectionTimer = {};
    if (_handlerToken) {
        _midi->removeHandler(brellin::MIDIHandlerToken{*_handlerToken});
        // Cleared so that a second stop, or the destructor, does not remove the same token again.
        _handlerToken.reset();
    }
    _midi->stop();
    _started = false;
}

// weak_from_this is empty until a shared_ptr owns the object, so this cannot run from the
// constructor. The handler captures weakly because a strong capture, held by the client this
// controller owns, would form a cycle and keep both alive.
void MIDIController::registerHandler() {
    std::weak_ptr<MIDIController> weak = weak_from_this();
    assert(!weak.expired() && "a MIDIController is held by std::shared_ptr");
    _handlerToken = _midi
                        ->addHandler(handlerLabel,
                                     [weak](const brellin::MIDIMessage& message, const brellin::BrellinMessageContext&) {
                                         enqueueMessage(weak, message);
                                     })
                        .id;
}

void MIDIController::startDetectionTimer() {
    std::weak_ptr<MIDIController> weak = weak_from_this();
    _detectionTimer = platform::MainExecutor::current().scheduleRepeating(detectionInterval, detectionInterval, [weak] {
        if (const auto controller = weak.lock()) controller->refreshDevices();
    });
}

// Both properties come from one copy of the source list, so they agree. The names are set first,
// so code reacting to isConnected already finds the new list.
void MIDIController::refreshDevices() {
    const std::vector<brellin::MIDISource> sources = _midi->sources();
    std::vector<std::string> names;
    names.reserve(sources.size());
    for (const brellin::MIDISource& source : sources) names.push_back(source.name);
    connectedDeviceNames.set(std::move(names));
    isConnected.set(!sources.empty());
}

void MIDIController::enqueueMessage(const std::weak_ptr<MIDIController>& controller,
                                    const brellin::MIDIMessage& message) {
    // The closure takes its own copy of the message, as the reference need not outlive the handler
    // call. The weak pointer is locked only once the closure runs on the main executor.
    platform::MainExecutor::current().post([controller, message] {
        if (const auto alive = controller.lock()) alive->handleMessage(message);
    });
}

void MIDIController::handleMessage(const brellin::MIDIMessage& message) {
    assert(platform::isMainThread());
    // A copy, so the target passed by reference to learnSwitch or learnCC stays valid even if
    // learnTarget is changed during the call.
    const std::optional<LearnTarget> learning = learnTarget.get();
    if (const auto* change = message.as<brellin::MIDIMessage::ProgramChange>()) {
        if (learning) {
            // Only the matching kind is learnt: a program change arriving while a CC or Key target
            // waits is dispatched as usual.
            if (const auto* target = std::get_if<LearnTarget::Action>(&learning->value)) {
                learnSwitch(change->program, change->channel, target->action);
                // Returning here keeps the learnt message from also running bindings that already
                // match it.
                return;
            }
        }
        dispatchProgramChange(change->program, change->channel);
    } else if (const auto* change = message.as<brellin::MIDIMessage::ControlChange>()) {
        if (learning) {
            if (const auto* target = std::get_if<LearnTarget::CC>(&learning->value)) {
                // The change's value is not passed on, so a knob binds from whatever position it
                // sends and moves nothing with this message.
                learnCC(change->controller, change->channel, target->target);
                return;
            }
        }
        // The raw 7-bit value goes through; dispatchControlChange scales it by 127, so 127 gives
        // 1.0 and 64 about 0.504.
        dispatchControlChange(change->controller, change->channel, change->value);
    }
}

}  // namespace fuzzmoor

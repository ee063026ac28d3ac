#include "BrellinFuzzmoor/Pedals/Looper/TapeLooperPedal.h"

#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Generators/Buffer/PlayBuffer.h"
#include "BrellinSynth/Generators/Buffer/RecordBuffer.h"
#include "BrellinSynth/Generators/Filters/Lag.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Math/UnaryMath.h"
#include "BrellinSynth/Graph/RootRegistration.h"
#include "Platform/MainExecutor.h"
#include "Platform/Precondition.h"

#include <cassert>
#include <cmath>
#include <utility>

namespace fuzzmoor {

namespace {

void assertMainThread() { assert(platform::isMainThread() && "pedals are used on the main thread only"); }

bool isSet(const brellin::UIParam& flag) { return flag.value() >= 0.5; }

}  // namespace

TapeLooperPedal::TapeLooperPedal(int inputBus, int outputBus)
    : Pedal({.name = "Tape Looper", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}

TapeLooperPedal::~TapeLooperPedal() = default;

std::string TapeLooperPedal::summary() const {
    return "A one-loop tape looper \u2014 record, overdub, then play it back half-speed or reversed.";
}

std::vector<PedalKnob> TapeLooperPedal::effectKnobs() const {
    return {{"Playback", playbackLevel.node(), levelRangeDb}, {"Feedback", feedback.node(), feedbackRange}};
}

std::vector<PedalSwitch> TapeLooperPedal::effectSwitches() const {
    return {PedalSwitch({.label = "Direction", .node = reverse.node(), .options = {{"Fwd", 0.0}, {"Rev", 1.0}}}),
            PedalSwitch({.label = "Speed", .node = halfSpeed.node(), .options = {{"Normal", 0.0}, {"Half", 1.0}}})};
}

std::vector<PedalButton> TapeLooperPedal::effectTransportButtons() const {
    // Empty for a pedal no shared_ptr holds: its buttons then do nothing.
    const std::weak_ptr<const brellin::Synthesizer> weak = weak_from_this();
    const auto self = [weak]() {
        return std::const_pointer_cast<TapeLooperPedal>(std::static_pointer_cast<const TapeLooperPedal>(weak.lock()));
    };
    return {
        PedalButton::momentary(
            "Record", recordIndicator.node(),
            [self] {
                const auto pedal = self();
                return pedal ? pedal->recordButtonCaption() : std::string("Record");
            },
            [self] {
                if (const auto pedal = self()) pedal->pressRecord();
            }),
        PedalButton::momentary("Stop", stoppedIndicator.node(), {},
                               [self] {
                                   if (const auto pedal = self()) pedal->stopPlayback();
                               }),
        PedalButton::momentary("Clear", nullptr, {},
                               [self] {
                                   if (const auto pedal = self()) pedal->clearLoop();
                               }),
    };
}

std::string TapeLooperPedal::recordButtonCaption() const {
    switch (_phase) {
        case Phase::empty: return "Record";
        case Phase::playing: return _overdubbing ? "Overdub Off" : "Overdub";
        case Phase::recording:
        case Phase::stopped: return "Play";
    }
    return "Record";
}

// ---- Graph ---------------------------------------------------------------------

brellin::ValidGeneratorInput TapeLooperPedal::effect(const brellin::ValidGeneratorInput& input) {
    // A mono kind's graph is built once per side, the left side first, and a
    // build starts from no root at all (rebuildGraph empties them before it
    // calls build), while every side registers its recorders as roots. So an
    // empty root list marks the first side of a new build, and any later call
    // adds a side to the same build, sharing its transport.
    if (outputGenerators().empty()) startBuild();
    using brellin::operator+;
    using brellin::operator*;
    _tracks.add(makeTrack(input));
    return input + _tracks.all().back().player * _envelope;
}

void TapeLooperPedal::startBuild() {
    using brellin::operator+;
    using brellin::operator-;
    using brellin::operator*;
    _tracks.clear();
    _overdubGate = std::make_shared<brellin::ParameterNode>(0.0);
    _phase = Phase::empty;
    _overdubbing = false;
    _masterLength = 0;
    isPlaying.set(0.0);
    playTrigger.set(0.0);
    recordIndicator.set(0.0);
    stoppedIndicator.set(0.0);

    const double frames = sampleRate() * loopSeconds;
    platform::precondition(std::isfinite(frames) && frames >= 1.0, "TapeLooperPedal: no sample rate to size the loop by");
    _frames = std::llround(frames);

    // The overdub is silenced whenever the loop plays backwards or at half speed.
    const auto gate = _overdubGate * (1.0 - reverse.node()) * (1.0 - halfSpeed.node());
    _recordLevel = gate;
    _keepLevel = (1.0 - gate) + gate * feedback.node();
    _rate = (forwardRate - reverseRateSpan * reverse.node()) * (1.0 - halfSpeedDrop * halfSpeed.node());
    _playbackGain = std::make_shared<brellin::DbAmp::Control>(playbackLevel.node());
    _envelope =
        std::make_shared<brellin::Lag::Control>(brellin::Lag::Parameters{.in = isPlaying.node(), .time = playFadeTime});
}

TapeLooperPedal::Track TapeLooperPedal::makeTrack(const brellin::ValidGeneratorInput& input) const {
    Track track;
    track.buffer = std::make_shared<brellin::BrellinBuffer>(_frames, 1);
    track.player = brellin::PlayBuffer::Audio::make({.buffer = track.buffer,
                                                      .rate = _rate,
                                                      .trigger = playTrigger.node(),
                                                      .loop = true,
                                                      .interpolation = brellin::TableInterpolation::cubic,
                                                      .mul = _playbackGain});
    // Roots run in the order they register, and the recorders register
    // themselves: the player goes first, so each block plays the loop as it
    // stood before the recorders write that block into it. Played after them,
    // an overdub would come back at once through the loop, on top of the dry
    // input, and feedback 0 would replace the loop before it was heard.
    brellin::registerRootGenerator(track.player);
    track.masterRecorder = brellin::RecordBuffer::Audio::make({.input = input, .buffer = track.buffer});
    track.masterRecorder->runNode()->prime(0.0);
    // The players' trigger restarts the overdub recorder too, on the same sample.
    track.overdubRecorder = brellin::RecordBuffer::Audio::make(
        {.input = input, .buffer = track.buffer, .loop = true, .restartTrigger = playTrigger.node()});
    // Fresh nodes: their source rings are empty, so none of these is refused.
    track.overdubRecorder->runNode()->setSource(isPlaying.node());
    track.overdubRecorder->recLevelNode()->setSource(_recordLevel.generator());
    track.overdubRecorder->preLevelNode()->setSource(_keepLevel.generator());
    return track;
}

// ---- Transport -----------------------------------------------------------------

void TapeLooperPedal::pressRecord() {
    assertMainThread();
    switch (_phase) {
        case Phase::empty:
            if (_tracks.all().empty()) return;  // not built yet
            _tracks.attach(true, false, hostEngine());
            for (const Track& track : _tracks.all()) {
                track.masterRecorder->reset();
                track.masterRecorder->setRun(1.0);
            }
            _tracks.noteWritten();
            recordIndicator.set(1.0);
            stoppedIndicator.set(0.0);
            _phase = Phase::recording;
            return;
        case Phase::recording: {
            for (const Track& track : _tracks.all()) track.masterRecorder->setRun(0.0);
            // Every side's take began and ended on the same blocks. A take no
            // block has reached yet holds no frame, whatever an earlier one left.
            const auto& master = *_tracks.all().front().masterRecorder;
            const std::int64_t frames = master.resetPending() ? 0 : master.writePosition();
            if (frames <= 0) {
                clearLoop();
                return;
            }
            _masterLength = frames;
            for (const Track& track : _tracks.all()) track.buffer->setLoopLength(frames);
            recordIndicator.set(0.0);
            startPlayback();
            return;
        }
        case Phase::playing:
            if (_overdubbing)
                _overdubbing = false;
            else if (!isSet(reverse) && !isSet(halfSpeed))
                _overdubbing = true;
            applyGate();
            return;
        case Phase::stopped:
            if (_masterLength > 0) startPlayback();
            return;
    }
}

void TapeLooperPedal::startPlayback() {
    _tracks.attach(false, true, hostEngine());
    isPlaying.set(1.0);
    stoppedIndicator.set(0.0);
    _overdubbing = false;
    _phase = Phase::playing;
    applyGate();
    // The overdub recorders restart from this rise with the players.
    playTrigger.set(1.0);
}

void TapeLooperPedal::stopPlayback() {
    assertMainThread();
    if (_phase != Phase::playing) return;
    _overdubbing = false;
    applyGate();
    isPlaying.set(0.0);
    playTrigger.set(0.0);
    recordIndicator.set(0.0);
    stoppedIndicator.set(1.0);
    _phase = Phase::stopped;
}

void TapeLooperPedal::clearLoop() {
    assertMainThread();
    for (const Track& track : _tracks.all()) {
        track.masterRecorder->setRun(0.0);
        track.masterRecorder->reset();
        track.overdubRecorder->reset();
    }
    isPlaying.set(0.0);
    _tracks.erase(hostEngine());
    _masterLength = 0;
    _overdubbing = false;
    playTrigger.set(0.0);
    recordIndicator.set(0.0);
    stoppedIndicator.set(0.0);
    _phase = Phase::empty;
    applyGate();
}

void TapeLooperPedal::applyGate() {
    if (_overdubGate) _overdubGate->setValue(_overdubbing ? 1.0 : 0.0);
    recordIndicator.set(_phase == Phase::recording || _overdubbing ? 1.0 : 0.0);
}

}  // namespace fuzzmoor

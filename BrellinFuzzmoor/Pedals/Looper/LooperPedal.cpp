/*
 * Runs a four-track looper as two halves that must agree: a phase and its indicators on the main
 * thread, and switches in the audio graph that take values stamped with a sample time. A button
 * press either acts at once or puts a step in a slot, whose stamps go out ahead of the beat and
 * whose state change follows when the beat arrives. The stamp functions touch only the audio side;
 * beginMaster(), closeMaster(), startPlayback() and flipReverse() keep the state and stamp only
 * when told to act immediately. Generation counters make steps overtaken by a later action fall
 * away.
 */
#include "BrellinFuzzmoor/Pedals/Looper/LooperPedal.h"

#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Parameters/ParameterNode.h"
#include "BrellinSynth/Generators/Buffer/PlayBuffer.h"
#include "BrellinSynth/Generators/Buffer/RecordBuffer.h"
#include "BrellinSynth/Generators/Filters/Lag.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Math/UnaryMath.h"
#include "BrellinSynth/Generators/Routing/StampedSwitch.h"
#include "BrellinSynth/Graph/RootRegistration.h"
#include "BrellinSynth/Messaging/BrellinMessageCenter.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "BrellinSynth/Sequencing/BrellinRoutine.h"
#include "BrellinSynth/Sequencing/BrellinRoutineContext.h"
#include "Platform/MainExecutor.h"
#include "Platform/Precondition.h"
#include "Platform/WallClock.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

namespace fuzzmoor {

using brellin::StampedSwitch;

namespace {

void assertMainThread() { assert(platform::isMainThread() && "pedals are used on the main thread only"); }

// Flags are kept as numbers so that they can also feed the graph; from 0.5 up counts as on.
bool isSet(const brellin::UIParam& flag) { return flag.value() >= 0.5; }

constexpr int trackCount = LooperTransport::trackCount;
constexpr std::int64_t immediately = StampedSwitch::immediately;
// Stamps a switch may hold at once; a step posts at most two per switch.
constexpr int stampCapacity = 32;
// How long before its sample a step's stamps go out: a few blocks, and never
// less than a routine's poll and a hop to the main thread may take on a
// loaded machine, where the server may also run several periods back to
// back; a quarter of a second is half a beat at 120 bpm.
constexpr int leadBlocks = 4;
constexpr double leadSeconds = 0.25;

// Gives null once the pedal is gone, so callbacks that outlive it must test the result before use.
std::shared_ptr<LooperPedal> lockPedal(const std::weak_ptr<const brellin::Synthesizer>& weak) {
    return std::const_pointer_cast<LooperPedal>(std::static_pointer_cast<const LooperPedal>(weak.lock()));
}

}  // namespace

LooperPedal::LooperPedal(int inputBus, int outputBus)
    : Pedal({.name = "Looper", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}),
      _wallClock(std::make_shared<platform::SystemWallClock>()) {}

LooperPedal::~LooperPedal() {
    // A routine still waiting would wait on the engine for a pedal that is gone.
    for (Pending& p : _pending)
        if (p.routine) p.routine->stop();
}

std::string LooperPedal::summary() const {
    return "Multitrack looper: record track A, then layer synced overdubs on tracks B\u2013D.";
}

std::vector<PedalKnob> LooperPedal::effectKnobs() const {
    return {{"Crossfade", crossfadeTime.node(), crossfadeTimeRange},
            {"Playback", playbackLevel.node(), levelRangeDb},
            {"Overdub", overdubLevel.node(), levelRangeDb},
            {"Feedback", feedback.node(), feedbackRange}};
}

// The flag is read when a step is scheduled and has no part in the graph, so a change needs no
// rebuild. cycleSyncMode() steps through these same options.
PedalSwitch LooperPedal::syncToTempoSwitch() const {
    return PedalSwitch({.label = "Sync to Tempo",
                        .node = syncToBeat.node(),
                        .options = {{"Free", 0.0}, {"Sync", 1.0}},
                        .tempoDependent = true,
                        .rebuildsOnChange = false});
}

std::vector<PedalSwitch> LooperPedal::effectSwitches() const { return {syncToTempoSwitch()}; }

std::vector<PedalButton> LooperPedal::effectTransportButtons() const {
    // Empty for a pedal no shared_ptr holds: its buttons then do nothing.
    const std::weak_ptr<const brellin::Synthesizer> weak = weak_from_this();
    const auto act = [weak](void (LooperPedal::*operation)()) {
        return [weak, operation] {
            if (const auto pedal = lockPedal(weak)) ((*pedal).*operation)();
        };
    };
    const auto caption = [weak](std::string plain, std::string (*of)(const LooperPedal&)) {
        return [weak, plain = std::move(plain), of] {
            const auto pedal = lockPedal(weak);
            return pedal ? of(*pedal) : plain;
        };
    };
    return {
        PedalButton::momentary("Loop", overdubIndicator.node(),
                               caption("Loop", [](const LooperPedal& p) { return p.loopButtonCaption(); }),
                               act(&LooperPedal::pressLoop)),
        PedalButton::momentary("Stop", stoppedIndicator.node(), caption("Stop", [](const LooperPedal& p) {
                                   return std::string(p._phase == Phase::stopped ? "Stopped" : "Stop");
                               }),
                               act(&LooperPedal::stopPlayback)),
        PedalButton::momentary("Cue Stop", cueStopArmed.node(), caption("Cue Stop", [](const LooperPedal& p) {
                                   return std::string(p.isStopAtLoopEndArmed() ? "Cancel" : "Cue Stop");
                               }),
                               act(&LooperPedal::toggleStopAtLoopEnd)),
        PedalButton::momentary("Reverse", reverse.node(), caption("Reverse", [](const LooperPedal& p) {
                                   return std::string(isSet(p.reverse) ? "Forward" : "Reverse");
                               }),
                               act(&LooperPedal::toggleReverse)),
        PedalButton::momentary("Reset", resetIndicator.node(), {}, act(&LooperPedal::resetLoop)),
    };
}

// Names what the next press will do, except in the two armed phases, where pressLoop() ignores a
// press and the caption tells what is under way. While playing, the selected track decides: if it
// is the one being overdubbed, a press ends the overdub and the caption is "Play".
std::string LooperPedal::loopButtonCaption() const {
    switch (_phase) {
        case Phase::clear: return "Record";
        case Phase::armedRecord: return "Recording";
        case Phase::recordingMaster: return "Set End";
        case Phase::armedClose: return "Closing";
        case Phase::playing:
            if (_overdubbingTrack == _selectedTrack) return "Play";
            return trackHasContent(_selectedTrack) ? "Overdub" : "Record";
        case Phase::stopped: return "Play";
    }
    return "Record";
}

void LooperPedal::setWallClock(std::shared_ptr<const platform::WallClock> clock) {
    platform::precondition(clock != nullptr, "LooperPedal: a wall clock is needed");
    _wallClock = std::move(clock);
}

// ---- Graph ---------------------------------------------------------------------

brellin::ValidGeneratorInput LooperPedal::effect(const brellin::ValidGeneratorInput& input) {
    // A mono kind's graph is built once per side, the left side first, and a
    // build starts from no root at all while every side registers its
    // recorders as roots: an empty root list marks the first side of a new
    // build, and a later call adds a side to the same build and transport.
    if (outputGenerators().empty()) prepareTracksForBuild();
    // The tracks of a side lie together, so the count before addSide() is the index of its first
    // track: 0 for the first side, 4 for the second.
    const std::size_t first = _tracks.all().size();
    addSide(input);
    using brellin::operator+;
    using brellin::operator*;
    const auto& tracks = _tracks.all();
    const auto loops = (tracks[first].player + tracks[first + 1].player) + (tracks[first + 2].player + tracks[first + 3].player);
    // The input stays outside the envelope, so stopping the loop fades only the loops and the live
    // sound goes on.
    return input + loops * _envelope;
}

// Makes what the sides share: the switches, the gains and the envelope. One stamp on a shared
// switch therefore reaches the same track on each side, while addSide() makes the buffers, players
// and recorders a side has for itself.
void LooperPedal::prepareTracksForBuild() {
    using brellin::operator+;
    using brellin::operator-;
    using brellin::operator*;
    // The old graph's switches go with it: nothing is withdrawn from them.
    for (Pending& p : _pending) {
        // The pending steps go before the switches are replaced, because their stamps hold plain
        // pointers to those switches.
        if (p.routine) p.routine->stop();
        p = Pending{};
    }
    _tracks.clear();
    _trackHasContent.assign(trackCount, false);
    _trackMuted.assign(trackCount, false);
    returnToClear();
    _lastTransportStep.reset();

    const double frames = sampleRate() * trackSeconds;
    platform::precondition(std::isfinite(frames) && frames >= 1.0, "LooperPedal: no sample rate to size the tracks by");
    // The fraction of a frame is dropped. _frames is the size of each track and the upper limit
    // for a loop's length.
    _frames = static_cast<std::int64_t>(frames);

    const auto makeSwitch = [](double initial) {
        return std::make_shared<StampedSwitch>(StampedSwitch::Parameters{.initial = initial, .capacity = stampCapacity});
    };
    _masterRun = makeSwitch(0.0);
    _playing = makeSwitch(0.0);
    _restart = makeSwitch(0.0);
    // 1 plays forward and -1 backward; the players take this as their rate.
    _direction = makeSwitch(1.0);
    _overdubGates.clear();
    _muteGates.clear();
    _recordLevels.clear();
    _keepLevels.clear();
    _trackGains.clear();
    const brellin::ValidGeneratorInput overdubGain = std::make_shared<brellin::DbAmp::Control>(overdubLevel.node());
    const brellin::ValidGeneratorInput playbackGain = std::make_shared<brellin::DbAmp::Control>(playbackLevel.node());
    // The share of the old sound an overdub gives up on each pass. With a feedback of 0.8 it is
    // 0.2, so the keep level below is 1 - 0 x 0.2 = 1 with the gate closed and 1 - 1 x 0.2 = 0.8
    // with it open.
    const brellin::ValidGeneratorInput letGo = 1.0 - feedback.node();
    for (int i = 0; i < trackCount; ++i) {
        auto gate = makeSwitch(0.0);
        // 1 lets the track sound and 0 mutes it. The lag it feeds turns the jump between them into
        // a fade over the crossfade time.
        auto mute = std::make_shared<brellin::ParameterNode>(1.0);
        // With the gate closed the recorder rewrites each frame unchanged;
        // open, it writes old x feedback + input x the overdub gain.
        _recordLevels.emplace_back(gate * overdubGain);
        _keepLevels.emplace_back(1.0 - gate * letGo);
        // The playback gain rides on the mute lag's own stage.
        _trackGains.emplace_back(std::make_shared<brellin::Lag::Control>(
            brellin::Lag::Parameters{.in = mute, .time = crossfadeTime.node(), .mul = playbackGain}));
        _overdubGates.push_back(std::move(gate));
        _muteGates.push_back(std::move(mute));
    }
    // Audio rate, so a stop stamped on a sample starts fading on it.
    _envelope = std::make_shared<brellin::Lag::Audio>(
        brellin::Lag::Parameters{.in = _playing * loopOn.node(), .time = crossfadeTime.node()});
}

// Builds one side in two passes over its tracks. The players must all be registered before the
// first recorder is made, so the two loops cannot be merged.
void LooperPedal::addSide(const brellin::ValidGeneratorInput& input) {
    std::vector<LoopTrack> side(trackCount);
    for (int i = 0; i < trackCount; ++i) {
        LoopTrack& track = side[static_cast<std::size_t>(i)];
        track.buffer = std::make_shared<brellin::BrellinBuffer>(_frames, 1);
        track.player = brellin::PlayBuffer::Audio::make({.buffer = track.buffer,
                                                          .rate = _direction,
                                                          .trigger = _restart,
                                                          .loop = true,
                                                          .interpolation = brellin::TableInterpolation::cubic,
                                                          .mul = _trackGains[static_cast<std::size_t>(i)]});
        // Roots run in the order they register and the recorders register
        // themselves: the players go first, so each block plays the loop as it
        // stood before the recorders write that block into it.
        brellin::registerRootGenerator(track.player);
    }
    for (int i = 0; i < trackCount; ++i) {
        LoopTrack& track = side[static_cast<std::size_t>(i)];
        // The players' restart restarts the overdub recorder too, on the same sample.
        track.overdubRecorder = brellin::RecordBuffer::Audio::make(
            {.input = input, .buffer = track.buffer, .loop = true, .restartTrigger = brellin::ValidGeneratorInput(_restart)});
        // Fresh nodes: their source rings are empty, so none of these is refused.
        track.overdubRecorder->runNode()->setSource(_playing);
        track.overdubRecorder->recLevelNode()->setSource(_recordLevels[static_cast<std::size_t>(i)].generator());
        track.overdubRecorder->preLevelNode()->setSource(_keepLevels[static_cast<std::size_t>(i)].generator());
    }
    // Only track A takes the master recording, once through and without looping. Tracks B to D are
    // filled by their overdub recorders alone, so their masterRecorder stays null.
    LoopTrack& a = side.front();
    a.masterRecorder = brellin::RecordBuffer::Audio::make({.input = input, .buffer = a.buffer});
    a.masterRecorder->runNode()->prime(0.0);
    a.masterRecorder->runNode()->setSource(_masterRun);
    // Tracks are added in index order, side after side; track() and noteTrackWritten() count on
    // this layout.
    for (LoopTrack& track : side) _tracks.add(std::move(track));
}

// Finds a track by side and index: side 1, index 2 is entry 1 x 4 + 2 = 6. The index is checked by
// itself too, since an index of 5 on side 0 would otherwise reach into the next side.
const LoopTrack& LooperPedal::track(int side, int index) const {
    platform::precondition(index >= 0 && index < trackCount && side >= 0 &&
                               static_cast<std::size_t>(side * trackCount + index) < _tracks.all().size(),
                           "LooperPedal: no such track");
    return _tracks.all()[static_cast<std::size_t>(side * trackCount + index)];
}

const std::shared_ptr<StampedSwitch>& LooperPedal::overdubGate(int index) const {
    platform::precondition(index >= 0 && static_cast<std::size_t>(index) < _overdubGates.size(),
                           "LooperPedal: no such overdub gate");
    return _overdubGates[static_cast<std::size_t>(index)];
}

const std::shared_ptr<brellin::ParameterNode>& LooperPedal::muteGate(int index) const {
    platform::precondition(index >= 0 && static_cast<std::size_t>(index) < _muteGates.size(),
                           "LooperPedal: no such mute gate");
    return _muteGates[static_cast<std::size_t>(index)];
}

// True as soon as one side is built, because addSide() gives each side's track A a take recorder.
bool LooperPedal::hasMasterRecorder() const { return !_tracks.all().empty(); }

// Engine time in samples, or 0 without an engine, so a caller that must tell the two apart has to
// ask hostEngine() itself.
std::int64_t LooperPedal::now() const {
    const auto engine = hostEngine();
    return engine ? engine->currentTime() : 0;
}

// The tracks on all sides get the same length; with different lengths they would drift apart from
// one pass to the next.
void LooperPedal::setLoopLengths(std::int64_t frames) {
    for (const LoopTrack& track : _tracks.all()) track.buffer->setLoopLength(frames);
}

// ---- The audio side ------------------------------------------------------------

void LooperPedal::write(StampedSwitch& target, double value, std::int64_t at, Pending* pending) {
    // The ticket lets a waiting step withdraw this stamp later or ask on which sample it applied.
    // Callers that act at once pass no pending step and keep no ticket.
    if (target.post(value, at)) {
        if (pending) pending->stamps.emplace_back(&target, target.lastTicket());
        return;
    }
    // Full: nothing renders to take the stamps up (the engine stopped). The
    // latest value is the one that matters then.
    target.set(value);
}

void LooperPedal::pulse(StampedSwitch& target, std::int64_t at, Pending* pending) {
    // A pulse leaves no lasting value, so there is nothing to set when the switch is full: the
    // pulse is dropped, unlike a value given to write().
    if (target.pulse(1.0, at)) {
        if (pending) pending->stamps.emplace_back(&target, target.lastTicket());
    }
}

// Starts the take at sample `at`. The recorders first get back the buffer an erase took from them
// and are reset, and only then is the run switch stamped, so they are ready when it applies. Track
// A is noted as written here, before the first frame, so that an erase in between still blanks it.
void LooperPedal::stampBegin(std::int64_t at, Pending* pending) {
    _tracks.attach(true, false, hostEngine());
    for (const LoopTrack& track : _tracks.all())
        if (track.masterRecorder) track.masterRecorder->reset();
    noteTrackWritten(0);
    write(*_masterRun, 1.0, at, pending);
}

// Starts the loop from its beginning with `track` overdubbing, or none. It attaches only the
// overdub recorders, as the take recorders had their turn in stampBegin(). Restart, play and gates
// carry the same sample, which keeps players and recorders in step.
void LooperPedal::stampStart(std::optional<int> track, std::int64_t at, Pending* pending) {
    _tracks.attach(false, true, hostEngine());
    for (const LoopTrack& t : _tracks.all()) t.overdubRecorder->reset();
    write(*_playing, 1.0, at, pending);
    stampGates(track, at, pending);
    // Players and overdub recorders restart at frame 0 on this one sample.
    pulse(*_restart, at, pending);
}

// The gates close on the same sample as the stop, so no overdub is left open for the next start.
void LooperPedal::stampStop(std::int64_t at, Pending* pending) {
    write(*_playing, 0.0, at, pending);
    stampGates(std::nullopt, at, pending);
}

void LooperPedal::stampDirection(bool reversed, std::int64_t at, Pending* pending) {
    write(*_direction, reversed ? -1.0 : 1.0, at, pending);
}

// With two sides, track 1 means entries 1 and 5. Marking only the first would let an erase leave
// the other side's recording in place.
void LooperPedal::noteTrackWritten(int track) {
    // The same track of every side.
    for (std::size_t i = static_cast<std::size_t>(track); i < _tracks.all().size(); i += trackCount)
        _tracks.noteWritten(i);
}

// Writes a value to each gate, not just the one that changes, so at most one track is asked to
// overdub. An empty `track` equals no index and so closes them all.
void LooperPedal::stampGates(std::optional<int> track, std::int64_t at, Pending* pending) {
    // Only an open gate writes a track: a closed one leaves each frame as it is.
    if (track) noteTrackWritten(*track);
    for (int i = 0; i < static_cast<int>(_overdubGates.size()); ++i)
        write(*_overdubGates[static_cast<std::size_t>(i)], track == i ? 1.0 : 0.0, at, pending);
}

// ---- Quantised steps -----------------------------------------------------------

std::uint64_t LooperPedal::generationOf(Slot slot) const {
    // Recording steps and the cue stop share the transport's counter, so a stop or reset makes a
    // waiting one stale. A reverse flip has a counter of its own and is not upset by, for example,
    // arming a cue stop.
    return slot == Slot::reverse ? _reverseGeneration : _transportGeneration;
}

// Waits for the next beat only if sync is on and both a clock and an engine are there. Otherwise
// the step is made before this returns, so the caller must have set the armed phase first:
// beginMaster() and closeMaster() do nothing in any other.
void LooperPedal::scheduleQuantized(QuantizedAction action) {
    const std::uint64_t g = ++_transportGeneration;
    const auto clock = this->clock();
    const auto engine = hostEngine();
    const Step step = action == QuantizedAction::beginMaster ? Step::beginMaster : Step::closeMaster;
    if (isSet(syncToBeat) && clock && engine) {
        schedule(Slot::transport, step, clock->nextBeat(), g);
        return;
    }
    // The 0 is only a filler: with `immediate` set, both functions read the time from now().
    if (action == QuantizedAction::beginMaster)
        beginMaster(0, true);
    else
        closeMaster(0, true);
}

// Puts a step in its slot and starts a routine that wakes twice: at beat - lead to post the
// stamps, and at the beat to bring the state up to date. A slot holds one step, so an earlier one
// is cancelled first. The routine holds the pedal weakly and thus does not keep it alive.
void LooperPedal::schedule(Slot slot, Step step, std::int64_t beat, std::uint64_t generation) {
    cancel(slot);
    const auto engine = hostEngine();
    platform::precondition(engine != nullptr, "LooperPedal: a step waits on the host engine");
    Pending& p = pending(slot);
    p.step = step;
    p.generation = generation;
    p.beat = beat;
    const std::int64_t lead = stampLead();
    // A beat this close gets its stamps now; the routine only brings the rest.
    if (beat - lead <= engine->currentTime()) postStamps(p);
    const std::weak_ptr<const brellin::Synthesizer> weak = weak_from_this();
    p.routine = std::make_unique<brellin::BrellinRoutine>([weak, slot, generation, beat, lead](brellin::BrellinRoutineContext& context) {
        const auto due = [weak, slot, generation](bool arrived) {
            // The routine only sends word; the pedal's state is touched on the main thread alone.
            platform::MainExecutor::current().post([weak, slot, generation, arrived] {
                if (const auto pedal = lockPedal(weak)) pedal->stepDue(slot, generation, arrived);
            });
        };
        context.waitUntilSampleTime(beat - lead);
        due(false);
        context.waitUntilSampleTime(beat);
        due(true);
    });
    p.routine->start(engine);
}

// By the time a message gets here its step may have been cancelled, replaced or overtaken. The
// slot must still hold a routine, and the message's generation must match both the slot's and the
// current one, or the message is dropped. If the first wake was missed, arrival posts the stamps
// before landing.
void LooperPedal::stepDue(Slot slot, std::uint64_t generation, bool arrived) {
    assertMainThread();
    Pending& p = pending(slot);
    if (!p.routine || p.generation != generation || generationOf(slot) != generation) return;
    if (!p.posted) postStamps(p);
    if (arrived) land(p);
}

// Posts the audio half of a step, once. `posted` is filled before the phase is looked at, so a
// step whose phase no longer fits sends nothing and is not tried again.
void LooperPedal::postStamps(Pending& p) {
    const auto engine = hostEngine();
    if (!engine || p.posted) return;
    // Never into the past: a step that comes too late for its beat moves,
    // whole, to the first sample not yet rendered. Should a block be
    // rendering from there right now, a switch it has already read takes its
    // stamp a segment later, and says where: the loop is measured by the take
    // recorder's (its loop length is set below, so it ends on the loop's last
    // frame whatever its stamp), the play head by its first stamp.
    const std::int64_t postedAt = engine->currentTime();
    // A beat at 48000 handled when the engine stands at 48256 is stamped at 48256, and so is the
    // rest of that step.
    const std::int64_t at = std::max(p.beat, postedAt);
    p.posted = StampedStep{.beat = p.beat, .postedAt = postedAt, .sampleTime = at};
    switch (p.step) {
        case Step::beginMaster:
            if (_phase != Phase::armedRecord || !hasMasterRecorder()) return;
            stampBegin(at, &p);
            _lastTransportStep = p.posted;
            return;
        case Step::closeMaster: {
            if (_phase != Phase::armedClose || !hasMasterRecorder()) return;
            write(*_masterRun, 0.0, at, &p);
            // A closed take goes straight on into overdubbing track A, except in reverse, where no
            // overdub runs. The choice is kept because reverse may change before the beat, and
            // land() compares it with what closeMaster() then decides.
            p.overdubPosted = isSet(reverse) ? std::nullopt : std::optional<int>(0);
            stampStart(p.overdubPosted, at, &p);
            // The take recorder ends on the loop's last frame by itself.
            setLoopLengths(std::clamp<std::int64_t>(at - _recordStartSample, 1, _frames));
            _lastTransportStep = p.posted;
            return;
        }
        case Step::cueStop:
            if (_phase == Phase::playing) stampStop(at, &p);
            return;
        case Step::flipReverse: {
            if (_phase != Phase::playing) return;
            // The flag itself flips only when the step lands, so the direction to come is the
            // opposite of the present one.
            const bool reversed = !isSet(reverse);
            stampDirection(reversed, at, &p);
            // No overdub runs while reversed, whichever starts before the beat.
            if (reversed) stampGates(std::nullopt, at, &p);
            return;
        }
    }
}

// Says where a step really took hold: the sample its first stamp applied on if that is known, else
// the sample it was posted for, else the beat it was meant for.
std::int64_t LooperPedal::appliedSample(const Pending& p) {
    if (!p.stamps.empty()) {
        const auto& [target, ticket] = p.stamps.front();
        const StampedSwitch::Outcome outcome = target->outcome(ticket);
        if (outcome.state == StampedSwitch::Outcome::State::applied) return outcome.sampleTime;
    }
    return p.posted ? p.posted->sampleTime : p.beat;
}

// Brings the state up to what the audio has done. The functions called here get `immediate` as
// false, since the stamps are out already and a second set would restart or flip the loop again.
void LooperPedal::land(Pending& p) {
    // A close is where its stamps were posted for: the take recorder ends
    // there by the loop length set then, whatever became of its run stamp.
    const std::int64_t t = p.step == Step::closeMaster && p.posted ? p.posted->sampleTime : appliedSample(p);
    // Copied out because the slot is emptied before the step runs; `p` tells nothing about it
    // afterwards.
    const Step step = p.step;
    const std::uint64_t g = p.generation;
    const std::optional<int> overdubPosted = p.overdubPosted;
    // Done with: its stamps stay where they applied.
    if (p.routine) p.routine->stop();
    p = Pending{};
    switch (step) {
        case Step::beginMaster: beginMaster(t, false); return;
        case Step::closeMaster:
            closeMaster(t, false);
            // Reverse flipped between the post and the beat: the gates follow the step's own choice now.
            if (_phase == Phase::playing && _overdubbingTrack != overdubPosted) applyOverdubGates(immediately);
            return;
        case Step::cueStop: finishCueStop(g); return;
        case Step::flipReverse:
            // A flip overtaken by a newer reverse press, or landing after playback ended, must not
            // turn the flag.
            if (_reverseGeneration == g && _phase == Phase::playing) flipReverse(t, false);
            return;
    }
}

// Takes a waiting step out of its slot. If the render has already applied one of its stamps, the
// step has happened and is landed instead, so the state does not fall behind the audio. Landing
// can change the phase, so callers have to look at it again afterwards.
void LooperPedal::cancel(Slot slot) {
    Pending& p = pending(slot);
    if (!p.routine) return;
    const bool applied = std::any_of(p.stamps.begin(), p.stamps.end(), [](const auto& stamp) {
        return stamp.first->outcome(stamp.second).state == StampedSwitch::Outcome::State::applied;
    });
    // Only a step of the current generation may land, which is why stopPlayback() and
    // toggleReverse() cancel first and raise the counter after.
    if (applied && p.generation == generationOf(slot)) {
        land(p);
        return;
    }
    withdraw(p);
    p.routine->stop();
    p = Pending{};
}

void LooperPedal::withdraw(Pending& p) {
    for (const auto& [target, ticket] : p.stamps) target->withdraw(ticket);
    p.stamps.clear();
}

// Empty when nothing waits in that slot; the routine is the mark of an occupied one.
std::optional<LooperPedal::WaitingStepState> LooperPedal::waitingStep(WaitingStep which) const {
    const Pending& p = _pending[static_cast<std::size_t>(which)];
    if (!p.routine) return std::nullopt;
    return WaitingStepState{.beat = p.beat, .posted = p.posted};
}

std::int64_t LooperPedal::stampLead() const {
    const auto engine = hostEngine();
    if (!engine) return 0;
    // The longer of the two wins. At 48000 Hz a quarter of a second is 12000 samples: with blocks
    // of 512, four blocks are only 2048 and the lead is 12000, while blocks of 4096 make it 16384.
    return std::max<std::int64_t>(leadBlocks * static_cast<std::int64_t>(engine->blockSize()),
                                  std::llround(leadSeconds * engine->sampleRate()));
}

// ---- Transport -----------------------------------------------------------------

void LooperPedal::pressLoop() {
    assertMainThread();
    // The presses lead from clear through armedRecord, recordingMaster and armedClose to playing.
    // In an armed phase a press does nothing, so a double press cannot schedule the same step
    // twice.
    switch (_phase) {
        case Phase::clear:
            _selectedTrack = 0;
            applyOverdubGates(immediately);
            // Set before scheduling: without sync, beginMaster() runs inside the call below and
            // moves the phase on to recordingMaster at once.
            _phase = Phase::armedRecord;
            resetIndicator.set(1.0);
            scheduleQuantized(QuantizedAction::beginMaster);
            return;
        case Phase::recordingMaster:
            _phase = Phase::armedClose;
            resetIndicator.set(1.0);
            scheduleQuantized(QuantizedAction::closeMaster);
            return;
        case Phase::playing: toggleOverdub(); return;
        case Phase::stopped:
            if (_masterLength < 1) return;
            ++_transportGeneration;
            // A stopped loop starts again from its first frame without an overdub, and does not
            // wait for a beat even with sync on.
            startPlayback(std::nullopt, now(), true);
            return;
        case Phase::armedRecord:
        case Phase::armedClose: return;
    }
}

// `t` is the sample the take began on; closeMaster() measures the loop from it. An immediate start
// replaces it with the engine's present time.
void LooperPedal::beginMaster(std::int64_t t, bool immediate) {
    if (_phase != Phase::armedRecord || !hasMasterRecorder()) return;
    if (immediate) {
        t = now();
        stampBegin(immediately, nullptr);
    }
    _recordStartSample = t;
    _phase = Phase::recordingMaster;
    resetIndicator.set(1.0);
}

void LooperPedal::closeMaster(std::int64_t t, bool immediate) {
    if (_phase != Phase::armedClose || !hasMasterRecorder() || !hasTrackBuffers()) return;
    if (immediate) write(*_masterRun, 0.0, immediately, nullptr);
    if (immediate) t = now();
    const auto clock = this->clock();
    // A take closed on a beat is measured between its two samples. One closed at once, or without
    // a clock, has no exact end sample, so the recorder's own count of frames decides and no
    // number of beats is given.
    if (!clock || immediate) {
        // Every side's take began and ended on the same samples. A take no
        // block has reached yet holds no frame, whatever an earlier one left.
        const auto& master = *_tracks.all().front().masterRecorder;
        // At least 1, since the length is divided by later; a take that was closed before any
        // frame came in gives a loop of one frame.
        _masterLength = std::max<std::int64_t>(1, master.resetPending() ? 0 : master.writePosition());
        _masterBeats = 0.0;
    } else {
        // Never beyond the tracks: that is all the players play.
        _masterLength = std::clamp<std::int64_t>(t - _recordStartSample, 1, _frames);
        // Found as the distance between beats 0 and 1. At 24000 samples per beat, a take of 96100
        // frames is 4.004 beats long and is noted as 4; the length itself stays 96100.
        const double samplesPerBeat = static_cast<double>(clock->sampleTime(1.0) - clock->sampleTime(0.0));
        _masterBeats = samplesPerBeat > 0.0 ? std::round(static_cast<double>(_masterLength) / samplesPerBeat) : 0.0;
    }
    setLoopLengths(_masterLength);
    _trackHasContent[0] = true;
    startPlayback(isSet(reverse) ? std::nullopt : std::optional<int>(0), t, immediate);
}

// With `immediate` false the stamps are out already and only the state follows. The play head is
// anchored at position 0 on sample t, and _playStartSample is kept as well because the cue stop
// counts whole passes from it.
void LooperPedal::startPlayback(std::optional<int> track, std::int64_t t, bool immediate) {
    if (immediate) stampStart(track, immediately, nullptr);
    _playStartSample = t;
    _playHeadAnchor01 = 0.0;
    _playHeadAnchorSample = t;
    isPlaying.set(1.0);
    stoppedIndicator.set(0.0);
    _overdubbingTrack = track;
    if (track) _trackHasContent[static_cast<std::size_t>(*track)] = true;
    overdubIndicator.set(_overdubbingTrack ? 1.0 : 0.0);
    playTrigger.set(1.0);
    _phase = Phase::playing;
    resetIndicator.set(1.0);
}

void LooperPedal::toggleOverdub() {
    if (_phase != Phase::playing) return;
    // Pressing on the track that is overdubbing ends the overdub; with another track or none
    // running, it goes to the selected one. In reverse an overdub can be ended but not begun.
    if (_overdubbingTrack && *_overdubbingTrack == _selectedTrack) {
        _overdubbingTrack.reset();
    } else {
        if (isSet(reverse)) return;
        _overdubbingTrack = _selectedTrack;
        _trackHasContent[static_cast<std::size_t>(_selectedTrack)] = true;
    }
    applyOverdubGates(immediately);
}

// Makes the gates and the indicator follow _overdubbingTrack, so set that first.
void LooperPedal::applyOverdubGates(std::int64_t at) {
    stampGates(_overdubbingTrack, at, nullptr);
    overdubIndicator.set(_overdubbingTrack ? 1.0 : 0.0);
}

void LooperPedal::stopPlayback() {
    assertMainThread();
    if (_phase != Phase::playing) return;
    // This may land a cue stop the render has already made, which enters the stopped phase from
    // here; hence the second look at the phase below.
    cancel(Slot::cueStop);
    cancel(Slot::reverse);
    if (_phase != Phase::playing) return;  // a cue stop the render had already made
    ++_transportGeneration;
    stampStop(immediately, nullptr);
    enterStopped();
}

// Changes state only; the audio was stopped by whoever calls this. The loop length and the tracks'
// contents stay, so the next press can play the loop again.
void LooperPedal::enterStopped() {
    cueStopArmed.set(0.0);
    _overdubbingTrack.reset();
    overdubIndicator.set(0.0);
    isPlaying.set(0.0);
    playTrigger.set(0.0);
    stoppedIndicator.set(1.0);
    _phase = Phase::stopped;
    resetIndicator.set(1.0);
}

void LooperPedal::toggleStopAtLoopEnd() {
    assertMainThread();
    // A second press calls the cued stop off. If the audio has already stopped, cancel() lands the
    // step and the pedal ends up stopped after all.
    if (isSet(cueStopArmed)) {
        cancel(Slot::cueStop);
        cueStopArmed.set(0.0);
        ++_transportGeneration;
        return;
    }
    if (_phase != Phase::playing || _masterLength <= 0) return;
    const std::uint64_t g = ++_transportGeneration;
    const auto engine = hostEngine();
    if (!engine) {
        stopPlayback();
        return;
    }
    const std::int64_t elapsed = std::max<std::int64_t>(0, engine->currentTime() - _playStartSample);
    // Finds the end of the pass now playing. With a start at 500, a length of 1000 and the time at
    // 3200, 2700 samples have gone by, which is the third pass, so the stop falls on 500 + 3 x
    // 1000 = 3500. Exactly on a boundary, at 2500, it also gives 3500: a full pass more.
    const std::int64_t passes = elapsed / _masterLength + 1;
    const std::int64_t end = _playStartSample + _masterLength * passes;
    cueStopArmed.set(1.0);
    schedule(Slot::cueStop, Step::cueStop, end, g);
}

void LooperPedal::finishCueStop(std::uint64_t generation) {
    if (_transportGeneration != generation || _phase != Phase::playing) return;
    // Its stamps stopped the audio at the pass's end already.
    enterStopped();
}

void LooperPedal::toggleReverse() {
    assertMainThread();
    // Only one flip waits at a time. The earlier one is withdrawn, or landed if the render has
    // taken it, before this press is dealt with.
    cancel(Slot::reverse);
    if (_phase == Phase::playing) {
        const std::uint64_t g = ++_reverseGeneration;
        const auto clock = this->clock();
        const auto engine = hostEngine();
        if (isSet(syncToBeat) && clock && engine) {
            schedule(Slot::reverse, Step::flipReverse, clock->nextBeat(), g);
            return;
        }
    }
    // Without an engine no time passes, so the anchor's own sample is used and the play head stays
    // where it was.
    flipReverse(hostEngine() ? now() : _playHeadAnchorSample, true);
}

void LooperPedal::flipReverse(std::int64_t t, bool immediate) {
    const bool wasReversed = isSet(reverse);
    // Has to come before the reverse flag changes and the anchor sample moves, because
    // playheadFraction() uses both; later, the way covered so far would be counted in the wrong
    // direction.
    _playHeadAnchor01 = playheadFraction(t);
    _playHeadAnchorSample = t;
    reverse.set(wasReversed ? 0.0 : 1.0);
    // There is no direction switch before the first build; the flag can still be flipped then.
    if (immediate && _direction) stampDirection(!wasReversed, immediately, nullptr);
    if (!wasReversed && _overdubbingTrack) {
        _overdubbingTrack.reset();
        // Stamped with the flip already when it waited for a beat.
        if (immediate) applyOverdubGates(immediately);
        overdubIndicator.set(0.0);
    }
}

// Works out the play head from 0 up to 1 by counting from the anchor. With a length of 1000 and an
// anchor of 0.2, 900 samples later gives 1.1 and so 0.1 when running forward; in reverse it gives
// -0.7, which wraps to 0.3.
double LooperPedal::playheadFraction(std::int64_t s) const {
    if (_masterLength <= 0) return 0.0;
    double d = static_cast<double>(s - _playHeadAnchorSample);
    if (isSet(reverse)) d = -d;
    double x = d / static_cast<double>(_masterLength) + _playHeadAnchor01;
    x -= std::trunc(x);
    return x < 0.0 ? x + 1.0 : x;
}

// Works only while a loop is playing or stopped, as the first take belongs to track A. Changing
// the track ends a running overdub; it does not carry over to the new one.
void LooperPedal::selectTrack(int track) {
    assertMainThread();
    if (track < 0 || track >= trackCount || track == _selectedTrack || !hasTrackBuffers()) return;
    if (_phase != Phase::playing && _phase != Phase::stopped) return;
    _overdubbingTrack.reset();
    _selectedTrack = track;
    applyOverdubGates(immediately);
}

// A muted track goes on playing and can still be recorded; only its gain falls. The gate is shared
// by the sides, so they mute together.
void LooperPedal::toggleTrackMute(int track) {
    assertMainThread();
    if (track < 0 || static_cast<std::size_t>(track) >= _trackMuted.size() ||
        static_cast<std::size_t>(track) >= _muteGates.size())
        return;
    const auto i = static_cast<std::size_t>(track);
    _trackMuted[i] = !_trackMuted[i];
    _muteGates[i]->setValue(_trackMuted[i] ? 0.0 : 1.0);
}

void LooperPedal::tapTrack(int track) {
    assertMainThread();
    if (track < 0 || track >= trackCount || !hasTrackBuffers()) return;
    // The first tap selects a track, and a further tap mutes or unmutes it once it has content. A
    // tap on a selected but empty track does nothing, because selectTrack() returns when the track
    // is already selected.
    if (track == _selectedTrack && trackHasContent(track))
        toggleTrackMute(track);
    else
        selectTrack(track);
}

void LooperPedal::cycleSyncMode() {
    assertMainThread();
    syncToBeat.set(syncToTempoSwitch().nextValue(syncToBeat.value()));
}

// Returns audio and state to empty from any phase. Waiting steps go first, with their stamps, so
// none can start something afterwards; then recorders and switches are put back, and only then are
// the buffers blanked.
void LooperPedal::resetLoop() {
    assertMainThread();
    for (Pending& p : _pending) {
        // Withdrawn outright and not passed through cancel(), which could land the step and carry
        // on with a transport that is being reset.
        withdraw(p);
        if (p.routine) p.routine->stop();
        p = Pending{};
    }
    ++_transportGeneration;
    for (const LoopTrack& track : _tracks.all()) {
        if (track.masterRecorder) track.masterRecorder->reset();
        track.overdubRecorder->reset();
    }
    // What waits on the switches is withdrawn with them.
    if (_masterRun) {
        _masterRun->set(0.0);
        _playing->set(0.0);
        _direction->set(1.0);
        for (const auto& gate : _overdubGates) gate->set(0.0);
    }
    _tracks.erase(hostEngine());
    // The sizes are kept: they are 0 before the first build and one entry per track after it.
    _trackHasContent.assign(_trackHasContent.size(), false);
    _trackMuted.assign(_trackMuted.size(), false);
    for (const auto& mute : _muteGates) mute->setValue(1.0);
    returnToClear();
}

// Resets the state shared by a new build and a reset, without touching the switches. It also drops
// the notice, so a notice has to be set after this has run.
void LooperPedal::returnToClear() {
    _selectedTrack = 0;
    _overdubbingTrack.reset();
    _masterLength = 0;
    _masterBeats = 0.0;
    isPlaying.set(0.0);
    loopOn.set(1.0);
    reverse.set(0.0);
    playTrigger.set(0.0);
    stoppedIndicator.set(0.0);
    cueStopArmed.set(0.0);
    overdubIndicator.set(0.0);
    _noticeText.reset();
    _noticeExpiry.reset();
    _phase = Phase::clear;
    resetIndicator.set(0.0);
}

// An empty looper has nothing to lose, so it stays silent. This also keeps a second event, such as
// a teardown right after an engine stop, from replacing the first notice.
void LooperPedal::resetWithNotice(const std::string& reason) {
    if (_phase == Phase::clear) return;
    resetLoop();
    _noticeText = "Looper reset \u2014 " + reason + ".";
    _noticeExpiry = _wallClock->now().secondsSince1970 + noticeSeconds;
    brellin::BrellinMessageCenter::shared().post(brellin::BrellinMessageTier::info, *_noticeText, displayName());
}

void LooperPedal::engineDidStop() {
    assertMainThread();
    resetWithNotice("engine stopped");
}

void LooperPedal::rigWillTeardown() {
    assertMainThread();
    resetWithNotice("rig changed");
}

// ---- Read-only state -----------------------------------------------------------

bool LooperPedal::trackHasContent(int track) const {
    // The list is empty before the first build; any index then gives false, as does one out of
    // range.
    return track >= 0 && static_cast<std::size_t>(track) < _trackHasContent.size() &&
           _trackHasContent[static_cast<std::size_t>(track)];
}

bool LooperPedal::isTrackMuted(int track) const {
    return track >= 0 && static_cast<std::size_t>(track) < _trackMuted.size() &&
           _trackMuted[static_cast<std::size_t>(track)];
}

bool LooperPedal::isStopAtLoopEndArmed() const { return isSet(cueStopArmed); }

double LooperPedal::loopLengthSeconds() const { return static_cast<double>(_masterLength) / sampleRate(); }

// Empty unless a loop is playing on an engine, so that a display can tell "no position" from
// position 0.
std::optional<double> LooperPedal::playbackPosition01() const {
    if (_phase != Phase::playing || _masterLength <= 0 || !hostEngine()) return std::nullopt;
    return playheadFraction(now());
}

std::string LooperPedal::trackLabel(int track) {
    // Track 2 is "C"; anything outside 0 to 7 is "?".
    if (track < 0 || track > 7) return "?";
    return std::string(1, static_cast<char>('A' + track));
}

std::string LooperPedal::stateDescription() const {
    // No timer clears the notice. Its age is checked each time the text is asked for, and once it
    // is too old the phase is described again.
    if (_noticeText && _noticeExpiry && _wallClock->now().secondsSince1970 < *_noticeExpiry) return *_noticeText;
    switch (_phase) {
        case Phase::clear: return "Empty \u2014 record track A";
        case Phase::armedRecord: return "Waiting for beat\u2026";
        case Phase::recordingMaster: return "Recording A";
        case Phase::armedClose: return "Closing loop\u2026";
        case Phase::stopped: return "Stopped";
        case Phase::playing: {
            std::string text = _overdubbingTrack ? "Overdubbing " + trackLabel(*_overdubbingTrack) : "Playing";
            if (isStopAtLoopEndArmed()) text += " \u00b7 stop at end";
            return text;
        }
    }
    return {};
}

}  // namespace fuzzmoor

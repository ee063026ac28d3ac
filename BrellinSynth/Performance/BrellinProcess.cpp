/*
 * Runs a process on the engine, one play at a time: a group with a route synth on a private bus, a
 * body task and, when recording, a stem writer. An atomic state goes from idle to playing, perhaps
 * releasing, then killed and back to idle. `play` builds everything on the main thread, and a
 * watcher on the engine's utility queue polls the envelope for its end. Whoever moves the state to
 * killed, the watcher or a kill, posts the one teardown to the main thread. That frees the group
 * first and only then closes the stem, gives back the bus and allows the next play.
 */
#include "BrellinSynth/Performance/BrellinProcess.h"

#include "BrellinSynth/AudioFiles/RF64Writer.h"
#include "BrellinSynth/Binding/EngineAddError.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/NodePosition.h"
#include "BrellinSynth/Generators/Disk/DiskOut.h"
#include "BrellinSynth/Generators/Envelopes/EnvelopeGen.h"
#include "BrellinSynth/Messaging/BrellinMessageCenter.h"
#include "BrellinSynth/Performance/BrellinProcessContext.h"
#include "BrellinSynth/Performance/BrellinProcessError.h"
#include "BrellinSynth/Performance/DiskOutPassthroughSynth.h"
#include "BrellinSynth/Performance/EngineRetry.h"
#include "BrellinSynth/Performance/ProcessRouteSynth.h"
#include "Platform/ErrorText.h"
#include "Platform/Log.h"
#include "Platform/MainExecutor.h"
#include "Platform/SerialQueue.h"
#include "Platform/WallClock.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <system_error>
#include <utility>

using namespace std::chrono_literals;

namespace brellin {
namespace {

// The end of the envelope is polled, not signalled, so the teardown trails it by up to a period,
// the leeway and the hop to the main thread.
constexpr platform::Nanoseconds watcherPeriod = 10ms;
constexpr platform::Nanoseconds watcherLeeway = 5ms;
std::string prefixed(const std::string& id, const std::string& text) {
    return "[BrellinProcess '" + id + "'] " + text;
}

std::string freeRefusedLine(const std::string& id) {
    return prefixed(id, "Warning: the engine has refused to free the group for 1 s; still trying");
}

}  // namespace

BrellinProcess::BrellinProcess(Parameters parameters) : _p(std::move(parameters)) {
    if (_p.numChannels < 1) {
        throw std::invalid_argument("numChannels: a process needs at least one channel");
    }
    if (_p.procOut.kind() == ValidBus::Kind::control) {
        throw std::invalid_argument("procOut: a process writes to audio buses, not a control bus");
    }
    _procOut = _p.procOut.index();
    if (!_p.wallClock) {
        _p.wallClock = std::make_shared<platform::SystemWallClock>();
    }
}

BrellinProcess::~BrellinProcess() {
    _watcher.cancel();
    auto engine = _engine.lock();
    // Nothing to give back: the process never played, its last play was fully torn down, or
    // killLeavingGroup handed everything over.
    if (!engine || (!_group && !_bus && !_diskOut)) {
        return;
    }
    // The group may still render into the buses: give them back only after
    // the engine has taken the free.
    platform::MainExecutor::current().post([weakEngine = _engine, group = _group, addedAt = _addTime, bus = _bus,
                                            diskOut = _diskOut, body = _bodyTask, id = _p.id]() mutable {
        // The job works on copies because the process is gone when it runs; a weak pointer to it
        // would already be empty here.
        body.cancel();
        freeGroupThen(weakEngine, std::move(group), addedAt, freeRefusedLine(id), [weakEngine, bus, diskOut] {
            if (diskOut) diskOut->close();
            auto engine = weakEngine.lock();
            if (engine && bus) engine->busAllocator().releaseAudioBus(*bus);
        });
    });
}

// A compare-and-swap: when the watcher and a kill race for the same change, exactly one gets true,
// and the loser changes nothing. This is what keeps the teardown to one per play.
bool BrellinProcess::exchange(State from, State to) {
    auto expected = static_cast<std::uint8_t>(from);
    return _state.compare_exchange_strong(expected, static_cast<std::uint8_t>(to), std::memory_order_acq_rel);
}

bool BrellinProcess::isRunning() const {
    // Read once, so both tests see the same value. A killed process does not count as running, yet
    // it cannot be played until its teardown has set it back to idle.
    const State s = state();
    return s == State::playing || s == State::releasing;
}

void BrellinProcess::play(const std::shared_ptr<SynthesisEngine>& engine, const std::shared_ptr<Group>& group,
                          std::optional<std::int64_t> at) {
    // A play that is not over, its teardown included, makes this call a silent no-op.
    if (!exchange(State::idle, State::playing)) {
        return;
    }
    _engine = engine;
    const double wallNow = _p.wallClock->now().secondsSince1970;
    const std::int64_t now = engine->currentTime();
    const std::int64_t startTime = at.value_or(now);
    // The nodes cannot start in the past: asked for sample 1000 when the engine is at 1480, they
    // are added for 1480. `startTime` keeps the 1000, which the stem's name is made from.
    const std::int64_t addTime = std::max(startTime, now);
    _addTime = addTime;
    const std::int64_t playIndex = _playIndex++;

    // The target first: a refused play must not hold a bus.
    const auto& target = _p.target;
    const BrellinProcess* neighbour = target.process().get();
    if (neighbour != nullptr && neighbour->_claim.listID != _claim.listID) {
        _state.store(static_cast<std::uint8_t>(State::idle));
        throw BrellinProcessError::crossEventListTarget();
    }

    try {
        _bus = engine->busAllocator().allocateAudioBus(_p.numChannels);
    } catch (const std::exception& error) {
        platform::logLine("[BrellinProcess] Bus allocation failed for '" + _p.id + "': " + error.what());
        _state.store(static_cast<std::uint8_t>(State::idle));
        throw BrellinProcessError::busAllocationFailed(static_cast<int>(_p.numChannels), error.what());
    }
    _group = std::make_shared<Group>();

    NodePosition position = NodePosition::tail(group);
    switch (target.kind()) {
        case BrellinProcessTarget::Kind::head: position = NodePosition::head(group); break;
        case BrellinProcessTarget::Kind::tail: break;
        case BrellinProcessTarget::Kind::before:
        case BrellinProcessTarget::Kind::after:
            // A neighbour that is not on the engine has no group to stand next to, so this play
            // falls back to the tail of the list's group.
            if (neighbour != nullptr && neighbour->_group) {
                position = target.kind() == BrellinProcessTarget::Kind::before
                               ? NodePosition::before(neighbour->_group)
                               : NodePosition::after(neighbour->_group);
            }
            break;
    }
    engine->add(_group, position, addTime);

    _routeSynth = std::make_shared<ProcessRouteSynth>(_p.envelope, _p.amp, _p.ampLag, _bus->index, _p.numChannels,
                                                      _procOut);
    engine->add(_routeSynth, NodePosition::tail(_group), addTime);

    if (_recordingConfig) {
        startRecording(*_recordingConfig, *engine, startTime, addTime, playIndex);
    }

    BrellinProcessContext::Setup setup;
    setup.engine = engine;
    setup.group = _group;
    setup.routeBus = *_bus;
    setup.playDate = platform::MainExecutor::current().clock()->now();
    setup.wallClock = _p.wallClock;
    setup.startStamp = wallNow;
    setup.eventListStart = _claim.startProvider ? _claim.startProvider() : std::nullopt;
    setup.eventList = _claim.owner;
    // Weak, because the process owns the context: a strong pointer would make a cycle and neither
    // would be destroyed.
    setup.process = weak_from_this();
    setup.startSampleTime = addTime;
    _context = std::make_shared<BrellinProcessContext>(std::move(setup));

    if (_p.body) {
        _bodyTask = platform::MainTask::start(_p.body, _context);
    }
    startWatcher(*engine);
}

// Plays outside a list, in the engine's main group and at once. Failures are not thrown but posted
// as messages; the text is built here, while the exception still exists.
void BrellinProcess::play(const std::shared_ptr<SynthesisEngine>& engine) {
    try {
        play(engine, engine->mainGroup(), std::nullopt);
    } catch (const std::exception& error) {
        platform::MainExecutor::current().post([text = "BrellinProcess '" + _p.id + "' play failed: " + error.what()] {
            BrellinMessageCenter::shared().post(BrellinMessageTier::error, text, "BrellinProcess.play");
        });
    }
}

// A failure in here is only logged: the play goes on without its stem. The file name is claimed
// before the synth is made, since the synth needs the final path.
void BrellinProcess::startRecording(const ProcessRecordingConfig& config, SynthesisEngine& engine,
                                    std::int64_t startTime, std::int64_t addTime, std::int64_t playIndex) {
    std::error_code made;
    std::filesystem::create_directories(config.directory, made);
    if (made) {
        platform::logLine(prefixed(_p.id, "Could not create recording directory: " + made.message()));
        return;
    }
    const auto listStart =
        _claim.startSampleTimeProvider ? _claim.startSampleTimeProvider() : std::optional<std::int64_t>{};
    const std::string name =
        stemFileName(config, stemOffsetSeconds(startTime, listStart, config.sampleRate), _p.id, playIndex);
    std::filesystem::path file;
    try {
        file = claimStemFile(config.directory, name);
    } catch (const std::exception& error) {
        platform::logLine(prefixed(_p.id, std::string("DiskOut.Audio init failed: ") + error.what()));
        return;
    }
    if (file.filename() != name) {
        platform::logLine(prefixed(_p.id, "Stem name taken, writing " + file.filename().string()));
    }

    auto synth = std::make_shared<DiskOutPassthroughSynth>(DiskOutPassthroughSynth::Stem{
        .routeBus = _bus->index,
        .numChannels = _p.numChannels,
        .file = file,
        .sampleRate = config.sampleRate,
        .format = config.format});
    _diskOutSynth = synth;
    try {
        engine.add(synth, NodePosition::tail(_group), addTime);
    } catch (const EngineAddError& error) {
        bool recorderFailed = false;
        std::string text = error.what();
        // The engine wraps what the recorder threw, so it is rethrown to learn its type. Any other
        // cause keeps the engine's own text and is logged as a failed add.
        if (error.kind() == EngineAddError::Kind::rebuildFailed && error.underlying()) {
            try {
                std::rethrow_exception(error.underlying());
            } catch (const DiskOutError& cause) {
                recorderFailed = true;
                text = cause.what();
            } catch (const RF64WriterError& cause) {
                recorderFailed = true;
                text = cause.what();
            } catch (...) {
            }
        }
        platform::logLine(prefixed(_p.id, (recorderFailed ? "DiskOut.Audio init failed: " : "DiskOut synth add failed: ") + text));
    }
    _diskOut = synth->recorder();
    if (!_diskOut) {
        // Nothing will write the claimed name: leave no empty file behind.
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
}

void BrellinProcess::startWatcher(SynthesisEngine& engine) {
    // Both captured here, on the main thread, after the add built the
    // generator: the tick reads nothing the main thread writes.
    std::weak_ptr<EnvelopeGen::Audio> envelope = _routeSynth->envelopeGenerator();
    std::weak_ptr<BrellinProcess> weakSelf = weak_from_this();
    // The job holds the process and the generator weakly: the process owns this timer, and a
    // strong pointer would keep it alive for as long as the timer repeats.
    _watcher = engine.utilityQueue().scheduleRepeating(
        watcherPeriod, watcherPeriod,
        [envelope, weakSelf] {
            auto self = weakSelf.lock();
            auto generator = envelope.lock();
            if (!self || !generator || !generator->isDone()) return;
            // Covers an envelope that ends by itself as well as one that was released. After a
            // kill both exchanges fail, so no second teardown is posted.
            if (self->exchange(State::playing, State::killed) || self->exchange(State::releasing, State::killed)) {
                self->postTeardown();
            }
        },
        watcherLeeway);
}

void BrellinProcess::release(std::optional<double> reltime) {
    if (state() != State::playing) {
        return;
    }
    // Checked before any exchange, so that a refused release never stores
    // over a kill the watcher made meanwhile.
    const auto releaseNode = _p.envelope.releaseNode();
    if (!releaseNode) {
        platform::logLine(prefixed(_p.id, "release() ignored: envelope has no releaseNode."));
        return;
    }
    if (!exchange(State::playing, State::releasing)) {
        return;
    }
    // A one-segment envelope replaces the release stage. With levels 0, 1, 0.6, 0, a release node
    // of 2 and a `reltime` of 0.5, it falls in a line from 0.6 to 0 in half a second; 0.6 is the
    // level as written, not the one sounding. Zero, a negative time or none keeps the envelope's
    // own release.
    if (reltime && *reltime > 0.0 && _routeSynth && _routeSynth->envelopeGenerator()) {
        const double level = _p.envelope.levels()[static_cast<std::size_t>(*releaseNode)];
        _routeSynth->envelopeGenerator()->setEnvelope(
            Envelope(Envelope::Breakpoints{.levels = {level, 0.0}, .durations = {*reltime}, .curves = {EnvelopeCurve::lin}}));
    }
    if (_p.onRelease && _context) {
        // Posted, so the callback runs after this method has returned and the gate is closed; the
        // captured context stays alive until then.
        platform::MainExecutor::current().post([onRelease = _p.onRelease, context = _context] { onRelease(context); });
    }
    if (_routeSynth) {
        _routeSynth->gate().set(0.0);
    }
}

// Cuts the sound without the release stage. On an idle or already killed process both exchanges
// fail and nothing happens.
void BrellinProcess::kill() {
    if (exchange(State::playing, State::killed) || exchange(State::releasing, State::killed)) {
        postTeardown();
    }
}

// Kills the play but leaves its group on the engine for the caller, who has to free the group
// around it and only then call `giveBack`. With `_group`, `_bus` and `_diskOut` emptied, the
// posted teardown ends the body and the watcher without freeing or releasing any of these itself.
std::optional<BrellinProcess::LeftPlay> BrellinProcess::killLeavingGroup() {
    if (!exchange(State::playing, State::killed) && !exchange(State::releasing, State::killed)) {
        return std::nullopt;
    }
    // The teardown is only posted: nothing of the play has been given back yet.
    LeftPlay left;
    left.bus = std::exchange(_bus, std::nullopt);
    left.recorder = std::exchange(_diskOut, nullptr);
    left.recorderSynth = std::exchange(_diskOutSynth, nullptr);
    _group.reset();
    postTeardown();
    return left;
}

// Each member is emptied as it is given back, so a second call does nothing. With no engine the
// bus is merely forgotten.
void BrellinProcess::LeftPlay::giveBack(SynthesisEngine* engine) {
    recorderSynth.reset();
    if (auto stem = std::exchange(recorder, nullptr)) stem->close();
    if (bus && engine != nullptr) engine->busAllocator().releaseAudioBus(*bus);
    bus.reset();
}

void BrellinProcess::postTeardown() {
    if (_engine.expired()) {
        return;
    }
    // The watcher calls this from the utility queue, while the teardown touches members that
    // belong to the main thread.
    platform::MainExecutor::current().post([weakSelf = weak_from_this()] {
        auto self = weakSelf.lock();
        if (!self) return;
        if (auto engine = self->_engine.lock()) self->teardown(engine);
    });
}

void BrellinProcess::teardown(const std::shared_ptr<SynthesisEngine>& engine) {
    _bodyTask.cancel();
    _bodyTask = {};
    _watcher.cancel();
    _watcher = {};
    if (_context) {
        _context->markEnded();
    }
    // Runs once the group's free is settled: a bus released earlier could go to another play while
    // this group still writes to it.
    auto finish = [weakSelf = weak_from_this(), weakEngine = std::weak_ptr<SynthesisEngine>(engine)] {
        auto self = weakSelf.lock();
        if (!self) return;
        self->_diskOutSynth.reset();
        if (auto diskOut = std::exchange(self->_diskOut, nullptr)) diskOut->close();
        if (self->_bus) {
            if (auto engine = weakEngine.lock()) engine->busAllocator().releaseAudioBus(*self->_bus);
            self->_bus.reset();
        }
        self->_routeSynth.reset();
        self->_context.reset();
        // Idle is stored before the callback and after the last member is cleared, so `onFinished`
        // may start the process again.
        self->_state.store(static_cast<std::uint8_t>(State::idle));
        if (self->_p.onFinished) self->_p.onFinished();
    };
    // `_group` is empty from here on, before the free is done, so a process placed before or after
    // this one goes to the tail instead.
    freeGroupThen(engine, std::exchange(_group, nullptr), _addTime, freeRefusedLine(_p.id), std::move(finish));
}

double BrellinProcess::amp() const {
    return _routeSynth ? _routeSynth->amp().value() : _p.amp;
}

// While the route synth exists the value goes to it alone, so the next play starts at `_p.amp`
// again; at rest it sets that starting value.
void BrellinProcess::setAmp(double amp) {
    if (_routeSynth) {
        _routeSynth->amp().set(amp);
    } else {
        _p.amp = amp;
    }
}

}  // namespace brellin

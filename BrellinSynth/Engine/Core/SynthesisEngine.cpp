/*
 * Runs the audio engine from both sides: the control thread binds and prepares synthesizers and
 * submits timed events, and processBlock on the render applies them and produces one block of
 * samples. While no render runs, an event that is due with nothing waiting ahead of it is applied
 * directly; otherwise it goes through the pending queue. References the render lets go of travel
 * through the free queue to a worker, so that destructors need not run in the render. The node
 * tree mirror follows the control side's requests, and the real tree follows the events.
 * Everything the render reads must be ready before the driver starts.
 */
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"

#include "BrellinSynth/Binding/EngineAddError.h"
#include "BrellinSynth/Binding/EngineLifecycleCoordinator.h"
#include "BrellinSynth/Graph/DoneActionWatchable.h"
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/NodeTreeMirror.h"
#include "BrellinSynth/Binding/OfflineEngineMarker.h"
#include "BrellinSynth/Engine/Nodes/ParallelGroup.h"
#include "BrellinSynth/Engine/Nodes/PreparedNode.h"
#include "BrellinSynth/Scope/ScopeCapture.h"
#include "BrellinSynth/Buffers/SharedTables.h"
#include "BrellinSynth/Engine/Nodes/SubtreeRelease.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Core/SynthesisEngineConfigError.h"
#include "BrellinSynth/Engine/Core/TriggerListener.h"
#include "Platform/FlushToZero.h"
#include "Platform/ForkJoinPool.h"
#include "Platform/Log.h"
#include "Platform/MainExecutor.h"
#include "Platform/NumberText.h"
#include "Platform/Precondition.h"
#include "Platform/Vector.h"
#include "Platform/SerialQueue.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <utility>

// g++ 12 cannot see that a moved std::variant only touches its active
// alternative and reports the others as maybe uninitialized wherever a
// ScheduledEvent is moved into a queue slot or list. A known false positive.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace brellin {
namespace {

// Generators size their results for the largest block an engine accepts.
static_assert(maxBlockSize <= blockResultCapacity, "a block must fit every generator's result");
// Both kill queues get this fixed size in the constructor, while the pending queue and the free
// queue follow the configured event queue capacity.
constexpr int killQueueCapacity = 256;

constexpr auto releaseDrainPeriod = std::chrono::milliseconds(5);
// Each look that finds nothing waits four times longer for the next, up to
// the idle interval: a few looks in the first second, one a second after.
constexpr int idleDrainBackOff = 4;
// With nothing to collect, the waits after a 5 ms look grow to 20, 80 and 320 ms and then stay at
// 1 s, because the next step of 1280 ms is cut to this limit.
constexpr auto idleDrainPeriod = std::chrono::seconds(1);
// The peak falls back to zero this often, so the reported value is the highest block load since
// the last reset and not since the start.
constexpr auto peakResetPeriod = std::chrono::seconds(5);
constexpr auto autoFreePeriod = std::chrono::milliseconds(10);

// Gain and CPU figures are kept as the bit patterns of doubles in integer atomics. Another thread
// can then read or replace one without a lock and without seeing half of a value.
std::uint64_t bitsOf(double value) { return std::bit_cast<std::uint64_t>(value); }
double doubleOf(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// One core is left out of the count: 4 cores give 3 workers, 16 are capped at 8 and give 7, and a
// single core gives none.
std::size_t parallelWorkerCount() {
    // hardware_concurrency may answer 0 when it cannot tell. Raising that to 1 keeps the
    // subtraction below from wrapping around to a huge count.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return std::min<std::size_t>(cores, 8) - 1;
}

// Clearing the lowest set bit leaves zero just for a power of two: 8 & 7 is 0, but 12 & 11 is 8.
// The first test keeps out zero and negative numbers; 1 is accepted.
bool isPowerOfTwo(std::int64_t n) { return n >= 1 && (n & (n - 1)) == 0; }

// The time budget of one block, against which processBlock measures its load: 512 frames at 48000
// Hz give about 10,666,667 ns.
double durationOfBlockNs(int blockSize, double sampleRate) {
    return static_cast<double>(blockSize) / sampleRate * 1'000'000'000.0;
}

std::string channelSumMessage(std::int64_t outputs, std::int64_t inputs, int numAudioBuses) {
    return "numOutputChannels (" + std::to_string(outputs) + ") + numInputChannels (" + std::to_string(inputs) +
           ") exceeds numAudioBuses (" + std::to_string(numAudioBuses) + ")";
}

}  // namespace

// The configuration is checked before it is moved into the constructor, because the queues and
// buses are sized from it there.
std::shared_ptr<SynthesisEngine> SynthesisEngine::make(SynthesisEngineConfig config) {
    const int controlBlockSize = checkConfiguration(config);
    auto engine = std::make_shared<SynthesisEngine>(Passkey(), std::move(config), controlBlockSize);
    // Only now is there a shared_ptr to take a weak reference from: the engine
    // is listed from the moment it is complete.
    EngineLifecycleCoordinator::shared().registerEngine(engine->identifier(), engine->serial(), engine);
    return engine;
}

// Besides checking, this picks the control block size: an explicit value wins, then a usable
// suggestion from the driver, then the whole block. With a block of 512, a suggested 64 is taken,
// while 96 is passed over with a warning and 512 stays. An explicit value that does not fit is a
// broken precondition, not a warning.
int SynthesisEngine::checkConfiguration(const SynthesisEngineConfig& config) {
    using platform::precondition;
    precondition(config.maxEventsPerBlock >= 1, "maxEventsPerBlock must be >= 1");
    precondition(config.blockSize <= maxBlockSize, "blockSize must be <= 512");
    // This one capacity sizes both the pending queue towards the render and the free queue coming
    // back from it.
    precondition(isPowerOfTwo(config.eventQueueCapacity), "eventQueueCapacity must be a power of two >= 1");
    precondition(config.driver != nullptr, "an engine needs a driver");

    // Read exactly once, whether or not the configuration decides by itself.
    const std::optional<int> suggested = config.driver->suggestedControlBlockSize();

    int controlBlockSize = config.blockSize;
    if (config.controlBlockSize) {
        const int c = *config.controlBlockSize;
        precondition(isPowerOfTwo(c), "controlBlockSize must be a power of two >= 1");
        precondition(config.blockSize % c == 0, "controlBlockSize must divide blockSize");
        controlBlockSize = c;
    } else if (suggested) {
        const int s = *suggested;
        // The power-of-two test has to come first: it is false for a suggestion of 0, so the
        // remainder is then not computed.
        if (isPowerOfTwo(s) && config.blockSize % s == 0) {
            controlBlockSize = s;
        } else {
            platform::logLine("[Brellin] Warning: suggestedControlBlockSize " + std::to_string(s) +
                              " is not a power-of-two divisor of blockSize " + std::to_string(config.blockSize) +
                              " \u2014 ignoring, using full-block control rate");
        }
    }

    precondition(config.numAudioBuses >= 0, "numAudioBuses must be >= 0");
    precondition(config.numControlBuses >= 0, "numControlBuses must be >= 0");

    // The same ranges the setters hold the values to later: an engine must not
    // start life in a state no setter could have put it in.
    precondition(config.blockSize >= 1, "blockSize must be >= 1");
    precondition(std::isfinite(config.sampleRate) && config.sampleRate > 0,
                 "sampleRate must be a finite value > 0");
    precondition(config.numOutputChannels >= 1, "numOutputChannels must be >= 1");
    precondition(config.numInputChannels >= 0, "numInputChannels must be >= 0");
    // One operand is widened to 64 bits so that two large channel counts cannot overflow int and
    // slip under the limit.
    precondition(std::int64_t{config.numOutputChannels} + config.numInputChannels <= config.numAudioBuses,
                 "numOutputChannels + numInputChannels must not exceed numAudioBuses");
    return controlBlockSize;
}

// Leaves the engine idle with an empty tree and no timer running. Timers capture weak_from_this,
// which gives nothing until the shared_ptr in make owns the object, so they are set up later, in
// start and enterAutoFree.
SynthesisEngine::SynthesisEngine(Passkey, SynthesisEngineConfig config, int controlBlockSize)
    : NodeHost(config.blockSize, controlBlockSize, config.sampleRate, config.numAudioBuses, config.numControlBuses),
      _numOutputChannels(config.numOutputChannels),
      _numInputChannels(config.numInputChannels),
      _maxEventsPerBlock(config.maxEventsPerBlock),
      _blockDurationNs(durationOfBlockNs(config.blockSize, config.sampleRate)),
      _busAllocator(config.numAudioBuses, config.numControlBuses, config.numOutputChannels,
                    config.numInputChannels),
      _freeQueue(config.eventQueueCapacity),
      _parameterSourceKillQueueStorage(killQueueCapacity),
      _bufferSwapKillQueueStorage(killQueueCapacity),
      _clock(config.clock ? std::move(config.clock) : platform::SystemClock::shared()),
      _pendingQueue(config.eventQueueCapacity),
      _masterGainBits(bitsOf(1.0)),
      _rootGroup(std::make_shared<Group>(std::nullopt, true)),
      _mainGroup(std::make_shared<Group>(std::nullopt, true)),
      _freeWorker(std::make_unique<platform::SerialQueue>("brellin.free", _clock)),
      _autoFreeWorker(std::make_unique<platform::SerialQueue>("brellin.autofree", _clock)),
      _driver(std::move(config.driver)) {
    _rootGroup->becomeTreeRoot();
    // The main group is an ordinary node in the root's chain. renderSegment walks just that chain,
    // so without this node nothing added to the main group would be heard.
    _rootGroup->appendNode(std::make_shared<PreparedNode>(_mainGroup));
    _nodeTreeMirror = std::make_unique<NodeTreeMirror>(_rootGroup, _mainGroup);
    _ownSharedTables = std::make_unique<SharedTables>();
    _sharedTables = _ownSharedTables.get();
    _parameterSourceKillQueue = &_parameterSourceKillQueueStorage;
    _bufferSwapKillQueue = &_bufferSwapKillQueueStorage;
    _triggerQueue = &_triggerQueueStorage;
}

SynthesisEngine::~SynthesisEngine() {
    // First thing: from here on the registry must not hand this engine out
    // (its weak references are already empty, so it could not anyway).
    EngineLifecycleCoordinator::shared().unregisterEngine(identifier(), serial());
    // Calls stopRunning and not stop, because the last reference may be dropped on a worker, where
    // the control-thread assertion in stop would fail.
    if (_isRunning) stopRunning();
    {
        std::lock_guard hold(_autoFreeLock);
        _autoFreeTimer.cancel();
    }
    // The workers go before the tree: a drain still queued finds it intact.
    _freeWorker.reset();
    _autoFreeWorker.reset();
}

// MARK: lifecycle

void SynthesisEngine::setState(SynthesisEngineState state) {
    // The state is stored before anyone is told, so a listener that looks at the engine from its
    // callback finds the new state.
    _currentState = std::move(state);
    std::erase_if(_stateListeners, [](const auto& box) { return box.expired(); });
    // A listener may add or remove listeners; tell the ones present now.
    const auto listeners = _stateListeners;
    for (const auto& box : listeners)
        if (auto listener = box.lock()) listener->engineStateDidChange(*this, _currentState);
}

// Removing first keeps a listener in the list once: adding it again moves it to the end instead of
// having it told twice. The list holds weak references, so being listed does not keep a listener
// alive.
void SynthesisEngine::addSynthesisEngineListener(const std::shared_ptr<SynthesisEngineListener>& listener) {
    removeSynthesisEngineListener(listener);
    _stateListeners.push_back(listener);
}

// Entries whose listener has died are swept out along with the one asked for.
void SynthesisEngine::removeSynthesisEngineListener(const std::shared_ptr<SynthesisEngineListener>& listener) {
    std::erase_if(_stateListeners, [&](const auto& box) {
        auto alive = box.lock();
        return !alive || alive == listener;
    });
}

// Everything the render reads is put in place before the driver is set up and started, because
// from then on blocks may arrive on another thread. Calling it on a running engine does nothing.
void SynthesisEngine::start() {
    assert(isControlThread());
    if (_isRunning) return;
    setState(SynthesisEngineState::starting());
    // The sample clock is not set back by a stop or a start, so the position at which this run
    // begins is remembered here.
    _startSampleTime.store(_currentTime.load());
    _cpuEMAInitialized = false;
    _cpuEMA = 0.0;
    _atomicAverageCPUBits.store(bitsOf(0.0));
    _atomicPeakCPUBits.store(bitsOf(0.0));
    allocateBusStorage();
    // The applied gain starts at its target, so the first block does not ramp from whatever gain
    // the last run ended with.
    _previousAppliedGain = _muteFlag.load() ? 0.0f : static_cast<float>(masterGain());

    // Reserving the full event limit now means that the render's pushes, which stop at the same
    // limit, need no allocation.
    const auto room = static_cast<std::size_t>(_maxEventsPerBlock);
    for (auto* list : {&_carryOverEvents, &_thisBlockEvents, &_nextCarryOver}) {
        list->clear();
        list->reserve(room);
    }
    // One index slot for each event a block can hold; the sort in processBlock writes no further
    // than the number of due events, which this limit bounds.
    _eventOrder.assign(room, 0);
    _parkedEvent.reset();
    // Generous: one applied event hands over at most a few references, and a
    // group free one per child; the drain empties the queue every 5 ms.
    _retireOverflow.assign(static_cast<std::size_t>(_freeQueue.capacity()) * 2, nullptr);
    _retireOverflowCount = 0;
    // The pool is made at the first start and kept across stops, so a later start does not create
    // its threads again.
    if (!_parallelPool) _parallelPool = std::make_unique<platform::ForkJoinPool>(parallelWorkerCount());
    // The render uses this plain pointer. It is set before the driver starts and cleared after it
    // has stopped, and the engine's own _scopeTap keeps the object alive.
    _rtScopeTap = _scopeTap.get();
    installTriggerSignal();

    // Must be false before the driver can render: from here on submit queues events instead of
    // applying them, so the control thread and the render do not change the tree at the same time.
    _renderIdle = false;
    try {
        _driver->setup(*this);
        _driver->start();
    } catch (...) {
        // A driver that failed to set up or start renders nothing.
        _renderIdle = true;
        _rtScopeTap = nullptr;
        _triggerWake = nullptr;
        // Listeners see the failure with its exception and then the return to idle, and the caller
        // gets the same exception. With _renderIdle true again and _isRunning still false, the
        // engine accepts direct changes and another start.
        setState(SynthesisEngineState::startFailed(std::current_exception()));
        setState(SynthesisEngineState::idle());
        throw;
    }
    _isRunning = true;

    {
        std::lock_guard hold(_drainTimerLock);
        // armDrain does nothing while this flag is false, so it has to be set before the first
        // look is armed below.
        _drainArmed = true;
    }
    // The first look comes at once. Because this flag is set, the look after it follows in 5 ms
    // even when the first finds nothing, and the longer waits begin from there.
    _drainSoon.store(true);
    armDrain(platform::Nanoseconds::zero());
    // The timer holds a weak reference. A strong one would have the engine kept alive by its own
    // timer, and its destructor would not run.
    std::weak_ptr<SynthesisEngine> weak = weak_from_this();
    _peakResetTimer = _freeWorker->scheduleRepeating(peakResetPeriod, peakResetPeriod, [weak] {
        if (auto engine = weak.lock()) engine->resetPeakCPU();
    });
    setState(SynthesisEngineState::started());
}

void SynthesisEngine::stop() {
    assert(isControlThread());
    if (!_isRunning) return;
    stopRunning();
}

// The order matters. The driver stops first, so no render touches what is taken down after it;
// then the timers are disarmed, unapplied work is dropped and the tree emptied, and last the
// queues and the overflow list give up their references.
void SynthesisEngine::stopRunning() {
    setState(SynthesisEngineState::tearingDown());
    _driver->stop();
    _renderIdle = true;
    _isRunning = false;
    _rtScopeTap = nullptr;
    _triggerWake = nullptr;
    {
        std::lock_guard hold(_drainTimerLock);
        // A drainCheck that is already running will still call armDrain. That tests this flag
        // under the same lock, so it cannot set a new timer after the cancel below.
        _drainArmed = false;
        _freeQueueTimer.cancel();
        _freeQueueTimer = {};
    }
    _peakResetTimer.cancel();
    _peakResetTimer = {};
    {
        std::lock_guard hold(_autoFreeLock);
        _autoFreeTimer.cancel();
        _autoFreeTimer = {};
        _autoFreeEntries.clear();
    }
    // A poll already under way on the utility worker finishes first. (A
    // worker that drops the last engine reference stops it from inside
    // itself; it has nothing to wait for.)
    if (!_autoFreeWorker->isCurrent()) _autoFreeWorker->sync([] {});
    discardPendingWork();
    // Waiting for the free worker from inside the free worker would not end, so in that case the
    // drain runs right here.
    if (_freeWorker->isCurrent())
        drainReleaseQueues();
    else
        _freeWorker->sync([this] { drainReleaseQueues(); });
    // What the full free queue made the render park is no render's business
    // any more: no render runs, so it may go here.
    for (std::size_t i = 0; i < _retireOverflowCount; ++i) _retireOverflow[i].reset();
    _retireOverflowCount = 0;
    setState(SynthesisEngineState::stopped());
}

void SynthesisEngine::unbindDiscarded(ScheduledEvent& event) {
    // A discarded insertion leaves its synthesizer (and what a group brings
    // along) free to be added again; a removal has unbound already, and a
    // group free's group is still in the tree, which is unbound below.
    if (auto* add = std::get_if<ScheduledEvent::Add>(&event.payload)) {
        if (add->node) SubtreeRelease::unbindNode(*add->node, serial());
    } else if (auto* addNode = std::get_if<ScheduledEvent::AddNode>(&event.payload)) {
        if (addNode->node) SubtreeRelease::unbindNode(*addNode->node, serial());
    }
}

// Brings the engine back to an empty tree: unapplied events are dropped, the synthesizers are
// unbound so that they can be added again, and the main group is left as the root's single node.
// Needs the driver to be stopped, as it empties the render's own lists and takes nodes without
// going through events.
void SynthesisEngine::discardPendingWork() {
    // Dropped here: a removal's extra reference goes with it.
    while (std::optional<ScheduledEvent> event = _pendingQueue.dequeue()) unbindDiscarded(*event);
    for (auto* list : {&_carryOverEvents, &_thisBlockEvents, &_nextCarryOver}) {
        for (ScheduledEvent& event : *list) unbindDiscarded(event);
        list->clear();
    }
    if (_parkedEvent) unbindDiscarded(*_parkedEvent);
    _parkedEvent.reset();

    // Unbinding walks the chains, so it has to happen before takeAllNodes cuts them loose.
    SubtreeRelease::unbindChain(_mainGroup->headNode(), serial());
    for (const PreparedNode* n = _rootGroup->headNode(); n != nullptr; n = n->next.get())
        if (n->synth() != _mainGroup) SubtreeRelease::unbindNode(*n, serial());
    std::shared_ptr<PreparedNode> mains = _mainGroup->takeAllNodes();
    std::shared_ptr<PreparedNode> roots = _rootGroup->takeAllNodes();
    // Keep the main group's own node; drop every other root node.
    std::shared_ptr<PreparedNode> mainNode;
    for (std::shared_ptr<PreparedNode> n = std::move(roots); n != nullptr;) {
        // The link is moved out before the node is let go. Otherwise dropping one node would take
        // the rest of the chain with it, perhaps including the main group's own node.
        std::shared_ptr<PreparedNode> next = std::move(n->next);
        n->prev = nullptr;
        if (n->synth() == _mainGroup) mainNode = std::move(n);
        n = std::move(next);
    }
    // Should the main group's node not be among the root's, a new one is made, so the root has it
    // in either case.
    if (!mainNode) mainNode = std::make_shared<PreparedNode>(_mainGroup);
    _rootGroup->appendNode(std::move(mainNode));
    mains.reset();

    // The counts leave out the root and main groups, which is why they are zero although both
    // groups are still there.
    _synthesizerCount.store(0);
    _groupCount.store(0);
    _nodeTreeMirror->reset(_rootGroup, _mainGroup);
}

// MARK: meters and output

std::int64_t SynthesisEngine::seconds(double duration) const {
    // Fractions of a sample are cut off towards zero: 0.5 s at 44100 Hz gives 22050, and 0.00001 s
    // gives 0.
    const double samples = std::trunc(duration * _sampleRate);
    // The lower bound is -2^63 and belongs to the range; the upper is 2^63, which a signed 64-bit
    // integer cannot hold, so that comparison is strict. The check comes before the cast because
    // casting a value out of range is undefined.
    platform::precondition(std::isfinite(samples) && samples >= -9.2233720368547758e18 &&
                               samples < 9.2233720368547758e18,
                           "seconds(_:) needs a duration whose sample count fits a signed 64-bit value");
    return static_cast<std::int64_t>(samples);
}

double SynthesisEngine::averageCPU() const { return doubleOf(_atomicAverageCPUBits.load()); }
double SynthesisEngine::peakCPU() const { return doubleOf(_atomicPeakCPUBits.load()); }
void SynthesisEngine::resetPeakCPU() { _atomicPeakCPUBits.store(bitsOf(0.0)); }

double SynthesisEngine::masterGain() const { return doubleOf(_masterGainBits.load()); }

// A refused value leaves the old gain in place, and the caller is not told. 1e39, for instance, is
// finite as a double but infinite as a float. An accepted value is picked up at the end of the
// next block, which ramps to it.
void SynthesisEngine::setMasterGain(double gain) {
    // The render ramps in single precision: a double beyond the float range
    // would become an infinite gain there.
    if (!std::isfinite(static_cast<float>(gain))) return;
    _masterGainBits.store(bitsOf(gain));
}

// MARK: scheduling

bool SynthesisEngine::isControlThread() const {
    // Offline, another thread may stand in for the main thread; the marker is asked with this
    // engine's serial, so that the answer concerns this engine.
    return platform::isMainThread() || OfflineEngineMarker::controls(serial());
}

bool SynthesisEngine::canApplyDirectly(std::int64_t at) const {
    // Idle render, due now, and nothing waiting that has to go first.
    return _renderIdle && at <= currentTime() && _pendingQueue.writeIndex() == _pendingQueue.readIndex();
}

// Returns false just when the pending queue is full, and the caller then has to undo its
// preparations. An event for a future time is queued even while the engine is idle, and later ones
// line up behind it: with the clock at 0 and an event for 1000 waiting, an add for time 0 is
// queued as well.
bool SynthesisEngine::submit(ScheduledEvent&& event) {
    if (canApplyDirectly(event.at())) {
        // While this flag is set, retire lets references go on the spot, as there is no render
        // whose timing a destructor could disturb.
        _applyingDirectly = true;
        applyEvent(event);
        _applyingDirectly = false;
        return true;
    }
    if (!_pendingQueue.enqueue(std::move(event))) return false;
    expectHandOver();
    return true;
}

// Does the costly part of an add on the control thread: binding, building the graph and allocating
// the node, which leaves the render to link it in. A failure after binding unbinds again, so the
// synthesizer can be added once more. Without a position the node goes to the head of the main
// group; a delay, when given, replaces the time passed in.
void SynthesisEngine::enqueueInsertion(const std::shared_ptr<Synthesizer>& synth, std::int64_t at,
                                       std::optional<NodePosition> position, std::optional<double> delaySeconds) {
    assert(isControlThread());
    platform::precondition(synth != nullptr, "cannot add a null synthesizer");
    platform::precondition(synth != _rootGroup && synth != _mainGroup,
                           "the root and main groups cannot be added to an engine");
    // A synthesizer that is not a SynthesizerBase just gets build(): it is not bound, brings no
    // render graph and does not take part in autofree.
    auto base = std::dynamic_pointer_cast<SynthesizerBase>(synth);
    if (base) base->bind(*this);  // throws before anything else happens
    std::shared_ptr<PreparedNode> node;
    try {
        if (delaySeconds) {
            // The delay counts from the current sample time: 0.25 s at 48000 Hz adds 12000
            // samples. A negative delay that fits is accepted and gives a time already past, which
            // is applied as soon as possible.
            const double samples = std::trunc(*delaySeconds * _sampleRate);
            std::int64_t sum = 0;
            // The range is tested before the cast, which would be undefined for NaN, infinity or a
            // value too large, and the sum is then checked for overflow on its own.
            if (!std::isfinite(samples) || samples < -9.2233720368547758e18 || samples >= 9.2233720368547758e18 ||
                __builtin_add_overflow(currentTime(), static_cast<std::int64_t>(samples), &sum))
                throw EngineAddError::invalidDelay(*delaySeconds);
            at = sum;
        }
        if (base) {
            // Whatever the graph hook throws reaches the caller as the add's own error.
            try {
                base->rebuildGraph();
            } catch (...) {
                throw EngineAddError::rebuildFailed(std::current_exception());
            }
        } else {
            synth->build();
        }
        node = std::make_shared<PreparedNode>(synth);
        if (base) node->renderGraph = base->makeRenderGraph();
    } catch (...) {
        if (base) base->unbind(serial());
        throw;
    }
    // The default has to match what applyEvent does with a plain Add, the head of the main group,
    // or the mirror would show another order than the tree.
    const NodePosition mirrorPosition = position ? *position : NodePosition::head(_mainGroup);
    const bool queued = position ? submit(ScheduledEvent(ScheduledEvent::AddNode{std::move(node), *position, at}))
                                 : submit(ScheduledEvent(ScheduledEvent::Add{std::move(node), at}));
    // The event was not taken, so the binding is undone and the same synthesizer can be added
    // again once the queue has room.
    if (!queued) {
        if (base) base->unbind(serial());
        _droppedCount.fetch_add(1);
        throw EngineAddError::pendingQueueFull();
    }
    // The mirror changes after the event has been accepted, so a refused add leaves no trace in
    // it. It shows the node at once, though the render may apply the event much later.
    _nodeTreeMirror->insertNode(_nodeTreeMirror->makeNode(synth), mirrorPosition);
    _nodeTreeMirror->publish();
    if (base && base->autoFreeProbe()) enterAutoFree(base);
}

void SynthesisEngine::add(const std::shared_ptr<Synthesizer>& synth) { schedule(synth, currentTime()); }

void SynthesisEngine::schedule(const std::shared_ptr<Synthesizer>& synth, std::int64_t at) {
    enqueueInsertion(synth, at, std::nullopt);
}

// The zero is a placeholder: enqueueInsertion works out the real time from the delay.
void SynthesisEngine::scheduleAfter(const std::shared_ptr<Synthesizer>& synth, double seconds) {
    enqueueInsertion(synth, 0, std::nullopt, seconds);
}

void SynthesisEngine::add(const std::shared_ptr<Synthesizer>& synth, NodePosition position) {
    enqueueInsertion(synth, currentTime(), std::move(position));
}

void SynthesisEngine::add(const std::shared_ptr<Synthesizer>& synth, NodePosition position, std::int64_t at) {
    enqueueInsertion(synth, at, std::move(position));
}

namespace {

bool isAnyGroup(const Synthesizer* synth) {
    return dynamic_cast<const Group*>(synth) != nullptr || dynamic_cast<const ParallelGroup*>(synth) != nullptr;
}

}  // namespace

// True means that the removal was accepted, not that the node has left the tree. The event carries
// its own reference, which keeps the synthesizer alive until it has been detached.
bool SynthesisEngine::remove(const std::shared_ptr<Synthesizer>& synth, std::int64_t at) {
    assert(isControlThread());
    platform::precondition(synth != nullptr, "cannot remove a null synthesizer");
    if (auto* group = dynamic_cast<Group*>(synth.get()); group != nullptr && group->isPersistent()) {
        platform::logLine("[Brellin] Warning: ignoring remove() of persistent Group");
        return false;
    }
    std::shared_ptr<SubtreeRelease> subtree;
    // Allocated here so that the render does not have to. Other synthesizers have no nodes below
    // them to unbind later, so for them it stays null.
    if (isAnyGroup(synth.get())) subtree = std::make_shared<SubtreeRelease>(serial());
    if (!submit(ScheduledEvent(ScheduledEvent::Remove{synth, at, std::move(subtree)}))) {
        _droppedCount.fetch_add(1);
        return false;
    }
    _nodeTreeMirror->removeNode(synth.get());
    if (auto* base = dynamic_cast<SynthesizerBase*>(synth.get())) {
        leaveAutoFree(base);
        // The binding ends when the removal is accepted and does not wait for the render to detach
        // the node.
        base->unbind(serial());
    }
    return true;
}

bool SynthesisEngine::remove(const std::shared_ptr<Synthesizer>& synth) { return remove(synth, currentTime()); }

// Takes a group out together with its children. A null or persistent group gives false without
// counting as a dropped event. No parent group is passed, so applyEvent searches for the group
// from the root.
bool SynthesisEngine::queueGroupFree(const std::shared_ptr<Group>& group) {
    assert(isControlThread());
    if (group == nullptr || group->isPersistent()) return false;
    auto subtree = std::make_shared<SubtreeRelease>(serial());
    if (!submit(ScheduledEvent(ScheduledEvent::GroupFree{group, nullptr, currentTime(), std::move(subtree)}))) {
        _droppedCount.fetch_add(1);
        return false;
    }
    _nodeTreeMirror->removeNode(group.get());
    return true;
}

// MARK: autofree

void SynthesisEngine::enterAutoFree(const std::shared_ptr<SynthesizerBase>& synth) {
    std::lock_guard hold(_autoFreeLock);
    // A synthesizer already on the list is not entered twice, as it would then be reported as done
    // twice.
    for (const AutoFreeEntry& entry : _autoFreeEntries)
        if (entry.synth.lock() == synth) return;
    _autoFreeEntries.push_back({synth, synth->autoFreeProbe()});
    // One timer serves the whole list. The first entry starts it, and leaveAutoFree or
    // pollAutoFree cancels it when the list becomes empty.
    if (_autoFreeTimer.isActive()) return;
    std::weak_ptr<SynthesisEngine> weak = weak_from_this();
    _autoFreeTimer = _autoFreeWorker->scheduleRepeating(
        autoFreePeriod, autoFreePeriod,
        [weak] {
            if (auto engine = weak.lock()) engine->pollAutoFree();
        },
        autoFreePeriod);
}

// Sweeps out entries whose synthesizer or probe has died as well, so the timer is not kept going
// by entries that can no longer finish.
void SynthesisEngine::leaveAutoFree(const Synthesizer* synth) {
    std::lock_guard hold(_autoFreeLock);
    std::erase_if(_autoFreeEntries, [&](const AutoFreeEntry& entry) {
        auto alive = entry.synth.lock();
        return !alive || alive.get() == synth || entry.probe.expired();
    });
    if (_autoFreeEntries.empty()) {
        _autoFreeTimer.cancel();
        _autoFreeTimer = {};
    }
}

std::size_t SynthesisEngine::autoFreeEntryCount() const {
    std::lock_guard hold(_autoFreeLock);
    return _autoFreeEntries.size();
}

bool SynthesisEngine::isAutoFreeTimerRunning() const {
    std::lock_guard hold(_autoFreeLock);
    return _autoFreeTimer.isActive();
}

// Runs on the autofree worker. It copies the list, asks the probes, takes finished entries off the
// list and posts the removal to the main thread, since the mirror and the bindings belong to the
// control side.
void SynthesisEngine::pollAutoFree() {
    std::vector<AutoFreeEntry> entries;
    {
        std::lock_guard hold(_autoFreeLock);
        entries = _autoFreeEntries;
    }
    // isDone is asked without the lock: it reads a flag the render writes.
    bool needsCleaning = false;
    std::vector<std::shared_ptr<SynthesizerBase>> done;
    for (const AutoFreeEntry& entry : entries) {
        auto synth = entry.synth.lock();
        // Locking both references keeps the synthesizer and its probe alive while isDone is asked.
        // If either is gone, the entry is cleaned up instead.
        auto probe = entry.probe.lock();
        if (!synth || !probe) {
            needsCleaning = true;
        } else if (probe->isDone()) {
            done.push_back(std::move(synth));
        }
    }
    if (!needsCleaning && done.empty()) return;
    {
        std::lock_guard hold(_autoFreeLock);
        std::erase_if(_autoFreeEntries, [&](const AutoFreeEntry& entry) {
            auto synth = entry.synth.lock();
            if (!synth || entry.probe.expired()) return true;
            // Finished entries leave the list before the main thread has removed their
            // synthesizers, so the next poll 10 ms later does not post the same ones again.
            return std::find(done.begin(), done.end(), synth) != done.end();
        });
        if (_autoFreeEntries.empty()) {
            _autoFreeTimer.cancel();
            _autoFreeTimer = {};
        }
    }
    if (done.empty()) return;
    std::weak_ptr<SynthesisEngine> weak = weak_from_this();
    // The task holds strong references to the synthesizers, so they last until it has run, but a
    // weak one to the engine, so a waiting task does not prolong the engine's life.
    platform::MainExecutor::current().post([weak, done = std::move(done)] {
        if (auto engine = weak.lock()) engine->removeFinishedSynths(done);
    });
}

void SynthesisEngine::removeFinishedSynths(const std::vector<std::shared_ptr<SynthesizerBase>>& synths) {
    // The engine may have stopped between the poll and this task. The stop has then already
    // emptied the tree and unbound what was in it.
    if (!_isRunning) return;
    for (const auto& synth : synths) {
        // As remove(): the extra reference rides with the event.
        if (!_pendingQueue.enqueue(ScheduledEvent(ScheduledEvent::Remove{synth, currentTime(), nullptr}))) {
            _droppedCount.fetch_add(1);
            continue;
        }
        expectHandOver();
        _nodeTreeMirror->removeNode(synth.get());
        leaveAutoFree(synth.get());
        synth->unbind(serial());
    }
}

// MARK: workers

void SynthesisEngine::armDrain(platform::Nanoseconds delay) {
    std::weak_ptr<SynthesisEngine> weak = weak_from_this();
    std::lock_guard hold(_drainTimerLock);
    if (!_drainArmed) return;
    // A nudge that came while the worker was deciding still counts.
    if (_drainSoon.load()) delay = std::min<platform::Nanoseconds>(delay, releaseDrainPeriod);
    _freeQueueTimer.cancel();
    _freeQueueTimer = _freeWorker->asyncAfter(delay, [weak] {
        if (auto engine = weak.lock()) engine->drainCheck();
    });
}

// A queue whose write and read positions differ has something waiting. The three flags count too,
// because their warnings are logged by the drain even when the queues are empty.
bool SynthesisEngine::hasHandOver() const {
    const auto waiting = [](const RetainQueue& queue) { return queue.writeIndex() != queue.readIndex(); };
    return waiting(_freeQueue) || waiting(_parameterSourceKillQueueStorage) || waiting(_bufferSwapKillQueueStorage) ||
           _killQueueOverflowed.load() || _bufferSlotOverflowed.load() || _perBlockEventDropped.load();
}

void SynthesisEngine::drainCheck() {
    _drainChecks.fetch_add(1, std::memory_order_relaxed);
    // The nudge is taken before the queues are looked at. One that arrives later sets the flag
    // again, and armDrain at the end sees it, so it is not lost between the two.
    const bool soon = _drainSoon.exchange(false);
    if (hasHandOver()) {
        drainReleaseQueues();
        _drainInterval = releaseDrainPeriod;
    } else if (soon) {
        _drainInterval = releaseDrainPeriod;
    } else {
        _drainInterval = std::min<platform::Nanoseconds>(_drainInterval * idleDrainBackOff, idleDrainPeriod);
    }
    armDrain(_drainInterval);
}

void SynthesisEngine::expectHandOver() {
    // The control side has just queued work the render will answer with
    // hand-overs: the worker looks again within 5 ms. Coalesced: one re-arm
    // for a burst of events.
    if (_drainSoon.exchange(true)) return;
    armDrain(releaseDrainPeriod);
}

// Called on the free worker, by drainCheck and at a stop, so that the last references held in
// these queues are let go there and not in the render.
void SynthesisEngine::drainReleaseQueues() {
    _freeQueue.drain();
    _parameterSourceKillQueueStorage.drain();
    bool overflowed = true;
    // Testing and clearing the flag in one step gives one warning for any number of overflows
    // since the last drain. An overflow that comes after this raises the flag again for the next
    // drain.
    if (_killQueueOverflowed.compare_exchange_strong(overflowed, false))
        platform::logLine(
            "[Brellin] Warning: parameterSourceKillQueue overflowed \u2014 one or more old source generators may "
            "have leaked. Reduce source-swap burst rate or increase parameterSourceKillQueueCapacity.");
    _bufferSwapKillQueueStorage.drain();
    bool slotOverflowed = true;
    if (_bufferSlotOverflowed.compare_exchange_strong(slotOverflowed, false))
        platform::logLine(
            "[Brellin] Warning: buffer slots overflowed \u2014 a buffer post was refused (more than 8 pending "
            "between two blocks) or bufferSwapKillQueue was full and an old buffer is held back. Reduce the "
            "buffer-swap burst rate.");
    reportDroppedEvents();
}

void SynthesisEngine::reportDroppedEvents() {
    bool dropped = true;
    // One message covers all events since the last report, while the number in it is the running
    // total.
    if (!_perBlockEventDropped.compare_exchange_strong(dropped, false)) return;
    platform::logLine("[Brellin] Warning: scheduling events dropped \u2014 a block exceeded maxEventsPerBlock (" +
                      std::to_string(_maxEventsPerBlock) + "); " + std::to_string(perBlockEventDropCount()) +
                      " event(s) dropped so far. Raise maxEventsPerBlock at engine init, or throttle/spread "
                      "scheduling.");
}

// MARK: render

void SynthesisEngine::retire(std::shared_ptr<void>&& reference) noexcept {
    if (reference == nullptr) return;
    if (_applyingDirectly) {
        // On the control thread with no render running: let go here.
        reference.reset();
        return;
    }
    // Once something waits in the overflow list, new references go behind it and not past it into
    // the queue. The next step uses the reference again, so a refused enqueue has to leave it
    // unmoved.
    if (_retireOverflowCount == 0 && _freeQueue.enqueueRetained(std::move(reference))) return;
    if (_retireOverflowCount < _retireOverflow.size()) {
        _retireOverflow[_retireOverflowCount++] = std::move(reference);
        return;
    }
    // Nowhere left to put it: keep the object alive for good rather than
    // release it here. Placement into storage that is never destroyed.
    alignas(std::shared_ptr<void>) unsigned char keep[sizeof(std::shared_ptr<void>)];
    new (keep) std::shared_ptr<void>(std::move(reference));
    _leakedReferenceCount.fetch_add(1);
}

// Called at the start of a block, when the worker may have made room. If 5 references wait and 2
// fit, entries 2 to 4 move to places 0 to 2 and the count becomes 3.
void SynthesisEngine::retryOverflow() noexcept {
    std::size_t handed = 0;
    while (handed < _retireOverflowCount && _freeQueue.enqueueRetained(std::move(_retireOverflow[handed]))) ++handed;
    if (handed == 0) return;
    // Keep the rest in order at the front.
    std::size_t kept = 0;
    for (std::size_t i = handed; i < _retireOverflowCount; ++i) _retireOverflow[kept++] = std::move(_retireOverflow[i]);
    _retireOverflowCount = kept;
}

// Sorts a fresh event into this block or a later one. There is a single place for an event whose
// list is full, so the caller must stop taking events once parked is true; the others stay in the
// pending queue in their order.
void SynthesisEngine::takeEvent(ScheduledEvent&& event, std::int64_t blockEnd, bool& parked) {
    const auto room = static_cast<std::size_t>(_maxEventsPerBlock);
    auto& target = event.at() < blockEnd ? _thisBlockEvents : _nextCarryOver;
    if (target.size() < room) {
        target.push_back(std::move(event));
        return;
    }
    // Its list is full: hold it for the next block rather than lose it.
    _parkedEvent.emplace(std::move(event));
    parked = true;
    _perBlockEventDroppedCount.fetch_add(1);
    _perBlockEventDropped.store(true);
}

// Evaluates the tree for the frames from begin up to, but not including, end. In a block that
// starts at sample 1024, the segment 100 to 512 has 412 frames and begins at sample 1124.
void SynthesisEngine::renderSegment(std::int64_t blockStart, int begin, int end) {
    advanceSegmentSerial();
    const SynthGraph graph(this, begin, end - begin, blockStart + begin);
    for (PreparedNode* n = const_cast<PreparedNode*>(_rootGroup->headNode()); n != nullptr; n = n->next.get())
        n->synth()->evaluate(graph, end - begin);
}

// Applies the sign to the node itself and to the nodes visited below it, so it has to run while a
// group still has its children.
void SynthesisEngine::countRemoved(const PreparedNode& node, int sign) {
    (node.isGroup() ? _groupCount : _synthesizerCount).fetch_add(sign);
    if (const Group* group = node.group())
        group->visitNodes([&](bool isGroup) { (isGroup ? _groupCount : _synthesizerCount).fetch_add(sign); });
}

void SynthesisEngine::installGraph(PreparedNode& node) noexcept {
    SynthesizerBase* base = node.base();
    // A synthesizer that was set up by build() alone has no graph to install.
    if (base == nullptr || node.renderGraph == nullptr) return;
    // The swap leaves the replaced graph in the node's slot; it leaves through
    // the free queue, as the old node does.
    base->installRenderGraph(node.renderGraph);
    retire(std::move(node.renderGraph));
}

// Runs on the render, or on the control thread through submit while the render is idle. References
// that an event no longer needs are passed to retire instead of being dropped, because any of them
// could be the last one and run a destructor in the middle of a block.
void SynthesisEngine::applyEvent(ScheduledEvent& event) {
    auto count = [this](const PreparedNode& node) { (node.isGroup() ? _groupCount : _synthesizerCount).fetch_add(1); };
    std::visit(
        [&](auto& e) {
            using Event = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<Event, ScheduledEvent::Add>) {
                // Counting and installing come first because linking moves the node out of the
                // event.
                count(*e.node);
                installGraph(*e.node);
                _mainGroup->prependNode(std::move(e.node));
            } else if constexpr (std::is_same_v<Event, ScheduledEvent::AddNode>) {
                count(*e.node);
                installGraph(*e.node);
                NodePosition& position = e.position;
                bool placed = true;
                switch (position.kind()) {
                    case NodePosition::Kind::head: position.group()->prependNode(std::move(e.node)); break;
                    case NodePosition::Kind::tail: position.group()->appendNode(std::move(e.node)); break;
                    case NodePosition::Kind::before: placed = _rootGroup->insertNode(e.node, position.target()); break;
                    case NodePosition::Kind::after:
                        placed = _rootGroup->insertNodeAfter(e.node, position.target());
                        break;
                }
                // The synthesizer named as neighbour may have left the tree since the add was
                // requested. The new node then goes to the head of the main group instead of being
                // lost.
                if (!placed) _mainGroup->prependNode(std::move(e.node));
                // The position holds references of its own to the group or the neighbour, and
                // these too may be the last ones.
                retire(position.takeGroup());
                retire(position.takeTarget());
            } else if constexpr (std::is_same_v<Event, ScheduledEvent::Remove>) {
                // The search yields nothing if the synthesizer has already left the tree, for
                // example after a second removal. The counts then stay as they are, and just the
                // event's references are handed over.
                if (std::shared_ptr<PreparedNode> node = _rootGroup->detachNode(e.retainedRef.get())) {
                    countRemoved(*node, -1);
                    retire(std::move(e.retainedRef));
                    if (e.subtree != nullptr) {
                        // A group: the free worker unbinds what is below it.
                        e.subtree->ownNode = std::move(node);
                    } else {
                        retire(std::move(node));
                    }
                } else {
                    retire(std::move(e.retainedRef));
                }
                // Null for a synthesizer that is not a group, which retire ignores. For a group,
                // the detached node travels inside this object.
                retire(std::move(e.subtree));
            } else if constexpr (std::is_same_v<Event, ScheduledEvent::GroupFree>) {
                Group& group = *e.group;
                if (!group.isPersistent()) {
                    // With a parent given, the group is looked for there; otherwise the search
                    // starts at the root.
                    std::shared_ptr<PreparedNode> own = e.parentGroup != nullptr
                                                            ? e.parentGroup->detachOwnNode(&group)
                                                            : _rootGroup->detachNode(&group);
                    // Null means the group has already left the tree. Its children are then not
                    // taken, and nothing is subtracted a second time.
                    if (own != nullptr) {
                        // Children leave one by one; a nested group leaves
                        // with everything below it.
                        for (const PreparedNode* n = group.headNode(); n != nullptr; n = n->next.get())
                            countRemoved(*n, -1);
                        // The loop above covered the children alone, so the group itself is
                        // subtracted here.
                        _groupCount.fetch_sub(1);
                        if (e.subtree != nullptr) {
                            // The chain leaves whole; the free worker unbinds
                            // every synthesizer in it before letting go.
                            e.subtree->children = group.takeAllNodes();
                            e.subtree->ownNode = std::move(own);
                        } else {
                            std::shared_ptr<PreparedNode> child = group.takeAllNodes();
                            while (child != nullptr) {
                                // The link is taken out before the child is handed over, so that
                                // each reference carries one node and not the whole rest of the
                                // chain.
                                std::shared_ptr<PreparedNode> next = std::move(child->next);
                                child->prev = nullptr;
                                retire(std::move(child));
                                child = std::move(next);
                            }
                            retire(std::move(own));
                        }
                    }
                }
                retire(std::move(e.subtree));
                retire(std::move(e.group));
                retire(std::move(e.parentGroup));
            }
        },
        event.payload);
}

// Renders one block: copy the input, gather the events that are due, sort them, then alternate
// between rendering up to an event and applying it, so that a change lands on its exact frame. The
// clock moves on after that, and the load, the scope tap and the master gain come last.
void SynthesisEngine::processBlock(std::span<const std::span<const float>> inputSamples) {
    const platform::Nanoseconds t0 = _clock->now();
    const auto blockFrames = static_cast<std::size_t>(_blockSize);

    clearWrittenAudioBuses();
    // Buses 0 and up belong to the outputs and the inputs follow: with 2 output channels, input 0
    // lands on bus 2. Inputs beyond the last bus are ignored.
    const std::size_t inputs =
        std::min(inputSamples.size(), static_cast<std::size_t>(_numAudioBuses - _numOutputChannels));
    for (std::size_t i = 0; i < inputs; ++i) {
        // A short input fills just the front of its bus. The clearing above must come before the
        // copy, or it would wipe the input again.
        const std::size_t length = std::min(blockFrames, inputSamples[i].size());
        if (length > 0)
            std::memcpy(audioBus(_numOutputChannels + static_cast<std::int64_t>(i)), inputSamples[i].data(),
                        length * sizeof(float));
    }

    retryOverflow();

    const std::int64_t blockStart = _currentTime.load();
    // The end belongs to the next block: starting at 1024 with 512 frames, an event at 1535 is due
    // now and one at 1536 is carried over.
    const std::int64_t blockEnd = blockStart + _blockSize;
    _thisBlockEvents.clear();
    _nextCarryOver.clear();
    for (ScheduledEvent& carried : _carryOverEvents) {
        auto& target = carried.at() < blockEnd ? _thisBlockEvents : _nextCarryOver;
        target.push_back(std::move(carried));  // never more than were carried, so always room
    }
    _carryOverEvents.clear();
    bool parked = false;
    if (_parkedEvent) {
        // The held event came out of the pending queue before anything still in it, so it gets its
        // place first.
        ScheduledEvent waiting = std::move(*_parkedEvent);
        _parkedEvent.reset();
        const auto room = static_cast<std::size_t>(_maxEventsPerBlock);
        auto& target = waiting.at() < blockEnd ? _thisBlockEvents : _nextCarryOver;
        if (target.size() < room) {
            target.push_back(std::move(waiting));
        } else {
            _parkedEvent.emplace(std::move(waiting));  // already counted when first held back
            // With the one holding place still taken, nothing new is dequeued in this block, since
            // another event without room could not be kept.
            parked = true;
        }
    }
    const auto room = static_cast<std::size_t>(_maxEventsPerBlock);
    // The time of the next event is not known until it has been taken out, so taking goes on while
    // either list has room. If it turns out to belong to the full one, takeEvent holds it back and
    // ends the loop.
    while (!parked && (_thisBlockEvents.size() < room || _nextCarryOver.size() < room)) {
        std::optional<ScheduledEvent> event = _pendingQueue.dequeue();
        if (!event) break;
        takeEvent(std::move(*event), blockEnd, parked);
    }
    for (ScheduledEvent& later : _nextCarryOver) _carryOverEvents.push_back(std::move(later));
    _nextCarryOver.clear();

    // Stable insertion sort by time, on indices: equal times keep their
    // intake order (carried, then held back, then new in queue order).
    const std::size_t due = _thisBlockEvents.size();
    // Times 30, 10, 10 give the order 1, 2, 0: the strict comparison moves an index past later
    // times but not past equal ones. Sorting indices leaves the events themselves in place.
    for (std::size_t k = 0; k < due; ++k) {
        const std::int64_t time = _thisBlockEvents[k].at();
        std::size_t j = k;
        while (j > 0 && time < _thisBlockEvents[_eventOrder[j - 1]].at()) {
            _eventOrder[j] = _eventOrder[j - 1];
            --j;
        }
        _eventOrder[j] = static_cast<std::uint32_t>(k);
    }

    // The cursor marks how far the block has been rendered. In a block from 1024 with 512 frames,
    // an event at 1000 has offset -24 and is applied before any frame; one at 1124 makes frames 0
    // to 99 render first, and frames 100 to 511 follow with the change in effect.
    int cursor = 0;
    for (std::size_t k = 0; k < due; ++k) {
        ScheduledEvent& event = _thisBlockEvents[_eventOrder[k]];
        std::int64_t offset = 0;
        platform::precondition(!__builtin_sub_overflow(event.at(), blockStart, &offset),
                               "event time too far from the block start");
        if (offset > cursor) {
            renderSegment(blockStart, cursor, static_cast<int>(offset));
            cursor = static_cast<int>(offset);
        }
        applyEvent(event);
    }
    _thisBlockEvents.clear();
    if (cursor < _blockSize) renderSegment(blockStart, cursor, _blockSize);

    // Until here the clock shows the start of the block. An event given that time while the block
    // was being rendered is late for it and takes effect at the first frame of the next.
    _currentTime.store(blockEnd);

    const platform::Nanoseconds t1 = _clock->now();
    // A load of 1 means that rendering took as long as the block lasts: 2 ms spent on a block of
    // 10 ms gives 0.2.
    const double load = static_cast<double>((t1 - t0).count()) / _blockDurationNs;
    if (_cpuEMAInitialized) {
        // A new block moves the average by a tenth of the difference: 0.20 with a load of 0.40
        // becomes 0.22. The first block sets it directly, so it does not have to climb from zero.
        _cpuEMA = 0.9 * _cpuEMA + 0.1 * load;
    } else {
        _cpuEMA = load;
        _cpuEMAInitialized = true;
    }
    _atomicAverageCPUBits.store(bitsOf(_cpuEMA));
    if (load > peakCPU()) _atomicPeakCPUBits.store(bitsOf(load));

    // The tap comes before the master gain, so the scope sees the buses without volume or mute.
    if (_rtScopeTap != nullptr) _rtScopeTap->write(std::as_const(*this).audioBus(0), _numAudioBuses, _blockSize, _blockSize);
    applyMasterGain();
}

// Moves from the gain of the last block to the wanted one across this block, which avoids an
// audible step. Mute is simply a target of zero, so it fades in the same way.
void SynthesisEngine::applyMasterGain() noexcept {
    // Guards the division by the block size below.
    if (_blockSize == 0) return;
    const float target = _muteFlag.load() ? 0.0f : static_cast<float>(masterGain());
    const float previous = _previousAppliedGain;
    const int outputs = std::min(_numOutputChannels, _numAudioBuses);
    const bool ramps = target != previous || std::isnan(target) || std::isnan(previous);
    // The change for each frame: going from 1.0 to 0.5 over 512 frames takes a step of about
    // -0.00098.
    const float step = (target - previous) / static_cast<float>(_blockSize);
    for (int i = 0; i < outputs; ++i) {
        float* bus = audioBus(i);
        if (ramps) {
            platform::vec::rampMultiply(bus, previous, step, bus, _blockSize);
        } else if (previous != 1.0f) {
            platform::vec::multiplyScalar(bus, previous, bus, _blockSize);
        }
    }
    _previousAppliedGain = target;
}

// C linkage gives the function a plain, unmangled name, so that code not written in C++ can call
// it.
extern "C" void brellin_enable_flush_to_zero() { platform::enableFlushToZero(); }

void SynthesisEngine::allocateBusStorage() { allocateBuses(); }

SynthesisEngine& SynthesisEngine::rendering(const SynthGraph& graph) {
    // Every graph's engine is a SynthesisEngine: it is the one class behind the face.
    return static_cast<SynthesisEngine&>(nodeHost(*graph.engine));
}

NodeHost& nodeHost(SynthesisEngine& engine) { return engine; }
const NodeHost& nodeHost(const SynthesisEngine& engine) { return engine; }

namespace {

// One set of checks for the setters, checkLayout and checkValues, so a value
// refused up front is refused with exactly the setter's message.
void requireSampleRate(double rate) {
    if (!std::isfinite(rate) || rate <= 0)
        throw SynthesisEngineConfigError::invalidValue("sampleRate must be a finite value > 0, got " +
                                                       platform::formatShortestDouble(rate));
}

void requireOutputCount(int outputs, int inputs, int numAudioBuses) {
    if (outputs < 1)
        throw SynthesisEngineConfigError::invalidValue("numOutputChannels must be >= 1, got " + std::to_string(outputs));
    if (std::int64_t{outputs} + inputs > numAudioBuses)
        throw SynthesisEngineConfigError::invalidValue(channelSumMessage(outputs, inputs, numAudioBuses));
}

void requireInputCount(int inputs, int outputs, int numAudioBuses) {
    if (inputs < 0)
        throw SynthesisEngineConfigError::invalidValue("numInputChannels must be >= 0, got " + std::to_string(inputs));
    if (std::int64_t{outputs} + inputs > numAudioBuses)
        throw SynthesisEngineConfigError::invalidValue(channelSumMessage(outputs, inputs, numAudioBuses));
}

}  // namespace

// Refuses a bad value with an exception that names it, where checkConfiguration treats the same
// value as a broken precondition.
void SynthesisEngine::checkValues(const SynthesisEngineConfig& config) {
    if (config.blockSize < 1 || config.blockSize > maxBlockSize)
        throw SynthesisEngineConfigError::invalidValue("blockSize must be >= 1 and <= " + std::to_string(maxBlockSize) +
                                                       ", got " + std::to_string(config.blockSize));
    requireSampleRate(config.sampleRate);
    requireOutputCount(config.numOutputChannels, config.numInputChannels, config.numAudioBuses);
    requireInputCount(config.numInputChannels, config.numOutputChannels, config.numAudioBuses);
}

// Whether the engine runs is tested first, so a running engine refuses any rate, even the one it
// already has.
void SynthesisEngine::checkSampleRate(double rate) const {
    if (_isRunning) throw SynthesisEngineConfigError::engineIsRunning();
    requireSampleRate(rate);
}

void SynthesisEngine::checkOutputCount(int outputs, int inputs) const {
    if (_isRunning) throw SynthesisEngineConfigError::engineIsRunning();
    requireOutputCount(outputs, inputs, _numAudioBuses);
}

void SynthesisEngine::checkInputCount(int inputs, int outputs) const {
    if (_isRunning) throw SynthesisEngineConfigError::engineIsRunning();
    requireInputCount(inputs, outputs, _numAudioBuses);
}

// Checks a whole layout before anything is changed, in the order of setting outputs and then
// inputs: the new outputs are held against the present inputs, and the new inputs against the new
// outputs. With 8 buses and 4 inputs now, asking for 6 outputs and 2 inputs is refused at the
// first of the two, as 6 + 4 exceeds 8.
void SynthesisEngine::checkLayout(double sampleRate, int numOutputChannels, int numInputChannels) const {
    checkSampleRate(sampleRate);
    checkOutputCount(numOutputChannels, _numInputChannels);
    checkInputCount(numInputChannels, numOutputChannels);
}

void SynthesisEngine::setSampleRate(double rate) {
    checkSampleRate(rate);
    if (rate == _sampleRate) return;
    _sampleRate = rate;
    // The block's duration follows from the rate. Left at the old one, the CPU load would be
    // measured against the wrong time.
    _blockDurationNs = durationOfBlockNs(_blockSize, _sampleRate);
}

void SynthesisEngine::setNumOutputChannels(int count) {
    checkOutputCount(count, _numInputChannels);
    if (count == _numOutputChannels) return;
    _numOutputChannels = count;
    // The allocator is locked while its hardware range changes. It gets both counts, because the
    // inputs begin where the outputs end.
    auto held = _busAllocator.lock();
    _busAllocator.setHardwareRange(held, _numOutputChannels, _numInputChannels);
}

void SynthesisEngine::setNumInputChannels(int count) {
    checkInputCount(count, _numOutputChannels);
    if (count == _numInputChannels) return;
    _numInputChannels = count;
    auto held = _busAllocator.lock();
    _busAllocator.setHardwareRange(held, _numOutputChannels, _numInputChannels);
}

void SynthesisEngine::setAUBusOffsets(std::vector<int> outputOffsets, std::vector<int> inputOffsets) {
    platform::precondition(!_isRunning, "plug-in bus offsets change only while the engine is stopped");
    _auOutputBusOffsets = std::move(outputOffsets);
    _auInputBusOffsets = std::move(inputOffsets);
}

// Returns a strong reference, so the listener cannot die while the caller uses it, or null if it
// is already gone.
std::shared_ptr<TriggerListener> SynthesisEngine::triggerListener() const {
    std::lock_guard lock(_triggerListenerLock);
    return _triggerListener.lock();
}

void SynthesisEngine::setTriggerListener(const std::shared_ptr<TriggerListener>& listener) {
    std::lock_guard lock(_triggerListenerLock);
    _triggerListener = listener;
}

// Clears the entry just when it still names this listener, so an old listener that goes away late
// does not throw out its successor.
void SynthesisEngine::clearTriggerListener(const TriggerListener* listener) {
    std::lock_guard lock(_triggerListenerLock);
    // An expired reference goes too: it can never come back to life.
    auto current = _triggerListener.lock();
    if (current.get() == listener || !current) _triggerListener.reset();
}

// True means that the listener was drained here, on the calling thread. Without a listener, or
// with one that has been started, nothing is drained and the answer is false.
bool SynthesisEngine::drainTriggersSynchronously(TriggerContext& context) {
    std::shared_ptr<TriggerListener> listener = triggerListener();
    if (!listener || listener->isStarted()) return false;
    listener->drain(context);
    return true;
}

// The engine owns the wake it takes, so the render may go on signalling after
// the listener is gone; a listener not started has no wake, and nothing is
// signalled.
void SynthesisEngine::installTriggerSignal() {
    std::shared_ptr<TriggerListener> listener = triggerListener();
    _triggerWake = listener ? listener->wakeSource() : nullptr;
}

}  // namespace brellin

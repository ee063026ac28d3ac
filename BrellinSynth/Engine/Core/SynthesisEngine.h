#pragma once
// The engine the whole system is built around. It owns its configuration, its
// buses and its driver, and the queues on which objects leave the render thread
// to die on a worker. Engines are made only through make(), so that each can
// enter the engine registry as a weak reference to itself.
#include "BrellinSynth/Buses/BusAllocator.h"
#include "BrellinSynth/Engine/Core/AudioDriver.h"
#include "BrellinSynth/Engine/Core/ScheduledEvent.h"
#include "BrellinSynth/Engine/Core/SynthesisEngineConfig.h"
#include "BrellinSynth/Engine/Core/SynthesisEngineListener.h"
#include "BrellinSynth/Engine/Core/SynthesisEngineState.h"
#include "BrellinSynth/Graph/TriggerEvent.h"
#include "BrellinSynth/Engine/Nodes/NodeHost.h"
#include "BrellinSynth/Engine/Nodes/NodePosition.h"
#include "BrellinSynth/Queues/RetainQueue.h"
#include "BrellinSynth/Queues/SPSCQueue.h"
#include "Platform/Clock.h"
#include "Platform/TimerHandle.h"
#include "Platform/Uuid.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace platform {
class ForkJoinPool;
class SerialQueue;
}  // namespace platform

namespace brellin {

class Group;
struct SynthGraph;
class NodeTreeMirror;
class ScopeCapture;
class SharedTables;
class Synthesizer;
class SynthesizerBase;
class DoneActionWatchable;
class TriggerContext;
class TriggerListener;

/// Sets the calling thread to flush denormal results and operands to zero.
extern "C" void brellin_enable_flush_to_zero();

/// The largest block an engine renders: generator results hold no more.
inline constexpr int maxBlockSize = 512;

class SynthesisEngine final : public NodeHost, public std::enable_shared_from_this<SynthesisEngine> {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    static constexpr std::int64_t triggerQueueCapacity = 1024;  // trigger listener

    /// Checks `config` (a broken value stops the program: it is a programming
    /// error), builds the engine and registers it. The engine takes the driver.
    static std::shared_ptr<SynthesisEngine> make(SynthesisEngineConfig config);

    SynthesisEngine(Passkey, SynthesisEngineConfig config, int controlBlockSize);
    /// The engine rendering `graph`, for nodes that need more of it than the
    /// face generators see (its clock, its trigger queue). Render side.
    static SynthesisEngine& rendering(const SynthGraph& graph);
    /// A running engine is stopped first, so its driver never renders into
    /// freed memory.
    ~SynthesisEngine();
    SynthesisEngine(const SynthesisEngine&) = delete;
    SynthesisEngine& operator=(const SynthesisEngine&) = delete;

    // identifier() and serial() come from EngineIdentity; the block geometry,
    // the segment serial, the buses, the shared tables and the kill queues
    // from GraphEngine, the face generators see.

    int numOutputChannels() const { return _numOutputChannels; }
    int numInputChannels() const { return _numInputChannels; }
    int maxEventsPerBlock() const { return _maxEventsPerBlock; }
    /// One block's duration in nanoseconds at the current sample rate.
    double blockDurationNs() const { return _blockDurationNs; }

    /// (Re)allocates every bus zeroed at the current counts: `numAudioBuses`
    /// audio buses of `blockSize` floats (outputs first, then inputs, then free
    /// buses) and `numControlBuses` control values. start() does this before
    /// the driver is set up. Never while a render can run.
    void allocateBusStorage();

    /// True from a successful start to the next stop. Main thread only.
    bool isRunning() const { return _isRunning; }
    const SynthesisEngineState& currentState() const { return _currentState; }

    // Lifecycle (main thread).

    /// Allocates the buses, sets up and starts the driver and the worker
    /// timers. Rethrows the driver's error after publishing startFailed and
    /// idle; the engine may be started again. Does nothing while running.
    void start();
    /// Stops the driver, drops every node and pending event, releases what the
    /// render let go of and stops the timers. Does nothing while not running.
    void stop();
    /// Listeners are held weakly and told in the order added; adding one again
    /// moves it to the end.
    void addSynthesisEngineListener(const std::shared_ptr<SynthesisEngineListener>& listener);
    void removeSynthesisEngineListener(const std::shared_ptr<SynthesisEngineListener>& listener);

    // Clock and meters.

    /// Sample time of the first frame of the next block; never reset.
    std::int64_t currentTime() const { return _currentTime.load(); }
    std::int64_t elapsedSamples() const { return _currentTime.load() - _startSampleTime.load(); }
    double elapsedSeconds() const { return static_cast<double>(elapsedSamples()) / _sampleRate; }
    /// A duration in seconds as a sample count, truncated toward zero; a
    /// result that is not finite or does not fit is a programming error.
    std::int64_t seconds(double duration) const;
    /// Render time over block period, smoothed; 1.0 is a whole period.
    double averageCPU() const;
    double peakCPU() const;
    void resetPeakCPU();
    int synthesizerCount() const { return _synthesizerCount.load(); }
    int groupCount() const { return _groupCount.load(); }
    /// Scheduling requests refused because the pending queue was full.
    std::uint64_t pendingQueueDroppedCount() const { return _droppedCount.load(); }
    void resetPendingQueueDroppedCount() { _droppedCount.store(0); }
    /// Events the render could not take into a block (they wait and are applied late).
    std::uint64_t perBlockEventDropCount() const { return _perBlockEventDroppedCount.load(); }
    void resetPerBlockEventDropCount() { _perBlockEventDroppedCount.store(0); }
    /// References the render had to keep alive for good because both the free
    /// queue and its overflow were full.
    std::uint64_t leakedReferenceCount() const { return _leakedReferenceCount.load(); }

    // Output.

    /// A value that is not finite as a float is ignored; anything else is kept.
    double masterGain() const;
    void setMasterGain(double gain);
    bool isMuted() const { return _muteFlag.load(); }
    void setMuted(bool muted) { _muteFlag.store(muted); }
    /// Read by the render from the next start on.
    const std::shared_ptr<ScopeCapture>& scopeTap() const { return _scopeTap; }
    void setScopeTap(std::shared_ptr<ScopeCapture> tap) { _scopeTap = std::move(tap); }

    // Node tree.

    const std::shared_ptr<Group>& rootGroup() const { return _rootGroup; }
    const std::shared_ptr<Group>& mainGroup() const { return _mainGroup; }
    NodeTreeMirror& nodeTreeMirror() { return *_nodeTreeMirror; }

    // Scheduling (main thread, or a thread holding an OfflineEngineMarker for
    // this engine). Insertions bind a SynthesizerBase to this engine (binding
    // errors are thrown before anything else happens), build it, then queue
    // it; a full queue unbinds it again and throws
    // EngineAddError::pendingQueueFull. A removal unbinds at once.
    //
    // While no render can run (before the first start, after a stop) adds
    // and removals due now are applied to the tree directly, in call order,
    // so edits made before pressing start never fill the queue. Events for a
    // later sample time still wait for the render.

    /// At the head of the main group at the current time.
    void add(const std::shared_ptr<Synthesizer>& synth);
    /// At the head of the main group at sample time `at`.
    void schedule(const std::shared_ptr<Synthesizer>& synth, std::int64_t at);
    /// At the head of the main group at the current time plus `seconds`
    /// (truncated to a sample). A delay that gives no sample time throws
    /// EngineAddError::invalidDelay, leaving the binding as it was.
    void scheduleAfter(const std::shared_ptr<Synthesizer>& synth, double seconds);
    /// At `position` at the current time; an unresolvable position means the
    /// head of the main group.
    void add(const std::shared_ptr<Synthesizer>& synth, NodePosition position);
    /// At `position` at sample time `at` (a time already passed means the
    /// block the render applies it in): a node placed relative to another
    /// starts on the same sample as its neighbour.
    void add(const std::shared_ptr<Synthesizer>& synth, NodePosition position, std::int64_t at);
    /// Queues the removal; false when refused (a persistent group, with a
    /// warning) or when the queue is full.
    bool remove(const std::shared_ptr<Synthesizer>& synth, std::int64_t at);
    bool remove(const std::shared_ptr<Synthesizer>& synth) override;
    /// Queues the unlinking of `group` with everything it holds at the current
    /// time and drops it from the mirror; the synthesizers below are unbound
    /// once the render has let go of them. False when the group is persistent,
    /// or when the queue is full (counted in pendingQueueDroppedCount).
    bool queueGroupFree(const std::shared_ptr<Group>& group) override;

    // Autofree: synthesizers whose probe reports done are removed from the
    // main thread, polled every 10 ms on the utility worker while any is listed.

    /// One poll, as the timer runs it (utility worker).
    void pollAutoFree();
    std::size_t autoFreeEntryCount() const;
    bool isAutoFreeTimerRunning() const;

    // Workers.

    /// Releases what the render let go of and reports drops. The free worker
    /// runs it within 5 ms of the render handing something over while the
    /// engine runs; with nothing handed over it looks less and less often, at
    /// last once a second, so an idle engine costs no wake-ups to speak of.
    void drainReleaseQueues();
    /// How often the free worker has looked for hand-overs since the engine
    /// was made (for the tests that hold it to its idle rate).
    std::uint64_t drainChecks() const { return _drainChecks.load(std::memory_order_relaxed); }
    /// Prints the dropped-events warning once if the render has had to hold
    /// events back since the last report.
    void reportDroppedEvents();
    /// "brellin.free": releases and the peak reset.
    platform::SerialQueue& freeWorker() { return *_freeWorker; }
    /// "brellin.autofree": a utility queue on the engine's clock, also used by
    /// the release watchers of groups.
    platform::SerialQueue& utilityQueue() override { return *_autoFreeWorker; }
    const std::shared_ptr<platform::MonotonicClock>& clock() const { return _clock; }
    /// Runs the branches of parallel groups; made at the first start.
    platform::ForkJoinPool& parallelPool() override { return *_parallelPool; }
    std::weak_ptr<NodeHost> weakNodeHost() override { return weak_from_this(); }

    // Render (the driver's render thread only).

    /// One block: clears the buses, copies `inputSamples` (one array per
    /// hardware input, possibly shorter than a block) to the input buses,
    /// applies the events due in the block at their frames, renders the tree,
    /// advances the clock, measures the load, feeds the scope and applies the
    /// master gain. Never allocates, locks, waits, throws or frees.
    void processBlock(std::span<const std::span<const float>> inputSamples);

    /// While stopped only; the change takes effect at the next start. Throw
    /// SynthesisEngineConfigError; a failed call changes nothing, and a value
    /// equal to the current one changes nothing either.
    void setSampleRate(double rate);
    /// A channel-count change resets the bus allocator's hardware range, which
    /// forgets every run handed out before: those runs may be handed out again.
    void setNumOutputChannels(int count);
    void setNumInputChannels(int count);
    /// The first engine audio bus of each plug-in output and input bus, set by
    /// the plug-in unit before each start (empty by default); the host-input
    /// generator reads the input list on the render thread. While stopped only
    /// (a programming error otherwise).
    const std::vector<int>& auOutputBusOffsets() const { return _auOutputBusOffsets; }
    const std::vector<int>& auInputBusOffsets() const { return _auInputBusOffsets; }
    void setAUBusOffsets(std::vector<int> outputOffsets, std::vector<int> inputOffsets);
    /// Throws what setSampleRate, setNumOutputChannels and setNumInputChannels,
    /// called in this order, would throw, with the same messages; changes
    /// nothing. Each count is checked against the values in force at its
    /// setter's turn: the outputs against the current inputs, the inputs
    /// against the new outputs.
    void checkLayout(double sampleRate, int numOutputChannels, int numInputChannels) const;
    /// Throws SynthesisEngineConfigError::invalidValue, with the setters'
    /// messages, for the values of `config` that callers take from outside:
    /// a block size beyond 1 ... 512, the sample rate, and the channel counts
    /// against the audio buses. make() stops the program on the same values,
    /// so code building engines from such values checks them here first.
    static void checkValues(const SynthesisEngineConfig& config);

    BusAllocator& busAllocator() { return _busAllocator; }
    AudioDriver& driver() { return *_driver; }

    /// Objects the render thread takes out of the tree; drained by the free worker.
    RetainQueue& freeQueue() { return _freeQueue; }

    // The trigger ring, its wake and its count of dropped events come from
    // GraphEngine, where generators reach them.
    /// The engine holds its listener weakly; a new listener replaces the old.
    std::shared_ptr<TriggerListener> triggerListener() const;
    void setTriggerListener(const std::shared_ptr<TriggerListener>& listener);
    /// Forgets `listener` if it is still the engine's listener.
    void clearTriggerListener(const TriggerListener* listener);
    /// For a render that runs without a wake (offline), after each block:
    /// drains the listener on the calling thread when it has not been started.
    /// False when there is no listener or it is started.
    bool drainTriggersSynchronously(TriggerContext& context);

private:
    void setState(SynthesisEngineState state);
    void stopRunning();
    void discardPendingWork();
    void unbindDiscarded(ScheduledEvent& event);
    void enqueueInsertion(const std::shared_ptr<Synthesizer>& synth, std::int64_t at,
                          std::optional<NodePosition> position, std::optional<double> delaySeconds = std::nullopt);
    /// Main thread, or the thread controlling this offline engine.
    bool isControlThread() const;
    /// No render can run, and nothing queued would have to go first.
    bool canApplyDirectly(std::int64_t at) const;
    /// Queues `event`, or applies it at once when no render can run. False
    /// when the queue is full (the event is then dropped).
    bool submit(ScheduledEvent&& event);
    void enterAutoFree(const std::shared_ptr<SynthesizerBase>& synth);
    void leaveAutoFree(const Synthesizer* synth);
    void removeFinishedSynths(const std::vector<std::shared_ptr<SynthesizerBase>>& synths);

    // Render helpers.
    void takeEvent(ScheduledEvent&& event, std::int64_t blockEnd, bool& parked);
    void renderSegment(std::int64_t blockStart, int begin, int end);
    void applyEvent(ScheduledEvent& event);
    /// Makes the graph a SynthesizerBase's node carries the one it renders.
    void installGraph(PreparedNode& node) noexcept;
    void countRemoved(const PreparedNode& node, int sign);
    /// Hands a reference to the free queue, or parks it for the next block,
    /// or (both full) keeps it alive for good: never released here.
    void retire(std::shared_ptr<void>&& reference) noexcept;
    void retryOverflow() noexcept;
    void applyMasterGain() noexcept;

    /// The construction checks, in their fixed order, and the control-block
    /// resolution; returns the control block size to use.
    static int checkConfiguration(const SynthesisEngineConfig& config);
    void checkSampleRate(double rate) const;
    void checkOutputCount(int outputs, int inputs) const;
    void checkInputCount(int inputs, int outputs) const;

    int _numOutputChannels;
    int _numInputChannels;
    int _maxEventsPerBlock;
    double _blockDurationNs;
    bool _isRunning = false;
    std::vector<int> _auOutputBusOffsets;
    std::vector<int> _auInputBusOffsets;
    // Control side: false from the driver's setup to its stop, while a render may run.
    bool _renderIdle = true;
    // Events applied on the control thread release what they let go of at once.
    bool _applyingDirectly = false;
    BusAllocator _busAllocator;
    RetainQueue _freeQueue;
    RetainQueue _parameterSourceKillQueueStorage;
    RetainQueue _bufferSwapKillQueueStorage;
    std::shared_ptr<platform::MonotonicClock> _clock;
    SynthesisEngineState _currentState = SynthesisEngineState::idle();
    std::vector<std::weak_ptr<SynthesisEngineListener>> _stateListeners;
    std::atomic<std::int64_t> _currentTime{0};
    std::atomic<std::int64_t> _startSampleTime{0};

    SPSCQueue<ScheduledEvent> _pendingQueue;
    std::atomic<std::uint64_t> _droppedCount{0};
    std::atomic<std::uint64_t> _perBlockEventDroppedCount{0};
    std::atomic<bool> _perBlockEventDropped{false};
    std::atomic<std::uint64_t> _leakedReferenceCount{0};

    // Render side, sized at start.
    std::vector<ScheduledEvent> _carryOverEvents;
    std::vector<ScheduledEvent> _thisBlockEvents;
    std::vector<ScheduledEvent> _nextCarryOver;
    std::vector<std::uint32_t> _eventOrder;  // this block's events in time order
    // An event taken from the queue when its list was full waits here and
    // goes first next block: a dequeued event is never thrown away.
    std::optional<ScheduledEvent> _parkedEvent;
    // References the full free queue could not take, retried every block.
    std::vector<std::shared_ptr<void>> _retireOverflow;
    std::size_t _retireOverflowCount = 0;

    double _cpuEMA = 0.0;
    bool _cpuEMAInitialized = false;
    std::atomic<std::uint64_t> _atomicAverageCPUBits{0};
    std::atomic<std::uint64_t> _atomicPeakCPUBits{0};
    std::atomic<int> _synthesizerCount{0};
    std::atomic<int> _groupCount{0};
    std::atomic<std::uint64_t> _masterGainBits;
    std::atomic<bool> _muteFlag{false};
    float _previousAppliedGain = 1.0f;
    std::shared_ptr<ScopeCapture> _scopeTap;
    ScopeCapture* _rtScopeTap = nullptr;

    std::shared_ptr<Group> _rootGroup;
    std::shared_ptr<Group> _mainGroup;
    std::unique_ptr<NodeTreeMirror> _nodeTreeMirror;
    std::unique_ptr<SharedTables> _ownSharedTables;

    std::unique_ptr<platform::SerialQueue> _freeWorker;
    std::unique_ptr<platform::SerialQueue> _autoFreeWorker;
    struct AutoFreeEntry {
        std::weak_ptr<SynthesizerBase> synth;
        std::weak_ptr<DoneActionWatchable> probe;
    };
    mutable std::mutex _autoFreeLock;
    std::vector<AutoFreeEntry> _autoFreeEntries;
    platform::TimerHandle _autoFreeTimer;
    // The free worker's look for hand-overs: a one-shot timer it re-arms
    // itself, soon after a hand-over and later and later without one. The
    // render thread only fills the queues and sets flags; the worker reads
    // them, so nothing on the render thread wakes anyone.
    void armDrain(platform::Nanoseconds delay);
    void drainCheck();
    bool hasHandOver() const;
    void expectHandOver();
    std::mutex _drainTimerLock;  // the two below
    platform::TimerHandle _freeQueueTimer;
    bool _drainArmed = false;
    std::atomic<bool> _drainSoon{false};
    platform::Nanoseconds _drainInterval{};  // the free worker's own
    std::atomic<std::uint64_t> _drainChecks{0};
    platform::TimerHandle _peakResetTimer;
    std::unique_ptr<platform::ForkJoinPool> _parallelPool;

    void installTriggerSignal();
    SPSCQueue<TriggerEvent> _triggerQueueStorage{triggerQueueCapacity};
    mutable std::mutex _triggerListenerLock;
    std::weak_ptr<TriggerListener> _triggerListener;

    // Declared last so that it goes first: a driver's destructor still finds
    // the buses and queues of its engine in place.
    std::unique_ptr<AudioDriver> _driver;
};

}  // namespace brellin

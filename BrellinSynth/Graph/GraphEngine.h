#pragma once
// The engine as the generators it renders see it: the block geometry, the
// segment serial their caches are keyed on, the audio and control buses, the
// shared tables, and the queues released references leave by. The engine is
// the one class that derives from it and fills it in; a generator sees nothing
// else of the engine, so the protocol never depends on the engine's code.
//
// Trigger events leave the render through the engine's trigger ring, which
// has one producer, the render thread, and one consumer, the trigger
// listener. Generators reach it through SynthGraph::postTrigger, which stages
// the events of a parallel branch for the render thread. What a full ring
// refuses is dropped for good and counted; the listener reports the count.
//
// Audio buses are cleared at the start of every block, but only those written
// since the last clear: every write goes through the non-const audioBus(),
// which marks the bus, and a bus never marked is still all zeros. An idle
// engine therefore costs the same whatever its bus count.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {
class WakeSignal;
}

namespace brellin {

class RetainQueue;
class SharedTables;
template <typename T>
class SPSCQueue;
struct TriggerEvent;

class GraphEngine {
public:
    GraphEngine(const GraphEngine&) = delete;
    GraphEngine& operator=(const GraphEngine&) = delete;

    int blockSize() const { return _blockSize; }
    /// Resolved at construction; always set.
    int controlBlockSize() const { return _controlBlockSize; }
    double sampleRate() const { return _sampleRate; }

    /// The serial of the segment being rendered: 1 at construction, advanced
    /// once per render segment. Generators compute at most once per serial.
    std::uint64_t segmentSerial() const { return _atomicSegmentSerial.load(std::memory_order_relaxed); }
    std::uint64_t advanceSegmentSerial() {
        return _atomicSegmentSerial.fetch_add(1, std::memory_order_relaxed) + 1;
    }

    int numAudioBuses() const { return _numAudioBuses; }
    int numControlBuses() const { return _numControlBuses; }
    /// Bus storage exists from the first start on.
    bool hasBusStorage() const { return _audioBusData != nullptr; }
    /// Audio bus `index` (in [0, numAudioBuses)): `blockSize` floats, for reading.
    const float* audioBus(std::int64_t index) const { return _audioBusData.get() + index * _blockSize; }
    /// The same bus for writing: marked, so the next block clears it. On the
    /// render thread; marking is safe, if wasteful, from a parallel branch.
    float* audioBus(std::int64_t index) {
        markWritten(index);
        return _audioBusData.get() + index * _blockSize;
    }
    /// `numControlBuses` control values; control buses are never cleared.
    float* controlBuses() { return _controlBusData.get(); }
    const float* controlBuses() const { return _controlBusData.get(); }

    /// The sine, Hann and triangle tables, made with the engine.
    const SharedTables& sharedTables() const { return *_sharedTables; }

    /// Replaced live-parameter sources leave the render thread here.
    RetainQueue& parameterSourceKillQueue() { return *_parameterSourceKillQueue; }
    /// Replaced sample buffers leave the render thread here.
    RetainQueue& bufferSwapKillQueue() { return *_bufferSwapKillQueue; }
    /// Records that a kill queue refused a push; reported by the next drain.
    void noteKillQueueOverflow() { _killQueueOverflowed.store(true); }
    /// Records that a buffer slot refused a post or bufferSwapKillQueue refused
    /// a retired buffer; reported by the next drain.
    void noteBufferSlotOverflow() { _bufferSlotOverflowed.store(true); }

    /// The ring trigger events leave the render by (1024 events); the
    /// engine's trigger listener is its one consumer.
    SPSCQueue<TriggerEvent>& triggerQueue() { return *_triggerQueue; }
    /// Render thread, the ring's one producer: queues `event` without waking
    /// the listener. A full ring drops it, never to be sent again, and counts
    /// the drop. True when queued.
    bool enqueueTrigger(const TriggerEvent& event) noexcept;
    /// Render thread, after queueing: wakes the listener the engine found
    /// started when it last started; nothing without one. Never blocks.
    void signalTrigger() noexcept;
    /// Render thread: queues each of `count` events in order and wakes the
    /// listener after each one queued; what the ring refuses is dropped and
    /// counted.
    void pushTriggers(const TriggerEvent* events, std::size_t count) noexcept;
    /// Render thread: `count` events dropped before they reached the ring.
    void countDroppedTriggers(std::uint64_t count) noexcept {
        _droppedTriggerCount.fetch_add(count, std::memory_order_relaxed);
    }
    /// Trigger events dropped since the count was last reset. Any thread.
    std::uint64_t droppedTriggerCount() const { return _droppedTriggerCount.load(std::memory_order_relaxed); }
    /// Clears the count and returns what it held, in one step. Any thread.
    std::uint64_t resetDroppedTriggerCount() { return _droppedTriggerCount.exchange(0, std::memory_order_relaxed); }

protected:
    GraphEngine(int blockSize, int controlBlockSize, double sampleRate, int numAudioBuses, int numControlBuses);
    ~GraphEngine();

    /// (Re)allocates every bus zeroed at the current counts, with no bus marked.
    /// Never while a render can run.
    void allocateBuses();
    /// Zeroes every audio bus written since the last clear. Render thread.
    void clearWrittenAudioBuses() noexcept;
    /// Audio buses written since the last clear.
    int writtenAudioBusCount() const { return _writtenCount.load(std::memory_order_relaxed); }

    int _blockSize;
    int _controlBlockSize;
    double _sampleRate;
    int _numAudioBuses;
    int _numControlBuses;
    RetainQueue* _parameterSourceKillQueue = nullptr;
    RetainQueue* _bufferSwapKillQueue = nullptr;
    const SharedTables* _sharedTables = nullptr;
    std::atomic<bool> _killQueueOverflowed{false};
    std::atomic<bool> _bufferSlotOverflowed{false};
    SPSCQueue<TriggerEvent>* _triggerQueue = nullptr;
    /// The listener's wake: set when the engine starts and cleared when it
    /// stops, while no render runs; null while no started listener is attached.
    std::shared_ptr<platform::WakeSignal> _triggerWake;

private:
    void markWritten(std::int64_t index) noexcept {
        std::atomic<std::uint8_t>& flag = _written[index];
        // Nearly every write finds its bus marked already: one relaxed load.
        if (flag.load(std::memory_order_relaxed) != 0 || flag.exchange(1, std::memory_order_relaxed) != 0) return;
        _writtenList[_writtenCount.fetch_add(1, std::memory_order_relaxed)] = static_cast<std::int32_t>(index);
    }

    std::atomic<std::uint64_t> _atomicSegmentSerial{1};
    std::unique_ptr<float[]> _audioBusData;
    std::unique_ptr<float[]> _controlBusData;
    std::unique_ptr<std::atomic<std::uint8_t>[]> _written;
    std::unique_ptr<std::int32_t[]> _writtenList;
    std::atomic<int> _writtenCount{0};
    std::atomic<std::uint64_t> _droppedTriggerCount{0};
};

}  // namespace brellin

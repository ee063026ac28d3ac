#pragma once
// The engine the whole system is built around. It owns its configuration, its
// buses and its driver, and the queues on which objects leave the render thread
// to die on a worker. Engines are made only through make(), so that each can
// enter the engine registry as a weak reference to itself.
#include "BrellinSynth/Engine/AudioDriver.h"
#include "BrellinSynth/Engine/BusAllocator.h"
#include "BrellinSynth/Engine/RetainQueue.h"
#include "BrellinSynth/Engine/SynthesisEngineConfig.h"
#include "Platform/Uuid.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace brellin {

class SynthesisEngine : public std::enable_shared_from_this<SynthesisEngine> {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    /// Checks `config` (a broken value stops the program: it is a programming
    /// error), builds the engine and registers it. The engine takes the driver.
    static std::shared_ptr<SynthesisEngine> make(SynthesisEngineConfig config);

    SynthesisEngine(Passkey, SynthesisEngineConfig config, int controlBlockSize);
    ~SynthesisEngine();
    SynthesisEngine(const SynthesisEngine&) = delete;
    SynthesisEngine& operator=(const SynthesisEngine&) = delete;

    /// Names the engine in messages and in the registry.
    const platform::Uuid& identifier() const { return _identifier; }
    /// Never reused within the process, unlike a memory address.
    std::uint64_t serial() const { return _serial; }

    int blockSize() const { return _blockSize; }
    /// Resolved at construction; always set.
    int controlBlockSize() const { return _controlBlockSize; }
    double sampleRate() const { return _sampleRate; }
    int numOutputChannels() const { return _numOutputChannels; }
    int numInputChannels() const { return _numInputChannels; }
    int numAudioBuses() const { return _numAudioBuses; }
    int numControlBuses() const { return _numControlBuses; }
    int maxEventsPerBlock() const { return _maxEventsPerBlock; }
    /// One block's duration in nanoseconds at the current sample rate.
    double blockDurationNs() const { return _blockDurationNs; }

    /// The serial of the segment being rendered: 1 at construction, advanced
    /// once per render segment. Generators compute at most once per serial.
    std::uint64_t segmentSerial() const { return _atomicSegmentSerial.load(std::memory_order_relaxed); }
    std::uint64_t advanceSegmentSerial() {
        return _atomicSegmentSerial.fetch_add(1, std::memory_order_relaxed) + 1;
    }

    /// Bus storage, allocated (zeroed) by every start: `numAudioBuses` audio
    /// buses of `blockSize` floats in one block of memory (outputs first, then
    /// inputs, then free buses), `numControlBuses` control values, and the
    /// `blockSize` floats bus writers convert into. Null before the first start.
    float* audioBus(std::int64_t index) { return _audioBusData.get() + index * _blockSize; }
    const float* audioBus(std::int64_t index) const { return _audioBusData.get() + index * _blockSize; }
    bool hasBusStorage() const { return _audioBusData != nullptr; }
    float* controlBuses() { return _controlBusData.get(); }
    float* busAccumulateScratch() { return _busAccumulateScratch.get(); }
    /// (Re)allocates every bus zeroed at the current counts; start() does this
    /// before the driver is set up. Never while a render can run.
    void allocateBusStorage();

    /// True from a successful start to the next stop. Main thread only.
    bool isRunning() const { return _isRunning; }

    /// While stopped only; the change takes effect at the next start. Throw
    /// SynthesisEngineConfigError; a failed call changes nothing, and a value
    /// equal to the current one changes nothing either.
    void setSampleRate(double rate);
    /// A channel-count change resets the bus allocator's hardware range, which
    /// forgets every run handed out before: those runs may be handed out again.
    void setNumOutputChannels(int count);
    void setNumInputChannels(int count);

    BusAllocator& busAllocator() { return _busAllocator; }
    AudioDriver& driver() { return *_driver; }

    /// Objects the render thread takes out of the tree; drained by the free worker.
    RetainQueue& freeQueue() { return _freeQueue; }
    /// Replaced live-parameter sources.
    RetainQueue& parameterSourceKillQueue() { return _parameterSourceKillQueue; }
    /// Replaced sample buffers.
    RetainQueue& bufferSwapKillQueue() { return _bufferSwapKillQueue; }

private:
    /// The construction checks, in their fixed order, and the control-block
    /// resolution; returns the control block size to use.
    static int checkConfiguration(const SynthesisEngineConfig& config);

    const platform::Uuid _identifier;
    const std::uint64_t _serial;
    int _blockSize;
    int _controlBlockSize;
    double _sampleRate;
    int _numOutputChannels;
    int _numInputChannels;
    int _numAudioBuses;
    int _numControlBuses;
    int _maxEventsPerBlock;
    double _blockDurationNs;
    bool _isRunning = false;
    std::atomic<std::uint64_t> _atomicSegmentSerial{1};
    std::unique_ptr<float[]> _audioBusData;
    std::unique_ptr<float[]> _controlBusData;
    std::unique_ptr<float[]> _busAccumulateScratch;
    BusAllocator _busAllocator;
    RetainQueue _freeQueue;
    RetainQueue _parameterSourceKillQueue;
    RetainQueue _bufferSwapKillQueue;
    // Declared last so that it goes first: a driver's destructor still finds
    // the buses and queues of its engine in place.
    std::unique_ptr<AudioDriver> _driver;
};

}  // namespace brellin

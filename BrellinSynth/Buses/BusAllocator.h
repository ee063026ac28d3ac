#pragma once
// Hands out runs of consecutive free buses (lowest index that fits wins) and
// takes them back. Audio buses below the hardware end (outputs, then inputs)
// are never free. Any thread may allocate or release; one mutex serialises
// them. The render thread never comes here.
#include "BrellinSynth/Buses/AudioBus.h"
#include "BrellinSynth/Buses/ControlBus.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace brellin {

class BusAllocator {
public:
    /// Bus counts must not be negative. The first outputs + inputs audio buses
    /// (as many as exist) start in use.
    BusAllocator(std::int64_t numAudioBuses, std::int64_t numControlBuses, std::int64_t numOutputs,
                 std::int64_t numInputs);
    BusAllocator(const BusAllocator&) = delete;
    BusAllocator& operator=(const BusAllocator&) = delete;

    /// Throws BusAllocatorError::noFreeBus when no run is long enough.
    /// `channelCount` must be at least 1.
    AudioBus allocateAudioBus(std::int64_t channelCount);
    ControlBus allocateControlBus(std::int64_t channelCount);

    /// Gives a run back. A non-positive count or a negative index does nothing;
    /// hardware buses and indices past the list are left alone.
    void releaseAudioBus(const AudioBus& bus);
    void releaseControlBus(const ControlBus& bus);

    /// Takes the allocator's lock, for the engine's channel-count setters.
    [[nodiscard]] std::unique_lock<std::mutex> lock();
    /// Frees every audio bus, then marks the new hardware range in use: runs
    /// handed out before are forgotten and may be handed out again. `held`
    /// must hold this allocator's lock (from lock()). Control buses are untouched.
    void setHardwareRange(const std::unique_lock<std::mutex>& held, std::int64_t outputs, std::int64_t inputs);

    /// Snapshots, true = free.
    std::vector<bool> audioFreeList() const;
    std::vector<bool> controlFreeList() const;
    std::int64_t hardwareAudioEnd() const;

private:
    using FreeList = std::vector<bool>;

    std::int64_t allocate(FreeList& list, std::int64_t channelCount);
    static std::int64_t claimFirstFit(FreeList& list, std::int64_t count);
    static void release(FreeList& list, std::int64_t from, std::int64_t index, std::int64_t channelCount);
    void markHardwareRange(std::int64_t outputs, std::int64_t inputs);

    FreeList _audioFreeList;
    FreeList _controlFreeList;
    std::int64_t _hardwareAudioEnd = 0;
    mutable std::mutex _lock;
};

}  // namespace brellin

/*
 * Allocates bus storage, zeroes the audio buses that were written, and puts trigger events on the
 * ring. A write sets its bus's flag and appends the index to a list; the clear walks that list, so
 * flags, list and count must always be reset together. Storage has to be allocated before a bus is
 * read or written.
 */
#include "BrellinSynth/Graph/GraphEngine.h"

#include "BrellinSynth/Graph/TriggerEvent.h"
#include "BrellinSynth/Graph/TriggerRing.h"
#include "BrellinSynth/Queues/SPSCQueue.h"
#include "Platform/WakeSignal.h"

#include <cstring>

namespace brellin {

GraphEngine::GraphEngine(int blockSize, int controlBlockSize, double sampleRate, int numAudioBuses,
                         int numControlBuses)
    : _blockSize(blockSize),
      _controlBlockSize(controlBlockSize),
      _sampleRate(sampleRate),
      _numAudioBuses(numAudioBuses),
      _numControlBuses(numControlBuses) {}

GraphEngine::~GraphEngine() = default;

void GraphEngine::allocateBuses() {
    const auto buses = static_cast<std::size_t>(_numAudioBuses);
    _audioBusData = std::make_unique<float[]>(buses * static_cast<std::size_t>(_blockSize));  // zeroed
    _controlBusData = std::make_unique<float[]>(static_cast<std::size_t>(_numControlBuses));
    _written = std::make_unique<std::atomic<std::uint8_t>[]>(buses);
    for (std::size_t i = 0; i < buses; ++i) _written[i].store(0, std::memory_order_relaxed);
    // One slot per bus is enough: an index is appended only when its flag turns from 0 to 1, so a
    // bus is listed at most once between clears.
    _writtenList = std::make_unique<std::int32_t[]>(buses);
    _writtenCount.store(0, std::memory_order_relaxed);
}

void GraphEngine::clearWrittenAudioBuses() noexcept {
    const int written = _writtenCount.load(std::memory_order_relaxed);
    const std::size_t bytes = static_cast<std::size_t>(_blockSize) * sizeof(float);
    for (int k = 0; k < written; ++k) {
        const std::int32_t index = _writtenList[k];
        std::memset(_audioBusData.get() + static_cast<std::int64_t>(index) * _blockSize, 0, bytes);
        // If the flag stayed set, the next write would not list the bus again and its samples
        // would outlive the following clear.
        _written[index].store(0, std::memory_order_relaxed);
    }
    _writtenCount.store(0, std::memory_order_relaxed);
}

bool GraphEngine::enqueueTrigger(const TriggerEvent& event) noexcept {
    if (_triggerQueue->enqueue(event)) [[likely]]
        return true;
    // The refusal is counted here, so a caller that sees false must not count it again.
    countDroppedTriggers(1);
    return false;
}

void GraphEngine::signalTrigger() noexcept {
    if (_triggerWake != nullptr) _triggerWake->signal();
}

void GraphEngine::pushTriggers(const TriggerEvent* events, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) pushTriggerOnRenderThread(*this, events[i]);
}

}  // namespace brellin

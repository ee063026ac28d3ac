/*
 * Keeps two lists of flags, one for audio buses and one for control buses, where true means free,
 * and gives out runs by scanning for the lowest gap. The public methods take the mutex and then
 * call private helpers that assume it is already held. Audio and control share the same search and
 * release code; they differ in the list passed in and in the lowest index that a release may free.
 * Changing the hardware range rebuilds the audio list under a lock the caller took beforehand
 * through lock().
 */
#include "BrellinSynth/Buses/BusAllocator.h"

#include "BrellinSynth/Buses/BusAllocatorError.h"
#include "Platform/Precondition.h"

#include <algorithm>

namespace brellin {

BusAllocator::BusAllocator(std::int64_t numAudioBuses, std::int64_t numControlBuses, std::int64_t numOutputs,
                           std::int64_t numInputs) {
    // Both counts are checked before the casts below, which would turn a negative count into a
    // huge unsigned size.
    platform::precondition(numAudioBuses >= 0, "numAudioBuses must be >= 0");
    platform::precondition(numControlBuses >= 0, "numControlBuses must be >= 0");
    _audioFreeList.assign(static_cast<std::size_t>(numAudioBuses), true);
    _controlFreeList.assign(static_cast<std::size_t>(numControlBuses), true);
    markHardwareRange(numOutputs, numInputs);
}

AudioBus BusAllocator::allocateAudioBus(std::int64_t channelCount) {
    std::lock_guard guard(_lock);
    return AudioBus{allocate(_audioFreeList, channelCount), channelCount};
}

ControlBus BusAllocator::allocateControlBus(std::int64_t channelCount) {
    std::lock_guard guard(_lock);
    return ControlBus{allocate(_controlFreeList, channelCount), channelCount};
}

void BusAllocator::releaseAudioBus(const AudioBus& bus) {
    std::lock_guard guard(_lock);
    release(_audioFreeList, _hardwareAudioEnd, bus.index, bus.channelCount);
}

void BusAllocator::releaseControlBus(const ControlBus& bus) {
    std::lock_guard guard(_lock);
    // The lower bound is 0 because no control bus is reserved for hardware.
    release(_controlFreeList, 0, bus.index, bus.channelCount);
}

std::unique_lock<std::mutex> BusAllocator::lock() { return std::unique_lock(_lock); }

// The caller passes its lock in because std::mutex is not recursive: locking again here on the
// same thread would be undefined behaviour. For the same reason, a thread holding it must not call
// the allocating, releasing or snapshot methods.
void BusAllocator::setHardwareRange(const std::unique_lock<std::mutex>& held, std::int64_t outputs,
                                    std::int64_t inputs) {
    platform::precondition(held.owns_lock() && held.mutex() == &_lock,
                           "setHardwareRange needs the bus allocator's lock held");
    // markHardwareRange only clears flags, so without this fill a shrinking range would leave its
    // old buses in use.
    std::fill(_audioFreeList.begin(), _audioFreeList.end(), true);
    markHardwareRange(outputs, inputs);
}

std::vector<bool> BusAllocator::audioFreeList() const {
    std::lock_guard guard(_lock);
    return _audioFreeList;
}

std::vector<bool> BusAllocator::controlFreeList() const {
    std::lock_guard guard(_lock);
    return _controlFreeList;
}

std::int64_t BusAllocator::hardwareAudioEnd() const {
    std::lock_guard guard(_lock);
    return _hardwareAudioEnd;
}

// When the search fails the list is unchanged, so a caller may catch the error and ask for a
// shorter run.
std::int64_t BusAllocator::allocate(FreeList& list, std::int64_t channelCount) {
    platform::precondition(channelCount >= 1, "a bus allocation needs a channelCount >= 1");
    const std::int64_t index = claimFirstFit(list, channelCount);
    if (index < 0) throw BusAllocatorError::noFreeBus(channelCount);
    return index;
}

// With flags 0 0 1 1 0 1 1 1 and a count of 3, start moves to 2, the scan stops at the used bus 4,
// and start jumps to 5, where buses 5 to 7 are claimed and 5 is returned. Returns -1 if nothing
// fits.
std::int64_t BusAllocator::claimFirstFit(FreeList& list, std::int64_t count) {
    const auto length = static_cast<std::int64_t>(list.size());
    if (count > length) return -1;
    std::int64_t start = 0;
    while (start <= length - count) {
        std::int64_t end = start;
        while (end < start + count && list[static_cast<std::size_t>(end)]) ++end;
        if (end == start + count) {
            std::fill_n(list.begin() + start, count, false);
            return start;
        }
        start = end + 1;  // no run can contain the bus in use at `end`
    }
    return -1;
}

// Frees the part of the run that lies between `from` and the end of the list. With 8 buses, `from`
// 4, index 2 and 4 channels, only buses 4 and 5 become free. Who holds the run is not checked, so
// callers must release only runs they still own.
void BusAllocator::release(FreeList& list, std::int64_t from, std::int64_t index, std::int64_t channelCount) {
    if (channelCount <= 0 || index < 0) return;
    const auto length = static_cast<std::int64_t>(list.size());
    const std::int64_t first = std::max(index, from);
    // Compared before adding: index + channelCount may not fit in 64 bits.
    const std::int64_t end = channelCount > length - index ? length : index + channelCount;
    for (std::int64_t i = first; i < end; ++i) list[static_cast<std::size_t>(i)] = true;
}

void BusAllocator::markHardwareRange(std::int64_t outputs, std::int64_t inputs) {
    _hardwareAudioEnd = outputs + inputs;
    // Only the marking is clamped to the list; _hardwareAudioEnd keeps the full sum. With 2 buses
    // and a range of 4, both are marked and the end stays 4.
    const std::int64_t inUse =
        std::clamp<std::int64_t>(_hardwareAudioEnd, 0, static_cast<std::int64_t>(_audioFreeList.size()));
    std::fill_n(_audioFreeList.begin(), inUse, false);
}

}  // namespace brellin

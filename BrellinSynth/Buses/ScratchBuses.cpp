/*
 * Stores the samples of all buses in one flat array and tracks which buses were written. Each bus
 * has a flag for a quick lookup and, once marked, an entry in a list that keeps the marking order.
 * Flags, list and count change together in markDirty and clearDirty.
 */
#include "BrellinSynth/Buses/ScratchBuses.h"

#include "Platform/Precondition.h"

#include <algorithm>
#include <cstddef>

namespace brellin {

// The check sits inside the first initializer because members are initialized in declaration
// order: it must run before the vectors are sized from these counts.
ScratchBuses::ScratchBuses(int numBuses, int blockSize)
    : _numBuses((platform::precondition(numBuses >= 0 && blockSize >= 0,
                                        "ScratchBuses needs non-negative counts"),
                 numBuses)),
      _blockSize(blockSize),
      _buses(static_cast<std::size_t>(numBuses) * static_cast<std::size_t>(blockSize), 0.0f),
      _conversionScratch(static_cast<std::size_t>(blockSize), 0.0f),
      _dirty(static_cast<std::size_t>(numBuses), 0),
      _dirtyList(static_cast<std::size_t>(numBuses), 0) {}

std::span<float> ScratchBuses::bus(int index) {
    platform::precondition(index >= 0 && index < _numBuses, "scratch bus index out of range");
    return std::span<float>(_buses).subspan(static_cast<std::size_t>(index) * static_cast<std::size_t>(_blockSize),
                                            static_cast<std::size_t>(_blockSize));
}

std::span<const float> ScratchBuses::bus(int index) const {
    return const_cast<ScratchBuses*>(this)->bus(index);
}

bool ScratchBuses::isDirty(int index) const {
    platform::precondition(index >= 0 && index < _numBuses, "scratch bus index out of range");
    return _dirty[static_cast<std::size_t>(index)] != 0;
}

// The flag keeps repeats out of the list, so it never needs more than one slot per bus. Marking 3,
// 1, 3 stores 3, 1.
void ScratchBuses::markDirty(int index) {
    platform::precondition(index >= 0 && index < _numBuses, "scratch bus index out of range");
    std::uint8_t& dirty = _dirty[static_cast<std::size_t>(index)];
    if (dirty != 0) return;
    dirty = 1;
    _dirtyList[_dirtyCount++] = index;
}

// Resets only the listed flags and leaves the samples as they are.
void ScratchBuses::clearDirty() {
    for (std::size_t k = 0; k < _dirtyCount; ++k) _dirty[static_cast<std::size_t>(_dirtyList[k])] = 0;
    _dirtyCount = 0;
}

}  // namespace brellin

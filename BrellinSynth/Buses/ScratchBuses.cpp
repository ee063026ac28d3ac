#include "BrellinSynth/Buses/ScratchBuses.h"

#include "Platform/Precondition.h"

#include <algorithm>
#include <cstddef>

namespace brellin {

ScratchBuses::ScratchBuses(int numBuses, int blockSize)
    : _numBuses((platform::precondition(numBuses >= 0 && blockSize >= 0,
                                        "ScratchBuses needs non-negative counts"),
                 numBuses)),
      _blockSize(blockSize),
      _buses(static_cast<std::size_t>(numBuses) * static_cast<std::size_t>(blockSize), 0.0f),
      _conversionScratch(static_cast<std::size_t>(blockSize), 0.0f),
      _dirty(static_cast<std::size_t>(numBuses), false) {}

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
    return _dirty[static_cast<std::size_t>(index)];
}

void ScratchBuses::markDirty(int index) {
    platform::precondition(index >= 0 && index < _numBuses, "scratch bus index out of range");
    _dirty[static_cast<std::size_t>(index)] = true;
}

void ScratchBuses::clearDirty() { std::fill(_dirty.begin(), _dirty.end(), false); }

}  // namespace brellin

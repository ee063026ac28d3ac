#pragma once
// The private audio buses one branch of a parallel group renders into, so that
// branches never write the engine's buses at the same time. Everything is
// allocated here, zeroed; the render path only writes into it.
#include <cstdint>
#include <span>
#include <vector>

namespace brellin {

class ScratchBuses {
public:
    /// Both counts must not be negative.
    ScratchBuses(int numBuses, int blockSize);

    int numBuses() const { return _numBuses; }
    int blockSize() const { return _blockSize; }

    /// The `blockSize` samples of bus `index`.
    std::span<float> bus(int index);
    std::span<const float> bus(int index) const;
    /// Where output generators convert their samples before adding them to a bus.
    std::span<float> conversionScratch() { return _conversionScratch; }

    /// Whether bus `index` was written in the current segment.
    bool isDirty(int index) const;
    void markDirty(int index);
    void clearDirty();
    /// The buses marked since the last clearDirty(), in the order first marked:
    /// what a parallel group sums, without looking at the buses nobody wrote.
    std::span<const int> dirtyBuses() const { return {_dirtyList.data(), _dirtyCount}; }

private:
    int _numBuses;
    int _blockSize;
    std::vector<float> _buses;  // bus after bus, `blockSize` samples each
    std::vector<float> _conversionScratch;
    std::vector<std::uint8_t> _dirty;
    std::vector<int> _dirtyList;
    std::size_t _dirtyCount = 0;
};

}  // namespace brellin

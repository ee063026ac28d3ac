#pragma once
// The buses one board, chain or router operation takes. Unless the operation
// commits them, they go back to the allocator when it unwinds, so a failure
// part-way keeps nothing that would be recorded nowhere.
//
//   BusTaking taking(engine->busAllocator());
//   const brellin::AudioBus left = taking.take();
//   const brellin::AudioBus right = taking.take();   // throws: left goes back
//   engine->add(node, ...);                           // throws: both go back
//   for (const auto& bus : taking.commit()) owned.push_back(bus);
#include "BrellinSynth/Buses/AudioBus.h"
#include "BrellinSynth/Buses/BusAllocator.h"

#include <utility>
#include <vector>

namespace fuzzmoor {

class BusTaking {
public:
    explicit BusTaking(brellin::BusAllocator& allocator) : _allocator(allocator) {}
    ~BusTaking() {
        for (const brellin::AudioBus& bus : _taken) _allocator.releaseAudioBus(bus);
    }
    BusTaking(const BusTaking&) = delete;
    BusTaking& operator=(const BusTaking&) = delete;

    /// One one-channel bus; BusAllocatorError when none is free.
    brellin::AudioBus take() {
        _taken.reserve(_taken.size() + 1);  // so recording the bus below cannot fail once it is ours
        _taken.push_back(_allocator.allocateAudioBus(1));
        return _taken.back();
    }
    /// Hands the taken buses to their new owner.
    std::vector<brellin::AudioBus> commit() { return std::exchange(_taken, {}); }

private:
    brellin::BusAllocator& _allocator;
    std::vector<brellin::AudioBus> _taken;
};

}  // namespace fuzzmoor

/*
 * Drains an allocator of its single-channel audio buses, hands a few back, and holds the rest
 * until destruction. The allocator is kept by reference, so it must outlive this object.
 */
#include "tests/BrellinFuzzmoor/Support/BusShortage.h"

#include "BrellinSynth/Buses/BusAllocator.h"
#include "BrellinSynth/Buses/BusAllocatorError.h"

namespace fuzzmoor::test {

BusShortage::BusShortage(brellin::BusAllocator& allocator, int keep) : _allocator(allocator) {
    try {
        for (;;) _taken.push_back(allocator.allocateAudioBus(1));
    } catch (const brellin::BusAllocatorError&) {
    }
    // With five buses free and keep at 2, five are taken, two go back and three stay held.
    for (int i = 0; i < keep && !_taken.empty(); ++i) {
        allocator.releaseAudioBus(_taken.back());
        _taken.pop_back();
    }
}

BusShortage::~BusShortage() {
    for (const brellin::AudioBus& bus : _taken) _allocator.releaseAudioBus(bus);
}

}  // namespace fuzzmoor::test

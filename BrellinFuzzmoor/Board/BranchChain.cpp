/*
 * Grows one mono lane a pedal at a time: an added pedal reads the lane's current tail bus and
 * writes a newly allocated one, which then becomes the tail. Where its node goes is decided by the
 * section's shared tail instead, which the lane reads and then moves on to the new pedal.
 */
#include "BrellinFuzzmoor/Board/BranchChain.h"

#include "BrellinFuzzmoor/Board/SharedTail.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinSynth/Buses/BusAllocator.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/NodePosition.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "Platform/MainExecutor.h"

#include <cassert>

namespace fuzzmoor {

// An empty lane's tail is the splitter's own output bus, so the first pedal reads that directly.
BranchChain::BranchChain(std::shared_ptr<brellin::SynthesisEngine> engine, std::shared_ptr<SharedTail> sharedTail,
                         brellin::AudioBus firstBus, double sampleRate, std::weak_ptr<brellin::BrellinClock> clock)
    : _engine(std::move(engine)),
      _tailBusIndex(static_cast<int>(firstBus.index)),
      _sharedTail(std::move(sharedTail)),
      _allocatedBuses{firstBus},
      _sampleRate(sampleRate),
      _clock(std::move(clock)) {}

BranchChain::~BranchChain() = default;

void BranchChain::add(const std::shared_ptr<Pedal>& pedal) {
    assert(platform::isMainThread() && "a lane is built on the main thread only");
    pedal->setSampleRate(_sampleRate);
    pedal->setHostEngine(_engine);
    pedal->setClock(_clock);

    brellin::BusAllocator& allocator = _engine->busAllocator();
    const brellin::AudioBus bus = allocator.allocateAudioBus(1);
    try {
        // Room first, so nothing can fail once the engine holds the pedal.
        _allocatedBuses.reserve(_allocatedBuses.size() + 1);
        _pedals.reserve(_pedals.size() + 1);
        pedal->setInputBus(_tailBusIndex);
        pedal->setInputBusRight(std::nullopt);
        pedal->setOutputBus(static_cast<int>(bus.index));
        pedal->setOutputBusRight(std::nullopt);
        _engine->add(pedal, brellin::NodePosition::after(_sharedTail->node));
    } catch (...) {
        // The tail index, shared tail and lists change only after the try block, so the new bus is
        // all there is to give back here.
        allocator.releaseAudioBus(bus);
        throw;
    }
    _allocatedBuses.push_back(bus);
    _pedals.push_back(pedal);
    _sharedTail->node = pedal;
    // With a first bus of 12 and a newly allocated 15, the pedal reads 12, writes 15, and the next
    // one reads 15.
    _tailBusIndex = static_cast<int>(bus.index);
}

void BranchChain::teardown() {
    assert(platform::isMainThread() && "a lane is torn down on the main thread only");
    // Pedals leave before their buses are released, so none still writes to a bus the allocator
    // may hand out again.
    for (const std::shared_ptr<Pedal>& pedal : _pedals) _engine->remove(pedal);
    _pedals.clear();
    for (const brellin::AudioBus& bus : _allocatedBuses) _engine->busAllocator().releaseAudioBus(bus);
    _allocatedBuses.clear();
}

}  // namespace fuzzmoor

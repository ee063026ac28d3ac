#pragma once
// One lane of a section: pedals in series from the splitter's output for the
// lane, every one wired mono (a widener writes its left side only, a
// stereo-native pedal reads the lane on both inputs). Made by the board that
// opens the section. Main thread only.
#include "BrellinSynth/Buses/AudioBus.h"

#include <memory>
#include <vector>

namespace brellin {
class BrellinClock;
class SynthesisEngine;
}  // namespace brellin

namespace fuzzmoor {

class Pedal;
struct SharedTail;

class BranchChain {
public:
    /// `firstBus` is the splitter's output for this lane; the lane owns it.
    /// The clock of the board that opened the section is held weakly.
    BranchChain(std::shared_ptr<brellin::SynthesisEngine> engine, std::shared_ptr<SharedTail> sharedTail,
                brellin::AudioBus firstBus, double sampleRate, std::weak_ptr<brellin::BrellinClock> clock);
    ~BranchChain();
    BranchChain(const BranchChain&) = delete;
    BranchChain& operator=(const BranchChain&) = delete;

    /// Wires `pedal` onto the lane's tail and adds it right after the
    /// section's last node. Gives the pedal the lane's sample rate, engine and
    /// clock first. Throws BusAllocatorError or the engine's EngineAddError;
    /// then the lane and the allocator are as they were.
    void add(const std::shared_ptr<Pedal>& pedal);

    /// Removes the lane's pedals and gives back every bus of the lane.
    void teardown();

    const std::vector<std::shared_ptr<Pedal>>& pedals() const { return _pedals; }
    /// The bus the next pedal reads.
    int tailBusIndex() const { return _tailBusIndex; }
    const std::shared_ptr<SharedTail>& sharedTail() const { return _sharedTail; }
    /// The lane's first bus, then one per pedal.
    const std::vector<brellin::AudioBus>& allocatedBuses() const { return _allocatedBuses; }
    double sampleRate() const { return _sampleRate; }

private:
    std::shared_ptr<brellin::SynthesisEngine> _engine;
    std::vector<std::shared_ptr<Pedal>> _pedals;
    int _tailBusIndex;
    std::shared_ptr<SharedTail> _sharedTail;
    std::vector<brellin::AudioBus> _allocatedBuses;
    double _sampleRate;
    std::weak_ptr<brellin::BrellinClock> _clock;
};

}  // namespace fuzzmoor

#pragma once
// The rig's stereo chain after the boards: every board's output stage writes
// the two post-mix buses, the chain's pedals process that sum, and its output
// node copies the last pair of buses to the hardware outputs 0 and 1.
//
//   PostChain chain(engine, clock, mixLeft, mixRight);   // the boards' stages write mixLeft, mixRight
//   chain.appendPedal(reverb);
//   chain.appendPedal(limiter);
//   chain.attachOutput();
//   ...
//   chain.teardown();                                    // every chain node out, every bus back
//
// Every pedal runs on both sides whatever its kind: a mono pedal as two
// instances of its graph, a stereo-native one on both tails, and a widener on
// the left tail only, so a widener here drops the right half of the mix.
//
// Each operation either completes or leaves the chain, the engine and the bus
// allocator as they were; only the appended pedal's own fields (its sample
// rate, engine and clock, set first) may have changed. Main thread only.
#include "BrellinSynth/Buses/AudioBus.h"

#include <memory>
#include <vector>

namespace brellin {
class BrellinClock;
class SynthesisEngine;
class Synthesizer;
}  // namespace brellin

namespace fuzzmoor {

class Pedal;
class PostChainOutput;

class PostChain {
public:
    /// `clock` may be null. The mix buses stay their owner's.
    PostChain(std::shared_ptr<brellin::SynthesisEngine> engine, std::shared_ptr<brellin::BrellinClock> clock,
              int mixLeftBus, int mixRightBus);
    ~PostChain();
    PostChain(const PostChain&) = delete;
    PostChain& operator=(const PostChain&) = delete;

    /// Wires `pedal` onto both tails with two new buses as its outputs, right
    /// after the chain's last node, else at the end of the main group. Throws
    /// BusAllocatorError, or the engine's EngineAddError when it refuses the pedal.
    void appendPedal(const std::shared_ptr<Pedal>& pedal);
    /// Ends the chain with its output node, placed as a pedal is. Once
    /// attached, a further call does nothing.
    void attachOutput();
    /// Removes the output node and every pedal and gives back every bus the
    /// chain took. The tails and the last node keep their values.
    void teardown();

    const std::shared_ptr<brellin::SynthesisEngine>& engine() const { return _engine; }
    const std::shared_ptr<brellin::BrellinClock>& clock() const { return _clock; }
    int mixLeftBus() const { return _mixLeftBus; }
    int mixRightBus() const { return _mixRightBus; }
    int outputLeftBus() const { return 0; }
    int outputRightBus() const { return 1; }

    /// Two per pedal, left then right, in signal order.
    const std::vector<brellin::AudioBus>& allocatedBuses() const { return _allocatedBuses; }
    const std::vector<std::shared_ptr<Pedal>>& pedals() const { return _pedals; }
    /// The buses the next pedal, or the output node, reads.
    int tailLeft() const { return _tailLeft; }
    int tailRight() const { return _tailRight; }
    const std::shared_ptr<brellin::Synthesizer>& lastNode() const { return _lastNode; }
    const std::shared_ptr<PostChainOutput>& outputNode() const { return _outputNode; }

private:
    void place(const std::shared_ptr<brellin::Synthesizer>& node) const;

    std::shared_ptr<brellin::SynthesisEngine> _engine;
    std::shared_ptr<brellin::BrellinClock> _clock;
    int _mixLeftBus;
    int _mixRightBus;
    std::vector<brellin::AudioBus> _allocatedBuses;
    std::vector<std::shared_ptr<Pedal>> _pedals;
    int _tailLeft;
    int _tailRight;
    std::shared_ptr<brellin::Synthesizer> _lastNode;
    std::shared_ptr<PostChainOutput> _outputNode;
};

}  // namespace fuzzmoor

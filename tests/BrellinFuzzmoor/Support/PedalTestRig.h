#pragma once
// The engine pedals are tested on: the application's configuration (48 kHz,
// block 512, control block 64) on the stepping driver, started, with the test
// thread as its main thread. Feeds write chosen signals into buses; after any
// block the test reads any bus. Nothing here knows about pedals: a test wires
// its pedals to the buses it takes from `newBus()` and adds them after a feed.
//
//   PedalTestRig rig;
//   const int in = rig.newBus(), out = rig.newBus();
//   auto feed = rig.addFeed(in, [](std::int64_t n) { return std::sin(0.01 * n); });
//   rig.addAfter(feed, pedal);                 // pedal reads `in`, writes `out`
//   const auto heard = rig.render(4, {out});   // heard[0]: 4 blocks of `out`
#include "BrellinSynth/Engine/Nodes/Synthesizer.h"
#include "tests/support/EngineTestRig.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace brellin {
class SynthesisEngine;
}

namespace fuzzmoor::test {

/// Adds a signal into one audio bus. Sample n is the feed's n-th rendered
/// frame, counted from its first segment; the signal is called on the render
/// thread and must not allocate.
class FeedSynth final : public brellin::Synthesizer {
public:
    using Signal = std::function<double(std::int64_t)>;

    FeedSynth(int bus, Signal signal);
    /// Plays `samples` once from frame 0, then silence.
    FeedSynth(int bus, std::vector<float> samples);

    void evaluate(const brellin::SynthGraph& graph, int count) override;

    int bus() const { return _bus; }
    /// Frames rendered so far: the index of the next frame.
    std::int64_t framesWritten() const { return _frames.load(); }

private:
    int _bus;
    Signal _signal;
    std::atomic<std::int64_t> _frames{0};
};

class PedalTestRig {
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;
    static constexpr int controlBlockSize = 64;

    PedalTestRig();
    /// Lets whatever the render let go of die, then stops the engine.
    ~PedalTestRig();
    PedalTestRig(const PedalTestRig&) = delete;
    PedalTestRig& operator=(const PedalTestRig&) = delete;

    brellin::SynthesisEngine& engine() { return *_rig.engine; }
    const std::shared_ptr<brellin::SynthesisEngine>& sharedEngine() const { return _rig.engine; }
    SteppingDriver& driver() { return *_rig.driver; }
    DrainedMainExecutor& main() { return _rig.main; }

    /// A one-channel audio bus of the engine's own, above the hardware range.
    int newBus();

    /// Makes a feed and adds it just after the feed made before it (the first
    /// at the head of the main group): feeds run in the order they were made,
    /// before every node added after them, which hears them in the same block.
    /// Its first frame is the first frame of the next block rendered.
    std::shared_ptr<FeedSynth> addFeed(int bus, FeedSynth::Signal signal);
    std::shared_ptr<FeedSynth> addFeed(int bus, std::vector<float> samples);
    /// Adds `node` just after `previous` (which must be in the tree).
    void addAfter(const std::shared_ptr<brellin::Synthesizer>& previous,
                  const std::shared_ptr<brellin::Synthesizer>& node);
    /// Adds `node` at the tail of the main group: after every feed and every
    /// node added before it.
    void addAtTail(const std::shared_ptr<brellin::Synthesizer>& node);

    /// Renders `blocks` blocks.
    void step(int blocks = 1) { _rig.driver->step(blocks); }
    /// Audio bus `index` after the last block.
    std::vector<float> bus(int index) const { return _rig.bus(index); }

    /// Runs on the main thread before block `block` (0-based within a render).
    using BeforeBlock = std::function<void(int block)>;
    /// Renders `blocks` blocks and returns, for each of `buses`, what it held
    /// after each block, one block after the other.
    std::vector<std::vector<float>> render(int blocks, const std::vector<int>& buses,
                                           const BeforeBlock& beforeBlock = {});
    /// The same with the render thread under the allocation guard: the current
    /// test fails if the render allocates, frees, locks or waits. The main
    /// thread (beforeBlock, the recording) is free to.
    std::vector<std::vector<float>> renderGuarded(int blocks, const std::vector<int>& buses,
                                                  const BeforeBlock& beforeBlock = {});

    /// After a removal: one block, so the render unlinks the node and hands it
    /// to the free queue, then a drain of that queue on the free worker. What
    /// only the render held has died there when this returns.
    void releaseRemoved();

private:
    std::shared_ptr<FeedSynth> addFeed(std::shared_ptr<FeedSynth> feed);

    EngineRig _rig;
    std::shared_ptr<FeedSynth> _lastFeed;
};

}  // namespace fuzzmoor::test

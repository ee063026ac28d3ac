/*
 * Runs a started engine one block at a time on the calling thread, with feeds adding signals into
 * buses and render copying chosen buses out after each step. Feeds form a chain through _lastFeed,
 * each placed behind the one before it, so a node added after the newest feed hears them all in
 * the same block. renderGuarded wraps the same loop in the allocation guard, while releaseRemoved
 * and the destructor deal with nodes the render has let go of.
 */
#include "tests/BrellinFuzzmoor/Support/PedalTestRig.h"

#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/NodePosition.h"
#include "Platform/SerialQueue.h"
#include "tests/support/GuardedRender.h"

#include <cstddef>
#include <utility>

namespace fuzzmoor::test {

FeedSynth::FeedSynth(int bus, Signal signal) : _bus(bus), _signal(std::move(signal)) {}

// The samples move into the closure, so the feed owns them. With 700 samples, frame 699 is the
// last one played and frame 700 onwards gives 0.0.
FeedSynth::FeedSynth(int bus, std::vector<float> samples)
    : _bus(bus), _signal([samples = std::move(samples)](std::int64_t n) {
          return n < static_cast<std::int64_t>(samples.size()) ? static_cast<double>(samples[n]) : 0.0;
      }) {}

void FeedSynth::evaluate(const brellin::SynthGraph& graph, int count) {
    // A call may cover only part of a block, so writing starts at the segment's offset. The loop
    // adds rather than assigns, so two feeds on one bus sum.
    float* out = writableBus(graph, _bus) + graph.busOffset;
    const std::int64_t first = _frames.load(std::memory_order_relaxed);
    for (int k = 0; k < count; ++k) out[k] += static_cast<float>(_signal(first + k));
    // Only evaluate writes the counter, so the relaxed load above is enough. After segments of 64
    // and 64 frames it holds 128, the index the next call starts from.
    _frames.store(first + count);
}

PedalTestRig::PedalTestRig() { _rig.engine->start(); }

PedalTestRig::~PedalTestRig() {
    // A test may have stopped the engine itself, and then there is nothing left to drain or stop
    // here.
    if (_rig.engine->isRunning()) _rig.drainFreesAndStop();
}

int PedalTestRig::newBus() {
    return static_cast<int>(_rig.engine->busAllocator().allocateAudioBus(1).index);
}

std::shared_ptr<FeedSynth> PedalTestRig::addFeed(int bus, FeedSynth::Signal signal) {
    return addFeed(std::make_shared<FeedSynth>(bus, std::move(signal)));
}

std::shared_ptr<FeedSynth> PedalTestRig::addFeed(int bus, std::vector<float> samples) {
    return addFeed(std::make_shared<FeedSynth>(bus, std::move(samples)));
}

std::shared_ptr<FeedSynth> PedalTestRig::addFeed(std::shared_ptr<FeedSynth> feed) {
    if (_lastFeed)
        _rig.engine->add(feed, brellin::NodePosition::after(_lastFeed));
    else
        _rig.engine->add(feed);
    _lastFeed = feed;
    return feed;
}

void PedalTestRig::addAfter(const std::shared_ptr<brellin::Synthesizer>& previous,
                            const std::shared_ptr<brellin::Synthesizer>& node) {
    _rig.engine->add(node, brellin::NodePosition::after(previous));
}

void PedalTestRig::addAtTail(const std::shared_ptr<brellin::Synthesizer>& node) {
    _rig.engine->add(node, brellin::NodePosition::tail(_rig.engine->mainGroup()));
}

std::vector<std::vector<float>> PedalTestRig::render(int blocks, const std::vector<int>& buses,
                                                     const BeforeBlock& beforeBlock) {
    std::vector<std::vector<float>> heard(buses.size());
    for (auto& samples : heard) samples.reserve(static_cast<std::size_t>(blocks) * blockSize);
    for (int b = 0; b < blocks; ++b) {
        if (beforeBlock) beforeBlock(b);
        _rig.driver->step(1);
        for (std::size_t i = 0; i < buses.size(); ++i) {
            // Copied before the next step, because the bus shows only the block just rendered.
            const float* data = _rig.engine->audioBus(buses[i]);
            heard[i].insert(heard[i].end(), data, data + blockSize);
        }
    }
    return heard;
}

std::vector<std::vector<float>> PedalTestRig::renderGuarded(int blocks, const std::vector<int>& buses,
                                                        const BeforeBlock& beforeBlock) {
    return guardedRender(*_rig.driver, [&] { return render(blocks, buses, beforeBlock); });
}

void PedalTestRig::releaseRemoved() {
    _rig.driver->step(1);
    brellin::SynthesisEngine& engine = *_rig.engine;
    // sync waits for the drain to finish, which also keeps the captured reference valid.
    engine.freeWorker().sync([&engine] { engine.drainReleaseQueues(); });
}

}  // namespace fuzzmoor::test

#pragma once
// An engine on the stepping driver at 48 kHz, block 512, control block 64,
// for rendering routing nodes and output stages block by block: the driver
// feeds its one input bus, and constant sources stand in for other lanes.
#include "tests/support/EngineTestRig.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace fuzzmoor::test {

class RoutingTestRig {
public:
    static constexpr int blockSize = 512;
    static constexpr double sampleRate = 48000.0;
    /// The driver's one input, after the two outputs.
    static constexpr int inputBus = 2;

    RoutingTestRig()
        : rig([](brellin::SynthesisEngineConfig& config) { config.controlBlockSize = 64; }) {
        rig.engine->start();
    }
    ~RoutingTestRig() { rig.drainFreesAndStop(); }
    RoutingTestRig(const RoutingTestRig&) = delete;
    RoutingTestRig& operator=(const RoutingTestRig&) = delete;

    brellin::SynthesisEngine& engine() { return *rig.engine; }

    /// Adds `node` at the end of the main group, after every source.
    void addAtTail(const std::shared_ptr<brellin::Synthesizer>& node) {
        rig.engine->add(node, brellin::NodePosition::tail(rig.engine->mainGroup()));
    }
    /// Adds `value` to `bus` on every frame, ahead of every node under test.
    std::shared_ptr<ConstantWriter> constantSource(int bus, float value) {
        auto writer = std::make_shared<ConstantWriter>(bus, value);
        rig.engine->add(writer, brellin::NodePosition::head(rig.engine->mainGroup()));
        return writer;
    }

    /// Renders one block with `feed` (sample index to value) on the input bus;
    /// silence when none is given.
    void step(const std::function<float(long)>& feed = {}) {
        std::vector<float> block(blockSize, 0.0f);
        if (feed)
            for (int k = 0; k < blockSize; ++k) block[static_cast<std::size_t>(k)] = feed(rendered + k);
        lastInput = block;
        rig.driver->step(1, {block});
        rendered += blockSize;
    }
    /// Renders `blocks` blocks and returns nothing: for letting lags settle.
    void run(int blocks, const std::function<float(long)>& feed = {}) {
        for (int i = 0; i < blocks; ++i) step(feed);
    }

    std::vector<float> bus(int index) const { return rig.bus(index); }

    EngineRig rig;
    std::vector<float> lastInput;
    long rendered = 0;
};

}  // namespace fuzzmoor::test

#pragma once
// A board as the rig plays it, for the benchmarks that time pedals on one:
// input channel 0 through the input pass-through into the head bus, the
// board's pedals, the output stage on outputs 0 and 1, on an engine at the
// application's rate and block with the device's 64-frame control block. The
// caller is the render thread (it drives processBlock) and, on the thread that
// started the program, the main thread too.
#include "BrellinFuzzmoor/Board/BoardOutputMaster.h"
#include "BrellinFuzzmoor/Board/HardwareInputPassThrough.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/NodePosition.h"
#include "bench/BenchSupport.h"

#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace brellin::bench {

class BenchBoard {
public:
    explicit BenchBoard(const std::vector<std::shared_ptr<fuzzmoor::Pedal>>& pedals) {
        SynthesisEngineConfig config = applicationConfig();
        config.controlBlockSize = 64;
        config.numOutputChannels = 2;
        config.numInputChannels = 1;
        _engine = SynthesisEngine::make(std::move(config));
        _engine->start();
        _board = std::make_shared<fuzzmoor::PedalBoard>(_engine, nullptr);
        _input = std::make_shared<fuzzmoor::HardwareInputPassThrough>(fuzzmoor::HardwareInputPassThrough::Parameters{
            .inputBusIndex = _engine->numOutputChannels(),
            .outputBusIndex = static_cast<int>(_board->headBus().index)});
        _engine->add(_input, NodePosition::tail(_engine->mainGroup()));
        _board->setHeadInputNode(_input);
        for (const auto& pedal : pedals) _board->add(pedal);
        fuzzmoor::BoardOutputMaster::Buses buses{
            .boardOutputBus = static_cast<int>(_board->outputBus().index),
            .boardOutputBusRight = std::nullopt,
            .dryInputBus = static_cast<int>(_board->headBus().index),
            .outputLeftBus = 0,
            .outputRightBus = 1,
        };
        if (const auto right = _board->outputBusRight()) buses.boardOutputBusRight = static_cast<int>(right->index);
        _output = std::make_shared<fuzzmoor::BoardOutputMaster>(buses);
        _engine->add(_output, NodePosition::after(_board->tailNode()));
    }
    ~BenchBoard() {
        _engine->remove(_output);
        _board->teardown();
        _engine->remove(_input);
        _engine->stop();
    }
    BenchBoard(const BenchBoard&) = delete;
    BenchBoard& operator=(const BenchBoard&) = delete;

    /// One block with `block` (512 frames) on input channel 0.
    void process(const float* block) {
        const std::span<const float> channel(block, applicationBlockSize);
        _engine->processBlock(std::span<const std::span<const float>>(&channel, 1));
    }
    /// Output `k` (0 or 1) after the last block.
    const float* output(int k) const { return std::as_const(*_engine).audioBus(k); }

private:
    std::shared_ptr<SynthesisEngine> _engine;
    std::shared_ptr<fuzzmoor::PedalBoard> _board;
    std::shared_ptr<fuzzmoor::HardwareInputPassThrough> _input;
    std::shared_ptr<fuzzmoor::BoardOutputMaster> _output;
};

}  // namespace brellin::bench

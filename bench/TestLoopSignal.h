#pragma once
// The board's test loop (TestLoopSource: a string plucked three times a
// second through a four-note sequence) as it sounds on its bus, rendered once
// per program, for benchmarks that time what a pedal or a generator does to a
// guitar-like signal without timing the string.
//
//   const double* block = testLoopBlock(b);              // block b, cycling
//   auto source = std::make_shared<TestLoopBlocks>();     // the same, as a generator
#include "BrellinFuzzmoor/Board/TestLoopSource.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "bench/BenchSupport.h"

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace brellin::bench {

/// Two seconds: six plucks, each pitch of the sequence at least once.
inline constexpr int testLoopBlocks = 188;

/// testLoopBlocks blocks of the test loop's bus, as doubles.
inline const std::vector<double>& testLoopSignal() {
    static const std::vector<double> samples = [] {
        auto engine = startedApplicationEngine();
        engine->add(std::make_shared<fuzzmoor::TestLoopSource>(fuzzmoor::TestLoopSource::Parameters{}));
        const std::span<const std::span<const float>> noInput;
        engine->processBlock(noInput);  // the add lands; the string sounds from the next block
        std::vector<double> out;
        out.reserve(static_cast<std::size_t>(testLoopBlocks) * applicationBlockSize);
        for (int b = 0; b < testLoopBlocks; ++b) {
            engine->processBlock(noInput);
            const float* bus = engine->audioBus(0);
            out.insert(out.end(), bus, bus + applicationBlockSize);
        }
        engine->stop();
        return out;
    }();
    return samples;
}

/// Block `b` of the signal, counting round.
inline const double* testLoopBlock(int b) {
    return testLoopSignal().data() + static_cast<std::size_t>(b % testLoopBlocks) * applicationBlockSize;
}

/// Hands out the signal block by block, without copying, so the source costs
/// next to nothing.
class TestLoopBlocks final : public AudioGenerator {
public:
    TestLoopBlocks() : AudioGenerator(1) {
        for (int b = 0; b < testLoopBlocks; ++b) _channels[static_cast<std::size_t>(b)] = const_cast<double*>(testLoopBlock(b));
    }
    BlockResult computeSamples(const SynthGraph&, int count) override {
        checkCount(count);
        const std::size_t block = _next;
        _next = (_next + 1) % testLoopBlocks;
        return BlockResult{&_channels[block], 1, applicationBlockSize};
    }

private:
    std::array<double*, testLoopBlocks> _channels{};
    std::size_t _next = 0;
};

/// Replays the signal block by block, as TestLoopBlocks does, for reference loops.
struct TestLoopCursor {
    int block = 0;
    const double* next() {
        const double* in = testLoopBlock(block);
        block = (block + 1) % testLoopBlocks;
        return in;
    }
};

}  // namespace brellin::bench

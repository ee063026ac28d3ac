#pragma once
// The plucked string the board's test loop plays, for benchmarks that time
// what a generator or a pedal does to a guitar-like signal: the board's own
// test-loop source (a string plucked three times a second through a four-note
// arpeggio), rendered once on an engine before anything is timed and handed
// out block by block.
#include "BrellinFuzzmoor/Board/TestLoopSource.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "bench/BenchSupport.h"

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace brellin::bench {

class PluckedString {
public:
    /// `blocks` application blocks of the loop from its first pluck (94
    /// blocks between plucks), as its bus carries them.
    explicit PluckedString(int blocks) : _blocks(blocks) {
        auto engine = startedApplicationEngine();
        engine->add(std::make_shared<fuzzmoor::TestLoopSource>(
            fuzzmoor::TestLoopSource::Parameters{.targetBus = 0, .sampleRate = applicationSampleRate}));
        const std::span<const std::span<const float>> noInput;
        engine->processBlock(noInput);  // the add lands; the string sounds from the next block
        _samples.reserve(static_cast<std::size_t>(blocks) * applicationBlockSize);
        for (int b = 0; b < blocks; ++b) {
            engine->processBlock(noInput);
            const float* bus = engine->audioBus(0);
            _samples.insert(_samples.end(), bus, bus + applicationBlockSize);
        }
        engine->stop();
    }

    int blocks() const { return _blocks; }
    /// Every rendered sample, block after block.
    const std::vector<double>& samples() const { return _samples; }
    /// Block b, counted round the rendered stretch.
    const double* block(int b) const {
        return _samples.data() + static_cast<std::size_t>(b % _blocks) * applicationBlockSize;
    }

private:
    int _blocks;
    std::vector<double> _samples;
};

/// Hands out a rendered signal's blocks in turn, without copying, so the
/// source costs next to nothing. Pulled a whole application block at a time.
class PluckedBlocks final : public AudioGenerator {
public:
    explicit PluckedBlocks(const PluckedString& signal) : AudioGenerator(1), _signal(&signal) {}

    BlockResult computeSamples(const SynthGraph&, int count) override {
        checkCount(count);
        _channel = const_cast<double*>(_signal->block(_next));
        _next = (_next + 1) % _signal->blocks();
        return BlockResult{&_channel, 1, applicationBlockSize};
    }

private:
    const PluckedString* _signal;
    double* _channel = nullptr;
    int _next = 0;
};

/// Two seconds: six plucks, each pitch of the sequence at least once.
inline constexpr int testLoopBlocks = 188;

/// testLoopBlocks blocks of the test loop, rendered once per program.
inline const PluckedString& testLoop() {
    static const PluckedString signal(testLoopBlocks);
    return signal;
}

/// Block b of the test loop, counting round.
inline const double* testLoopBlock(int b) { return testLoop().block(b); }

/// The test loop as a generator's input.
inline std::shared_ptr<PluckedBlocks> testLoopBlocksSource() { return std::make_shared<PluckedBlocks>(testLoop()); }

/// Replays the test loop block by block, as its generator does, for reference loops.
struct TestLoopCursor {
    int block = 0;
    const double* next() {
        const double* in = testLoopBlock(block);
        block = (block + 1) % testLoopBlocks;
        return in;
    }
};

}  // namespace brellin::bench

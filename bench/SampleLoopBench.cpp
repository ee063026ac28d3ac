// What the generic per-sample loop costs: a stereo SampleLoop with a x0.5 body
// against the same gain written by hand as a generator of its own, both over
// one fixed stereo input. Aim at most 1.3x.
#include "BrellinSynth/Generators/Custom/SampleLoop.h"
#include "bench/BenchSupport.h"
#include "bench/FixedBlock.h"
#include "bench/GeneratorPuller.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

using namespace brellin;

namespace {

/// A stereo block written once.
class FixedStereo final : public AudioGenerator {
public:
    FixedStereo() : AudioGenerator(2) {
        const std::vector<double> noise = bench::noiseBlock();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < bench::applicationBlockSize; ++i) _result.channel(c)[i] = c == 0 ? noise[i] : -noise[i];
    }
    int outputChannelCount() const override { return 2; }
    BlockResult computeSamples(const SynthGraph&, int count) override {
        checkCount(count);
        return _result.view();
    }
};

/// The hand-written generator: its input times 0.5, channel by channel.
class HandGain final : public AudioGenerator {
public:
    explicit HandGain(std::shared_ptr<Generator> in) : AudioGenerator(2), _in(std::move(in)) {}
    int outputChannelCount() const override { return 2; }
    BlockResult computeSamples(const SynthGraph& graph, int count) override {
        checkCount(count);
        const BlockResult in = _in->calculatedSamples(graph, count);
        for (int c = 0; c < 2; ++c) {
            const double* x = in.channel(c);
            double* out = _result.channel(c);
            for (int k = 0; k < count; ++k) out[k] = 0.5 * x[k];
        }
        return _result.view();
    }

private:
    std::shared_ptr<Generator> _in;
};

void BM_SampleLoopGain(benchmark::State& state) {
    auto loop = makeSampleLoop<int>(
        {.inputs = {std::make_shared<FixedStereo>()}}, [](int) { return 0; },
        [](int&, const SampleLoopInputs& in, int channels, double* const* out, int count, const SynthGraph&) {
            for (int c = 0; c < channels; ++c)
                for (int k = 0; k < count; ++k) out[c][k] = 0.5 * in[0][c][k];
        });
    bench::runPulled(state, loop, 4);
}

void BM_HandWrittenGain(benchmark::State& state) {
    bench::runPulled(state, std::make_shared<HandGain>(std::make_shared<FixedStereo>()), 4);
}

BENCHMARK(BM_SampleLoopGain);
BENCHMARK(BM_HandWrittenGain);

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatioWithRange("SampleLoop x0.5 / hand-written loop", "BM_SampleLoopGain", "BM_HandWrittenGain",
                              "at most 1.3");
    });
}

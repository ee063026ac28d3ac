// What a delay line's fractional reads cost: DelayLine's cubic and allpass
// reads over a short ring (2048 slots, in the first-level cache's reach) and a
// long one (131072 slots, a megabyte), one 512-frame block per pull, against a
// textbook Catmull-Rom fractional-delay loop over a ring of the same size in
// the same program. The figure is ns per block; the ratio of a DelayLine run to
// the reference run of the same ring is the one to watch (at most 1.5x).
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Generators/Delays/DelayLine.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

using namespace brellin;

namespace {

constexpr int blockSize = bench::applicationBlockSize;
constexpr double sampleRate = bench::applicationSampleRate;

// The ring sizes measured, with a maximum delay that gives each and a delay
// well inside it with a fraction.
struct RingSize {
    double maxDelay;
    double delaySamples;
};
RingSize ringSize(std::int64_t slots) { return slots <= 2048 ? RingSize{0.04, 1440.37} : RingSize{2.2, 100000.37}; }

// A block of noise handed out again at every pull: the input costs nothing.
class FixedBlock final : public AudioGenerator {
public:
    FixedBlock() : AudioGenerator(1) {
        std::uint32_t state = 12345;
        for (int i = 0; i < blockSize; ++i) {
            state = state * 1664525u + 1013904223u;
            _result.channel(0)[i] = static_cast<double>(state >> 8) / 16777216.0 - 0.5;
        }
    }
    BlockResult computeSamples(const SynthGraph&, int) override { return _result.view(); }
};

void runDelayLine(benchmark::State& state, DelayInterpolation interpolation) {
    const RingSize size = ringSize(state.range(0));
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    auto line = std::make_shared<DelayLine>(DelayLine::Parameters{.input = std::make_shared<FixedBlock>(),
                                                                  .delay = size.delaySamples / sampleRate,
                                                                  .maxDelay = size.maxDelay,
                                                                  .sampleRate = sampleRate,
                                                                  .interpolation = interpolation});
    if (line->ringLength() != state.range(0)) state.SkipWithError("the ring is not the size measured");
    const SynthGraph graph(engine.get(), 0, blockSize);
    for (auto _ : state) {
        engine->advanceSegmentSerial();
        const BlockResult out = line->calculatedSamples(graph, blockSize);
        benchmark::DoNotOptimize(out.channel(0)[blockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void BM_DelayLineCubic(benchmark::State& state) { runDelayLine(state, DelayInterpolation::cubic); }
BENCHMARK(BM_DelayLineCubic)->Arg(2048)->Arg(131072);

void BM_DelayLineAllpass(benchmark::State& state) { runDelayLine(state, DelayInterpolation::allpass); }
BENCHMARK(BM_DelayLineAllpass)->Arg(2048)->Arg(131072);

// The reference: write the sample, find the read position behind the write
// head, and evaluate the Catmull-Rom polynomial through the four samples
// around it.
void BM_TextbookCatmullRom(benchmark::State& state) {
    const std::int64_t slots = state.range(0);
    const double delay = ringSize(slots).delaySamples;
    std::vector<double> ring(static_cast<std::size_t>(slots), 0.0);
    std::vector<double> out(blockSize, 0.0);
    FixedBlock source;
    const double* in = source.computeSamples(SynthGraph{}, blockSize).channel(0);
    const std::int64_t mask = slots - 1;
    std::int64_t write = 0;
    for (auto _ : state) {
        double* r = ring.data();
        for (int i = 0; i < blockSize; ++i) {
            r[write] = in[i];
            double position = static_cast<double>(write) - delay;
            if (position < 0.0) position += static_cast<double>(slots);
            const auto whole = static_cast<std::int64_t>(position);
            const double t = position - static_cast<double>(whole);
            const double xm1 = r[(whole - 1) & mask];
            const double x0 = r[whole & mask];
            const double x1 = r[(whole + 1) & mask];
            const double x2 = r[(whole + 2) & mask];
            out[i] = 0.5 * (2.0 * x0 + (x1 - xm1) * t + (2.0 * xm1 - 5.0 * x0 + 4.0 * x1 - x2) * t * t +
                            (3.0 * x0 - xm1 - 3.0 * x1 + x2) * t * t * t);
            write = (write + 1) & mask;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_TextbookCatmullRom)->Arg(2048)->Arg(131072);

}  // namespace

// What a plucked string costs per 512-frame block at 48 kHz: KarplusStrong's
// audio form as the test loop runs it (noise exciter, feedback 0.99,
// coefficient 0.5, a 2400-sample line), with a constant and with a generator
// frequency, against a hand-written string loop of the same arithmetic
// (linear-interpolated read, one-pole filter, feedback, flush to zero) in the
// same program. The figure is ns per block; the ratio of a KarplusStrong run
// to the reference run is the one to watch.
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Generators/PhysicalModels/KarplusStrong.h"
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
constexpr double pitch = 82.41;

// A block handed out again at every pull, so the inputs cost nothing: noise
// for the exciter, or one value for a frequency.
class FixedBlock final : public AudioGenerator {
public:
    FixedBlock() : AudioGenerator(1) {
        std::uint32_t state = 12345;
        for (int i = 0; i < blockSize; ++i) {
            state = state * 1664525u + 1013904223u;
            _result.channel(0)[i] = static_cast<double>(state >> 8) / 16777216.0 - 0.5;
        }
    }
    explicit FixedBlock(double value) : AudioGenerator(1) {
        for (int i = 0; i < blockSize; ++i) _result.channel(0)[i] = value;
    }
    BlockResult computeSamples(const SynthGraph&, int) override { return _result.view(); }
};

void runKarplusStrong(benchmark::State& state, ValidGeneratorInput freq) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    auto string = std::make_shared<KarplusStrong::Audio>(KarplusStrong::Parameters{
        .exciter = std::make_shared<FixedBlock>(), .trigger = 1.0, .freq = freq, .feedback = 0.99, .coef = 0.5,
        .sampleRate = sampleRate, .maxDelay = 0.05});
    const SynthGraph graph(engine.get(), 0, blockSize);
    for (auto _ : state) {
        engine->advanceSegmentSerial();
        const BlockResult out = string->calculatedSamples(graph, blockSize);
        benchmark::DoNotOptimize(out.channel(0)[blockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void BM_KarplusStrongConstantFrequency(benchmark::State& state) { runKarplusStrong(state, pitch); }
BENCHMARK(BM_KarplusStrongConstantFrequency);

void BM_KarplusStrongGeneratorFrequency(benchmark::State& state) {
    runKarplusStrong(state, std::make_shared<FixedBlock>(pitch));
}
BENCHMARK(BM_KarplusStrongGeneratorFrequency);

// The reference: the delay worked out once, then per sample two taps behind
// the write head, the filter, the gain and the write back, recirculating (the
// refill is a branch the string takes only after a pluck).
void BM_HandWrittenString(benchmark::State& state) {
    const std::int64_t length = 2400;
    std::vector<double> line(static_cast<std::size_t>(length), 0.0);
    FixedBlock noise;
    const double* exciter = noise.computeSamples(SynthGraph{}, blockSize).channel(0);
    for (std::int64_t i = 0; i < length; ++i) line[static_cast<std::size_t>(i)] = exciter[i % blockSize];
    std::vector<double> out(blockSize, 0.0);
    const double delay = sampleRate / pitch;
    const auto whole = static_cast<std::int64_t>(delay);
    const double fraction = delay - static_cast<double>(whole);
    const double c = 0.5, g = 0.99;
    double previous = 0.0;
    std::int64_t write = 0;
    for (auto _ : state) {
        double* r = line.data();
        for (int i = 0; i < blockSize; ++i) {
            std::int64_t a = write - whole;
            if (a < 0) a += length;
            std::int64_t b = a - 1;
            if (b < 0) b += length;
            const double delayed = (1.0 - fraction) * r[a] + fraction * r[b];
            const double y = c * previous + (1.0 - c) * delayed;
            const double o = g * y;
            r[write] = std::fabs(o) < 1e-30 ? 0.0 : o;
            previous = y;
            out[i] = o;
            if (++write == length) write = 0;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_HandWrittenString);

}  // namespace

// What the triode gain stage costs over the arithmetic it stands for: one
// TriodeStage at 2x and at 4x over 512-frame blocks of noise (48 kHz, warm
// state, constant drive and bias), against a plain loop that makes the same
// inlineTanh calls and the same half-band FIR sums on rings of its own, with
// the same coupling high-pass.
//
// Closing note: each stage should take at most 1.5x its plain loop.
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Generators/Filters/HalfBandResamplers.h"
#include "BrellinSynth/Generators/Filters/TriodeStage.h"
#include "BrellinSynth/Generators/Math/InlineTanh.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "bench/BenchSupport.h"
#include "bench/HalfbandLoops.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

using namespace brellin;

namespace {

constexpr int blockSize = bench::applicationBlockSize;
constexpr double sampleRate = bench::applicationSampleRate;
constexpr double drive = 4.0;
constexpr double bias = 0.2;

// Noise that does not repeat for 64 blocks: the cost of tanh depends on where
// each sample falls, so neither side should be timed on one block replayed.
constexpr int noiseBlocks = 64;

std::vector<double> noise() {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> unit(-0.5, 0.5);
    std::vector<double> samples(static_cast<std::size_t>(noiseBlocks) * blockSize);
    for (double& s : samples) s = unit(random);
    return samples;
}

/// Hands out the noise block by block, without copying, so the source costs
/// next to nothing.
class NoiseBlocks final : public AudioGenerator {
public:
    NoiseBlocks() : AudioGenerator(1), _samples(noise()) {
        for (int b = 0; b < noiseBlocks; ++b) _channels[static_cast<std::size_t>(b)] = _samples.data() + b * blockSize;
    }
    BlockResult computeSamples(const SynthGraph&, int count) override {
        checkCount(count);
        const std::size_t block = _next;
        _next = (_next + 1) % noiseBlocks;
        return BlockResult{&_channels[block], 1, blockSize};
    }

private:
    std::vector<double> _samples;
    std::array<double*, noiseBlocks> _channels{};
    std::size_t _next = 0;
};

void runTriode(benchmark::State& state, int oversample) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    const SynthGraph graph(engine.get(), 0, blockSize);
    auto triode = std::make_shared<TriodeStage>(TriodeStage::Parameters{
        .input = std::make_shared<NoiseBlocks>(), .drive = drive, .bias = bias, .oversample = oversample});
    for (auto _ : state) {
        engine->advanceSegmentSerial();
        const BlockResult out = triode->calculatedSamples(graph, blockSize);
        benchmark::DoNotOptimize(out.channel(0)[blockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void BM_TriodeStage2x(benchmark::State& state) { runTriode(state, 2); }
BENCHMARK(BM_TriodeStage2x);

void BM_TriodeStage4x(benchmark::State& state) { runTriode(state, 4); }
BENCHMARK(BM_TriodeStage4x);

// ---- The reference: the same sums written out in one loop ------------------

template <int Oversample>
void runPlainLoop(benchmark::State& state) {
    const std::vector<double> samples = noise();
    std::vector<double> out(blockSize);
    int block = 0;
    const HalfbandCoefficients coefs = halfbandCoefficients();
    const double* c = coefs.data();
    const double pole = std::exp(-2.0 * std::numbers::pi * TriodeStage::couplingCornerHz / sampleRate);
    bench::PlainSaturator<Oversample> saturator;
    double x1 = 0.0;
    double y1 = 0.0;
    // Read afresh every block, as the stage reads its inputs, so that tanh(bias)
    // is not hoisted out of the timed loop. (benchmark::DoNotOptimize on a
    // double lvalue is not used: with this compiler it has been seen to hand
    // back a value from elsewhere on the stack.)
    volatile double driveSource = drive;
    volatile double biasSource = bias;
    for (auto _ : state) {
        const double d = driveSource;
        const double b = biasSource;
        const double t = inlineTanh(b);
        const double* in = samples.data() + block * blockSize;
        block = (block + 1) % noiseBlocks;
        for (int i = 0; i < blockSize; ++i) {
            const double y = saturator.run(c, in[i], [=](double u) { return inlineTanh(u * d + b) - t; });
            double o = pole * y1 + (y - x1);
            if (std::fabs(o) < 1e-30) o = 0.0;
            out[static_cast<std::size_t>(i)] = o;
            y1 = o;
            x1 = y;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void BM_PlainLoop2x(benchmark::State& state) { runPlainLoop<2>(state); }
BENCHMARK(BM_PlainLoop2x);

void BM_PlainLoop4x(benchmark::State& state) { runPlainLoop<4>(state); }
BENCHMARK(BM_PlainLoop4x);

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatio("TriodeStage 2x / plain loop", "BM_TriodeStage2x", "BM_PlainLoop2x", "at most 1.5");
        r.printRatio("TriodeStage 4x / plain loop", "BM_TriodeStage4x", "BM_PlainLoop4x", "at most 1.5");
    });
}

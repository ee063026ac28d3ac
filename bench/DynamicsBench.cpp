// What the look-ahead limiter's monotonic deque buys over scanning the window
// for its maximum at every sample, and what the amplitude follower costs over
// the bare one-pole loop it runs. 48 kHz, 512-frame blocks, warm state; both
// sides of each pair process the same block of samples.
//
// Closing note: the limiter should take at most 0.1x the time of the scanning
// reference (L = 240), and the follower at most 1.3x its hand-written loop.
#include "BrellinSynth/Generators/Dynamics/AmplitudeFollower.h"
#include "BrellinSynth/Generators/Dynamics/LookAheadLimiter.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "bench/BenchSupport.h"
#include "bench/FixedBlock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

using namespace brellin;

namespace {

using bench::FixedBlock;

constexpr int blockSize = bench::applicationBlockSize;
constexpr double sampleRate = bench::applicationSampleRate;
constexpr double ceiling = 0.98;
constexpr double releaseTime = 0.05;
constexpr double lookAheadTime = 0.005;  // L = 240
constexpr double attackTime = 0.02;
constexpr double followerReleaseTime = 0.3;

/// A guitar-like block: quiet and loud noise bursts, some above the ceiling.
std::vector<double> testBlock() {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> block(blockSize);
    for (int i = 0; i < blockSize; ++i) block[i] = unit(random) * (i % 128 < 40 ? 1.6 : 0.3);
    return block;
}

void BM_LookAheadLimiter(benchmark::State& state) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    const SynthGraph graph(engine.get(), 0, blockSize);
    auto limiter = std::make_shared<LookAheadLimiter>(LookAheadLimiter::Parameters{
        .in = std::make_shared<FixedBlock>(testBlock()),
        .maxAmp = ceiling,
        .releaseTime = releaseTime,
        .lookAhead = lookAheadTime,
        .sampleRate = sampleRate});
    for (auto _ : state) {
        engine->advanceSegmentSerial();
        const BlockResult out = limiter->calculatedSamples(graph, blockSize);
        benchmark::DoNotOptimize(out.channel(0)[blockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_LookAheadLimiter);

/// The reference: the limiter's gain law with the window maximum found by
/// scanning all L + 1 magnitudes at every sample.
void BM_ScanningWindowLimiter(benchmark::State& state) {
    const std::vector<double> in = testBlock();
    const int lookAhead = static_cast<int>(lookAheadTime * sampleRate);
    std::vector<double> delay(static_cast<std::size_t>(lookAhead) + 1, 0.0);
    std::vector<double> magnitudes(static_cast<std::size_t>(lookAhead) + 1, 0.0);
    std::vector<double> out(blockSize);
    const double c = std::exp(-1.0 / (sampleRate * releaseTime));
    double g = 1.0;
    int slot = 0;
    for (auto _ : state) {
        for (int i = 0; i < blockSize; ++i) {
            delay[slot] = in[i];
            magnitudes[slot] = std::fabs(in[i]);
            double peak = 0.0;
            for (const double m : magnitudes) peak = m > peak ? m : peak;
            const double target = peak > ceiling ? ceiling / peak : 1.0;
            g = target < g ? target : (1.0 - c) * target + c * g;
            slot = slot == lookAhead ? 0 : slot + 1;
            out[i] = delay[slot] * g;  // the oldest sample: L samples before this one
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_ScanningWindowLimiter);

void BM_AmplitudeFollowerAudio(benchmark::State& state) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    const SynthGraph graph(engine.get(), 0, blockSize);
    auto follower = std::make_shared<AmplitudeFollower::Audio>(AmplitudeFollower::Parameters{
        .in = std::make_shared<FixedBlock>(testBlock()), .attack = attackTime, .release = followerReleaseTime});
    for (auto _ : state) {
        engine->advanceSegmentSerial();
        const BlockResult out = follower->calculatedSamples(graph, blockSize);
        benchmark::DoNotOptimize(out.channel(0)[blockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_AmplitudeFollowerAudio);

/// The reference: the one-pole peak follower written out.
void BM_OnePoleFollowerLoop(benchmark::State& state) {
    const std::vector<double> in = testBlock();
    std::vector<double> out(blockSize);
    const double ca = std::exp(-1.0 / (attackTime * sampleRate));
    const double cr = std::exp(-1.0 / (followerReleaseTime * sampleRate));
    double e = 0.0;
    for (auto _ : state) {
        for (int i = 0; i < blockSize; ++i) {
            const double a = std::fabs(in[i]);
            const double c = e < a ? ca : cr;
            e = (1.0 - c) * a + c * e;
            out[i] = e;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_OnePoleFollowerLoop);

}  // namespace

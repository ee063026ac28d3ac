// What the pitch tracker costs over the arithmetic it stands for. Its worst
// block is one with an analysis: at N 512 and decimation 1, (H - 1) x H =
// 65,280 squared differences and the normalisation. The tracker here uses a
// hop of 512, so every 512-frame block holds exactly one analysis, against a
// hand-written loop of the same differences over a plain array. The closing
// note prints the ratio (aim: at most 1.2) and the share of the 10.67 ms
// block period, for one analysis and for the default hop's two (aim: 1 %).
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Generators/Analysis/FreqTracker.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace brellin;

namespace {

constexpr int blockSize = bench::applicationBlockSize;
constexpr int fftSize = 512;
constexpr int half = fftSize / 2;

/// A guitar-like input: 110 Hz with a few harmonics, as a constant block
/// source would not exercise the ring.
std::vector<double> testSignal(int length) {
    std::vector<double> x(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) {
        const double t = i / bench::applicationSampleRate;
        double s = 0.0;
        for (int k = 1; k <= 6; ++k) s += std::sin(2.0 * std::numbers::pi * 110.0 * k * t) / k;
        x[static_cast<std::size_t>(i)] = 0.3 * s;
    }
    return x;
}

/// Plays a looped signal, block after block.
class LoopedSignal final : public AudioGenerator {
public:
    explicit LoopedSignal(std::vector<double> signal) : AudioGenerator(1), _signal(std::move(signal)) {}
    BlockResult computeSamples(const SynthGraph& graph, int count) override {
        checkCount(count);
        double* out = _result.channel(0);
        for (int i = 0; i < count; ++i) {
            out[i] = _signal[_position];
            if (++_position == _signal.size()) _position = 0;
        }
        return finish(graph, count);
    }

private:
    std::vector<double> _signal;
    std::size_t _position = 0;
};

void runTracker(benchmark::State& state, std::optional<int> hop) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    const SynthGraph graph(engine.get(), 0, blockSize);
    auto in = std::make_shared<LoopedSignal>(testSignal(blockSize * 64));
    auto tracker = std::make_shared<FreqTracker>(FreqTracker::Parameters{
        .in = in, .fftSize = fftSize, .hopSize = hop, .minFreq = 60.0, .maxFreq = 1000.0, .decimation = 1});
    for (auto _ : state) {
        engine->advanceSegmentSerial();
        const BlockResult out = tracker->calculatedSamples(graph, blockSize);
        benchmark::DoNotOptimize(out.channel(0)[blockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void BM_FreqTrackerWorstBlock(benchmark::State& state) { runTracker(state, fftSize); }
BENCHMARK(BM_FreqTrackerWorstBlock);

void BM_FreqTrackerDefaultHop(benchmark::State& state) { runTracker(state, std::nullopt); }
BENCHMARK(BM_FreqTrackerDefaultHop);

// The same differences and cumulative normalisation over a plain array.
void BM_SquaredDifferenceLoop(benchmark::State& state) {
    const std::vector<double> x = testSignal(fftSize);
    std::vector<double> yin(half);
    for (auto _ : state) {
        benchmark::DoNotOptimize(x.data());
        yin[0] = 1.0;
        double sum = 0.0;
        for (int tau = 1; tau < half; ++tau) {
            double d = 0.0;
            for (int k = half; k < fftSize; ++k) {
                const double diff = x[static_cast<std::size_t>(k)] - x[static_cast<std::size_t>(k - tau)];
                d += diff * diff;
            }
            sum += d;
            yin[static_cast<std::size_t>(tau)] = sum > 0.0 ? d * tau / sum : 1.0;
        }
        benchmark::DoNotOptimize(yin.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_SquaredDifferenceLoop);

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        const double period = blockSize / bench::applicationSampleRate * 1e9;
        r.printRatio("FreqTracker worst block / squared-difference loop", "BM_FreqTrackerWorstBlock",
                     "BM_SquaredDifferenceLoop", "at most 1.2");
        if (const auto worst = r.cpu("BM_FreqTrackerWorstBlock"))
            std::printf("FreqTracker worst block, share of the %.2f ms period: %.3f %% (aim: at most 1 %%)\n",
                        period / 1e6, 100.0 * *worst / period);
        if (const auto defaultHop = r.cpu("BM_FreqTrackerDefaultHop"))
            std::printf("FreqTracker, default hop (two analyses a block), share of the period: %.3f %%\n",
                        100.0 * *defaultHop / period);
    });
}

// What the running statistics cost over their rules: RunningMax.Audio (reset
// by a trigger at the start of every block) and ZeroCrossing.Audio pulled for
// 512-frame blocks of noise and of a 440 Hz sine, each against a fused loop
// of the same per-sample rule over the same block in the same program (aim: at
// most 1.3). Each fused loop is checked against its generator first.
//
//   RunningStatsBench --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
#include "BrellinSynth/Generators/Analysis/RunningMax.h"
#include "BrellinSynth/Generators/Analysis/ZeroCrossing.h"
#include "bench/BenchSupport.h"
#include "bench/FixedBlock.h"
#include "bench/FixedBlockRule.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

using namespace brellin;

namespace {

constexpr int blockSize = bench::applicationBlockSize;
constexpr double rate = bench::applicationSampleRate;

std::vector<double> sineBlock() {
    std::vector<double> x(blockSize);
    // 440 Hz that runs on across the repeated block: 512 samples hold a whole
    // number of its periods only approximately, which is what a tone does.
    for (int i = 0; i < blockSize; ++i) x[static_cast<std::size_t>(i)] = 0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * i / rate);
    return x;
}
std::vector<double> signalBlock(bool noise) { return noise ? bench::noiseBlock() : sineBlock(); }
/// A reset at the first sample of every block.
std::vector<double> resetBlock() {
    std::vector<double> t(blockSize, 0.0);
    t[0] = 1.0;
    return t;
}

std::shared_ptr<Generator> makeMax(bool noise) {
    return std::make_shared<RunningMax::Audio>(RunningMax::Parameters{
        .in = std::make_shared<bench::FixedBlock>(signalBlock(noise)),
        .trigger = std::make_shared<bench::FixedBlock>(resetBlock())});
}
std::shared_ptr<Generator> makeZeroCrossing(bool noise) {
    return std::make_shared<ZeroCrossing::Audio>(
        ZeroCrossing::Parameters{.in = std::make_shared<bench::FixedBlock>(signalBlock(noise))});
}

/// The rules, sample by sample.
struct FusedMax {
    double extreme = 0.0, previous = 0.0;
    bool initialized = false;
    void render(const double* x, const double* t, double* out) {
        for (int i = 0; i < blockSize; ++i) {
            const bool edge = t[i] > 0.0 && previous <= 0.0;
            previous = t[i];
            if (!initialized || edge || extreme <= x[i]) extreme = x[i];
            initialized = true;
            out[i] = extreme;
        }
    }
};
struct FusedZeroCrossing {
    double previous = 0.0, freq = 0.0;
    std::int64_t count = 0;
    bool initialized = false;
    void render(const double* x, const double*, double* out) {
        for (int i = 0; i < blockSize; ++i) {
            const std::int64_t c = count + 1;
            const double p = initialized ? previous : x[i];
            initialized = true;
            if (p <= 0.0 && x[i] > 0.0 && c >= 5) {
                freq = rate / static_cast<double>(c);
                count = 0;
            } else {
                count = c;
            }
            previous = x[i];
            out[i] = freq;
        }
    }
};

template <class Fused>
void runFused(benchmark::State& state, std::shared_ptr<Generator> (*make)(bool), bool noise) {
    const std::vector<double> x = signalBlock(noise);
    const std::vector<double> t = resetBlock();
    if (!bench::ruleMatches<Fused>(make(noise), x, t))
        return state.SkipWithError("the fused loop does not give the generator's samples");
    bench::runFusedRule<Fused>(state, x, t);
}

void BM_RunningMaxNoise(benchmark::State& state) { bench::runPulled(state, makeMax(true), 8); }
void BM_FusedMaxNoise(benchmark::State& state) { runFused<FusedMax>(state, makeMax, true); }
void BM_RunningMaxSine(benchmark::State& state) { bench::runPulled(state, makeMax(false), 8); }
void BM_FusedMaxSine(benchmark::State& state) { runFused<FusedMax>(state, makeMax, false); }
void BM_ZeroCrossingNoise(benchmark::State& state) { bench::runPulled(state, makeZeroCrossing(true), 8); }
void BM_FusedZeroCrossingNoise(benchmark::State& state) { runFused<FusedZeroCrossing>(state, makeZeroCrossing, true); }
void BM_ZeroCrossingSine(benchmark::State& state) { bench::runPulled(state, makeZeroCrossing(false), 8); }
void BM_FusedZeroCrossingSine(benchmark::State& state) { runFused<FusedZeroCrossing>(state, makeZeroCrossing, false); }

BENCHMARK(BM_RunningMaxNoise);
BENCHMARK(BM_FusedMaxNoise);
BENCHMARK(BM_RunningMaxSine);
BENCHMARK(BM_FusedMaxSine);
BENCHMARK(BM_ZeroCrossingNoise);
BENCHMARK(BM_FusedZeroCrossingNoise);
BENCHMARK(BM_ZeroCrossingSine);
BENCHMARK(BM_FusedZeroCrossingSine);

}  // namespace

int main(int argc, char** argv) {
    return bench::runWithSummary(argc, argv, [](const bench::MedianReporter& r) {
        r.printRatioWithRange("RunningMax.Audio / fused rule, noise", "BM_RunningMaxNoise", "BM_FusedMaxNoise",
                              "at most 1.3");
        r.printRatioWithRange("RunningMax.Audio / fused rule, sine", "BM_RunningMaxSine", "BM_FusedMaxSine",
                              "at most 1.3");
        r.printRatioWithRange("ZeroCrossing.Audio / fused rule, noise", "BM_ZeroCrossingNoise",
                              "BM_FusedZeroCrossingNoise", "at most 1.3");
        r.printRatioWithRange("ZeroCrossing.Audio / fused rule, sine", "BM_ZeroCrossingSine", "BM_FusedZeroCrossingSine",
                              "at most 1.3");
    });
}

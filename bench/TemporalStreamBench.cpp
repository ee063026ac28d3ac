// What a value stream costs over the draw it wraps: TemporalStream::next()
// over a random walk, an 8-state Markov chain and a Gaussian tendency mask,
// against bare xorshift loops doing the same arithmetic. The stream's time
// source is a manual clock, so the system clock's read (the same for any
// caller that asks for the time) stays out of the comparison. Run with
// --benchmark_repetitions=15 --benchmark_enable_random_interleaving for
// medians and ranges; aim: at most 1.5, with no allocation per call.
#include "BrellinSynth/Random/BrellinRandom.h"
#include "BrellinSynth/Random/DistributionKind.h"
#include "BrellinSynth/Sequencing/TemporalBrownian.h"
#include "BrellinSynth/Sequencing/TemporalMarkov.h"
#include "BrellinSynth/Sequencing/TemporalStream.h"
#include "BrellinSynth/Sequencing/TemporalTendency.h"
#include "Platform/ManualClock.h"
#include "bench/AllocationCounter.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

using namespace brellin;

namespace {

// Both sides of the comparison start from this value. It is nonzero because a xorshift state of
// zero would stay zero for good.
constexpr std::uint64_t seed = 0x9E3779B97F4A7C15ULL;
// Draws are batched so that the cost of the benchmark's own loop is spread over 256 of them. Item
// counts are multiplied by the same number, which makes the reported rates per draw.
constexpr int callsPerIteration = 256;
constexpr int markovStates = 8;

// Times one stream around the given algorithm. The stream is rebuilt on each call, so every run
// begins again from the seed, and its construction falls outside the timed loop.
void runStream(benchmark::State& state, std::shared_ptr<TemporalAlgorithm> algorithm) {
    TemporalStream stream(std::move(algorithm), nullptr, seed, std::make_shared<platform::ManualClock>());
    // Read after the stream is built, so only the difference made by the loop is reported and
    // setup allocations don't show.
    const std::uint64_t before = bench::allocationCount();
    bench::countAllocationsHere(true);
    for (auto _ : state) {
        for (int k = 0; k < callsPerIteration; ++k) benchmark::DoNotOptimize(stream.next());
    }
    bench::countAllocationsHere(false);
    state.counters["allocations/call"] = static_cast<double>(bench::allocationCount() - before) /
                                         static_cast<double>(state.iterations() * callsPerIteration);
    state.SetItemsProcessed(state.iterations() * callsPerIteration);
}

// Builds a fully connected chain whose weights cycle through 1, 2 and 3. State 0 gets 1, 2, 3, 1,
// 2, 3, 1, 2, a total of 15. BM_MarkovLoop repeats these formulas, so change both together.
std::vector<TemporalMarkov::State> markovChain() {
    std::vector<TemporalMarkov::State> states;
    for (int s = 0; s < markovStates; ++s) {
        std::vector<TemporalMarkov::Transition> transitions;
        for (int t = 0; t < markovStates; ++t) transitions.push_back({t, 1.0 + (s + t) % 3});
        states.emplace_back(100.0 + s, std::move(transitions));
    }
    return states;
}

void BM_StreamBrownian(benchmark::State& state) {
    runStream(state, std::make_shared<TemporalBrownian>(-1.0, 1.0, 0.1));
}
BENCHMARK(BM_StreamBrownian);

void BM_BrownianLoop(benchmark::State& state) {
    std::uint64_t x = seed;
    double current = 0.0;
    for (auto _ : state) {
        for (int k = 0; k < callsPerIteration; ++k) {
            x = BrellinRandom::step(x);
            // Maps a unit draw to a signed step: 0.75 gives (1.5 - 1) * 0.1 = 0.05.
            const double candidate = current + (2.0 * BrellinRandom::unitOf(x) - 1.0) * 0.1;
            // The clamped value is what carries over, so a walk at 0.98 stepping by 0.05 continues
            // from 1.0, not 1.03.
            current = std::min(1.0, std::max(-1.0, candidate));
            benchmark::DoNotOptimize(current);
        }
    }
    state.SetItemsProcessed(state.iterations() * callsPerIteration);
}
BENCHMARK(BM_BrownianLoop);

void BM_StreamMarkov(benchmark::State& state) { runStream(state, std::make_shared<TemporalMarkov>(markovChain())); }
BENCHMARK(BM_StreamMarkov);

void BM_MarkovLoop(benchmark::State& state) {
    std::array<double, markovStates> values{};
    std::array<std::array<double, markovStates>, markovStates> sums{};
    for (int s = 0; s < markovStates; ++s) {
        values[s] = 100.0 + s;
        double total = 0.0;
        // Stores the running total after each weight, so row 0 becomes 1, 3, 6, 7, 9, 12, 13, 15
        // and its last entry is the row's total.
        for (int t = 0; t < markovStates; ++t) sums[s][t] = total += 1.0 + (s + t) % 3;
    }
    std::uint64_t x = seed;
    int current = 0;
    for (auto _ : state) {
        for (int k = 0; k < callsPerIteration; ++k) {
            // The value is emitted before the move, so the first one is state 0's 100.0.
            benchmark::DoNotOptimize(values[current]);
            x = BrellinRandom::step(x);
            // Scaling by the row's total spares normalising the weights. In row 0 a draw of 0.5
            // gives 7.5, and the first larger sum is 9, so state 4 is chosen.
            const double r = sums[current][markovStates - 1] * BrellinRandom::unitOf(x);
            // Keeps the index valid should rounding leave no sum above r.
            int chosen = markovStates - 1;
            for (int t = 0; t < markovStates; ++t)
                if (sums[current][t] > r) {
                    chosen = t;
                    break;
                }
            current = chosen;
        }
    }
    state.SetItemsProcessed(state.iterations() * callsPerIteration);
}
BENCHMARK(BM_MarkovLoop);

void BM_StreamTendency(benchmark::State& state) {
    runStream(state, std::make_shared<TemporalTendency>(DistributionKind::gauss, 0.25, 0.5));
}
BENCHMARK(BM_StreamTendency);

// Calls the library's sample() with the same distribution and parameters as BM_StreamTendency, so
// the two should differ mainly by the stream's wrapping.
void BM_GaussLoop(benchmark::State& state) {
    BrellinRandom random(seed);
    for (auto _ : state) {
        for (int k = 0; k < callsPerIteration; ++k)
            benchmark::DoNotOptimize(sample(DistributionKind::gauss, 0.25, 0.5, std::nullopt, std::nullopt, random));
    }
    state.SetItemsProcessed(state.iterations() * callsPerIteration);
}
BENCHMARK(BM_GaussLoop);

}  // namespace

// Benchmarks are named here by strings that must match the registered function names, so rename
// both together.
int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatioWithRange("TemporalStream(brownian) / xorshift walk loop", "BM_StreamBrownian", "BM_BrownianLoop",
                              "at most 1.5");
        r.printRatioWithRange("TemporalStream(markov, 8 states) / weighted-choice loop", "BM_StreamMarkov",
                              "BM_MarkovLoop", "at most 1.5");
        r.printRatioWithRange("TemporalStream(gauss tendency) / gauss draw loop", "BM_StreamTendency", "BM_GaussLoop",
                              "at most 1.5");
    });
}

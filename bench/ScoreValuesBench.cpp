// Exact musical time: what Fraction's checked arithmetic, its exact
// comparisons and the barline walk cost against hand-written loops doing the
// same arithmetic on plain 64-bit pairs.
//
// - Sums: 1,000,000 additions of a tuplet-heavy mix (1/3, 1/5, 1/7, 3/16,
//   1/12) into a running total, against the same Euclid arithmetic with the
//   same overflow builtins on int64_t pairs. Aim: at most 1.2.
// - Comparisons: 1,000,000 comparisons of neighbouring fractions through
//   128-bit cross products, against 64-bit cross products with overflow
//   checks (which refuse pairs the 128-bit form answers). Aim: at most 1.3.
// - Bar positions: the starts of 1000 bars of a three-segment map by the
//   barline walk, against a loop summing the same bar lengths. Aim: at most
//   1.3. barStart called for every bar is reported as the cost the walk
//   avoids.
//
// Run with --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
// for the medians and ranges of the summary.
//
// Measured (15 interleaved repetitions, load average about 29 on 8 cores):
// sums 1.03 (0.93 to 1.05), 46 ns an addition; comparisons 0.97 (0.80 to
// 1.28), about 2.2 ns each; the walk 0.99 (0.95 to 1.03), 19 µs for 1000
// bars, where barStart for every bar takes 18 ms, about 940 times as long.
#include "BrellinSynth/Score/Values/BarlineWalk.h"
#include "BrellinSynth/Score/Values/Fraction.h"
#include "BrellinSynth/Score/Values/MeterMap.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

using namespace brellin;

namespace {

constexpr int additions = 1000000;
constexpr int comparisons = 1000000;
constexpr std::int64_t bars = 1000;

// ---- Sums ------------------------------------------------------------------

constexpr std::array<Fraction, 5> mix = {Fraction(1, 3), Fraction(1, 5), Fraction(1, 7), Fraction(3, 16), Fraction(1, 12)};

void BM_FractionSums(benchmark::State& state) {
    for (auto _ : state) {
        Fraction sum;
        for (int i = 0; i < additions / 5; ++i)
            for (const Fraction step : mix) sum += step;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * additions);
}
BENCHMARK(BM_FractionSums)->Unit(benchmark::kMillisecond);

struct Pair {
    std::int64_t num, den;
};

inline std::int64_t euclid(std::int64_t a, std::int64_t b) {
    while (b != 0) {
        const std::int64_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

/// a + b on reduced pairs: the common denominator, the checked products and
/// sum, then the reduction.
inline Pair addPairs(Pair a, Pair b) {
    const std::int64_t g = euclid(a.den, b.den);
    std::int64_t left, right, num, den;
    if (__builtin_mul_overflow(a.num, b.den / g, &left) || __builtin_mul_overflow(b.num, a.den / g, &right) ||
        __builtin_add_overflow(left, right, &num) || __builtin_mul_overflow(a.den, b.den / g, &den))
        std::abort();
    const std::int64_t common = euclid(num < 0 ? -num : num, den);
    return {num / common, den / common};
}

void BM_PairSums(benchmark::State& state) {
    std::array<Pair, 5> steps{};
    for (std::size_t i = 0; i < mix.size(); ++i) steps[i] = {mix[i].num(), mix[i].den()};
    for (auto _ : state) {
        Pair sum{0, 1};
        for (int i = 0; i < additions / 5; ++i)
            for (const Pair step : steps) sum = addPairs(sum, step);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * additions);
}
BENCHMARK(BM_PairSums)->Unit(benchmark::kMillisecond);

// ---- Comparisons -----------------------------------------------------------

/// Positions of a score: numerators and denominators below 2^24, so that the
/// 64-bit cross products never overflow and both forms answer.
const std::vector<Fraction>& positions() {
    static const std::vector<Fraction> values = [] {
        std::mt19937_64 random(82);
        std::uniform_int_distribution<std::int64_t> num(-(1 << 24), 1 << 24), den(1, 1 << 24);
        std::vector<Fraction> all;
        all.reserve(comparisons + 1);
        for (int i = 0; i <= comparisons; ++i) all.emplace_back(num(random), den(random));
        return all;
    }();
    return values;
}

void BM_FractionComparisons(benchmark::State& state) {
    const std::vector<Fraction>& values = positions();
    for (auto _ : state) {
        int less = 0;
        for (int i = 0; i < comparisons; ++i) less += values[std::size_t(i)] < values[std::size_t(i) + 1];
        benchmark::DoNotOptimize(less);
    }
    state.SetItemsProcessed(state.iterations() * comparisons);
}
BENCHMARK(BM_FractionComparisons)->Unit(benchmark::kMillisecond);

void BM_CheckedCrossProductComparisons(benchmark::State& state) {
    std::vector<Pair> values;
    for (const Fraction f : positions()) values.push_back({f.num(), f.den()});
    for (auto _ : state) {
        int less = 0;
        for (int i = 0; i < comparisons; ++i) {
            const Pair a = values[std::size_t(i)], b = values[std::size_t(i) + 1];
            std::int64_t left, right;
            if (__builtin_mul_overflow(a.num, b.den, &left) || __builtin_mul_overflow(b.num, a.den, &right)) std::abort();
            less += left < right;
        }
        benchmark::DoNotOptimize(less);
    }
    state.SetItemsProcessed(state.iterations() * comparisons);
}
BENCHMARK(BM_CheckedCrossProductComparisons)->Unit(benchmark::kMillisecond);

// ---- Bar positions ---------------------------------------------------------

/// 4/4, then 7/8 from bar 300, then 5/16 from bar 700, after a pickup of an eighth.
const MeterMap& threeSegments() {
    static const MeterMap map({MeterMap::Segment(1, TimeSignature::fourFour()), MeterMap::Segment(300, TimeSignature(7, 8)),
                               MeterMap::Segment(700, TimeSignature(5, 16))},
                              Fraction(1, 2));
    return map;
}

void BM_BarlineWalk(benchmark::State& state) {
    const MeterMap& map = threeSegments();
    std::vector<Fraction> starts(bars);
    for (auto _ : state) {
        for (BarlineWalk walk(map); walk.bar() <= bars; walk.advance()) starts[std::size_t(walk.bar() - 1)] = walk.start();
        benchmark::DoNotOptimize(starts.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * bars);
}
BENCHMARK(BM_BarlineWalk)->Unit(benchmark::kMicrosecond);

void BM_SummedBarLengths(benchmark::State& state) {
    const MeterMap& map = threeSegments();
    std::vector<Fraction> lengths;
    for (std::int64_t bar = 1; bar <= bars; ++bar) lengths.push_back(map.timeSignature(bar).measureLength());
    std::vector<Fraction> starts(bars);
    for (auto _ : state) {
        Fraction start = map.anacrusis();
        for (std::size_t i = 0; i < std::size_t(bars); ++i) {
            starts[i] = start;
            start += lengths[i];
        }
        benchmark::DoNotOptimize(starts.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * bars);
}
BENCHMARK(BM_SummedBarLengths)->Unit(benchmark::kMicrosecond);

void BM_BarStartEveryBar(benchmark::State& state) {
    const MeterMap& map = threeSegments();
    std::vector<Fraction> starts(bars);
    for (auto _ : state) {
        for (std::int64_t bar = 1; bar <= bars; ++bar) starts[std::size_t(bar - 1)] = map.barStart(bar);
        benchmark::DoNotOptimize(starts.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * bars);
}
BENCHMARK(BM_BarStartEveryBar)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatioWithRange("Fraction sums / 64-bit pair loop", "BM_FractionSums", "BM_PairSums", "at most 1.2");
        r.printRatioWithRange("128-bit comparisons / checked 64-bit cross products", "BM_FractionComparisons",
                              "BM_CheckedCrossProductComparisons", "at most 1.3");
        r.printRatioWithRange("barline walk / summed bar lengths", "BM_BarlineWalk", "BM_SummedBarLengths", "at most 1.3");
        r.printRatioWithRange("barStart for every bar / barline walk", "BM_BarStartEveryBar", "BM_BarlineWalk");
    });
}

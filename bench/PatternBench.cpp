// What a pattern costs per next() over the loop it stands for, in loops of
// 512 calls: an endless sequence against an index-and-wrap loop, uniform and
// Gaussian draws against bare xorshift loops (and the standard library's
// normal and gamma draws), and a running total two engines deep against a
// hand-written sum. The summary prints each median ratio, with its range over
// the repetitions, against its aim, and every engine but Tuple is checked to
// allocate nothing over 10,000 calls.
#include "BrellinSynth/Patterns/Pattern.h"
#include "BrellinSynth/Patterns/UnitConversions.h"
#include "bench/AllocationCounter.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace brellin;

namespace {

// Both sides of a ratio make this many calls in one timed iteration, so comparing iteration times
// compares cost per call. 512 is 32 whole passes over the sixteen values.
constexpr int calls = 512;
// Shared by the sequence patterns and the hand loops, so both sides of a ratio walk the same
// values.
const std::vector<double> sixteen = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

/// benchmark::DoNotOptimize, but always in a register, so the loop must load
/// or compute the value: given a vector element, DoNotOptimize takes it by
/// address and the reference loop would never read it.
template <class T>
inline void keep(T value) {
    // The template is empty, so its one cost is getting the value into a general register.
    // volatile keeps the compiler from dropping it, and the memory clobber makes it assume memory
    // has changed, so a vector element is loaded again on the next call. T has to fit a register,
    // as a double does on a 64-bit target.
    asm volatile("" : : "r"(value) : "memory");
}

/// Reads the pattern as a caller does: test for a value, then use it. Handing
/// the whole optional to DoNotOptimize would force it through memory (two
/// word stores read back as one 16-byte load, a store-forwarding stall the
/// reference loops do not pay), which is the harness's cost, not the pattern's.
template <class T>
void drain(benchmark::State& state, Pattern<T>& p) {
    // The pattern comes in by reference and is not rebuilt, so an iteration carries on from where
    // the last one stopped.
    for (auto _ : state) {
        for (int i = 0; i < calls; ++i) {
            // An empty result is skipped but still counted as an item below, so a pattern that ran
            // out would look cheaper than it is. The callers here pass -1 to make theirs endless.
            if (const std::optional<T> v = p.next()) keep(*v);
        }
    }
    // Set after the loop, when iterations() is final. 1,000 iterations report 512,000 items.
    state.SetItemsProcessed(state.iterations() * calls);
}

void BM_Sequence(benchmark::State& state) {
    auto p = Pattern<double>::sequence(sixteen, -1, 0);
    drain(state, p);
}
BENCHMARK(BM_Sequence);

void BM_IndexWrapLoop(benchmark::State& state) {
    // Declared outside the timed loop, as a pattern keeps its position between calls.
    std::size_t index = 0;
    for (auto _ : state) {
        for (int i = 0; i < calls; ++i) {
            keep(sixteen[index]);
            // Going from 15 to 16 meets the size and returns to 0. As 512 divides by 16, each
            // timed iteration starts and ends at index 0.
            if (++index == sixteen.size()) index = 0;
        }
    }
    state.SetItemsProcessed(state.iterations() * calls);
}
BENCHMARK(BM_IndexWrapLoop);

void BM_Uniform(benchmark::State& state) {
    auto p = Pattern<double>::uniformRandom(2.0, 5.0, -1, 7);
    drain(state, p);
}
BENCHMARK(BM_Uniform);

void BM_XorshiftUniformLoop(benchmark::State& state) {
    // An xorshift state must not start at zero, because a step maps zero to itself.
    std::uint64_t x = 7;
    for (auto _ : state) {
        for (int i = 0; i < calls; ++i) {
            x = BrellinRandom::step(x);
            // Scales a unit draw onto 2 to 5: a draw of 0.5 gives 2 + 3 × 0.5 = 3.5. The bounds
            // match those of BM_Uniform and have to change with them.
            benchmark::DoNotOptimize(2.0 + (5.0 - 2.0) * BrellinRandom::unitOf(x));
        }
    }
    state.SetItemsProcessed(state.iterations() * calls);
}
BENCHMARK(BM_XorshiftUniformLoop);

void BM_Gaussian(benchmark::State& state) {
    auto p = Pattern<double>::gaussian(3.0, 2.0, -1, 7);
    drain(state, p);
}
BENCHMARK(BM_Gaussian);

// Turns two uniform draws into one normal value with mean 3 and deviation 2. The cosine half of
// the transform is used and the sine half is not computed, so a value costs two generator steps.
void BM_BoxMullerLoop(benchmark::State& state) {
    std::uint64_t x = 7;
    for (auto _ : state) {
        for (int i = 0; i < calls; ++i) {
            x = BrellinRandom::step(x);
            const double u1 = BrellinRandom::unitOf(x);
            x = BrellinRandom::step(x);
            const double u2 = BrellinRandom::unitOf(x);
            // The floor keeps the logarithm off zero, where it would be minus infinity. With u1 at
            // about 0.6065 the logarithm is -0.5, the root is 1 and r is 2; a u2 of 0 then gives 3
            // + 1 × 2 = 5.
            const double r = std::sqrt(-2.0 * std::log(std::max(u1, BrellinRandom::tiny))) * 2.0;
            benchmark::DoNotOptimize(3.0 + std::cos(2.0 * std::numbers::pi * u2) * r);
        }
    }
    state.SetItemsProcessed(state.iterations() * calls);
}
BENCHMARK(BM_BoxMullerLoop);

void BM_StdNormal(benchmark::State& state) {
    std::mt19937_64 engine(7);
    // Kept outside the loop with its engine, so whatever state the distribution holds between
    // draws carries over.
    std::normal_distribution<double> normal(3.0, 2.0);
    for (auto _ : state) {
        for (int i = 0; i < calls; ++i) benchmark::DoNotOptimize(normal(engine));
    }
    state.SetItemsProcessed(state.iterations() * calls);
}
BENCHMARK(BM_StdNormal);

void BM_Beta(benchmark::State& state) {
    auto p = Pattern<double>::beta(2.0, 5.0, -1, 7);
    drain(state, p);
}
BENCHMARK(BM_Beta);

// Builds a beta draw from its gamma identity: for X of shape 2 and Y of shape 5 with the same
// scale, X / (X + Y) follows beta(2, 5). Draws of 2 and 5 give 2 / 7, about 0.286. Both
// distributions use the default scale of 1, which the identity needs to be equal.
void BM_StdGammaPair(benchmark::State& state) {
    std::mt19937_64 engine(7);
    std::gamma_distribution<double> a(2.0);
    std::gamma_distribution<double> b(5.0);
    for (auto _ : state) {
        for (int i = 0; i < calls; ++i) {
            const double x = a(engine);
            const double y = b(engine);
            benchmark::DoNotOptimize(x / (x + y));
        }
    }
    state.SetItemsProcessed(state.iterations() * calls);
}
BENCHMARK(BM_StdGammaPair);

void BM_AccumulateSequence(benchmark::State& state) {
    // The inner sequence is the same as in BM_Sequence, so the difference between the two timings
    // is the cost of the accumulating layer.
    auto p = Pattern<double>::accumulate(Pattern<double>::sequence(sixteen, -1, 0), 0.0);
    drain(state, p);
}
BENCHMARK(BM_AccumulateSequence);

void BM_RunningSumLoop(benchmark::State& state) {
    std::size_t index = 0;
    double total = 0.0;
    for (auto _ : state) {
        for (int i = 0; i < calls; ++i) {
            // The total is not reset between iterations. One pass over the values adds 136, so an
            // iteration adds 32 × 136 = 4352, in whole numbers that a double holds exactly up to
            // 2^53.
            total = sixteen[index] + total;
            if (++index == sixteen.size()) index = 0;
            benchmark::DoNotOptimize(total);
        }
    }
    state.SetItemsProcessed(state.iterations() * calls);
}
BENCHMARK(BM_RunningSumLoop);

/// Allocations over 10,000 calls of every engine after construction; Tuple
/// allocates its vector per value by design and is printed, not failed.
bool checkAllocations() {
    using P = Pattern<double>;
    // Returns a new pattern per call, so the composite engines below do not share a source.
    const auto seq = [] { return P::sequence(sixteen, -1, 0); };
    const auto counts = [] { return Pattern<std::int64_t>::sequence({2, 1}, -1, 0); };
    // Two layers keep construction apart from calling: the outer function builds the pattern, and
    // the inner one owns it and calls next() once. The outer closures refer to the local helpers
    // above and so must not outlive this function. Finite arguments are chosen to last: Limit
    // allows 1 << 30 values against 10,000 calls, while Repeat's inner sequence ends after 16, so
    // its restart is exercised 624 times or more.
    const std::vector<std::pair<const char*, std::function<std::function<void()>()>>> engines = {
        {"Sequence", [&] { return [p = seq()]() mutable { benchmark::DoNotOptimize(p.next()); }; }},
        {"Shuffle", [&] { return [p = P::shuffle(sixteen, -1, 1)]() mutable { benchmark::DoNotOptimize(p.next()); }; }},
        {"NonRepeatingRandom", [&] { return [p = P::nonRepeatingRandom(sixteen, -1, 1)]() mutable { benchmark::DoNotOptimize(p.next()); }; }},
        {"WeightedRandom", [&] { return [p = P::weightedRandom({1, 2}, {1, 1}, -1, 1)]() mutable { benchmark::DoNotOptimize(p.next()); }; }},
        {"Series", [&] { return [p = P::series(0, 1, -1)]() mutable { benchmark::DoNotOptimize(p.next()); }; }},
        {"Geometric", [&] { return [p = P::geometric(1, 1.0001, -1)]() mutable { benchmark::DoNotOptimize(p.next()); }; }},
        {"UniformRandom", [&] { return [p = P::uniformRandom(0, 1, -1, 1)]() mutable { benchmark::DoNotOptimize(p.next()); }; }},
        {"Brownian", [&] { return [p = P::brownian(0, 1, 0.1, std::nullopt, -1, 1)]() mutable { benchmark::DoNotOptimize(p.next()); }; }},
        {"Gaussian", [&] { return [p = P::gaussian(0, 1, -1, 1)]() mutable { benchmark::DoNotOptimize(p.next()); }; }},
        {"Cauchy", [&] { return [p = P::cauchy(0, 1, -1, 1)]() mutable { benchmark::DoNotOptimize(p.next()); }; }},
        {"Beta", [&] { return [p = P::beta(2, 5, -1, 1)]() mutable { benchmark::DoNotOptimize(p.next()); }; }},
        {"Closure", [&] { return [p = P::closure([] { return std::optional(1.0); })]() mutable { benchmark::DoNotOptimize(p.next()); }; }},
        {"Interleave", [&] { return [p = P::interleave({{1, 2}, {3}}, -1)]() mutable { benchmark::DoNotOptimize(p.next()); }; }},
        {"Concatenate", [&] { return [p = P::concatenate({seq()})]() mutable { benchmark::DoNotOptimize(p.next()); }; }},
        {"RoundRobin", [&] { return [p = P::roundRobin({seq(), seq()})]() mutable { benchmark::DoNotOptimize(p.next()); }; }},
        {"Switch", [&] { return [p = P::switching({seq(), seq()}, Pattern<std::int64_t>::sequence({0, 1}, -1, 0))]() mutable { benchmark::DoNotOptimize(p.next()); }; }},
        {"Repeat", [&] { return [p = P::repeating(P::sequence(sixteen, 1, 0), -1)]() mutable { benchmark::DoNotOptimize(p.next()); }; }},
        {"Limit", [&] { return [p = P::limit(seq(), 1 << 30)]() mutable { benchmark::DoNotOptimize(p.next()); }; }},
        {"Drop", [&] { return [p = P::drop(seq(), 3)]() mutable { benchmark::DoNotOptimize(p.next()); }; }},
        {"Filter", [&] { return [p = P::filter(seq(), [](const double& v) { return v > 8; })]() mutable { benchmark::DoNotOptimize(p.next()); }; }},
        {"Map", [&] { return [p = P::map(seq(), midiToHz)]() mutable { benchmark::DoNotOptimize(p.next()); }; }},
        {"Stutter", [&] { return [p = P::stutter(seq(), counts())]() mutable { benchmark::DoNotOptimize(p.next()); }; }},
        {"Accumulate", [&] { return [p = P::accumulate(seq(), 0)]() mutable { benchmark::DoNotOptimize(p.next()); }; }},
        {"Difference", [&] { return [p = P::difference(seq())]() mutable { benchmark::DoNotOptimize(p.next()); }; }},
        {"Smooth", [&] { return [p = P::smooth(seq(), 0.5)]() mutable { benchmark::DoNotOptimize(p.next()); }; }},
        {"Tuple", [&] { return [p = P::tuple({seq(), seq()})]() mutable { benchmark::DoNotOptimize(p.next()); }; }},
    };
    // A failure is recorded rather than returned at once, so the counts of the remaining engines
    // are still printed.
    bool clean = true;
    for (const auto& [name, make] : engines) {
        // Built before counting starts, since copying vectors into a pattern and wrapping it in
        // std::function may allocate.
        std::function<void()> call = make();
        // The result is a difference from this reading, so counts left by earlier engines do not
        // matter.
        const std::uint64_t before = bench::allocationCount();
        bench::countAllocationsHere(true);
        for (int i = 0; i < 10000; ++i) call();
        // Counting stops before the print and the string comparison below, which may allocate
        // themselves.
        bench::countAllocationsHere(false);
        const std::uint64_t made = bench::allocationCount() - before;
        std::printf("allocations over 10,000 calls, %s: %llu\n", name, static_cast<unsigned long long>(made));
        // The name is compared as a std::string because comparing two const char pointers would
        // compare addresses.
        if (made != 0 && std::string(name) != "Tuple") clean = false;
    }
    return clean;
}

}  // namespace

int main(int argc, char** argv) {
    // Runs ahead of the timing, so a failed allocation check ends the program before any benchmark
    // starts.
    if (!checkAllocations()) {
        std::fprintf(stderr, "a pattern engine allocated after construction\n");
        return EXIT_FAILURE;
    }
    // The benchmark names must match the registered function names, with the pattern first and its
    // reference second. The aims are passed as text, so changing one alters the wording and not a
    // threshold in this file.
    return bench::runWithSummary(argc, argv, [](const bench::MedianReporter& r) {
        r.printRatioWithRange("Sequence / index-and-wrap loop", "BM_Sequence", "BM_IndexWrapLoop", "at most 2.5");
        r.printRatioWithRange("Uniform / xorshift loop", "BM_Uniform", "BM_XorshiftUniformLoop", "at most 1.5");
        r.printRatioWithRange("Gaussian / Box-Muller loop", "BM_Gaussian", "BM_BoxMullerLoop", "at most 1.3");
        r.printRatioWithRange("Gaussian / std::normal_distribution", "BM_Gaussian", "BM_StdNormal", "below 1");
        r.printRatioWithRange("Beta / two std::gamma_distribution draws", "BM_Beta", "BM_StdGammaPair", "below 1");
        r.printRatioWithRange("Accumulate over Sequence / running-sum loop", "BM_AccumulateSequence", "BM_RunningSumLoop",
                     "at most 3");
    });
}

// What the drive pedals' own generators cost over the arithmetic they stand
// for, per 512-frame block at 48 kHz, warm, on a plucked string (the board's
// test loop, rendered once before timing and replayed block by block; see
// PluckedString.h):
//
// - OversampledSaturator, each curve at 2x and 4x, drive 8, against one fused
//   loop with the same half-band FIR sums on rings of its own and the same
//   std::tanh calls (plus tanh(d) once per block for the normalised curve);
// - BitReduce at 6 bits and SampleRateDecimate by 8, against plain loops of
//   the same rounding and hold.
//
// Before timing, each generator's first blocks must match its reference bit
// for bit, so the two do the same work.
//
// Closing note: each saturator should take at most 1.3x its fused loop, the
// bit reduction and the decimation at most 1.5x their plain loops.
#include "BrellinFuzzmoor/Generators/BitReduce.h"
#include "BrellinFuzzmoor/Generators/OversampledSaturator.h"
#include "BrellinFuzzmoor/Generators/SampleRateDecimate.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Generators/Filters/HalfBandResamplers.h"
#include "bench/BenchSupport.h"
#include "bench/DriveLoops.h"
#include "bench/HalfbandLoops.h"
#include "bench/MedianReporter.h"
#include "bench/PluckedString.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using namespace brellin;
using fuzzmoor::BitReduce;
using fuzzmoor::OversampledSaturator;
using fuzzmoor::SampleRateDecimate;
using fuzzmoor::SaturationCurve;

namespace {

constexpr int blockSize = bench::applicationBlockSize;
constexpr double drive = 8.0;
constexpr double bits = 6.0;
constexpr double factor = 8.0;
constexpr int checkedBlocks = 8;

/// A reference loop: renders the next block into `out`.
template <class Reference>
bool matchesReference(const std::shared_ptr<Generator>& generator, Reference reference) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    const SynthGraph graph(engine.get(), 0, blockSize);
    std::vector<double> expected(blockSize);
    for (int b = 0; b < checkedBlocks; ++b) {
        engine->advanceSegmentSerial();
        const BlockResult out = generator->calculatedSamples(graph, blockSize);
        reference.render(expected.data());
        if (std::memcmp(out.channel(0), expected.data(), sizeof(double) * blockSize) != 0) return false;
    }
    return true;
}

template <class Reference>
void runGenerator(benchmark::State& state, std::shared_ptr<Generator> generator, Reference reference) {
    if (!matchesReference(generator, reference)) {
        state.SkipWithError("the generator does not compute what its reference loop computes");
        return;
    }
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    const SynthGraph graph(engine.get(), 0, blockSize);
    for (auto _ : state) {
        engine->advanceSegmentSerial();
        const BlockResult out = generator->calculatedSamples(graph, blockSize);
        benchmark::DoNotOptimize(out.channel(0)[blockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

template <class Reference>
void runReference(benchmark::State& state, Reference reference) {
    std::vector<double> out(blockSize);
    for (auto _ : state) {
        reference.render(out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

// ---- Saturator ---------------------------------------------------------------

enum class Curve { preGain, softClip, hardClip };

SaturationCurve curveOf(Curve curve) {
    switch (curve) {
        case Curve::preGain: return SaturationCurve::tanhPreGain();
        case Curve::softClip: return SaturationCurve::softClipNormalized();
        case Curve::hardClip: return SaturationCurve::tanhPostGainHardClip(-1.0, 1.0);
    }
    return SaturationCurve::tanhPreGain();
}

/// The saturator written out in one loop.
template <Curve C, int Oversample>
struct FusedSaturator {
    bench::TestLoopCursor input;
    HalfbandCoefficients coefs = halfbandCoefficients();
    bench::PlainSaturator<Oversample> saturator;

    void render(double* out) {
        const double* in = input.next();
        const double* c = coefs.data();
        // Read afresh every block, as the generator reads its drive.
        const double d = bench::effectiveDrive(bench::opaque(drive));
        const double low = bench::opaque(-1.0);
        const double high = bench::opaque(1.0);
        const double tanhD = C == Curve::softClip ? std::tanh(d) : 1.0;
        const auto shape = [=](double u) {
            if constexpr (C == Curve::preGain) return std::tanh(d * u);
            else if constexpr (C == Curve::softClip) return std::tanh(d * u) / tanhD;
            else return std::min(high, std::max(low, d * std::tanh(u)));
        };
        for (int i = 0; i < blockSize; ++i) out[i] = saturator.run(c, in[i], shape);
    }
};

template <Curve C, int Oversample>
void BM_Saturator(benchmark::State& state) {
    runGenerator(state,
                 std::make_shared<OversampledSaturator>(OversampledSaturator::Parameters{
                     .input = bench::testLoopBlocksSource(), .drive = drive, .curve = curveOf(C), .oversample = Oversample}),
                 FusedSaturator<C, Oversample>{});
}

template <Curve C, int Oversample>
void BM_FusedSaturator(benchmark::State& state) {
    runReference(state, FusedSaturator<C, Oversample>{});
}

BENCHMARK(BM_Saturator<Curve::preGain, 2>)->Name("BM_SaturatorTanhPreGain2x");
BENCHMARK(BM_FusedSaturator<Curve::preGain, 2>)->Name("BM_FusedTanhPreGain2x");
BENCHMARK(BM_Saturator<Curve::preGain, 4>)->Name("BM_SaturatorTanhPreGain4x");
BENCHMARK(BM_FusedSaturator<Curve::preGain, 4>)->Name("BM_FusedTanhPreGain4x");
BENCHMARK(BM_Saturator<Curve::softClip, 2>)->Name("BM_SaturatorSoftClip2x");
BENCHMARK(BM_FusedSaturator<Curve::softClip, 2>)->Name("BM_FusedSoftClip2x");
BENCHMARK(BM_Saturator<Curve::softClip, 4>)->Name("BM_SaturatorSoftClip4x");
BENCHMARK(BM_FusedSaturator<Curve::softClip, 4>)->Name("BM_FusedSoftClip4x");
BENCHMARK(BM_Saturator<Curve::hardClip, 2>)->Name("BM_SaturatorHardClip2x");
BENCHMARK(BM_FusedSaturator<Curve::hardClip, 2>)->Name("BM_FusedHardClip2x");
BENCHMARK(BM_Saturator<Curve::hardClip, 4>)->Name("BM_SaturatorHardClip4x");
BENCHMARK(BM_FusedSaturator<Curve::hardClip, 4>)->Name("BM_FusedHardClip4x");

// ---- Bit reduction and decimation --------------------------------------------

struct PlainBitReduce {
    bench::TestLoopCursor input;
    void render(double* out) {
        const double* in = input.next();
        const bench::PlainBits reduce(bench::opaque(bits));
        for (int i = 0; i < blockSize; ++i) out[i] = reduce(in[i]);
    }
};

void BM_BitReduce(benchmark::State& state) {
    runGenerator(state,
                 std::make_shared<BitReduce>(BitReduce::Parameters{.input = bench::testLoopBlocksSource(), .bits = bits}),
                 PlainBitReduce{});
}
BENCHMARK(BM_BitReduce);

void BM_PlainBitReduce(benchmark::State& state) { runReference(state, PlainBitReduce{}); }
BENCHMARK(BM_PlainBitReduce);

struct PlainDecimate {
    bench::TestLoopCursor input;
    bench::PlainHold hold;
    void render(double* out) {
        const double* in = input.next();
        const std::int64_t n = bench::PlainHold::factor(bench::opaque(factor));
        for (int i = 0; i < blockSize; ++i) out[i] = hold.step(in[i], n);
    }
};

void BM_SampleRateDecimate(benchmark::State& state) {
    runGenerator(state,
                 std::make_shared<SampleRateDecimate>(
                     SampleRateDecimate::Parameters{.input = bench::testLoopBlocksSource(), .downsample = factor}),
                 PlainDecimate{});
}
BENCHMARK(BM_SampleRateDecimate);

void BM_PlainDecimate(benchmark::State& state) { runReference(state, PlainDecimate{}); }
BENCHMARK(BM_PlainDecimate);

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        for (const char* curve : {"TanhPreGain", "SoftClip", "HardClip"}) {
            for (const char* x : {"2x", "4x"}) {
                const std::string over = std::string("BM_Saturator") + curve + x;
                const std::string under = std::string("BM_Fused") + curve + x;
                const std::string label = "OversampledSaturator " + std::string(curve) + " " + x + " / fused loop";
                r.printRatio(label.c_str(), over, under, "at most 1.3");
            }
        }
        r.printRatio("BitReduce / plain loop", "BM_BitReduce", "BM_PlainBitReduce", "at most 1.5");
        r.printRatio("SampleRateDecimate / plain loop", "BM_SampleRateDecimate", "BM_PlainDecimate", "at most 1.5");
    });
}

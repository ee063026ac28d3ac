// What the drive pedals' own generators cost over the arithmetic they stand
// for, per 512-frame block at 48 kHz, warm, on a plucked string (the board's
// test loop: a string plucked three times a second through a four-note
// sequence, rendered once before timing and replayed block by block):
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
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "bench/BenchSupport.h"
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
// Two seconds: six plucks, each pitch of the sequence at least once.
constexpr int pluckBlocks = 188;
constexpr int checkedBlocks = 8;

/// The plucked string, rendered once.
const std::vector<double>& pluckedString() {
    static const std::vector<double> samples = bench::renderPluckedString(pluckBlocks);
    return samples;
}

std::shared_ptr<AudioGenerator> pluckSource() { return std::make_shared<bench::ReplayedBlocks>(pluckedString()); }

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

/// Replays the plucked string block by block, as pluckSource() does.
struct PluckCursor {
    int block = 0;
    const double* next() {
        const double* in = pluckedString().data() + block * blockSize;
        block = (block + 1) % pluckBlocks;
        return in;
    }
};

// ---- Saturator ---------------------------------------------------------------

/// A ring kept twice over so that every age reads without wrapping.
template <int Length>
struct PlainRing {
    std::array<double, 2 * Length> line{};
    int next = 0;
    /// Writes `x` and returns where age j is read: at [-j].
    const double* push(double x) {
        const int n = next;
        line[n] = x;
        line[n + Length] = x;
        next = n + 1 == Length ? 0 : n + 1;
        return line.data() + n + Length;
    }
};

struct PlainUp {
    PlainRing<12> ring;
    void run(const double* c, double x, double& first, double& second) {
        const double* a = ring.push(x);
        first = 2.0 * (c[0] * (a[0] + a[-11]) + c[1] * (a[-1] + a[-10]) + c[2] * (a[-2] + a[-9]) +
                       c[3] * (a[-3] + a[-8]) + c[4] * (a[-4] + a[-7]) + c[5] * (a[-5] + a[-6]));
        second = a[-5];
    }
};

struct PlainDown {
    PlainRing<23> ring;
    double run(const double* c, double older, double newer) {
        ring.push(older);
        const double* a = ring.push(newer);
        return c[0] * (a[0] + a[-22]) + c[1] * (a[-2] + a[-20]) + c[2] * (a[-4] + a[-18]) + c[3] * (a[-6] + a[-16]) +
               c[4] * (a[-8] + a[-14]) + c[5] * (a[-10] + a[-12]) + 0.5 * a[-11];
    }
};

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
    PluckCursor input;
    HalfbandCoefficients coefs = halfbandCoefficients();
    PlainUp up1;
    PlainUp up2;
    PlainDown down1;
    PlainDown down2;

    void render(double* out) {
        const double* in = input.next();
        const double* c = coefs.data();
        // Read afresh every block, as the generator reads its drive.
        const double driven = bench::opaque(drive);
        const double d = driven > 0.0001 ? driven : 0.0001;
        const double low = bench::opaque(-1.0);
        const double high = bench::opaque(1.0);
        const double tanhD = C == Curve::softClip ? std::tanh(d) : 1.0;
        const auto shape = [=](double u) {
            if constexpr (C == Curve::preGain) return std::tanh(d * u);
            else if constexpr (C == Curve::softClip) return std::tanh(d * u) / tanhD;
            else return std::min(high, std::max(low, d * std::tanh(u)));
        };
        for (int i = 0; i < blockSize; ++i) {
            double u0;
            double u1;
            up1.run(c, in[i], u0, u1);
            if constexpr (Oversample == 4) {
                double a0;
                double a1;
                double b0;
                double b1;
                up2.run(c, u0, a0, a1);
                up2.run(c, u1, b0, b1);
                const double e0 = down1.run(c, shape(a0), shape(a1));
                const double e1 = down1.run(c, shape(b0), shape(b1));
                out[i] = down2.run(c, e0, e1);
            } else {
                out[i] = down1.run(c, shape(u0), shape(u1));
            }
        }
    }
};

template <Curve C, int Oversample>
void BM_Saturator(benchmark::State& state) {
    runGenerator(state,
                 std::make_shared<OversampledSaturator>(OversampledSaturator::Parameters{
                     .input = pluckSource(), .drive = drive, .curve = curveOf(C), .oversample = Oversample}),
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
    PluckCursor input;
    void render(double* out) {
        const double* in = input.next();
        const double b = bench::opaque(bits);
        const int n = !std::isfinite(b) || b <= 1.0 ? 1 : static_cast<int>(std::round(std::min(b, 16.0)));
        const double scale = std::ldexp(1.0, n - 1);
        const double step = std::ldexp(1.0, 1 - n);
        for (int i = 0; i < blockSize; ++i) out[i] = std::round(in[i] * scale) * step;
    }
};

void BM_BitReduce(benchmark::State& state) {
    runGenerator(state,
                 std::make_shared<BitReduce>(BitReduce::Parameters{.input = pluckSource(), .bits = bits}),
                 PlainBitReduce{});
}
BENCHMARK(BM_BitReduce);

void BM_PlainBitReduce(benchmark::State& state) { runReference(state, PlainBitReduce{}); }
BENCHMARK(BM_PlainBitReduce);

struct PlainDecimate {
    PluckCursor input;
    std::int64_t countdown = 0;
    double held = 0.0;
    void render(double* out) {
        const double* in = input.next();
        const double h = bench::opaque(factor);
        const std::int64_t n = !std::isfinite(h) || h <= 1.0 ? 1 : static_cast<std::int64_t>(std::round(std::min(h, 1048576.0)));
        for (int i = 0; i < blockSize; ++i) {
            if (countdown < 1) {
                held = in[i];
                countdown = n - 1;
            } else {
                --countdown;
            }
            out[i] = held;
        }
    }
};

void BM_SampleRateDecimate(benchmark::State& state) {
    runGenerator(state,
                 std::make_shared<SampleRateDecimate>(
                     SampleRateDecimate::Parameters{.input = pluckSource(), .downsample = factor}),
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

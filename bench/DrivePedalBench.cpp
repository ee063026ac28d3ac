// What each drive pedal costs as a node on the engine, per 512-frame block at
// 48 kHz, warm, at its defaults, on the board's test loop played into the
// engine's input (PluckedString.h):
//
// - <Kind>Node: the engine's processBlock with the pedal added, reading the
//   input bus and writing output bus 0: the input copy, the block clear, the
//   pedal's wet graph and the stage every pedal shares.
// - <Kind>Fused: one hand-written loop doing the same arithmetic in the same
//   order, sample by sample: the saturators' half-band sums and curves, the
//   biquads (the tone filters take a live knob, so their coefficients move by
//   a delta each sample after two designs a block, as the graph's do), the
//   trims and the clip, then the stage's two equal-power crossfades with
//   their per-sample sine and cosine, the bypass slew and the level product,
//   plus the input copy and the output clear the block does.
//
// Both run as bench/PedalNodeBench.h runs them. Before timing, the first
// blocks of each pair must agree sample for sample (within float rounding), so
// the two do the same work. Closing note: each pedal's ratio (aim at most 1.5)
// and its share of the 10.67 ms a block lasts.
#include "BrellinFuzzmoor/Pedals/Drive/BitcrusherPedal.h"
#include "BrellinFuzzmoor/Pedals/Drive/DistortionPedal.h"
#include "BrellinFuzzmoor/Pedals/Drive/FuzzPedal.h"
#include "BrellinFuzzmoor/Pedals/Drive/OverdrivePedal.h"
#include "BrellinFuzzmoor/Pedals/Drive/SustainFuzzPedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Generators/Filters/HalfBandResamplers.h"
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "bench/BenchSupport.h"
#include "bench/DriveLoops.h"
#include "bench/HalfbandLoops.h"
#include "bench/MedianReporter.h"
#include "bench/PedalNodeBench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace brellin;
using bench::effectiveDrive;
using bench::opaque;

constexpr int blockSize = bench::applicationBlockSize;
constexpr double sampleRate = bench::applicationSampleRate;

/// Starts a tone low-pass's block on a live corner: two designs, from the
/// block's first and last value, as the graph's biquad makes them.
void beginLowPass(bench::PlainBiquad& filter, double freq, double q) {
    filter.begin(RBJLowPass::design(freq, q, sampleRate), RBJLowPass::design(freq, q, sampleRate), blockSize);
}

// ---- Each kind's wet arithmetic, sample by sample ------------------------------
// `type` is the kind's registry name, `begin` reads the knobs as the graph
// reads them once a block, `wet` runs one sample, `end` closes the block.

struct OverdriveLoop {
    static constexpr const char* type = "Overdrive";
    const fuzzmoor::OverdrivePedal defaults{0, 0};
    HalfbandCoefficients coefs = halfbandCoefficients();
    bench::PlainSaturator<2> saturator;
    bench::PlainBiquad tone;
    double d = 1.0;
    double tanhD = 1.0;

    void begin() {
        d = effectiveDrive(opaque(defaults.drive.value()));
        tanhD = std::tanh(d);
        beginLowPass(tone, opaque(defaults.tone.value()), defaults.toneQ);
    }
    double wet(double x) {
        const double dd = d;
        const double t = tanhD;
        return tone.step(saturator.run(coefs.data(), x, [dd, t](double u) { return std::tanh(dd * u) / t; }));
    }
    void end() { tone.end(); }
};

struct FuzzLoop {
    static constexpr const char* type = "Fuzz";
    const fuzzmoor::FuzzPedal defaults{0, 0};
    HalfbandCoefficients coefs = halfbandCoefficients();
    bench::PlainSaturator<2> saturator;
    bench::PlainBiquad tone;
    double d = 1.0;
    double trim = 1.0;

    void begin() {
        d = effectiveDrive(opaque(defaults.fuzz.value()));
        trim = opaque(defaults.outputTrim);
        beginLowPass(tone, opaque(defaults.tone.value()), defaults.toneQ);
    }
    double wet(double x) {
        const double dd = d;
        return tone.step(saturator.run(coefs.data(), x, [dd](double u) { return std::tanh(dd * u); }) * trim);
    }
    void end() { tone.end(); }
};

struct SustainFuzzLoop {
    static constexpr const char* type = "Sustain Fuzz";
    const fuzzmoor::SustainFuzzPedal defaults{0, 0};
    HalfbandCoefficients coefs = halfbandCoefficients();
    bench::PlainSaturator<2> first;
    bench::PlainSaturator<2> second;
    bench::PlainBiquad scoop;
    bench::PlainBiquad tone;
    double d = 1.0;
    double tanhD = 1.0;
    double trim = 1.0;

    void begin() {
        d = effectiveDrive(opaque(defaults.sustain.value()));
        tanhD = std::tanh(d);
        trim = opaque(defaults.outputTrim);
        const double gain = 0.0 - opaque(defaults.scoop.value());
        const BiquadCoeffs cut = RBJPeakingEQ::design(defaults.scoopFreq, gain, defaults.scoopQ, sampleRate);
        scoop.begin(cut, RBJPeakingEQ::design(defaults.scoopFreq, gain, defaults.scoopQ, sampleRate), blockSize);
        beginLowPass(tone, opaque(defaults.tone.value()), defaults.toneQ);
    }
    double wet(double x) {
        const double dd = d;
        const double t = tanhD;
        const auto shape = [dd, t](double u) { return std::tanh(dd * u) / t; };
        const double clipped = second.run(coefs.data(), first.run(coefs.data(), x, shape), shape);
        return tone.step(scoop.step(clipped)) * trim;
    }
    void end() {
        scoop.end();
        tone.end();
    }
};

struct DistortionLoop {
    static constexpr const char* type = "Distortion";
    const fuzzmoor::DistortionPedal defaults{0, 0};
    HalfbandCoefficients coefs = halfbandCoefficients();
    bench::PlainBiquad highPass;
    bench::PlainSaturator<4> saturator;
    bench::PlainBiquad tone;
    double d = 1.0;
    double low = -1.0;
    double high = 1.0;

    DistortionLoop() {
        // Constant corner and Q: designed once, as the graph's cache does.
        highPass.k = RBJHighPass::design(opaque(defaults.dcBlockFreq), opaque(defaults.filterQ), sampleRate);
    }
    void begin() {
        d = effectiveDrive(opaque(defaults.drive.value()));
        low = opaque(defaults.clipLow);
        high = opaque(defaults.clipHigh);
        beginLowPass(tone, opaque(defaults.tone.value()), defaults.filterQ);
    }
    double wet(double x) {
        const double dd = d;
        const double lo = low;
        const double hi = high;
        const double saturated = saturator.run(coefs.data(), highPass.stepFixed(x), [dd, lo, hi](double u) {
            return std::min(hi, std::max(lo, dd * std::tanh(u)));
        });
        const double t = tone.step(saturated);
        const double limited = t < hi ? t : hi;
        return lo <= limited ? limited : lo;
    }
    void end() {
        highPass.end();
        tone.end();
    }
};

struct BitcrusherLoop {
    static constexpr const char* type = "Bitcrusher";
    const fuzzmoor::BitcrusherPedal defaults{0, 0};
    bench::PlainHold hold;
    bench::PlainBits reduce{1.0};
    bench::PlainBiquad tone;
    std::int64_t factor = 1;

    void begin() {
        factor = bench::PlainHold::factor(opaque(defaults.crush.value()));
        reduce = bench::PlainBits(opaque(defaults.bits.value()));
        beginLowPass(tone, opaque(defaults.tone.value()), defaults.filterQ);
    }
    double wet(double x) { return tone.step(reduce(hold.step(x, factor))); }
    void end() { tone.end(); }
};

struct Kind {
    const char* type;
    const char* name;  // without the space
};
constexpr Kind kinds[] = {{"Overdrive", "Overdrive"},
                          {"Fuzz", "Fuzz"},
                          {"Sustain Fuzz", "SustainFuzz"},
                          {"Distortion", "Distortion"},
                          {"Bitcrusher", "Bitcrusher"}};

BENCHMARK(bench::BM_Node<OverdriveLoop>)->Name("BM_OverdriveNode");
BENCHMARK(bench::BM_Fused<OverdriveLoop>)->Name("BM_OverdriveFused");
BENCHMARK(bench::BM_Node<FuzzLoop>)->Name("BM_FuzzNode");
BENCHMARK(bench::BM_Fused<FuzzLoop>)->Name("BM_FuzzFused");
BENCHMARK(bench::BM_Node<SustainFuzzLoop>)->Name("BM_SustainFuzzNode");
BENCHMARK(bench::BM_Fused<SustainFuzzLoop>)->Name("BM_SustainFuzzFused");
BENCHMARK(bench::BM_Node<DistortionLoop>)->Name("BM_DistortionNode");
BENCHMARK(bench::BM_Fused<DistortionLoop>)->Name("BM_DistortionFused");
BENCHMARK(bench::BM_Node<BitcrusherLoop>)->Name("BM_BitcrusherNode");
BENCHMARK(bench::BM_Fused<BitcrusherLoop>)->Name("BM_BitcrusherFused");

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        for (const Kind& kind : kinds) brellin::bench::printNodeRatio(r, kind.type, kind.name, "at most 1.5");
    });
}

// What the modulation generators and pedals cost over the arithmetic they
// stand for, per 512-frame block at 48 kHz, warm, on the board's test loop
// (PluckedString.h):
//
// - PhaserAudio: Phaser::Audio as the phaser pedal builds it (6 stages, 0.5 Hz,
//   depth 0.9 around 800 Hz, feedback 0.5, wholly wet), against PhaserAudioFused:
//   one loop doing the same per-sample work (the phase step, one sin and one
//   tan, the six stages, the feedback and the mix). Aim: at most 1.2.
// - RingModulatorAudio: OversampledRingModulator at 2x and 220 Hz, against
//   RingModulatorAudioFused: the half-band sums of HalfbandLoops.h and two sin a
//   sample. Aim: at most 1.3.
// - <Kind>Node and <Kind>Fused (bench/PedalNodeBench.h): each of the eleven
//   modulation pedals at its defaults as a node on the engine (a widener
//   writing two output buses), against one hand-written loop doing its wet
//   arithmetic in the same order (ModulationLoops.h, DriveLoops.h) inside the
//   stage's loop (PedalStageLoop.h), a stage a side. Tremolo (one sine LFO and one multiply) is the
//   clearest measure of what the framework costs per node. Aim: at most 1.5.
//   The reference stage takes a sine and a cosine a sample for each of its two
//   crossfades, where the engine's stage at rest takes none, so most of each
//   fused figure is the stage; hence also:
// - TremoloWetGraph: the tremolo's wet graph alone, pulled as a node pulls it,
//   against TremoloWetFused, the same arithmetic in one loop.
//
// Before timing, the first blocks of each pair must agree (generators within
// 1e-12, pedals within float rounding), so the two do the same work. Closing
// note: each ratio, and each pedal's share of the 10.67 ms a block lasts.
#include "BrellinFuzzmoor/Generators/OversampledRingModulator.h"
#include "BrellinFuzzmoor/Pedals/Modulation/ChorusPedal.h"
#include "BrellinFuzzmoor/Pedals/Modulation/DiffuserPedal.h"
#include "BrellinFuzzmoor/Pedals/Modulation/FlangerPedal.h"
#include "BrellinFuzzmoor/Pedals/Modulation/ModulationPedal.h"
#include "BrellinFuzzmoor/Pedals/Modulation/PhaserPedal.h"
#include "BrellinFuzzmoor/Pedals/Modulation/RingModulatorPedal.h"
#include "BrellinFuzzmoor/Pedals/Modulation/RotaryPedal.h"
#include "BrellinFuzzmoor/Pedals/Modulation/ScriptPhaserPedal.h"
#include "BrellinFuzzmoor/Pedals/Modulation/TremoloPedal.h"
#include "BrellinFuzzmoor/Pedals/Modulation/VibePedal.h"
#include "BrellinFuzzmoor/Pedals/Modulation/VibratoPedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Generators/Filters/HalfBandResamplers.h"
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "BrellinSynth/Generators/Modulation/Phaser.h"
#include "bench/BenchSupport.h"
#include "bench/DriveLoops.h"
#include "bench/GeneratorPuller.h"
#include "bench/MedianReporter.h"
#include "bench/ModulationLoops.h"
#include "bench/PedalNodeBench.h"
#include "bench/PedalStageLoop.h"
#include "bench/PluckedString.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace brellin;
using bench::opaque;

constexpr int blockSize = bench::applicationBlockSize;
constexpr double sampleRate = bench::applicationSampleRate;
constexpr int checkedBlocks = 24;
constexpr int warmBlocks = 200;

// ---- The generators ------------------------------------------------------------------

const fuzzmoor::PhaserPedal& phaserDefaults() {
    static const fuzzmoor::PhaserPedal pedal(0, 0);
    return pedal;
}

std::shared_ptr<Generator> makePhaser() {
    const auto& d = phaserDefaults();
    return std::make_shared<Phaser::Audio>(Phaser::Parameters{.input = bench::testLoopBlocksSource(),
                                                              .rate = d.rate.value(),
                                                              .depth = d.phaserDepth,
                                                              .centerFreq = d.phaserCenterFreq,
                                                              .feedback = d.feedback.value(),
                                                              .stages = d.phaserStages,
                                                              .mix = d.phaserInternalMix,
                                                              .sampleRate = sampleRate});
}

struct FusedPhaser {
    bench::PlainPhaser<6> phaser;
    std::vector<double> out = std::vector<double>(blockSize);

    void render(const double* in) {
        const auto& d = phaserDefaults();
        const double rate = opaque(d.rate.value());
        const double depth = opaque(d.phaserDepth);
        const double centre = opaque(d.phaserCenterFreq);
        const double feedback = opaque(d.feedback.value());
        const double mix = opaque(d.phaserInternalMix);
        for (int i = 0; i < blockSize; ++i) out[static_cast<std::size_t>(i)] = phaser.step(in[i], rate, depth, centre, feedback, mix);
    }
};

constexpr double ringCarrier = 220.0;

std::shared_ptr<Generator> makeRingModulator() {
    return std::make_shared<fuzzmoor::OversampledRingModulator>(fuzzmoor::OversampledRingModulator::Parameters{
        .input = bench::testLoopBlocksSource(), .freq = ringCarrier, .oversample = 2});
}

struct FusedRingModulator {
    HalfbandCoefficients coefs = halfbandCoefficients();
    bench::PlainRingModulator ring;
    std::vector<double> out = std::vector<double>(blockSize);

    void render(const double* in) {
        const double inc = opaque(ringCarrier) * bench::twoPi / (sampleRate * 2);
        for (int i = 0; i < blockSize; ++i) out[static_cast<std::size_t>(i)] = ring.step(coefs.data(), in[i], inc);
    }
};

void BM_PhaserAudio(benchmark::State& state) {
    if (!bench::pulledMatches<FusedPhaser>(makePhaser(), checkedBlocks, 1e-12))
        return state.SkipWithError("the phaser does not give its fused loop");
    bench::runPulled(state, makePhaser(), warmBlocks);
}
void BM_PhaserAudioFused(benchmark::State& state) { bench::runFusedBlocks<FusedPhaser>(state, warmBlocks); }
void BM_RingModulatorAudio(benchmark::State& state) {
    if (!bench::pulledMatches<FusedRingModulator>(makeRingModulator(), checkedBlocks, 1e-12))
        return state.SkipWithError("the ring modulator does not give its fused loop");
    bench::runPulled(state, makeRingModulator(), warmBlocks);
}
void BM_RingModulatorAudioFused(benchmark::State& state) { bench::runFusedBlocks<FusedRingModulator>(state, warmBlocks); }

BENCHMARK(BM_PhaserAudio);
BENCHMARK(BM_PhaserAudioFused);
BENCHMARK(BM_RingModulatorAudio);
BENCHMARK(BM_RingModulatorAudioFused);

// ---- Each pedal's wet arithmetic, sample by sample ----------------------------------------
// `type` is the kind's registry name; `begin` reads the knobs once a block as
// constants (their nodes hold still), `wet` runs one sample (a widener's
// gives both sides), `end` closes the block.

struct TremoloLoop {
    static constexpr const char* type = "Tremolo";
    const fuzzmoor::TremoloPedal defaults{0, 0};
    bench::PlainSine lfo;
    double step = 0.0;
    double swing = 0.0;
    double rest = 1.0;

    void begin() {
        step = lfo.increment(opaque(defaults.rate.value()));
        swing = opaque(defaults.depth.value()) * defaults.lfoDepthScale;
        rest = 1.0 - swing;
    }
    double wet(double x) { return x * (lfo.next(step) * swing + rest); }
    void end() {}
};

// The tremolo's wet graph alone (sine LFO, the depth's two operators, the
// product) pulled as a node pulls it, against the same arithmetic in one
// loop: what the generator framework costs per node, without the stage.
struct FusedTremoloWet {
    TremoloLoop loop;
    std::vector<double> out = std::vector<double>(blockSize);

    void render(const double* in) {
        loop.begin();
        for (int i = 0; i < blockSize; ++i) out[static_cast<std::size_t>(i)] = loop.wet(in[i]);
        loop.end();
    }
};

std::shared_ptr<Generator> makeTremoloWet() {
    static fuzzmoor::TremoloPedal pedal(0, 0);
    return pedal.effect(bench::testLoopBlocksSource()).generator();
}

void BM_TremoloWetGraph(benchmark::State& state) {
    if (!bench::pulledMatches<FusedTremoloWet>(makeTremoloWet(), checkedBlocks, 1e-12))
        return state.SkipWithError("the tremolo's wet graph does not give its fused loop");
    bench::runPulled(state, makeTremoloWet(), warmBlocks);
}
void BM_TremoloWetFused(benchmark::State& state) { bench::runFusedBlocks<FusedTremoloWet>(state, warmBlocks); }

BENCHMARK(BM_TremoloWetGraph);
BENCHMARK(BM_TremoloWetFused);

struct ChorusLoop {
    static constexpr const char* type = "Chorus";
    const fuzzmoor::ChorusPedal defaults{0, 0};
    bench::PlainSine left{defaults.leftPhase};
    bench::PlainSine right{defaults.rightPhase};
    bench::PlainDelay leftLine{defaults.maxDelayTime};
    bench::PlainDelay rightLine{defaults.maxDelayTime};
    double step = 0.0;
    double depth = 0.0;
    double base = 0.0;

    void begin() {
        step = left.increment(opaque(defaults.rate.value()));
        depth = opaque(defaults.depth.value());
        base = opaque(defaults.baseDelayTime);
    }
    void wet(double x, double& l, double& r) {
        l = leftLine.step(x, left.next(step) * depth + base);
        r = rightLine.step(x, right.next(step) * depth + base);
    }
    void end() {}
};

struct ModulationLoop {
    static constexpr const char* type = "Modulation";
    const fuzzmoor::ModulationPedal defaults{0, 0};
    bench::PlainChorus chorus{defaults.chorusMaxDelayTime};
    double rate = 0.0;
    double depth = 0.0;

    void begin() {
        rate = opaque(defaults.rate.value());
        depth = opaque(defaults.depth.value());
    }
    double wet(double x) {
        double l;
        double r;
        chorus.step(x, defaults.chorusDelayTime, depth, rate, defaults.chorusWetMix, l, r);
        return (l + r) * defaults.stereoSumGain;
    }
    void end() {}
};

struct VibratoLoop {
    static constexpr const char* type = "Vibrato";
    const fuzzmoor::VibratoPedal defaults{0, 0};
    bench::PlainSine lfo;
    bench::PlainDelay line{defaults.maxDelayTime};
    double step = 0.0;
    double depth = 0.0;

    void begin() {
        step = lfo.increment(opaque(defaults.rate.value()));
        depth = opaque(defaults.depth.value());
    }
    double wet(double x) { return line.step(x, lfo.next(step) * depth + defaults.baseDelayTime); }
    void end() {}
};

struct FlangerLoop {
    static constexpr const char* type = "Flanger";
    const fuzzmoor::FlangerPedal defaults{0, 0};
    bench::PlainFlanger flanger{defaults.maxDelayTime};
    double rate = 0.0;
    double depth = 0.0;
    double feedback = 0.0;

    void begin() {
        rate = opaque(defaults.rate.value());
        depth = opaque(defaults.depth.value());
        feedback = opaque(defaults.feedback.value());
    }
    double wet(double x) {
        return flanger.step(x, defaults.centerDelayTime, depth, rate, feedback, defaults.fullyWetMix);
    }
    void end() {}
};

struct RotaryLoop {
    static constexpr const char* type = "Rotary";
    const fuzzmoor::RotaryPedal defaults{0, 0};
    bench::PlainLag rotor{defaults.accel.value()};
    // The Doppler and the throb LFOs of a side run the same phase: one read serves both.
    bench::PlainSine left{defaults.leftPhase};
    bench::PlainSine right{defaults.rightPhase};
    bench::PlainDelay leftLine{defaults.maxDelayTime};
    bench::PlainDelay rightLine{defaults.maxDelayTime};
    double target = 0.0;
    double doppler = 0.0;
    double throb = 0.0;
    double throbRest = 1.0;

    void begin() {
        target = opaque(defaults.speed.value()) * (defaults.fastRateHz - defaults.slowRateHz) + defaults.slowRateHz;
        const double depth = opaque(defaults.depth.value());
        doppler = depth * defaults.fmDepthScale;
        throb = depth * defaults.amDepthScale;
        throbRest = 1.0 - throb;
    }
    void wet(double x, double& l, double& r) {
        const double step = left.increment(rotor.step(target));
        const double a = left.next(step);
        const double b = right.next(step);
        l = leftLine.step(x, a * doppler + defaults.baseDelayTime) * (a * throb + throbRest);
        r = rightLine.step(x, b * doppler + defaults.baseDelayTime) * (b * throb + throbRest);
    }
    void end() { rotor.end(); }
};

struct PhaserLoop {
    static constexpr const char* type = "Phaser";
    const fuzzmoor::PhaserPedal defaults{0, 0};
    bench::PlainPhaser<6> phaser;
    double rate = 0.0;
    double feedback = 0.0;

    void begin() {
        rate = opaque(defaults.rate.value());
        feedback = opaque(defaults.feedback.value());
    }
    double wet(double x) {
        return phaser.step(x, rate, defaults.phaserDepth, defaults.phaserCenterFreq, feedback, defaults.phaserInternalMix);
    }
    void end() {}
};

struct ScriptPhaserLoop {
    static constexpr const char* type = "Script Phaser";
    const fuzzmoor::ScriptPhaserPedal defaults{0, 0};
    bench::PlainLag smoothing{defaults.voicingSmoothTime};
    bench::PlainPhaser<4> phaser;
    double speed = 0.0;
    double target = 0.0;

    void begin() {
        speed = opaque(defaults.speed.value());
        target = opaque(defaults.voicing.value()) * (defaults.blockFeedbackValue - defaults.scriptFeedbackValue) +
                 defaults.scriptFeedbackValue;
    }
    double wet(double x) {
        return phaser.step(x, speed, defaults.phaserDepth, defaults.phaserCenterFreq, smoothing.step(target),
                           defaults.phaserInternalMix);
    }
    void end() { smoothing.end(); }
};

struct VibeLoop {
    static constexpr const char* type = "Vibe";
    const fuzzmoor::VibePedal defaults{0, 0};
    bench::PlainSine lfo;
    std::array<bench::PlainBiquad, 4> stages;
    double wetGain = 1.0;
    double dryGain = 0.0;

    // The all-passes' coefficients move between two designs a block, made
    // from the sweep's first and last value, as the graph's biquads do.
    void begin() {
        const double step = lfo.increment(opaque(defaults.speed.value()));
        const double intensity = opaque(defaults.intensity.value());
        const double first = lfo.read() * intensity;
        bench::PlainSine ahead = lfo;
        for (int i = 0; i < blockSize - 1; ++i) ahead.advance(step);
        const double last = ahead.read() * intensity;
        ahead.advance(step);
        lfo = ahead;
        for (std::size_t k = 0; k < stages.size(); ++k) {
            const double f = defaults.stageCenterFreqs[k];
            stages[k].begin(RBJAllPass::design(first * f + f, defaults.vibeQ, sampleRate),
                            RBJAllPass::design(last * f + f, defaults.vibeQ, sampleRate), blockSize);
        }
        const double mode = opaque(defaults.mode.value());
        wetGain = mode * defaults.chorusWetGain + defaults.chorusWetGain;
        dryGain = (1.0 - mode) * defaults.chorusWetGain;
    }
    double wet(double x) {
        double y = x;
        for (bench::PlainBiquad& stage : stages) y = stage.step(y);
        return y * wetGain + x * dryGain;
    }
    void end() {
        for (bench::PlainBiquad& stage : stages) stage.end();
    }
};

struct RingModulatorLoop {
    static constexpr const char* type = "Ring Modulator";
    const fuzzmoor::RingModulatorPedal defaults{0, 0};
    HalfbandCoefficients coefs = halfbandCoefficients();
    bench::PlainRingModulator ring;
    double inc = 0.0;

    void begin() { inc = opaque(defaults.frequency.value()) * bench::twoPi / (sampleRate * defaults.oversample); }
    double wet(double x) { return ring.step(coefs.data(), x, inc); }
    void end() {}
};

struct DiffuserLoop {
    static constexpr const char* type = "Diffuser";
    const fuzzmoor::DiffuserPedal defaults{0, 0};
    std::array<bench::PlainBiquad, 5> bands;
    std::array<double, 5> toLeft{};
    std::array<double, 5> toRight{};

    DiffuserLoop() {
        // Constant centres and widths: designed once, as the graph's cache does.
        for (std::size_t k = 0; k < bands.size(); ++k)
            bands[k].k = RBJBandPass::design(defaults.bands[k].freq, defaults.bandwidthOctaves,
                                             RBJBandPass::WidthMode::bandwidth, sampleRate);
    }
    void begin() {
        const double spread = opaque(defaults.spread.value());
        for (std::size_t k = 0; k < bands.size(); ++k) {
            const double pan = spread * (defaults.bands[k].position * defaults.centerGain);
            toLeft[k] = defaults.centerGain - pan;
            toRight[k] = defaults.centerGain + pan;
        }
    }
    void wet(double x, double& l, double& r) {
        const double b0 = bands[0].stepFixed(x);
        l = b0 * toLeft[0];
        r = b0 * toRight[0];
        for (std::size_t k = 1; k < bands.size(); ++k) {
            const double b = bands[k].stepFixed(x);
            l = l + b * toLeft[k];
            r = r + b * toRight[k];
        }
    }
    void end() {
        for (bench::PlainBiquad& band : bands) band.end();
    }
};

BENCHMARK(bench::BM_Node<TremoloLoop>)->Name("BM_TremoloNode");
BENCHMARK(bench::BM_Fused<TremoloLoop>)->Name("BM_TremoloFused");
BENCHMARK(bench::BM_Node<ChorusLoop>)->Name("BM_ChorusNode");
BENCHMARK(bench::BM_Fused<ChorusLoop>)->Name("BM_ChorusFused");
BENCHMARK(bench::BM_Node<ModulationLoop>)->Name("BM_ModulationNode");
BENCHMARK(bench::BM_Fused<ModulationLoop>)->Name("BM_ModulationFused");
BENCHMARK(bench::BM_Node<VibratoLoop>)->Name("BM_VibratoNode");
BENCHMARK(bench::BM_Fused<VibratoLoop>)->Name("BM_VibratoFused");
BENCHMARK(bench::BM_Node<FlangerLoop>)->Name("BM_FlangerNode");
BENCHMARK(bench::BM_Fused<FlangerLoop>)->Name("BM_FlangerFused");
BENCHMARK(bench::BM_Node<RotaryLoop>)->Name("BM_RotaryNode");
BENCHMARK(bench::BM_Fused<RotaryLoop>)->Name("BM_RotaryFused");
BENCHMARK(bench::BM_Node<PhaserLoop>)->Name("BM_PhaserNode");
BENCHMARK(bench::BM_Fused<PhaserLoop>)->Name("BM_PhaserFused");
BENCHMARK(bench::BM_Node<ScriptPhaserLoop>)->Name("BM_ScriptPhaserNode");
BENCHMARK(bench::BM_Fused<ScriptPhaserLoop>)->Name("BM_ScriptPhaserFused");
BENCHMARK(bench::BM_Node<VibeLoop>)->Name("BM_VibeNode");
BENCHMARK(bench::BM_Fused<VibeLoop>)->Name("BM_VibeFused");
BENCHMARK(bench::BM_Node<RingModulatorLoop>)->Name("BM_RingModulatorNode");
BENCHMARK(bench::BM_Fused<RingModulatorLoop>)->Name("BM_RingModulatorFused");
BENCHMARK(bench::BM_Node<DiffuserLoop>)->Name("BM_DiffuserNode");
BENCHMARK(bench::BM_Fused<DiffuserLoop>)->Name("BM_DiffuserFused");

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatio("Phaser.Audio / fused loop", "BM_PhaserAudio", "BM_PhaserAudioFused", "at most 1.2");
        r.printRatio("OversampledRingModulator 2x / fused loop", "BM_RingModulatorAudio", "BM_RingModulatorAudioFused",
                     "at most 1.3");
        r.printRatio("Tremolo wet graph / fused wet loop", "BM_TremoloWetGraph", "BM_TremoloWetFused");
        for (const auto& [type, name] : {std::pair{"Tremolo", "Tremolo"}, std::pair{"Chorus", "Chorus"},
                                         std::pair{"Modulation", "Modulation"}, std::pair{"Vibrato", "Vibrato"},
                                         std::pair{"Flanger", "Flanger"}, std::pair{"Rotary", "Rotary"},
                                         std::pair{"Phaser", "Phaser"}, std::pair{"Script Phaser", "ScriptPhaser"},
                                         std::pair{"Vibe", "Vibe"}, std::pair{"Ring Modulator", "RingModulator"},
                                         std::pair{"Diffuser", "Diffuser"}})
            brellin::bench::printNodeRatio(r, type, name, "at most 1.5");
    });
}

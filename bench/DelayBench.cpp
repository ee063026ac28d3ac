// What the reverse delay and the delay pedals cost over the arithmetic they
// stand for, per 512-frame block at 48 kHz, warm, on the board's test loop
// (PluckedString.h):
//
// - ReverseDelayAudio: ReverseDelay as the reverse delay pedal builds it (5 s
//   buffers, 0.5 s segments, feedback 0.3, 4 ms fades), against
//   ReverseDelayAudioFused: the same two-buffer arithmetic in one loop (fade, read,
//   write, swap; DelayLoops.h). Aim: at most 1.3.
// - <Kind>Node and <Kind>Fused (bench/PedalNodeBench.h): each delay kind at
//   its defaults as a node on the engine (Ping-Pong writing both sides),
//   against one hand-written loop doing its wet arithmetic in the same order
//   (the ring's read and write with its interpolation and coefficient, the
//   biquad, the LFO, the phaser) inside the stage's loop (PedalStageLoop.h).
//   DL4 in its Tape, Sweep and Reverse models, each made by a kind of this
//   program's own ("Bench DL4 Tape" ...) that sets "Model" before the graph
//   is built. Aim: at most 1.5.
// - <Kind>WetGraph and <Kind>WetFused: the same kinds' wet graphs alone,
//   pulled as a node pulls them, against the same loops without the stage,
//   whose reference takes two sines and cosines a sample where the engine's
//   stage at rest takes none.
//
// Before timing, the first blocks of each pair must agree (the generator
// within 1e-12, pedals within float rounding over 120 blocks, long enough
// for the longest default time's echoes and their repeats), so the two do
// the same work. Run with --benchmark_repetitions and
// --benchmark_enable_random_interleaving for the ranges. Closing note: each
// ratio, and each pedal's share of the 10.67 ms a block lasts.
#include "BrellinFuzzmoor/Generators/ReverseDelay.h"
#include "BrellinFuzzmoor/Pedals/Delay/DL4Pedal.h"
#include "BrellinFuzzmoor/Pedals/Delay/DelayPedal.h"
#include "BrellinFuzzmoor/Pedals/Delay/FeedbackDelayPedal.h"
#include "BrellinFuzzmoor/Pedals/Delay/MultiTapDelayPedal.h"
#include "BrellinFuzzmoor/Pedals/Delay/PingPongDelayPedal.h"
#include "BrellinFuzzmoor/Pedals/Delay/ReverseDelayPedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "bench/BenchSupport.h"
#include "bench/DelayLoops.h"
#include "bench/DriveLoops.h"
#include "bench/GeneratorPuller.h"
#include "bench/MedianReporter.h"
#include "bench/ModulationLoops.h"
#include "bench/PedalNodeBench.h"
#include "bench/PluckedString.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace brellin;
using bench::opaque;

constexpr int blockSize = bench::applicationBlockSize;
constexpr double sampleRate = bench::applicationSampleRate;
constexpr int warmBlocks = 200;
// 1.28 s: every default time's first echo and its first repeats.
constexpr int echoBlocks = 120;

// ---- The reverse delay generator ----------------------------------------------------

const fuzzmoor::ReverseDelayPedal& reverseDefaults() {
    static const fuzzmoor::ReverseDelayPedal pedal(0, 0);
    return pedal;
}

std::shared_ptr<Generator> makeReverseDelay() {
    const auto& d = reverseDefaults();
    return std::make_shared<fuzzmoor::ReverseDelay>(
        fuzzmoor::ReverseDelay::Parameters{.input = bench::testLoopBlocksSource(),
                                           .maxDelay = d.maxDelayTime,
                                           .delay = d.time.value(),
                                           .feedback = d.feedback.value(),
                                           .sampleRate = sampleRate,
                                           .fadeTime = d.fadeTime});
}

struct FusedReverseDelay {
    bench::PlainReverse reverse{reverseDefaults().maxDelayTime, reverseDefaults().fadeTime,
                                reverseDefaults().time.value()};
    std::vector<double> out = std::vector<double>(blockSize);

    void render(const double* in) {
        const double feedback = std::clamp(opaque(reverseDefaults().feedback.value()), 0.0, 0.95);
        for (int i = 0; i < blockSize; ++i) out[static_cast<std::size_t>(i)] = reverse.step(in[i], feedback);
    }
};

void BM_ReverseDelayAudio(benchmark::State& state) {
    if (!bench::pulledMatches<FusedReverseDelay>(makeReverseDelay(), echoBlocks, 1e-12))
        return state.SkipWithError("the reverse delay does not give its fused loop");
    bench::runPulled(state, makeReverseDelay(), warmBlocks);
}

void BM_ReverseDelayAudioFused(benchmark::State& state) { bench::runFusedBlocks<FusedReverseDelay>(state, warmBlocks); }

BENCHMARK(BM_ReverseDelayAudio);
BENCHMARK(BM_ReverseDelayAudioFused);

// ---- Each pedal's wet arithmetic, sample by sample ----------------------------------------
// `type` is the kind's registry name; `begin` reads the knobs once a block as
// constants (their nodes hold still), `wet` runs one sample (Ping-Pong's gives
// both sides), `end` closes the block.

/// The tone low-pass as a live node drives it: two designs a block, the same
/// here, and the coefficients moved between them.
struct PlainTone {
    bench::PlainBiquad biquad;
    void begin(double cutoff) {
        const BiquadCoeffs k = RBJLowPass::design(cutoff, 0.707, sampleRate);
        biquad.begin(k, k, blockSize);
    }
    double step(double x) { return biquad.step(x); }
    void end() { biquad.end(); }
};

struct DelayLoop {
    static constexpr const char* type = "Delay";
    static constexpr int checkedBlocks = echoBlocks;
    const fuzzmoor::DelayPedal defaults{0, 0};
    bench::PlainEchoRing ring{defaults.maxDelayTime};
    double seconds = 0.0;
    double c = 0.0;

    void begin() {
        seconds = opaque(defaults.time.value());
        c = bench::echoCoefficient(seconds, opaque(defaults.feedback.value()));
    }
    double wet(double x) {
        const double y = ring.readLinear(x, seconds);
        ring.feed(x, y, c);
        return y;
    }
    void end() {}
};

struct FeedbackDelayLoop {
    static constexpr const char* type = "Feedback Delay";
    static constexpr int checkedBlocks = echoBlocks;
    const fuzzmoor::FeedbackDelayPedal defaults{0, 0};
    bench::PlainEchoRing ring{defaults.maxDelayTime};
    PlainTone tone;
    double seconds = 0.0;
    double c = 0.0;

    void begin() {
        seconds = opaque(defaults.time.value());
        c = bench::echoCoefficient(seconds, opaque(defaults.feedback.value()));
        tone.begin(opaque(defaults.tone.value()));
    }
    double wet(double x) {
        const double y = ring.readCubic(x, seconds);
        ring.feed(x, y, c);
        return tone.step(y);
    }
    void end() { tone.end(); }
};

struct MultiTapDelayLoop {
    static constexpr const char* type = "Multi-Tap Delay";
    static constexpr int checkedBlocks = echoBlocks;
    const fuzzmoor::MultiTapDelayPedal defaults{0, 0};
    bench::PlainDelay tap1{defaults.maxDelayTime};
    bench::PlainDelay tap2{defaults.maxDelayTime};
    bench::PlainDelay tap3{defaults.maxDelayTime};
    double t1 = 0.0, t2 = 0.0, t3 = 0.0, v1 = 0.0, v2 = 0.0, v3 = 0.0;

    void begin() {
        t1 = opaque(defaults.time1.value());
        t2 = opaque(defaults.time2.value());
        t3 = opaque(defaults.time3.value());
        v1 = opaque(defaults.vol1.value());
        v2 = opaque(defaults.vol2.value());
        v3 = opaque(defaults.vol3.value());
    }
    double wet(double x) { return (tap1.step(x, t1) * v1 + tap2.step(x, t2) * v2) + tap3.step(x, t3) * v3; }
    void end() {}
};

// Both sides: the left echo line on the two inputs' mean, the right one
// delay behind it.
struct PingPongLoop {
    static constexpr const char* type = "Ping-Pong";
    static constexpr int checkedBlocks = echoBlocks;
    const fuzzmoor::PingPongDelayPedal defaults{0, 0};
    bench::PlainEchoRing ring{defaults.maxDelayTime};
    bench::PlainDelay cross{defaults.maxDelayTime};
    double seconds = 0.0;
    double c = 0.0;

    void begin() {
        seconds = opaque(defaults.time.value());
        c = bench::echoCoefficient(seconds, opaque(defaults.feedback.value()));
    }
    void wet(double x, double& l, double& r) {
        const double m = (x + x) * defaults.feedGain;
        l = ring.readLinear(m, seconds);
        ring.feed(m, l, c);
        r = cross.step(l, seconds);
    }
    void end() {}
};

struct ReverseDelayLoop {
    static constexpr const char* type = "Reverse Delay";
    static constexpr int checkedBlocks = echoBlocks;
    const fuzzmoor::ReverseDelayPedal defaults{0, 0};
    bench::PlainReverse reverse{defaults.maxDelayTime, defaults.fadeTime, defaults.time.value()};
    double feedback = 0.0;

    void begin() { feedback = std::clamp(opaque(defaults.feedback.value()), 0.0, 0.95); }
    double wet(double x) { return reverse.step(x, feedback); }
    void end() {}
};

// ---- DL4 in three of its models ---------------------------------------------------

const fuzzmoor::DL4Pedal& dl4Defaults() {
    static const fuzzmoor::DL4Pedal pedal(0, 0);
    return pedal;
}

struct DL4TapeLoop {
    static constexpr const char* type = "Bench DL4 Tape";
    static constexpr double model = 1.0;
    static constexpr int checkedBlocks = echoBlocks;
    const fuzzmoor::DL4Pedal& d = dl4Defaults();
    bench::PlainSine lfo;
    bench::PlainEchoRing ring{d.maxDelayTime};
    PlainTone tone;
    double step = 0.0;
    double swing = 0.0;
    double time = 0.0;
    double c = 0.0;

    // The line works its coefficient out from the block's first delay.
    void begin() {
        step = lfo.increment(d.tapeWowRate);
        swing = opaque(d.mod.value()) * d.tapeWowDepth;
        time = opaque(d.time.value());
        c = bench::echoCoefficient(time + lfo.read() * swing, opaque(d.repeats.value()));
        tone.begin(d.tapeToneScale * opaque(d.tone.value()));
    }
    double wet(double x) {
        const double seconds = time + lfo.next(step) * swing;
        const double y = ring.readLinear(x, seconds);
        ring.feed(x, y, c);
        return tone.step(y);
    }
    void end() { tone.end(); }
};

struct DL4SweepLoop {
    static constexpr const char* type = "Bench DL4 Sweep";
    static constexpr double model = 5.0;
    static constexpr int checkedBlocks = echoBlocks;
    const fuzzmoor::DL4Pedal& d = dl4Defaults();
    bench::PlainEchoRing ring{d.maxDelayTime};
    PlainTone tone;
    bench::PlainPhaser<4> phaser;
    double seconds = 0.0;
    double c = 0.0;
    double rate = 0.0;

    void begin() {
        seconds = opaque(d.time.value());
        c = bench::echoCoefficient(seconds, opaque(d.repeats.value()));
        tone.begin(opaque(d.tone.value()));
        rate = d.sweepRateMin + d.sweepRateSpan * opaque(d.mod.value());
    }
    double wet(double x) {
        const double y = ring.readLinear(x, seconds);
        ring.feed(x, y, c);
        return phaser.step(tone.step(y), rate, d.sweepDepth, d.sweepCenterFreq, d.sweepFeedback, d.sweepInternalMix);
    }
    void end() { tone.end(); }
};

struct DL4ReverseLoop {
    static constexpr const char* type = "Bench DL4 Reverse";
    static constexpr double model = 7.0;
    static constexpr int checkedBlocks = echoBlocks;
    const fuzzmoor::DL4Pedal& d = dl4Defaults();
    bench::PlainReverse reverse{d.maxDelayTime, d.reverseFadeTime, d.time.value()};
    PlainTone tone;
    double feedback = 0.0;

    void begin() {
        feedback = std::clamp(d.reverseFeedbackScale * opaque(d.repeats.value()), 0.0, d.reverseFeedbackMax);
        tone.begin(opaque(d.tone.value()));
    }
    double wet(double x) { return tone.step(reverse.step(x, feedback)); }
    void end() { tone.end(); }
};

/// A DL4 kind of this program's own that builds `Loop::model`.
template <class Loop>
fuzzmoor::ScopedPedalRegistration registerModel() {
    return fuzzmoor::ScopedPedalRegistration(
        fuzzmoor::PedalType(Loop::type),
        fuzzmoor::PedalKind{.make =
                                [] {
                                    auto pedal = std::make_shared<fuzzmoor::DL4Pedal>(0, 0);
                                    pedal->model.set(Loop::model);
                                    return std::shared_ptr<fuzzmoor::Pedal>(pedal);
                                },
                            .summary = [] { return dl4Defaults().summary(); }});
}

// ---- The wet graphs alone ------------------------------------------------------------
// The stage's reference takes a sine and a cosine a sample for each of its
// crossfades, where the engine's stage at rest takes none, so most of each
// fused pedal figure is the stage. Hence also each kind's wet graph alone,
// pulled as a node pulls it (Ping-Pong's right side, which pulls the left),
// against the same loop without the stage.

template <class Loop>
std::shared_ptr<Generator> makeWetGraph() {
    const auto pedal = fuzzmoor::PedalRegistry::makePedal(Loop::type);
    const ValidGeneratorInput in = bench::testLoopBlocksSource();
    if constexpr (bench::pedalnode::widens<Loop>)
        return pedal->stereoEffect(in, in).right.generator();
    else
        return pedal->effect(in).generator();
}

template <class Loop>
struct FusedWet {
    Loop loop;
    std::vector<double> out = std::vector<double>(blockSize);

    void render(const double* in) {
        loop.begin();
        for (int i = 0; i < blockSize; ++i) {
            if constexpr (bench::pedalnode::widens<Loop>) {
                double left;
                loop.wet(in[i], left, out[static_cast<std::size_t>(i)]);
            } else {
                out[static_cast<std::size_t>(i)] = loop.wet(in[i]);
            }
        }
        loop.end();
    }
};

template <class Loop>
void BM_WetGraph(benchmark::State& state) {
    if (!bench::pulledMatches<FusedWet<Loop>>(makeWetGraph<Loop>(), echoBlocks, 1e-9))
        return state.SkipWithError("the wet graph does not give its fused loop");
    bench::runPulled(state, makeWetGraph<Loop>(), warmBlocks);
}

template <class Loop>
void BM_WetFused(benchmark::State& state) {
    bench::runFusedBlocks<FusedWet<Loop>>(state, warmBlocks);
}

BENCHMARK(bench::BM_Node<DelayLoop>)->Name("BM_DelayNode");
BENCHMARK(bench::BM_Fused<DelayLoop>)->Name("BM_DelayFused");
BENCHMARK(bench::BM_Node<FeedbackDelayLoop>)->Name("BM_FeedbackDelayNode");
BENCHMARK(bench::BM_Fused<FeedbackDelayLoop>)->Name("BM_FeedbackDelayFused");
BENCHMARK(bench::BM_Node<MultiTapDelayLoop>)->Name("BM_MultiTapDelayNode");
BENCHMARK(bench::BM_Fused<MultiTapDelayLoop>)->Name("BM_MultiTapDelayFused");
BENCHMARK(bench::BM_Node<PingPongLoop>)->Name("BM_PingPongNode");
BENCHMARK(bench::BM_Fused<PingPongLoop>)->Name("BM_PingPongFused");
BENCHMARK(bench::BM_Node<ReverseDelayLoop>)->Name("BM_ReverseDelayNode");
BENCHMARK(bench::BM_Fused<ReverseDelayLoop>)->Name("BM_ReverseDelayFused");
BENCHMARK(bench::BM_Node<DL4TapeLoop>)->Name("BM_DL4TapeNode");
BENCHMARK(bench::BM_Fused<DL4TapeLoop>)->Name("BM_DL4TapeFused");
BENCHMARK(bench::BM_Node<DL4SweepLoop>)->Name("BM_DL4SweepNode");
BENCHMARK(bench::BM_Fused<DL4SweepLoop>)->Name("BM_DL4SweepFused");
BENCHMARK(bench::BM_Node<DL4ReverseLoop>)->Name("BM_DL4ReverseNode");
BENCHMARK(bench::BM_Fused<DL4ReverseLoop>)->Name("BM_DL4ReverseFused");

BENCHMARK(BM_WetGraph<DelayLoop>)->Name("BM_DelayWetGraph");
BENCHMARK(BM_WetFused<DelayLoop>)->Name("BM_DelayWetFused");
BENCHMARK(BM_WetGraph<FeedbackDelayLoop>)->Name("BM_FeedbackDelayWetGraph");
BENCHMARK(BM_WetFused<FeedbackDelayLoop>)->Name("BM_FeedbackDelayWetFused");
BENCHMARK(BM_WetGraph<MultiTapDelayLoop>)->Name("BM_MultiTapDelayWetGraph");
BENCHMARK(BM_WetFused<MultiTapDelayLoop>)->Name("BM_MultiTapDelayWetFused");
BENCHMARK(BM_WetGraph<PingPongLoop>)->Name("BM_PingPongWetGraph");
BENCHMARK(BM_WetFused<PingPongLoop>)->Name("BM_PingPongWetFused");
BENCHMARK(BM_WetGraph<ReverseDelayLoop>)->Name("BM_ReverseDelayWetGraph");
BENCHMARK(BM_WetFused<ReverseDelayLoop>)->Name("BM_ReverseDelayWetFused");
BENCHMARK(BM_WetGraph<DL4TapeLoop>)->Name("BM_DL4TapeWetGraph");
BENCHMARK(BM_WetFused<DL4TapeLoop>)->Name("BM_DL4TapeWetFused");
BENCHMARK(BM_WetGraph<DL4SweepLoop>)->Name("BM_DL4SweepWetGraph");
BENCHMARK(BM_WetFused<DL4SweepLoop>)->Name("BM_DL4SweepWetFused");
BENCHMARK(BM_WetGraph<DL4ReverseLoop>)->Name("BM_DL4ReverseWetGraph");
BENCHMARK(BM_WetFused<DL4ReverseLoop>)->Name("BM_DL4ReverseWetFused");

}  // namespace

int main(int argc, char** argv) {
    const auto tape = registerModel<DL4TapeLoop>();
    const auto sweep = registerModel<DL4SweepLoop>();
    const auto reverse = registerModel<DL4ReverseLoop>();
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatioWithRange("ReverseDelay / fused loop", "BM_ReverseDelayAudio", "BM_ReverseDelayAudioFused",
                              "at most 1.3");
        for (const auto& [type, name] :
             {std::pair{"Delay", "Delay"}, std::pair{"Feedback Delay", "FeedbackDelay"},
              std::pair{"Multi-Tap Delay", "MultiTapDelay"}, std::pair{"Ping-Pong", "PingPong"},
              std::pair{"Reverse Delay", "ReverseDelay"}, std::pair{"DL4 Tape", "DL4Tape"},
              std::pair{"DL4 Sweep", "DL4Sweep"}, std::pair{"DL4 Reverse", "DL4Reverse"}})
            brellin::bench::printNodeRatio(r, type, name, "at most 1.5");
        for (const char* name : {"Delay", "FeedbackDelay", "MultiTapDelay", "PingPong", "ReverseDelay", "DL4Tape",
                                 "DL4Sweep", "DL4Reverse"}) {
            const std::string label = std::string(name) + " wet graph / fused wet loop";
            r.printRatioWithRange(label.c_str(), std::string("BM_") + name + "WetGraph",
                                  std::string("BM_") + name + "WetFused");
        }
    });
}

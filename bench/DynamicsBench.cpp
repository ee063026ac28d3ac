// The dynamics generators and pedals against hand-written loops of the same
// arithmetic, 48 kHz, 512-frame blocks, warm state; both sides of each pair
// process the same samples.
//
// - LookAheadLimiter against a limiter scanning its whole window at every
//   sample (L = 240), on noise bursts: aim at most 0.1x.
// - AmplitudeFollower.Audio against its one-pole loop: aim at most 1.3x.
// - Compressor.Audio (ratio 4, -12 dB, hard knee, 0.01 s / 0.1 s, 4 dB makeup)
//   on the plucked string (PluckedString.h) against a loop doing one log10,
//   one power of ten and the gain smoother per sample: aim at most 1.2x. The
//   generator skips both where the level lies under the knee for certain.
// - Schmidt.Audio (0.02, 0.04) on the plucked string against a comparator
//   loop: aim at most 1.5x.
// - Each dynamics pedal as a node on the engine against a fused loop of its
//   arithmetic in the shared stage (PedalNodeBench.h): aim at most 1.5x, and
//   each node's share of the 10.67 ms a block lasts. The compressor's and the
//   sustainer's loops run their safety limiter too, as the graph does with
//   Safety off; the sustainer's maps, read by the compressor at the block's
//   last sample, are formed once a block.
//
// The closing note prints every ratio of medians.
#include "BrellinFuzzmoor/Pedals/Dynamics/CompressorPedal.h"
#include "BrellinFuzzmoor/Pedals/Dynamics/GraphicEQPedal.h"
#include "BrellinFuzzmoor/Pedals/Dynamics/LimiterPedal.h"
#include "BrellinFuzzmoor/Pedals/Dynamics/NoiseGatePedal.h"
#include "BrellinFuzzmoor/Pedals/Dynamics/SustainerPedal.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Generators/Dynamics/AmplitudeFollower.h"
#include "BrellinSynth/Generators/Dynamics/Compressor.h"
#include "BrellinSynth/Generators/Dynamics/LookAheadLimiter.h"
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "BrellinSynth/Generators/Filters/SmootherSupport.h"
#include "BrellinSynth/Generators/Triggers/Schmidt.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "bench/BenchSupport.h"
#include "bench/DriveLoops.h"
#include "bench/DynamicsLoops.h"
#include "bench/FixedBlock.h"
#include "bench/MedianReporter.h"
#include "bench/PedalNodeBench.h"
#include "bench/PluckedString.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

using namespace brellin;

namespace {

using bench::FixedBlock;
using bench::opaque;

// Frame count of both sides of a pair: the hand-written loops fill this many samples per iteration
// and the generators are asked for the same number, so the items-per-second figures are in samples
// and can be compared directly.
constexpr int blockSize = bench::applicationBlockSize;
constexpr double sampleRate = bench::applicationSampleRate;
constexpr double ceiling = 0.98;
constexpr double releaseTime = 0.05;
constexpr double lookAheadTime = 0.005;  // L = 240
constexpr double attackTime = 0.02;
constexpr double followerReleaseTime = 0.3;

/// A guitar-like block: quiet and loud noise bursts, some above the ceiling.
std::vector<double> testBlock() {
    // The fixed seed makes repeated calls return the same samples. The generator benchmarks and
    // their reference loops call this separately and depend on that to process equal input.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> block(blockSize);
    // One draw per sample, scaled by position: the 512 frames hold four bursts of 40 samples
    // reaching up to 1.6, with 88 quieter samples after each. Only burst samples can pass the 0.98
    // ceiling, when the draw's magnitude is above 0.6125; the quiet ones stay within 0.3.
    for (int i = 0; i < blockSize; ++i) block[i] = unit(random) * (i % 128 < 40 ? 1.6 : 0.3);
    return block;
}

void BM_LookAheadLimiter(benchmark::State& state) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    const SynthGraph graph(engine.get(), 0, blockSize);
    auto limiter = std::make_shared<LookAheadLimiter>(LookAheadLimiter::Parameters{
        .in = std::make_shared<FixedBlock>(testBlock()),
        .maxAmp = ceiling,
        .releaseTime = releaseTime,
        .lookAhead = lookAheadTime,
        .sampleRate = sampleRate});
    for (auto _ : state) {
        // The segment serial moves on before each pull, as PullRig::pull also does, so consecutive
        // iterations ask for consecutive blocks.
        engine->advanceSegmentSerial();
        const BlockResult out = limiter->calculatedSamples(graph, blockSize);
        benchmark::DoNotOptimize(out.channel(0)[blockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_LookAheadLimiter);

/// The reference: the limiter's gain law with the window maximum found by
/// scanning all L + 1 magnitudes at every sample.
void BM_ScanningWindowLimiter(benchmark::State& state) {
    const std::vector<double> in = testBlock();
    // The cast truncates to whole samples: 0.005 s * 48000 gives 240.
    const int lookAhead = static_cast<int>(lookAheadTime * sampleRate);
    // L + 1 slots hold the current sample and the 240 before it. They start at zero, so the first
    // 240 outputs are silent while the ring fills.
    std::vector<double> delay(static_cast<std::size_t>(lookAhead) + 1, 0.0);
    std::vector<double> magnitudes(static_cast<std::size_t>(lookAhead) + 1, 0.0);
    std::vector<double> out(blockSize);
    // Release coefficient for one sample: exp(-1 / 2400), about 0.99958. After 2400 samples (0.05
    // s) a gap to the target has shrunk to 1/e of its size.
    const double c = std::exp(-1.0 / (sampleRate * releaseTime));
    // Gain, ring position and both rings live outside the timed loop, so the window runs on across
    // block boundaries instead of starting anew each iteration.
    double g = 1.0;
    int slot = 0;
    for (auto _ : state) {
        for (int i = 0; i < blockSize; ++i) {
            delay[slot] = in[i];
            magnitudes[slot] = std::fabs(in[i]);
            // Starting from zero means a silent window leaves the peak at 0, takes the 1.0 branch
            // below and never divides by zero.
            double peak = 0.0;
            for (const double m : magnitudes) peak = m > peak ? m : peak;
            // The gain that would bring the window's peak down to the ceiling: a peak of 1.6 gives
            // 0.98 / 1.6 = 0.6125. A peak at or under the ceiling asks for unity.
            const double target = peak > ceiling ? ceiling / peak : 1.0;
            // A lower target is taken at once, a higher one is approached slowly. From g = 1, a
            // target of 0.6125 is reached in one sample; when the target returns to 1, the next g
            // is only about 0.61266. So g never exceeds the current target beyond rounding.
            g = target < g ? target : (1.0 - c) * target + c * g;
            // The position must advance before the delayed read. After writing slot 240 it wraps
            // to 0, which was written 240 samples ago and is overwritten next. That sample is
            // still inside the scanned window, so g already allows for it and the output stays at
            // the ceiling, within rounding.
            slot = slot == lookAhead ? 0 : slot + 1;
            out[i] = delay[slot] * g;  // the oldest sample: L samples before this one
        }
        // Exposing the buffer's address and then clobbering memory forces the stores to happen;
        // without them the compiler could drop work whose result is not read.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_ScanningWindowLimiter);

void BM_AmplitudeFollowerAudio(benchmark::State& state) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    const SynthGraph graph(engine.get(), 0, blockSize);
    auto follower = std::make_shared<AmplitudeFollower::Audio>(AmplitudeFollower::Parameters{
        .in = std::make_shared<FixedBlock>(testBlock()), .attack = attackTime, .release = followerReleaseTime});
    for (auto _ : state) {
        engine->advanceSegmentSerial();
        const BlockResult out = follower->calculatedSamples(graph, blockSize);
        benchmark::DoNotOptimize(out.channel(0)[blockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_AmplitudeFollowerAudio);

/// The reference: the one-pole peak follower written out.
void BM_OnePoleFollowerLoop(benchmark::State& state) {
    const std::vector<double> in = testBlock();
    std::vector<double> out(blockSize);
    // Attack and release differ only in this coefficient: 0.02 s gives exp(-1 / 960), about
    // 0.99896, and 0.3 s gives exp(-1 / 14400), about 0.99993.
    const double ca = std::exp(-1.0 / (attackTime * sampleRate));
    const double cr = std::exp(-1.0 / (followerReleaseTime * sampleRate));
    double e = 0.0;
    for (auto _ : state) {
        for (int i = 0; i < blockSize; ++i) {
            const double a = std::fabs(in[i]);
            // The envelope e is compared before it is updated: a magnitude above it selects the
            // attack, anything else the release. On a tie the choice does not matter, as the blend
            // of two equal values is that value.
            const double c = e < a ? ca : cr;
            // From e = 0, a magnitude of 1 moves the envelope to about 0.00104 in one sample. The
            // value carries over into the next iteration's block.
            e = (1.0 - c) * a + c * e;
            out[i] = e;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_OnePoleFollowerLoop);

// ---- The compressor and the comparator on the plucked string ----------------

constexpr double compressorThreshold = -12.0;
constexpr double compressorRatio = 4.0;
constexpr double compressorAttack = 0.01;
constexpr double compressorRelease = 0.1;
constexpr double compressorMakeup = 4.0;
constexpr double schmidtLo = 0.02;
constexpr double schmidtHi = 0.04;

/// The engine a generator is pulled on, and its graph, as the render passes it.
struct PullRig {
    // Must stay declared before graph: members are initialised in declaration order and the graph
    // is built from this pointer. The rig also keeps the engine alive for as long as the graph
    // refers to it.
    std::shared_ptr<SynthesisEngine> engine = SynthesisEngine::make(bench::applicationConfig());
    SynthGraph graph{engine.get(), 0, blockSize};

    // Renders the next block and returns its first channel. The callers here read the pointer
    // straight away, before they pull again.
    const double* pull(Generator& g) {
        engine->advanceSegmentSerial();
        return g.calculatedSamples(graph, blockSize).channel(0);
    }
};

/// The hand-written compressor over one block of the plucked string.
struct CompressorLoop {
    bench::PlainCompressor compressor;
    std::vector<double> out = std::vector<double>(blockSize);
    // Formed once, when the loop object is made, so its cost falls outside the timed blocks. The
    // pedal loops below differ: they form their curve again in begin for each block.
    const bench::PlainCompressor::Curve curve =
        bench::PlainCompressor::Curve::of(opaque(compressorThreshold), opaque(compressorRatio), opaque(compressorMakeup),
                                          opaque(compressorAttack), opaque(compressorRelease), sampleRate);

    // Reads blockSize samples from x and overwrites out. The compressor's state carries over from
    // call to call, so blocks must be given in playing order, with end called once after the last
    // sample of each.
    void run(const double* x) {
        for (int i = 0; i < blockSize; ++i) out[i] = compressor.step(x[i], curve);
        compressor.end();
    }
};

void BM_CompressorAudio(benchmark::State& state) {
    PullRig rig;
    auto compressor = std::make_shared<Compressor::Audio>(Compressor::Parameters{
        .in = bench::testLoopBlocksSource(), .threshold = compressorThreshold, .ratio = compressorRatio,
        .attack = compressorAttack, .release = compressorRelease, .kneeWidth = 0.0, .makeupGain = compressorMakeup});
    // One pass over the loop, checked against the hand-written one.
    CompressorLoop reference;
    bench::TestLoopCursor cursor;
    // Both sides start at the beginning of the test loop and must advance in step, one pull for
    // one cursor.next(). The pass also leaves the generator with warm state, so timing starts back
    // at the loop's first block.
    for (int b = 0; b < bench::testLoopBlocks; ++b) {
        const double* out = rig.pull(*compressor);
        reference.run(cursor.next());
        // Compared within an absolute 1e-12 rather than bit for bit, so differences in the last
        // digits pass.
        for (int i = 0; i < blockSize; ++i)
            if (std::fabs(out[i] - reference.out[i]) > 1e-12) {
                // SkipWithError only marks the run as failed and does not leave the function, so
                // the return is needed to keep the timed loop from being entered.
                state.SkipWithError("the compressor does not compute as its loop");
                return;
            }
    }
    for (auto _ : state) benchmark::DoNotOptimize(rig.pull(*compressor)[blockSize - 1]);
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_CompressorAudio);

void BM_CompressorFusedLoop(benchmark::State& state) {
    CompressorLoop loop;
    bench::TestLoopCursor cursor;
    // The same number of warm-up blocks that BM_CompressorAudio spends on its check, so both sides
    // enter timing at the same place in the loop and with equally warm state.
    for (int b = 0; b < bench::testLoopBlocks; ++b) loop.run(cursor.next());
    for (auto _ : state) {
        loop.run(cursor.next());
        benchmark::DoNotOptimize(loop.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_CompressorFusedLoop);

void BM_SchmidtAudio(benchmark::State& state) {
    PullRig rig;
    auto schmidt = std::make_shared<Schmidt::Audio>(
        Schmidt::Parameters{.in = bench::testLoopBlocksSource(), .lo = schmidtLo, .hi = schmidtHi});
    // One untimed pass over the test loop to warm the comparator's state; the returned samples are
    // not needed.
    for (int b = 0; b < bench::testLoopBlocks; ++b) rig.pull(*schmidt);
    for (auto _ : state) benchmark::DoNotOptimize(rig.pull(*schmidt)[blockSize - 1]);
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_SchmidtAudio);

void BM_SchmidtFusedLoop(benchmark::State& state) {
    bench::PlainSchmidt schmidt;
    bench::TestLoopCursor cursor;
    std::vector<double> out(blockSize);
    const double lo = opaque(schmidtLo);
    const double hi = opaque(schmidtHi);
    for (auto _ : state) {
        const double* x = cursor.next();
        for (int i = 0; i < blockSize; ++i) out[i] = schmidt.step(x[i], lo, hi);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_SchmidtFusedLoop);

// ---- Each pedal's wet arithmetic, sample by sample ---------------------------

/// The safety limiter the compressor and the sustainer run beside their
/// output: computed with Safety off, as the graph computes it, not heard.
struct SafetyLoop {
    bench::PlainLimiter limiter;
    // Inside this struct the name hides the file-level ceiling of 0.98: the limiter works to the
    // pedal's own safety ceiling.
    double ceiling;
    double release;

    // Works for any pedal type that has the three safety fields. They are read once, at
    // construction, so an owner must declare its defaults before its SafetyLoop member, and begin
    // does not refresh them.
    template <class Pedal>
    explicit SafetyLoop(const Pedal& p)
        : limiter(static_cast<int>(p.safetyLookAheadTime * sampleRate)),
          ceiling(opaque(p.safetyCeiling)),
          release(bench::onePole(opaque(p.safetyReleaseTime), sampleRate)) {}
    // The limited sample goes nowhere else, so without DoNotOptimize the compiler could remove the
    // limiter and the fused loop would look cheaper than the work it stands for.
    void step(double x) { benchmark::DoNotOptimize(limiter.step(x, ceiling, release)); }
};

// Input gain, then compressor, then out, with the safety limiter fed a copy of the result. begin
// must run before the first wet of a block, as it sets the curve and the input scale, and end runs
// after the last.
struct CompressorPedalLoop {
    static constexpr const char* type = "Compressor";
    const fuzzmoor::CompressorPedal defaults{0, 0};
    bench::PlainCompressor compressor;
    SafetyLoop safety{defaults};
    bench::PlainCompressor::Curve curve{};
    double inputScale = 0.0;

    void begin() {
        // This is an exponent, not yet a gain: wet passes it to std::exp, so an input gain of 0 dB
        // gives exp(0) = 1.
        inputScale = opaque(defaults.inputGain.value()) * defaults.dbToLinExpScale;
        curve = bench::PlainCompressor::Curve::of(opaque(defaults.threshold.value()), opaque(defaults.ratio.value()),
                                                  opaque(defaults.makeupGainDB), opaque(defaults.attackTime),
                                                  opaque(defaults.releaseTime), sampleRate);
    }
    double wet(double x) {
        // The exponential is taken per sample although inputScale is fixed for the block. Moving
        // it into begin would take that work out of the sample loop and change what the ratio
        // measures.
        const double compressed = compressor.step(x * std::exp(inputScale), curve);
        safety.step(compressed);
        return compressed;
    }
    void end() {
        compressor.end();
        safety.limiter.end();
    }
};

// A single sustain knob drives threshold, ratio and makeup together. The sample then passes the
// compressor and the tone filter, and the safety limiter listens to the filtered result.
struct SustainerPedalLoop {
    static constexpr const char* type = "Sustainer";
    const fuzzmoor::SustainerPedal defaults{0, 0};
    bench::PlainCompressor compressor;
    bench::PlainBiquad tone;
    SafetyLoop safety{defaults};
    bench::PlainCompressor::Curve curve{};

    // A straight line over a 0 to 10 knob: 0 gives lo and 10 gives hi. For example, with lo = -10
    // and hi = -40, a sustain of 5 gives 5 * (-30 / 10) - 10 = -25. Nothing is clamped, so values
    // outside 0 to 10 run past the ends.
    static double mapped(double sustain, double lo, double hi) { return sustain * ((hi - lo) / 10.0) + lo; }
    void begin() {
        // Read once, so that the three mapped settings of a block come from the same knob value.
        const double sustain = opaque(defaults.sustain.value());
        curve = bench::PlainCompressor::Curve::of(mapped(sustain, defaults.thresholdAtMin, defaults.thresholdAtMax),
                                                  mapped(sustain, defaults.ratioAtMin, defaults.ratioAtMax),
                                                  mapped(sustain, defaults.makeupAtMin, defaults.makeupAtMax),
                                                  opaque(defaults.attackTime), opaque(defaults.releaseTime), sampleRate);
        const double corner = opaque(defaults.tone.value());
        // Both designs get the same corner, so the per-sample coefficient steps come out as zero
        // and the filter does not move. The second design and the additions in step are still
        // carried out, because they are part of the work being compared.
        tone.begin(RBJLowPass::design(corner, defaults.toneQ, sampleRate),
                   RBJLowPass::design(corner, defaults.toneQ, sampleRate), blockSize);
    }
    double wet(double x) {
        const double toned = tone.step(compressor.step(x, curve));
        safety.step(toned);
        return toned;
    }
    void end() {
        compressor.end();
        tone.end();
        safety.limiter.end();
    }
};

struct LimiterPedalLoop {
    static constexpr const char* type = "Limiter";
    const fuzzmoor::LimiterPedal defaults{0, 0};
    // The look-ahead, truncated to whole samples, is fixed here from defaults, which must
    // therefore be declared first. begin only refreshes boost, ceiling and release.
    bench::PlainLimiter limiter{static_cast<int>(defaults.lookAheadTime * sampleRate)};
    double boost = 1.0;
    double ceiling = 1.0;
    double release = 0.0;

    void begin() {
        boost = opaque(defaults.boost.value());
        ceiling = opaque(defaults.ceiling.value());
        release = bench::onePole(opaque(defaults.release.value()), sampleRate);
    }
    // The boost comes before the limiter, so the ceiling applies to the boosted signal.
    double wet(double x) { return limiter.step(x * boost, ceiling, release); }
    void end() { limiter.end(); }
};

// The level path squares, averages and takes the root of the input, a comparator turns that into
// open or closed, and a smoothed gain follows the decision. The input itself is only multiplied by
// that gain and is not delayed.
struct NoiseGatePedalLoop {
    static constexpr const char* type = "Noise Gate";
    const fuzzmoor::NoiseGatePedal defaults{0, 0};
    bench::PlainSchmidt gate;
    double meanSquare = 0.0;
    // Starts at zero, as the mean square does, so the first samples rise towards the target at the
    // attack rate even while the gate is closed, if the floor is above zero.
    double gain = 0.0;
    double window = 0.0;
    double threshold = 0.0;
    double floor = 0.0;
    double up = 0.0;
    double down = 0.0;

    void begin() {
        window = smoothing::sixtyDecibelFactor(opaque(defaults.rmsWindow), sampleRate);
        threshold = opaque(defaults.threshold.value());
        floor = opaque(defaults.floor.value());
        up = smoothing::sixtyDecibelFactor(opaque(defaults.attack.value()), sampleRate);
        down = smoothing::sixtyDecibelFactor(opaque(defaults.release.value()), sampleRate);
    }
    double wet(double x) {
        // One-pole average of the squared input. With a window factor of 0.99 and a steady 0.5, it
        // settles at 0.25, whose root is 0.5 again, so the level is compared with the threshold as
        // an amplitude.
        meanSquare = (1.0 - window) * (x * x) + window * meanSquare;
        // The knob is the lower threshold and openRatio scales it to the upper one. The comparator
        // remembers its state between the two, so it has to be stepped once for each sample, in
        // order.
        const double open = gate.step(std::sqrt(meanSquare), threshold, threshold * defaults.openRatio);
        // Maps open = 1 to a gain of 1 and open = 0 to the floor. With a floor of 0.1, a closed
        // gate attenuates to 0.1 instead of muting.
        const double target = open * (1.0 - floor) + floor;
        // A gain at or below its target moves with the attack factor, one above it with the
        // release factor.
        const double c = gain <= target ? up : down;
        // With c = 0.99, a gain of 0.1 and a target of 1, the next gain is 0.01 + 0.099 = 0.109.
        gain = (1.0 - c) * target + c * gain;
        return x * gain;
    }
    // In silence the mean square shrinks by a constant factor per sample, and so does the gain if
    // the floor is zero. Both are flushed once per block, which keeps that work out of the sample
    // loop.
    void end() {
        meanSquare = smoothing::flushed(meanSquare);
        gain = smoothing::flushed(gain);
    }
};

struct GraphicEQPedalLoop {
    static constexpr const char* type = "Graphic EQ";
    const fuzzmoor::GraphicEQPedal defaults{0, 0};
    // Five filters in series, low shelf first and high shelf last, each with its own history.
    // begin fills the entries by index, so the two must keep the same order.
    bench::PlainBiquad bands[5];
    double masterScale = 0.0;

    // Shelves and peaks share this helper: the last argument is a slope for the shelves and a Q
    // for the peaks. As the two designs get equal arguments, the coefficients stay put through the
    // block while the cost of designing twice remains.
    template <class Design>
    static void beginBand(bench::PlainBiquad& band, Design design, double freq, double gain, double shape) {
        band.begin(design(freq, gain, shape, sampleRate), design(freq, gain, shape, sampleRate), blockSize);
    }
    void begin() {
        const fuzzmoor::GraphicEQPedal& d = defaults;
        beginBand(bands[0], RBJLowShelf::design, d.lowFreq, opaque(d.lowGain.value()), d.shelfSlope);
        beginBand(bands[1], RBJPeakingEQ::design, d.lowMidFreq, opaque(d.lowMidGain.value()), d.peakQ);
        beginBand(bands[2], RBJPeakingEQ::design, d.midFreq, opaque(d.midGain.value()), d.peakQ);
        beginBand(bands[3], RBJPeakingEQ::design, d.highMidFreq, opaque(d.highMidGain.value()), d.peakQ);
        beginBand(bands[4], RBJHighShelf::design, d.highFreq, opaque(d.highGain.value()), d.shelfSlope);
        // As in the compressor's loop, this is the exponent that wet turns into a gain for each
        // sample.
        masterScale = opaque(d.globalGain.value()) * d.dbToLinExpScale;
    }
    double wet(double x) {
        double y = x;
        // Each band filters the output of the one before it, so the gains multiply where bands
        // overlap.
        for (bench::PlainBiquad& band : bands) y = band.step(y);
        return y * std::exp(masterScale);
    }
    void end() {
        for (bench::PlainBiquad& band : bands) band.end();
    }
};

// The registered names use the spelling of the name field in pedalKinds, without spaces, so that
// the summary can find each Node and Fused pair.
BENCHMARK(bench::BM_Node<CompressorPedalLoop>)->Name("BM_CompressorNode");
BENCHMARK(bench::BM_Fused<CompressorPedalLoop>)->Name("BM_CompressorFused");
BENCHMARK(bench::BM_Node<SustainerPedalLoop>)->Name("BM_SustainerNode");
BENCHMARK(bench::BM_Fused<SustainerPedalLoop>)->Name("BM_SustainerFused");
BENCHMARK(bench::BM_Node<LimiterPedalLoop>)->Name("BM_LimiterNode");
BENCHMARK(bench::BM_Fused<LimiterPedalLoop>)->Name("BM_LimiterFused");
BENCHMARK(bench::BM_Node<NoiseGatePedalLoop>)->Name("BM_NoiseGateNode");
BENCHMARK(bench::BM_Fused<NoiseGatePedalLoop>)->Name("BM_NoiseGateFused");
BENCHMARK(bench::BM_Node<GraphicEQPedalLoop>)->Name("BM_GraphicEQNode");
BENCHMARK(bench::BM_Fused<GraphicEQPedalLoop>)->Name("BM_GraphicEQFused");

struct Kind {
    const char* type;
    const char* name;  // without the space
};
// A further pedal needs a loop struct, its two registrations above and a row here; without the row
// it would be timed but left out of the summary. The first string repeats the struct's type,
// spaces included.
constexpr Kind pedalKinds[] = {{"Compressor", "Compressor"},
                               {"Sustainer", "Sustainer"},
                               {"Limiter", "Limiter"},
                               {"Noise Gate", "NoiseGate"},
                               {"Graphic EQ", "GraphicEQ"}};

}  // namespace

int main(int argc, char** argv) {
    return bench::runWithSummary(argc, argv, [](const bench::MedianReporter& r) {
        // The numerator is named first. These strings must equal the registered benchmark names,
        // which for the generator pairs are the function names themselves.
        r.printRatio("LookAheadLimiter / scanning window", "BM_LookAheadLimiter", "BM_ScanningWindowLimiter",
                     "at most 0.1");
        r.printRatio("AmplitudeFollower.Audio / one-pole loop", "BM_AmplitudeFollowerAudio", "BM_OnePoleFollowerLoop",
                     "at most 1.3");
        r.printRatio("Compressor.Audio / fused loop", "BM_CompressorAudio", "BM_CompressorFusedLoop", "at most 1.2");
        r.printRatio("Schmidt.Audio / comparator loop", "BM_SchmidtAudio", "BM_SchmidtFusedLoop", "at most 1.5");
        for (const Kind& kind : pedalKinds) bench::printNodeRatio(r, kind.type, kind.name, "at most 1.5");
    });
}

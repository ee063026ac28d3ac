// What the grain generators, the resonator's strings and the four granular
// and string pedals cost over the arithmetic they stand for, per 512-frame
// block at 48 kHz, warm, on the board's test loop (PluckedString.h):
//
// - InputGrainFullPool: InputGrain with its pool full (64 grains of 0.1 s
//   asked for 1000 times a second, a 131072-frame ring, linear reads, rate
//   1 +- 0.15), stereo, against InputGrainFused: the same scheduler, draws and
//   64 x (an interpolated window read, an interpolated ring read, two
//   multiply-adds) a sample in one plain loop (GranularLoops.h). Aim: at
//   most 1.3.
// - StereoGranulatorBusy: all 24 voices sounding (grains of 80 ms, overlap
//   24, spread 0.7) against StereoGranulatorFused, the same voices written
//   out. Aim: at most 1.3.
// - ResonatorStrings: the resonator's four KarplusStrong strings (Drone on
//   82.41 Hz, Sustain 0.7, Tone 0.4, refilled from the test loop wherever the
//   pedal's trigger rises) with their settings as values, and
//   ResonatorStringsPedalInputs with them as the blocks the pedal's graph
//   hands over, against ResonatorStringsFused: four plain fractional delay
//   lines with the same one-pole filter. Aim: at most 1.3.
// - <Kind>Node and <Kind>Fused (bench/PedalNodeBench.h): each kind as a node
//   against its wet arithmetic written out inside the stage's loop; Granular
//   Reverb at Density 80 and Grain 0.3 (24 grains sounding) with its room.
//   Aim: at most 1.5; and each node's share of the 10.67 ms a block lasts.
//
// Before timing, the first blocks of each pair must agree (generators within
// 1e-12, pedals within float rounding), so the two do the same work. Run with
// --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true: the
// closing note gives each ratio's median and its range over the repetitions.
#include "BrellinFuzzmoor/Generators/StereoGranulator.h"
#include "BrellinFuzzmoor/Pedals/Granular/AutoGranulatorPedal.h"
#include "BrellinFuzzmoor/Pedals/Granular/GranularReverbPedal.h"
#include "BrellinFuzzmoor/Pedals/Granular/GranulatorPedal.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/Pitch/PitchGraph.h"
#include "BrellinFuzzmoor/Pedals/Resonator/KarplusResonatorPedal.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Generators/Grains/InputGrain.h"
#include "BrellinSynth/Generators/PhysicalModels/KarplusStrong.h"
#include "bench/BenchSupport.h"
#include "bench/DynamicsLoops.h"
#include "bench/FixedBlock.h"
#include "bench/GeneratorPuller.h"
#include "bench/GranularLoops.h"
#include "bench/MedianReporter.h"
#include "bench/PedalNodeBench.h"
#include "bench/PitchLoops.h"
#include "bench/PluckedString.h"
#include "bench/ReverbLoops.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace brellin;
using bench::opaque;

constexpr int blockSize = bench::applicationBlockSize;
constexpr double sampleRate = bench::applicationSampleRate;
// 24 blocks of 512 frames are 12288 frames, 0.256 s at 48 kHz. That is more than twice the 0.1 s a
// full-pool grain lasts, so the comparison also covers grains that end and give their slots to new
// ones.
constexpr int checkedBlocks = 24;
// 200 blocks are 102400 frames, about 2.13 s at 48 kHz, run untimed so that the timed iterations
// start with grains and strings already sounding.
constexpr int warmBlocks = 200;

// ---- A full pool -----------------------------------------------------------------------

constexpr std::int64_t capture = fuzzmoor::GranularReverbPedal::captureLength;
// Both sides take this seed. The grains are drawn at random, so two different seeds would give
// different clouds and the comparison would fail.
constexpr std::uint64_t cloudSeed = fuzzmoor::GranularReverbPedal::cloudSeed;
// The one set of settings for both sides. 1000 grains a second of 0.1 s each ask for 1000 x 0.1 =
// 100 sounding at once, more than the 64 there are, which keeps the pool full. Lowering density x
// duration below 64 would time a partly empty pool.
const bench::PlainInputGrain::Block fullPool{
    .position = 0.1, .positionSpread = 0.1, .ratio = 1.0, .dispersion = 0.15, .amp = 1.0, .density = 1000.0, .duration = 0.1};

// Gives a new generator on every call, so the one that is timed does not carry on from the state
// the comparison left behind.
std::shared_ptr<Generator> makeFullPool() {
    return std::make_shared<InputGrain>(InputGrain::Parameters{.input = bench::testLoopBlocksSource(),
                                                               .position = fullPool.position,
                                                               .positionSpread = fullPool.positionSpread,
                                                               .duration = fullPool.duration,
                                                               .pitchRatio = fullPool.ratio,
                                                               .pitchDispersion = fullPool.dispersion,
                                                               .density = fullPool.density,
                                                               .captureLength = capture,
                                                               .seed = cloudSeed});
}

// The hand-written side of the full pool. The grains and their ring carry over from one render to
// the next, so the blocks must come in order and none may be skipped.
struct FusedFullPool {
    bench::PlainInputGrain grains{capture, cloudSeed};
    std::vector<double> out = std::vector<double>(blockSize);
    std::vector<double> right = std::vector<double>(blockSize);

    // Reads blockSize samples from `in` and writes the left channel to `out` and the right one to
    // `right`.
    void render(const double* in) {
        // A copy, since fullPool is constant and shared with makeFullPool while the ratio is
        // written again below.
        bench::PlainInputGrain::Block block = fullPool;
        block.ratio = opaque(block.ratio);
        // The settings are handed over once a block, ahead of its first step.
        grains.begin(block);
        for (std::size_t i = 0; i < out.size(); ++i) grains.step(in[i], out[i], right[i]);
    }
};

// Compares first and times second. If a sample differs by more than 1e-12 the benchmark reports an
// error and returns before its timing loop, so no ratio is drawn from two sides doing different
// work.
void BM_InputGrainFullPool(benchmark::State& state) {
    if (!bench::pulledMatches<FusedFullPool>(makeFullPool(), checkedBlocks, 1e-12))
        return state.SkipWithError("the granulator does not give its fused loop");
    bench::runPulled(state, makeFullPool(), warmBlocks);
}
void BM_InputGrainFused(benchmark::State& state) { bench::runFusedBlocks<FusedFullPool>(state, warmBlocks); }

// Registered under the function's own name, which main repeats as a string to find the result.
// Renaming the function means changing the string there too.
BENCHMARK(BM_InputGrainFullPool);
BENCHMARK(BM_InputGrainFused);

// ---- The stereo granulator -------------------------------------------------------------

std::shared_ptr<Generator> makeBusyGranulator() {
    // Grain size, overlap and spread are written again as literals in FusedGranulator::render.
    // Change them in both places, or the comparison stops the benchmark.
    return std::make_shared<fuzzmoor::StereoGranulator>(fuzzmoor::StereoGranulator::Parameters{
        .input = bench::testLoopBlocksSource(), .maxGrainSize = 0.5, .grainSize = 0.08, .overlap = 24.0, .spread = 0.7});
}

struct FusedGranulator {
    bench::PlainStereoGranulator grains;
    std::vector<double> out = std::vector<double>(blockSize);
    std::vector<double> right = std::vector<double>(blockSize);

    void render(const double* in) {
        // The same 0.08, 24 and 0.7 as in makeBusyGranulator. The overlap is a whole number here,
        // where the generator's parameter is given as 24.0.
        grains.begin(opaque(0.08), opaque(24), opaque(0.7));
        for (std::size_t i = 0; i < out.size(); ++i) grains.step(in[i], out[i], right[i]);
    }
};

void BM_StereoGranulatorBusy(benchmark::State& state) {
    if (!bench::pulledMatches<FusedGranulator>(makeBusyGranulator(), checkedBlocks, 1e-12))
        return state.SkipWithError("the granulator does not give its fused loop");
    bench::runPulled(state, makeBusyGranulator(), warmBlocks);
}
void BM_StereoGranulatorFused(benchmark::State& state) { bench::runFusedBlocks<FusedGranulator>(state, warmBlocks); }

BENCHMARK(BM_StereoGranulatorBusy);
BENCHMARK(BM_StereoGranulatorFused);

// ---- The resonator's strings -------------------------------------------------------------

using Resonator = fuzzmoor::KarplusResonatorPedal;
// The frequency ratios of the pedal's first voicing, one for each string; every string sounds at
// tune x its ratio.
constexpr std::array<double, 4> drone = Resonator::voicings[0].ratios;
constexpr double tune = 82.41;
// A setting of 0 gives feedbackMin and 1 gives feedbackMax; 0.7 lies seven tenths of the way up.
constexpr double stringFeedback = Resonator::feedbackMin + 0.7 * (Resonator::feedbackMax - Resonator::feedbackMin);
// The same kind of mapping, from coefDark at 0 to coefBright at 1, taken at 0.4.
constexpr double stringCoefficient = 0.4 * (Resonator::coefBright - Resonator::coefDark) + Resonator::coefDark;
// The comparator's upper threshold for a sensitivity of 0.5, halfway between the two limits.
// pluckTrigger uses half of this value as the lower threshold.
constexpr double defaultHi = 0.5 * (Resonator::gateHiThresholdHigh - Resonator::gateHiThresholdLow) + Resonator::gateHiThresholdLow;

/// The pedal's trigger over the test loop at its default sensitivity: the
/// follower and the comparator, run once.
const std::vector<double>& pluckTrigger() {
    // A local static is filled on the first call and lives until the program ends, so
    // RecordedBlocks may keep a pointer to it. The first call comes from makeStrings or from a
    // warming render, so this work stays out of the timed iterations.
    static const std::vector<double> trigger = [] {
        bench::PlainFollower level(Resonator::envAttackTime, Resonator::envReleaseTime, sampleRate);
        bench::PlainSchmidt gate;
        std::vector<double> out;
        // Follower and comparator both carry state from sample to sample, so the loop has to be
        // run through in order, from its start.
        for (const double x : bench::testLoop().samples()) out.push_back(gate.step(level.step(x), defaultHi * 0.5, defaultHi));
        return out;
    }();
    return trigger;
}

/// Hands out a precomputed signal's blocks in turn, as the test loop does.
class RecordedBlocks final : public AudioGenerator {
public:
    // Keeps a pointer and no copy: `samples` must outlive this generator and hold at least
    // testLoopBlocks x blockSize values.
    explicit RecordedBlocks(const std::vector<double>& samples) : AudioGenerator(1), _samples(&samples) {}
    // Every call moves on by one block. The four strings share one instance, so it stays in step
    // with the fused loop only if it is computed once a block, however many strings read it.
    BlockResult computeSamples(const SynthGraph&, int count) override {
        checkCount(count);
        // Points into the recording and copies nothing. The cast is there because the channel
        // pointer is not const; whoever reads the block must not write to it, as the same samples
        // come round again on the next pass.
        _channel = const_cast<double*>(_samples->data()) + static_cast<std::size_t>(_next) * blockSize;
        // After the last block the recording starts again at block 0, as FusedStrings::block does.
        _next = (_next + 1) % bench::testLoopBlocks;
        // The result refers to the member _channel, which the next call points at another block,
        // so a result has to be read before that call.
        return BlockResult{&_channel, 1, blockSize};
    }

private:
    const std::vector<double>* _samples;
    double* _channel = nullptr;
    int _next = 0;
};

// Gives the same number either as a plain value or as a generator whose block holds it blockSize
// times. The sound must not differ, only the way the string reads its setting.
ValidGeneratorInput setting(double value, bool asBlock) {
    if (!asBlock) return value;
    return std::make_shared<bench::FixedBlock>(std::vector<double>(blockSize, value));
}

// The four strings share one exciter and one trigger, so they are plucked on the same samples.
// Their settings are not shared: with `asBlocks`, three settings for four strings make 12 separate
// block generators.
std::vector<std::shared_ptr<Generator>> makeStrings(bool asBlocks) {
    const auto exciter = bench::testLoopBlocksSource();
    const auto trigger = std::make_shared<RecordedBlocks>(pluckTrigger());
    std::vector<std::shared_ptr<Generator>> strings;
    for (const double ratio : drone)
        strings.push_back(std::make_shared<KarplusStrong::Audio>(
            KarplusStrong::Parameters{.exciter = exciter,
                                      .trigger = trigger,
                                      .freq = setting(tune * ratio, asBlocks),
                                      .feedback = setting(stringFeedback, asBlocks),
                                      .coef = setting(stringCoefficient, asBlocks),
                                      .sampleRate = sampleRate,
                                      .maxDelay = Resonator::maxStringDelayTime}));
    return strings;
}

// The hand-written side of the four strings. It finds the trigger with its own block counter, so a
// new instance must be fed from the start of the test loop.
struct FusedStrings {
    std::array<bench::PlainString, 4> strings{bench::PlainString(Resonator::maxStringDelayTime, sampleRate),
                                              bench::PlainString(Resonator::maxStringDelayTime, sampleRate),
                                              bench::PlainString(Resonator::maxStringDelayTime, sampleRate),
                                              bench::PlainString(Resonator::maxStringDelayTime, sampleRate)};
    std::array<std::vector<double>, 4> outs{std::vector<double>(blockSize), std::vector<double>(blockSize),
                                            std::vector<double>(blockSize), std::vector<double>(blockSize)};
    int block = 0;

    void render(const double* in) {
        // The trigger block has to belong to the same stretch of the loop as `in`; one block of
        // offset would pluck the strings at the wrong samples.
        const double* trigger = pluckTrigger().data() + static_cast<std::size_t>(block) * blockSize;
        block = (block + 1) % bench::testLoopBlocks;
        const double g = opaque(stringFeedback);
        const double c = opaque(stringCoefficient);
        // One string runs through the whole block before the next one starts, in the order in
        // which StringPuller pulls the generators.
        for (std::size_t s = 0; s < strings.size(); ++s) {
            // Tuned once a block, ahead of the block's first step.
            strings[s].tune(opaque(tune) * drone[s], sampleRate);
            for (int i = 0; i < blockSize; ++i) outs[s][static_cast<std::size_t>(i)] = strings[s].step(in[i], trigger[i], g, c);
        }
    }
};

/// Pulls every string of `strings` once a block on an engine of its own.
struct StringPuller {
    // Declared ahead of `graph`, which takes the raw pointer: members are initialised in the order
    // of their declaration, so swapping the two would read an engine not yet made.
    std::shared_ptr<SynthesisEngine> engine = SynthesisEngine::make(bench::applicationConfig());
    SynthGraph graph{engine.get(), 0, blockSize};
    std::vector<std::shared_ptr<Generator>> strings;

    // Room for four results, so `strings` may hold at most four generators.
    std::array<BlockResult, 4> next() {
        // The engine moves on once, ahead of all four pulls, so the strings and the exciter and
        // trigger they share belong to the same block.
        engine->advanceSegmentSerial();
        std::array<BlockResult, 4> out{};
        for (std::size_t s = 0; s < strings.size(); ++s) out[s] = strings[s]->calculatedSamples(graph, blockSize);
        return out;
    }
};

// Runs both sides from a fresh start and compares every sample of all four strings; the first
// difference above 1e-12 ends it.
bool stringsMatch(bool asBlocks) {
    StringPuller puller{.strings = makeStrings(asBlocks)};
    FusedStrings fused;
    bench::TestLoopCursor cursor;
    // One and a half passes over the test loop, so the comparison goes past the point where the
    // recorded trigger and the fused block counter return to 0.
    for (int b = 0; b < 3 * bench::testLoopBlocks / 2; ++b) {
        const auto out = puller.next();
        fused.render(cursor.next());
        for (std::size_t s = 0; s < 4; ++s)
            for (int i = 0; i < blockSize; ++i)
                if (std::abs(out[s].channel(0)[i] - fused.outs[s][static_cast<std::size_t>(i)]) > 1e-12) return false;
    }
    return true;
}

void runStrings(benchmark::State& state, bool asBlocks) {
    if (!stringsMatch(asBlocks)) return state.SkipWithError("the strings do not give their fused loop");
    // A second set of strings, since those compared in stringsMatch were made and dropped there.
    StringPuller puller{.strings = makeStrings(asBlocks)};
    for (int b = 0; b < warmBlocks; ++b) puller.next();
    // next() computes all four strings; handing over the last sample of the fourth keeps the
    // compiler from dropping the work.
    for (auto _ : state) benchmark::DoNotOptimize(puller.next()[3].channel(0)[blockSize - 1]);
    // Counts frames, not string samples: one iteration adds 512 although four strings are
    // computed.
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void BM_ResonatorStrings(benchmark::State& state) { runStrings(state, false); }
void BM_ResonatorStringsPedalInputs(benchmark::State& state) { runStrings(state, true); }

// Has no comparison of its own; runStrings makes it for both engine variants against the same
// FusedStrings.
void BM_ResonatorStringsFused(benchmark::State& state) {
    FusedStrings fused;
    bench::TestLoopCursor cursor;
    for (int b = 0; b < warmBlocks; ++b) fused.render(cursor.next());
    for (auto _ : state) {
        fused.render(cursor.next());
        benchmark::DoNotOptimize(fused.outs[3][blockSize - 1]);
        // The line above hands over one sample alone. This makes the compiler carry out pending
        // writes to memory, for the rest of the outputs.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

BENCHMARK(BM_ResonatorStrings);
BENCHMARK(BM_ResonatorStringsPedalInputs);
BENCHMARK(BM_ResonatorStringsFused);

// ---- Each pedal's wet arithmetic written out by hand ----------------------------------------

struct GranularReverbLoop {
    using Pedal = fuzzmoor::GranularReverbPedal;
    static constexpr const char* type = "Granular Reverb";
    // 80 grains a second of 0.3 s give an overlap of 80 x 0.3 = 24. configure and begin both read
    // these two constants, which keeps the node and the loop on the same settings.
    static constexpr double density = 80.0;
    static constexpr double grain = 0.3;
    // Moves the pedal off its defaults; the other three loops have no such step and run on default
    // settings. The cast to a reference throws std::bad_cast if the pedal is of another kind.
    static void configure(fuzzmoor::Pedal& pedal) {
        auto& cloud = dynamic_cast<Pedal&>(pedal);
        cloud.density.node()->update(density);
        cloud.grain.node()->update(grain);
    }
    // A pedal kept just to read its default settings from, so a changed default reaches this loop
    // without an edit here.
    const Pedal defaults{0, 0};
    bench::PlainInputGrain cloud{Pedal::captureLength, Pedal::cloudSeed};
    bench::PlainGVerb verb{Pedal::roomSizeMeters};
    double gain = 0.0;

    void begin() {
        // The pitch setting is in semitones and the ratio grows exponentially with it; 0 gives
        // exp(0) = 1, the original pitch.
        const double ratio = std::exp(opaque(defaults.pitch.value()) * fuzzmoor::pitch::semitoneToRatioScale);
        const double d = opaque(density);
        const double g = opaque(grain);
        // The level of many unrelated grains grows with the square root of their number, so the
        // gain falls by it: an overlap of 24 gives 1 / sqrt(24), about 0.204, times cloudGain.
        // minOverlap bounds the divisor from below, so sparse or very short grains cannot drive
        // the gain towards infinity.
        gain = 1.0 / std::sqrt(std::max(d * g, Pedal::minOverlap)) * Pedal::cloudGain;
        // The dispersion is scaled by the ratio, so the scatter stays the same share of the pitch:
        // a scatter of 0.1 at ratio 2 spreads by 0.2.
        cloud.begin({.position = Pedal::cloudPosition,
                     .positionSpread = Pedal::cloudPositionSpread,
                     .ratio = ratio,
                     .dispersion = ratio * opaque(defaults.scatter.value()),
                     .amp = 1.0,
                     .density = d,
                     .duration = g});
        verb.begin(Pedal::roomSizeMeters, opaque(defaults.decay.value()), opaque(defaults.damp.value()), 0.75,
                   Pedal::reverbEarlyLevel, Pedal::reverbTailLevel, Pedal::reverbDryLevel);
    }
    // The cloud's two channels are scaled and averaged into the reverb's single input, and the
    // reverb's two outputs are averaged again. With l = 0.4, r = 0.2 and gain = 0.5 the reverb
    // receives (0.2 + 0.1) x 0.5 = 0.15. Call begin first in every block, as it sets the gain.
    double wet(double x) {
        // Left without a value, so step has to assign both channels and not add to them.
        double l, r;
        cloud.step(x, l, r);
        double a, b;
        verb.step((l * gain + r * gain) * 0.5, a, b);
        return (a + b) * 0.5;
    }
    void end() {}
};

struct GranulatorLoop {
    using Pedal = fuzzmoor::GranulatorPedal;
    static constexpr const char* type = "Granulator";
    const Pedal defaults{0, 0};
    bench::PlainStereoGranulator grains;

    void begin() {
        // Rounded before the cast, which alone would cut the fraction off: 3.7 becomes 4 and not
        // 3.
        grains.begin(opaque(defaults.grain.value()), static_cast<int>(std::round(opaque(defaults.overlap.value()))),
                     opaque(defaults.spread.value()));
    }
    void wet(double x, double& left, double& right) { grains.step(x, left, right); }
};

struct AutoGranulatorLoop {
    using Pedal = fuzzmoor::AutoGranulatorPedal;
    static constexpr const char* type = "Auto Granulator";
    const Pedal defaults{0, 0};
    bench::PlainFollower level{Pedal::amplitudeAttack, Pedal::amplitudeRelease, sampleRate};
    bench::PlainStereoGranulator grains;

    // The granulator reads its grain size once a block, at the block's first
    // sample: the level the follower reaches there, mapped.
    void begin(const float* block) {
        // Works on a copy. wet steps the real follower over the whole block, its first sample
        // included, so advancing it here would count that sample twice.
        bench::PlainFollower first = level;
        const double e = first.step(block[0]);
        const double shortest = opaque(defaults.minGrain.value());
        const double longest = opaque(defaults.maxGrain.value());
        // Louder input gives shorter grains: a level of 0 gives `longest` and a level of
        // ampSensitivity gives `shortest`. With 0.2 s and 0.05 s, half of ampSensitivity gives 0.2
        // - 0.5 x 0.15 = 0.125 s.
        const double size = longest + (e - 0.0) / Pedal::ampSensitivity * (shortest - longest);
        // The line above does not stop at `shortest`. With the same numbers, a level of twice
        // ampSensitivity gives 0.2 - 0.3 = -0.1 s, which is raised to 0.003 s here.
        const double seconds = std::min(std::max(size, 0.003), Pedal::maxGrainSize);
        grains.begin(seconds, static_cast<int>(std::round(opaque(defaults.overlap.value()))), opaque(defaults.spread.value()));
    }
    void wet(double x, double& left, double& right) {
        // The result is dropped on purpose: the step keeps the follower's state up to date for the
        // copy the next begin takes.
        level.step(x);
        grains.step(x, left, right);
    }
    void end() { level.end(); }
};

struct KarplusResonatorLoop {
    static constexpr const char* type = "Karplus Resonator";
    const Resonator defaults{0, 0};
    bench::PlainFollower level{Resonator::envAttackTime, Resonator::envReleaseTime, sampleRate};
    bench::PlainSchmidt gate;
    std::array<bench::PlainString, 4> strings{bench::PlainString(Resonator::maxStringDelayTime, sampleRate),
                                              bench::PlainString(Resonator::maxStringDelayTime, sampleRate),
                                              bench::PlainString(Resonator::maxStringDelayTime, sampleRate),
                                              bench::PlainString(Resonator::maxStringDelayTime, sampleRate)};
    double hi = 0.0;
    double feedback = 0.0;
    double coefficient = 0.0;

    void begin() {
        // A sensitivity of 0 gives gateHiThresholdLow and 1 gives gateHiThresholdHigh. wet derives
        // the lower threshold from this one, so the two move together.
        hi = opaque(defaults.sensitivity.value()) * (Resonator::gateHiThresholdHigh - Resonator::gateHiThresholdLow) +
             Resonator::gateHiThresholdLow;
        feedback = opaque(defaults.sustain.value()) * (Resonator::feedbackMax - Resonator::feedbackMin) + Resonator::feedbackMin;
        // The same mapping as for the feedback, then held at coefFloor or above.
        coefficient = std::max(opaque(defaults.tone.value()) * (Resonator::coefBright - Resonator::coefDark) + Resonator::coefDark,
                               Resonator::coefFloor);
        // The tuning comes from the pedal's defaults, but the ratios are those of the first
        // voicing, fixed in `drone`.
        for (std::size_t s = 0; s < strings.size(); ++s) strings[s].tune(opaque(defaults.tune.value()) * drone[s], sampleRate);
    }
    double wet(double x) {
        // Follower, then comparator, once a sample: the four strings get the same trigger.
        // Stepping either of them inside the loop over the strings would advance it four times a
        // sample.
        const double trigger = gate.step(level.step(x), hi * Resonator::gateLoFactor, hi);
        // The strings are added in index order. Floating-point sums depend on the order, so
        // another one may change the last bits.
        double sum = strings[0].step(x, trigger, feedback, coefficient);
        for (std::size_t s = 1; s < strings.size(); ++s) sum += strings[s].step(x, trigger, feedback, coefficient);
        return sum * Resonator::bankGain;
    }
    void end() { level.end(); }
};

// The name is given by hand because the template expression would otherwise become the name. The
// part between BM_ and Node or Fused is what main passes to printNodeRatio, so keep the two alike.
BENCHMARK(bench::BM_Node<GranularReverbLoop>)->Name("BM_GranularReverbNode");
BENCHMARK(bench::BM_Fused<GranularReverbLoop>)->Name("BM_GranularReverbFused");
BENCHMARK(bench::BM_Node<GranulatorLoop>)->Name("BM_GranulatorNode");
BENCHMARK(bench::BM_Fused<GranulatorLoop>)->Name("BM_GranulatorFused");
BENCHMARK(bench::BM_Node<AutoGranulatorLoop>)->Name("BM_AutoGranulatorNode");
BENCHMARK(bench::BM_Fused<AutoGranulatorLoop>)->Name("BM_AutoGranulatorFused");
BENCHMARK(bench::BM_Node<KarplusResonatorLoop>)->Name("BM_KarplusResonatorNode");
BENCHMARK(bench::BM_Fused<KarplusResonatorLoop>)->Name("BM_KarplusResonatorFused");

}  // namespace

int main(int argc, char** argv) {
    // The summary gets the engine's benchmark first and the fused loop second, so a ratio above 1
    // means the engine costs more: 130 against 100 microseconds gives 1.3.
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatioWithRange("InputGrain, 64 grains / fused loop", "BM_InputGrainFullPool", "BM_InputGrainFused",
                              "at most 1.3");
        r.printRatioWithRange("StereoGranulator, 24 voices / fused loop", "BM_StereoGranulatorBusy",
                              "BM_StereoGranulatorFused", "at most 1.3");
        // Both string variants are set against the same fused benchmark, so the gap between their
        // two ratios is the cost of handing the settings over as blocks.
        r.printRatioWithRange("Resonator strings / four plain delay lines", "BM_ResonatorStrings",
                              "BM_ResonatorStringsFused", "at most 1.3");
        r.printRatioWithRange("Resonator strings, settings as blocks / four plain delay lines",
                              "BM_ResonatorStringsPedalInputs", "BM_ResonatorStringsFused", "at most 1.3");
        // The third argument must be the stem used in the Name calls above, without the spaces of
        // the printed label.
        brellin::bench::printNodeRatio(r, "Granular Reverb", "GranularReverb", "at most 1.5");
        brellin::bench::printNodeRatio(r, "Granulator", "Granulator", "at most 1.5");
        brellin::bench::printNodeRatio(r, "Auto Granulator", "AutoGranulator", "at most 1.5");
        brellin::bench::printNodeRatio(r, "Karplus Resonator", "KarplusResonator", "at most 1.5");
    });
}

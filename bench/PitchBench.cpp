// What the pitch generators and pedals cost over the arithmetic they stand
// for, per 512-frame block at 48 kHz, warm, on the board's test loop
// (PluckedString.h):
//
// - PitchShiftAudio: PitchShift::Audio as the whammy builds it (131072-sample
//   ring, window 0.11 s, time dispersion 0.02 s, its seed) at ratio 2, against
//   PitchShiftFused: the four-tap fractional delay line with the same windows
//   and restarts in one plain loop (PitchLoops.h). Aim: at most 1.3.
//   PitchShiftAudioFour / PitchShiftFusedFour: the poly octave's four side by
//   side (ratios 0.25, 0.5, 2 and 4, their seeds): 4 MiB of rings.
// - OscSquareAudio at 2950 Hz against OscSquareFused, the naive square plus
//   its residuals. Aim: at most 1.3.
// - SubOctaveDivider (divisor 2) on the test loop against ComparatorLoop, the
//   hysteresis comparator and edge count. Aim: at most 1.3.
// - <Kind>Node and <Kind>Fused (bench/PedalNodeBench.h): the poly octave at
//   its defaults (four shifters, two followers, a biquad), the whammy's dive
//   bomb at the toe (two shifters in series) and the bass octaver at its
//   defaults (the tracker, both paths, six biquads), each as a node against
//   its wet arithmetic written out by hand inside the stage's loop (the
//   shifters walk the block in runs as the generator does, the rest sample by
//   sample). Aim: at most 1.5; and each node's share of the 10.67 ms a block
//   lasts.
// - OctaverTracker: the octaver's tracker (512 points, one kept sample in
//   four, hop 256, 60 to 1000 Hz) over two blocks, which hold one analysis,
//   against Fftw512R2C: one 512-point real transform through FFTW.
//
// Before timing, the first blocks of each pair must agree (generators within
// 1e-12, pedals within float rounding), so the two do the same work. Run with
// --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true: the
// closing note gives each ratio's median and its range over the repetitions.
#include "BrellinFuzzmoor/Generators/SubOctaveDivider.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/Pitch/BassOctaverPedal.h"
#include "BrellinFuzzmoor/Pedals/Pitch/PitchGraph.h"
#include "BrellinFuzzmoor/Pedals/Pitch/PolyOctavePedal.h"
#include "BrellinFuzzmoor/Pedals/Pitch/WhammyPedal.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Generators/Analysis/FreqTracker.h"
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "BrellinSynth/Generators/Grains/PitchShift.h"
#include "BrellinSynth/Generators/Oscillators/OscSquare.h"
#include "bench/BenchSupport.h"
#include "bench/DriveLoops.h"
#include "bench/GeneratorPuller.h"
#include "bench/MedianReporter.h"
#include "bench/PedalNodeBench.h"
#include "bench/PitchLoops.h"
#include "bench/PluckedString.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace brellin;
using bench::opaque;

// The block length also sizes the loops' fixed arrays below, and two blocks must span one tracker
// hop, so changing it alters more than the amount of work per iteration.
constexpr int blockSize = bench::applicationBlockSize;
constexpr double sampleRate = bench::applicationSampleRate;
// 24 blocks are 12288 samples. With the whammy's 5280-sample frame a voice restarts every 1320
// samples, so the comparison crosses nine restarts and covers the random delay spread as well as
// the steady reads.
constexpr int checkedBlocks = 24;
// 200 blocks are 102400 samples, about 2.1 s. That is longer than the furthest read of the
// shifters, which at ratio 4 starts up to 2 + 3 * 5280 + 960 = 16802 samples back, so the timed
// blocks read written audio.
constexpr int warmBlocks = 200;
constexpr int capture = fuzzmoor::pitch::captureSize;

/// Whether `generator`'s first blocks are `Fused`'s within `tolerance`.


// ---- The pitch shifter -----------------------------------------------------------------

struct ShifterVoice {
    double ratio;
    // Seeds the random extra delay a voice gets at each restart. Both sides of a pair must use the
    // same seed, or their read points part at the first restart and the 1e-12 check fails.
    std::uint64_t seed;
};

constexpr ShifterVoice whammyVoice{2.0, fuzzmoor::WhammyPedal::pitchShiftSeed};
// The order is relied on by index: PolyOctaveLoop::begin fills its levels as sub two, sub one, up
// one, up two to match.
constexpr std::array<ShifterVoice, 4> polyVoices{{{0.25, fuzzmoor::PolyOctavePedal::subTwoSeed},
                                                  {0.5, fuzzmoor::PolyOctavePedal::subOneSeed},
                                                  {2.0, fuzzmoor::PolyOctavePedal::upOneSeed},
                                                  {4.0, fuzzmoor::PolyOctavePedal::upTwoSeed}}};

// The window, time dispersion and capture size here must stay equal to those in plainShifter,
// since the pair is only comparable while both work out the same frame and spread.
std::shared_ptr<Generator> makeShifter(const ShifterVoice& voice) {
    return std::make_shared<PitchShift::Audio>(PitchShift::Parameters{.input = bench::testLoopBlocksSource(),
                                                                      .pitchRatio = voice.ratio,
                                                                      .timeDispersion = 0.02,
                                                                      .captureSize = capture,
                                                                      .seed = voice.seed,
                                                                      .windowSize = 0.11});
}

// Uses only the voice's seed; the ratio is handed to render instead. At 48 kHz, 0.11 s gives a
// frame of (5280 + 2) & ~3 = 5280 samples with quarters of 1320, and 0.02 s gives a spread of up
// to 960 samples.
bench::PlainPitchShifter plainShifter(const ShifterVoice& voice) {
    return bench::PlainPitchShifter(capture, 0.11, 0.02, voice.seed, sampleRate);
}

struct FusedShifter {
    bench::PlainPitchShifter shifter = plainShifter(whammyVoice);
    // Sized once here so that render allocates nothing inside the timed loop.
    std::vector<double> out = std::vector<double>(blockSize);

    void render(const double* in) {
        // The ratio takes effect only when a voice restarts. A quarter is longer than a block, so
        // render splits a block into at most two runs.
        shifter.render(in, out.data(), blockSize, opaque(whammyVoice.ratio));
    }
};

void BM_PitchShiftAudio(benchmark::State& state) {
    // The check uses one shifter and the timing below a newly made one, so the timed one does not
    // start from the state the check left. After SkipWithError the function must return without
    // entering the timing loop.
    if (!bench::pulledMatches<FusedShifter>(makeShifter(whammyVoice), checkedBlocks, 1e-12))
        return state.SkipWithError("the pitch shifter does not give its fused loop");
    bench::runPulled(state, makeShifter(whammyVoice), warmBlocks);
}
void BM_PitchShiftFused(benchmark::State& state) { bench::runFusedBlocks<FusedShifter>(state, warmBlocks); }

// Pulls the four shifters by hand instead of through runPulled, which is given a single generator.
void BM_PitchShiftAudioFour(benchmark::State& state) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    const SynthGraph graph(engine.get(), 0, blockSize);
    std::vector<std::shared_ptr<Generator>> shifters;
    for (const ShifterVoice& voice : polyVoices) shifters.push_back(makeShifter(voice));
    auto pull = [&] {
        // One advance comes before all four pulls, so the shifters are asked for the same engine
        // segment and the cost of advancing is counted once per block, not four times.
        engine->advanceSegmentSerial();
        for (const auto& shifter : shifters)
            benchmark::DoNotOptimize(shifter->calculatedSamples(graph, blockSize).channel(0)[blockSize - 1]);
    };
    for (int b = 0; b < warmBlocks; ++b) pull();
    for (auto _ : state) pull();
    // Each iteration renders one block per shifter, 4 * 512 = 2048 samples, so the items are voice
    // samples. BM_PitchShiftFusedFour must count the same way.
    state.SetItemsProcessed(state.iterations() * blockSize * 4);
}

struct FusedShifterFour {
    std::array<bench::PlainPitchShifter, 4> shifters{plainShifter(polyVoices[0]), plainShifter(polyVoices[1]),
                                                     plainShifter(polyVoices[2]), plainShifter(polyVoices[3])};
    std::array<std::vector<double>, 4> outs{std::vector<double>(blockSize), std::vector<double>(blockSize),
                                            std::vector<double>(blockSize), std::vector<double>(blockSize)};
    // Gives the harness the single `out` it expects while all four outputs are kept. Being a
    // reference into this object, it would still point at the source's buffer in a copy, so the
    // struct must be built in place and not copied.
    std::vector<double>& out = outs[3];

    void render(const double* in) {
        for (std::size_t v = 0; v < shifters.size(); ++v)
            shifters[v].render(in, outs[v].data(), blockSize, opaque(polyVoices[v].ratio));
    }
};

void BM_PitchShiftFusedFour(benchmark::State& state) {
    bench::runFusedBlocks<FusedShifterFour>(state, warmBlocks);
    // Set after the run so that this count, with its factor of four for the voices, is the one
    // reported.
    state.SetItemsProcessed(state.iterations() * blockSize * 4);
}

// main looks the results up by these function names, so renaming a benchmark means changing its
// string there too.
BENCHMARK(BM_PitchShiftAudio);
BENCHMARK(BM_PitchShiftFused);
BENCHMARK(BM_PitchShiftAudioFour);
BENCHMARK(BM_PitchShiftFusedFour);

// ---- The square and the divider -------------------------------------------------------------

constexpr double squareFrequency = 2950.0;

std::shared_ptr<Generator> makeSquare() {
    return std::make_shared<OscSquare::Audio>(OscSquare::Parameters{.freq = squareFrequency});
}

struct FusedSquare {
    bench::PlainSquare square;
    std::vector<double> out = std::vector<double>(blockSize);

    void render(const double*) {
        // The phase increment in cycles per sample: 2950 / 48000 is about 0.0615, or some 16.3
        // samples a period. PlainSquare smooths each jump over one increment on either side of it.
        const double dt = opaque(squareFrequency) / sampleRate;
        for (int i = 0; i < blockSize; ++i) out[static_cast<std::size_t>(i)] = square.step(dt);
    }
};

void BM_OscSquareAudio(benchmark::State& state) {
    if (!bench::pulledMatches<FusedSquare>(makeSquare(), checkedBlocks, 1e-12)) return state.SkipWithError("the square does not give its fused loop");
    bench::runPulled(state, makeSquare(), warmBlocks);
}
void BM_OscSquareFused(benchmark::State& state) { bench::runFusedBlocks<FusedSquare>(state, warmBlocks); }

std::shared_ptr<Generator> makeDivider() {
    return std::make_shared<fuzzmoor::SubOctaveDivider>(
        fuzzmoor::SubOctaveDivider::Parameters{.input = bench::testLoopBlocksSource(), .divisor = 2});
}

struct FusedComparator {
    // The argument is rising edges per sign flip, half the divisor. With 1 the sign flips at each
    // rising edge, so a full output cycle takes two input cycles, which matches the generator's
    // divisor of 2.
    bench::PlainDivider divider{opaque(1)};
    std::vector<double> out = std::vector<double>(blockSize);

    void render(const double* in) {
        for (int i = 0; i < blockSize; ++i) out[static_cast<std::size_t>(i)] = divider.step(in[i]);
    }
};

void BM_SubOctaveDivider(benchmark::State& state) {
    // Outputs are signs, so a single edge detected one sample early or late shows up as a
    // difference of 2 and fails the check.
    if (!bench::pulledMatches<FusedComparator>(makeDivider(), checkedBlocks, 1e-12))
        return state.SkipWithError("the divider does not give its comparator loop");
    bench::runPulled(state, makeDivider(), warmBlocks);
}
void BM_ComparatorLoop(benchmark::State& state) { bench::runFusedBlocks<FusedComparator>(state, warmBlocks); }

BENCHMARK(BM_OscSquareAudio);
BENCHMARK(BM_OscSquareFused);
BENCHMARK(BM_SubOctaveDivider);
BENCHMARK(BM_ComparatorLoop);

// ---- Each pedal's wet arithmetic written out by hand -------------------------------------

double ratioOf(double semitones) { return std::exp(semitones * fuzzmoor::pitch::semitoneToRatioScale); }

// Limits to 0..1: 1.7 gives 1 and -0.5 gives 0. The order of the comparisons decides what a NaN
// becomes: x < 1.0 is false for it, so it comes out as 1.
double clipped(double x) {
    const double y = x < 1.0 ? x : 1.0;
    return y > 0.0 ? y : 0.0;
}

struct PolyOctaveLoop {
    static constexpr const char* type = "Poly Octave";
    // An instance kept only for its values, so the loop follows the pedal's own defaults and
    // constants instead of repeating them here.
    const fuzzmoor::PolyOctavePedal defaults{0, 0};
    std::array<bench::PlainPitchShifter, 4> shifters{plainShifter(polyVoices[0]), plainShifter(polyVoices[1]),
                                                     plainShifter(polyVoices[2]), plainShifter(polyVoices[3])};
    bench::PlainFollower fast{defaults.swellFastAttack, defaults.swellRelease, sampleRate};
    // The attack control scales the span between the fast and the longest attack. At 0 the attack
    // time is 0, PlainFollower takes a coefficient of 0, and the follower jumps straight to a
    // rising input.
    bench::PlainFollower slow{opaque(defaults.attack.value()) * (defaults.swellMaxAttack - defaults.swellFastAttack),
                              defaults.swellRelease, sampleRate};
    bench::PlainBiquad tone;
    std::array<double, 4> levels{};
    double dry = 1.0;

    // Reads the controls once for the block; wetBlock then uses these copies for each sample. The
    // tone filter is given one design twice because its cutoff does not move within the block.
    void begin() {
        levels = {opaque(defaults.subTwo.value()), opaque(defaults.subOne.value()), opaque(defaults.upOne.value()),
                  opaque(defaults.upTwo.value())};
        dry = opaque(defaults.dry.value());
        const BiquadCoeffs k = RBJLowPass::design(opaque(defaults.tone.value()), defaults.toneQ, sampleRate);
        tone.begin(k, k, blockSize);
    }
    std::array<double, blockSize> dryBlock{};
    // One finished block per shifter, indexed like polyVoices and levels. The mixing loop needs
    // all four, so they are rendered completely before it starts.
    std::array<std::array<double, blockSize>, 4> voices{};

    // The shifters walk the block in runs, as the generator does; the rest
    // of the arithmetic follows sample by sample.
    void wetBlock(const float* in, double* out) {
        for (int i = 0; i < blockSize; ++i) dryBlock[static_cast<std::size_t>(i)] = in[i];
        for (std::size_t v = 0; v < shifters.size(); ++v)
            shifters[v].render(dryBlock.data(), voices[v].data(), blockSize, polyVoices[v].ratio);
        for (std::size_t i = 0; i < dryBlock.size(); ++i) {
            const double x = dryBlock[i];
            double octaves = voices[0][i] * levels[0];
            for (std::size_t v = 1; v < voices.size(); ++v) octaves += voices[v][i] * levels[v];
            // The fast follower must step first, because the slow one follows its output and not
            // the signal.
            const double envelope = fast.step(x);
            // The swell is the slow envelope over the fast one: at a note's start 0.1 over 0.5
            // gives a gain near 0.2, rising towards 1 as the slow one catches up. While the level
            // falls the quotient can pass 1, so it is clipped. The floor in the denominator keeps
            // silence from dividing by zero.
            const double gain = clipped(slow.step(envelope) * (1.0 / (envelope + defaults.swellDenomFloor)));
            // Swell and tone act on the octaves only; the dry signal is added past both.
            out[i] = x * dry + tone.stepFixed(octaves * gain);
        }
    }
    void end() {
        // Envelopes below 1e-30 become 0 here, so a long decay does not carry on into denormal
        // numbers, which can be slow to compute with and would distort the timing.
        fast.end();
        slow.end();
        tone.end();
    }
};

struct WhammyDiveBombLoop {
    static constexpr const char* type = "Whammy";
    static constexpr double mode = 4.0;  // "Dive Bomb"
    static constexpr double position = 1.0;
    // Sets the node's controls to the same mode and position that begin reads for the loop. The
    // reference cast throws std::bad_cast if it is handed another kind of pedal.
    static void configure(fuzzmoor::Pedal& pedal) {
        auto& whammy = dynamic_cast<fuzzmoor::WhammyPedal&>(pedal);
        whammy.mode.node()->update(mode);
        whammy.position.node()->update(position);
    }
    // The 0.0 is never used as a ratio, since plainShifter takes only the seed; wetBlock passes
    // the real one. Each stage has its own seed constant, so the two must not be swapped.
    bench::PlainPitchShifter first = plainShifter({0.0, fuzzmoor::WhammyPedal::pitchShiftSeed});
    bench::PlainPitchShifter second = plainShifter({0.0, fuzzmoor::WhammyPedal::pitchShiftSeedStage2});
    double ratio = 1.0;

    void begin() {
        const auto& m = fuzzmoor::WhammyPedal::modes[fuzzmoor::WhammyPedal::modeIndex(opaque(mode))];
        // Interpolates from heel to toe in semitones, scales by the split and converts to a ratio.
        // At position 1 the interpolation reduces to the toe value. Both stages use the result, so
        // the whole shift is its square: 0.5 per stage would give 0.25. Two stages can go beyond
        // the 0.25 to 4 that a single shifter clamps to.
        ratio = ratioOf((opaque(position) * (m.toe - m.heel) + m.heel) * fuzzmoor::WhammyPedal::twoStageSplit);
    }
    std::array<double, blockSize> dryBlock{};
    std::array<double, blockSize> stage1{};

    void wetBlock(const float* in, double* out) {
        for (int i = 0; i < blockSize; ++i) dryBlock[static_cast<std::size_t>(i)] = in[i];
        first.render(dryBlock.data(), stage1.data(), blockSize, ratio);
        // Takes the first stage's finished block. Each stage has its own ring and restart counter,
        // so running them one after the other gives the same samples as interleaving them.
        second.render(stage1.data(), out, blockSize, ratio);
    }
    void end() {}
};

struct BassOctaverLoop {
    using Pedal = fuzzmoor::BassOctaverPedal;
    static constexpr const char* type = "Bass Octaver";
    const Pedal defaults{0, 0};
    bench::PlainFollower envelope{Pedal::envAttack, Pedal::envRelease, sampleRate};
    bench::PlainBiquad dcBlock;
    bench::PlainBiquad condition;
    std::array<bench::PlainBiquad, 4> subTone;
    // Half the divisor, as edges per flip: a divisor of 2 flips on each rising edge, one of 4 on
    // every second. The integer halving needs an even divisor.
    bench::PlainDivider divide1{Pedal::divisorOctave1 / 2};
    bench::PlainDivider divide2{Pedal::divisorOctave2 / 2};
    // The hop is half the window. At 48 kHz with one sample kept in four the analysis runs at 12
    // kHz, so 1000 Hz down to 60 Hz become lags 12 to 200, inside the 256 it computes. The window
    // size must be a power of two, because the ring is indexed with a mask.
    bench::PlainTracker tracker{Pedal::trackFftSize, Pedal::trackFftSize / 2, Pedal::trackDecimation, Pedal::trackMinFreq,
                                Pedal::trackMaxFreq};
    bench::PlainSquare square1;
    bench::PlainSquare square2;
    double oct1 = 0.0;
    double oct2 = 0.0;
    double direct = 1.0;
    bool tracking = false;

    // These cutoffs are constants, so the filters are designed once here and begin only rereads
    // the controls.
    BassOctaverLoop() {
        const BiquadCoeffs hp = RBJHighPass::design(Pedal::dcBlockFreq, Pedal::filterQ, sampleRate);
        const BiquadCoeffs lp = RBJLowPass::design(Pedal::conditionCutoff, Pedal::filterQ, sampleRate);
        const BiquadCoeffs sub = RBJLowPass::design(Pedal::subToneCutoff, Pedal::filterQ, sampleRate);
        dcBlock.begin(hp, hp, blockSize);
        condition.begin(lp, lp, blockSize);
        // The four filters share one design but need separate states, as each smooths a different
        // square.
        for (bench::PlainBiquad& f : subTone) f.begin(sub, sub, blockSize);
    }
    void begin() {
        oct1 = opaque(defaults.oct1.value());
        oct2 = opaque(defaults.oct2.value());
        direct = opaque(defaults.direct.value());
        // The mode is a number compared after the bias is added; the tracked squares are chosen
        // from 1 upwards, the flip-flops below.
        tracking = opaque(defaults.mode.value()) + Pedal::selectRoundingBias >= 1.0;
    }
    // Both paths run for each sample whatever the mode, and only the last line picks one. Skipping
    // the unused path would leave its state behind and make the loop do less work than the pair is
    // meant to compare.
    double wet(double x) {
        const double e = envelope.step(x);
        const double conditioned = condition.stepFixed(dcBlock.stepFixed(x));
        // The gain comes after tanh, so the result stays within plus or minus limiterDrive while
        // small signals are scaled up by it. The dividers need this to cross their thresholds of
        // 0.1; the tracker below takes the signal before limiting.
        const double limited = std::tanh(conditioned) * Pedal::limiterDrive;
        const double flip1 = subTone[0].stepFixed(divide1.step(limited)) * e;
        const double flip2 = subTone[1].stepFixed(divide2.step(limited)) * e;
        // Holds the last analysis's frequency between hops, and is 0 until one succeeds. The
        // squares then get an increment of 0, for which PlainSquare leaves out the residuals, as
        // they divide by it, and holds its level.
        const double f = tracker.step(conditioned, sampleRate);
        const double track1 = subTone[2].stepFixed(square1.step(f * Pedal::octave1Ratio / sampleRate)) * e;
        const double track2 = subTone[3].stepFixed(square2.step(f * Pedal::octave2Ratio / sampleRate)) * e;
        return x * direct + (tracking ? track1 : flip1) * oct1 + (tracking ? track2 : flip2) * oct2;
    }
    // Closes only the follower and the filters. The dividers' signs, the squares' phases and the
    // tracker's ring have to carry over, or each block would begin with a jump.
    void end() {
        envelope.end();
        dcBlock.end();
        condition.end();
        for (bench::PlainBiquad& f : subTone) f.end();
    }
};

// The names are set explicitly because main builds them from "BM_", the stem and "Node" or
// "Fused"; by default a template's benchmark would be registered under its template expression.
BENCHMARK(bench::BM_Node<PolyOctaveLoop>)->Name("BM_PolyOctaveNode");
BENCHMARK(bench::BM_Fused<PolyOctaveLoop>)->Name("BM_PolyOctaveFused");
BENCHMARK(bench::BM_Node<WhammyDiveBombLoop>)->Name("BM_WhammyDiveBombNode");
BENCHMARK(bench::BM_Fused<WhammyDiveBombLoop>)->Name("BM_WhammyDiveBombFused");
BENCHMARK(bench::BM_Node<BassOctaverLoop>)->Name("BM_BassOctaverNode");
BENCHMARK(bench::BM_Fused<BassOctaverLoop>)->Name("BM_BassOctaverFused");

// ---- The octaver's tracker against a real transform ------------------------------------------

void BM_OctaverTracker(benchmark::State& state) {
    using Pedal = fuzzmoor::BassOctaverPedal;
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    const SynthGraph graph(engine.get(), 0, blockSize);
    auto tracker = std::make_shared<FreqTracker>(FreqTracker::Parameters{.in = bench::testLoopBlocksSource(),
                                                                         .fftSize = Pedal::trackFftSize,
                                                                         .minFreq = Pedal::trackMinFreq,
                                                                         .maxFreq = Pedal::trackMaxFreq,
                                                                         .decimation = Pedal::trackDecimation});
    auto pull = [&] {
        engine->advanceSegmentSerial();
        benchmark::DoNotOptimize(tracker->calculatedSamples(graph, blockSize).channel(0)[blockSize - 1]);
    };
    // An even number of blocks, so the warm-up ends on a whole number of two-block hops.
    for (int b = 0; b < warmBlocks; ++b) pull();
    // Two blocks: 1024 samples, 256 kept, one analysis.
    for (auto _ : state) {
        pull();
        pull();
    }
    state.SetItemsProcessed(state.iterations() * 2 * blockSize);
}

void BM_Fftw512R2C(benchmark::State& state) {
    constexpr int points = 512;
    double* in = fftw_alloc_real(points);
    fftw_complex* out = fftw_alloc_complex(points / 2 + 1);
    // FFTW_MEASURE overwrites both arrays while it tries out plans, so the plan has to be made
    // before any input is written. The plan also stays tied to these two arrays.
    const fftw_plan plan = fftw_plan_dft_r2c_1d(points, in, out, FFTW_MEASURE);
    bench::TestLoopCursor cursor;
    for (auto _ : state) {
        const double* block = cursor.next();
        // Copies 512 samples, exactly one block, so `points` must not exceed the block length. The
        // copy is timed along with the transform.
        std::copy(block, block + points, in);
        fftw_execute(plan);
        benchmark::DoNotOptimize(out[points / 4][0]);
        benchmark::ClobberMemory();
    }
    // The plan refers to the arrays, so it goes first. Memory from fftw_alloc must be returned
    // with fftw_free, not free or delete.
    fftw_destroy_plan(plan);
    fftw_free(out);
    fftw_free(in);
}

BENCHMARK(BM_OctaverTracker);
BENCHMARK(BM_Fftw512R2C);

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatioWithRange("PitchShift.Audio / fused four-tap loop", "BM_PitchShiftAudio", "BM_PitchShiftFused",
                              "at most 1.3");
        r.printRatioWithRange("Four PitchShift.Audio / four fused loops", "BM_PitchShiftAudioFour",
                              "BM_PitchShiftFusedFour", "at most 1.3");
        r.printRatioWithRange("OscSquare.Audio / naive square plus residuals", "BM_OscSquareAudio", "BM_OscSquareFused",
                              "at most 1.3");
        r.printRatioWithRange("SubOctaveDivider / comparator loop", "BM_SubOctaveDivider", "BM_ComparatorLoop",
                              "at most 1.3");
        // Each pair holds the text to print and the stem of the benchmark names, which differ by
        // the spaces.
        for (const auto& [type, name] : {std::pair{"Poly Octave", "PolyOctave"}, std::pair{"Whammy Dive Bomb", "WhammyDiveBomb"},
                                         std::pair{"Bass Octaver", "BassOctaver"}}) {
            const std::string node = std::string("BM_") + name + "Node";
            const std::string fused = std::string("BM_") + name + "Fused";
            r.printRatioWithRange((std::string(type) + " node / fused loop").c_str(), node, fused, "at most 1.5");
            // Empty when the node's benchmark has no result, for example when a filter left it
            // out, and the line is then skipped. A node taking 106667 ns of the 10.67 ms block
            // prints as 1.00%.
            if (const auto ns = r.cpu(node))
                std::printf("%s: %.0f ns a block, %.2f%% of the %.2f ms budget\n", type, *ns,
                            100.0 * *ns / bench::pedalnode::blockNanoseconds, bench::pedalnode::blockNanoseconds * 1e-6);
        }
        // Given without an aim: the tracker also conditions and searches its data, so the single
        // transform is a yardstick and not a target.
        r.printRatioWithRange("Octaver tracker, one analysis's two blocks / one FFTW 512-point r2c", "BM_OctaverTracker",
                              "BM_Fftw512R2C");
    });
}

// What the grain clouds cost over the arithmetic they stand for, per
// 512-frame block at 48 kHz, warm:
//
// - FormantVoiceFull: FormantGrain.Audio with 64 grains sounding (f0 4 kHz,
//   B 1 Hz, F 20 Hz: every grain in its attack, 128 sines a sample) against
//   FormantVoiceFused, the same voice in one plain loop, and SineThroughput,
//   128 std::sin calls a sample summed. Aim: at most 1.3 over the fused loop;
//   and its share of the 10.67 ms a block lasts.
// - SineCloudFull, BufferCloudFull: SineGrain and BufferGrain with their
//   pools full (grains of 0.1 s asked for 1000 times a second), stereo,
//   against fused loops of 64 x (an interpolated window read, one
//   interpolated table or buffer read, two multiply-adds) a sample with the
//   same scheduler and draws (GrainCloudLoops.h). Aim: at most 1.3.
// - TimeStretchStereo (window 0.1 s, overlap 8, two channels) and
//   TuneablePitchShiftFull (overlap 4, ratio 1.5) against their fused loops.
//   Aim: at most 1.3.
// - The peer, the Rubber Band library (when found at configure time):
//   stretching a 10 s recording (the test loop five times) by 2 offline with
//   its faster engine against TimeStretch doing the same, and shifting by 2
//   in real time against TuneablePitchShift: CPU per second of output side
//   by side, and each one's pitch error on a 440 Hz sine in cents, printed
//   after the table. Aim: ahead of the faster engine in CPU.
//
// Before timing, the first blocks of each pair must agree within 1e-12, so
// the two do the same work. Run with --benchmark_repetitions=15
// --benchmark_enable_random_interleaving=true: the closing note gives each
// ratio's median and its range over the repetitions.
#include "BrellinSynth/Buffers/SharedTables.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Parameters/ParameterNode.h"
#include "BrellinSynth/Generators/Grains/BufferGrain.h"
#include "BrellinSynth/Generators/Grains/FormantGrain.h"
#include "BrellinSynth/Generators/Grains/SineGrain.h"
#include "BrellinSynth/Generators/Grains/TimeStretch.h"
#include "BrellinSynth/Generators/Grains/TuneablePitchShift.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "bench/BenchSupport.h"
#include "bench/GeneratorPuller.h"
#include "bench/GrainCloudLoops.h"
#include "bench/MedianReporter.h"
#include "bench/PluckedString.h"
#include "bench/StrongestLine.h"

#include <benchmark/benchmark.h>

#if FUZZMOOR_HAVE_RUBBERBAND
#include <rubberband/RubberBandStretcher.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

namespace {

using namespace brellin;
using bench::opaque;

// Times granular generators against hand-fused loops that repeat their arithmetic, then sets two
// of them beside a peer library. The fused structs keep their grains, phases and random streams
// from one render call to the next, so blocks have to be rendered in order on one object. The make
// functions and the fused structs state the same settings twice: a change to one must be made in
// the other, or the check before timing skips the benchmark. After the runs, main prints the
// ratios from the reporter and computes the pitch errors afresh.
constexpr int blockSize = bench::applicationBlockSize;
constexpr double sampleRate = bench::applicationSampleRate;
// 24 blocks are 12288 frames, so with grains of 4800 frames the check sees the first grains start,
// end and be replaced.
constexpr int checkedBlocks = 24;
// 200 blocks are 102400 frames. That is more than the shifter's capture of 100000, so its ring has
// been written all the way round before timing starts.
constexpr int warmBlocks = 200;
// The generators and their fused loops start from this same seed. They agree only while both take
// the same number of draws in the same order.
constexpr std::uint64_t seed = 0x6a09e667f3bcc908;
// Size minus one works as a wrapping mask only while the table size is a power of two.
constexpr std::int64_t tableMask = SharedTables::tableSize - 1;

// Built on the first call and kept for the whole run. The fused loops first call it from an
// untimed block, so building the tables is not timed.
const SharedTables& tables() {
    static const SharedTables shared;
    return shared;
}

/// One second of a steady mix of partials, `channels` channels, each its own.
std::shared_ptr<BrellinBuffer> recording(int channels) {
    // Channel 0 carries 220 Hz and channel 1 carries 330 Hz, so reading the wrong channel would
    // show in the comparison; the 1234.5 Hz partial is common to both. The amplitudes 0.3 and 0.2
    // keep the sum within 0.5.
    auto b = std::make_shared<BrellinBuffer>(48000, channels);
    for (std::int64_t f = 0; f < 48000; ++f)
        for (int c = 0; c < channels; ++c)
            b->setValue(0.3 * std::sin(2.0 * std::numbers::pi * (220.0 + 110.0 * c) * static_cast<double>(f) / sampleRate) +
                            0.2 * std::sin(2.0 * std::numbers::pi * 1234.5 * static_cast<double>(f) / sampleRate),
                        f, c);
    return b;
}
// The generator and its fused loop read this one buffer, built once, so any difference between
// them comes from the arithmetic and not from the source.
const std::shared_ptr<BrellinBuffer>& monoRecording() {
    static const auto b = recording(1);
    return b;
}
const std::shared_ptr<BrellinBuffer>& stereoRecording() {
    static const auto b = recording(2);
    return b;
}

// ---- The FOF voice ------------------------------------------------------------------------

std::shared_ptr<Generator> makeFormant() {
    // At 4 kHz a grain falls due every 48000 / 4000 = 12 samples, while one cycle of the 20 Hz
    // formant lasts 2400. In that time 200 grains fall due, far more than the 64 that can sound,
    // which keeps the voice full.
    return std::make_shared<FormantGrain::Audio>(FormantGrain::Parameters{
        .glottalFrequency = 4000.0, .formantFrequency = 20.0, .bandwidth = 1.0, .octaviation = 1.0, .amplitude = 0.2});
}

struct FusedFormant {
    bench::PlainFormant voice;
    std::vector<double> out = std::vector<double>(blockSize);

    void render(const double*) {
        // The settings are read once a block, and the exponential and the divisions below are done
        // here too, so the sample loop holds only the voice's own step.
        const double f0 = opaque(4000.0);
        const double formant = opaque(20.0);
        const double bandwidth = opaque(1.0);
        // Decay per sample for the bandwidth. With B = 1 Hz a grain still has exp(-pi * 2400 /
        // 48000), about 0.85, of its level after 2400 samples, so the grains fade very little
        // while they overlap.
        const double factor = std::exp(-std::numbers::pi * bandwidth / sampleRate);
        const double sineInc = 2.0 * std::numbers::pi * formant / sampleRate;
        // Half the sine's increment: the window's phase moves by pi while the sine completes a
        // full turn of 2 pi.
        const double windowInc = std::numbers::pi * formant / sampleRate;
        const double period = sampleRate / f0;
        for (int i = 0; i < blockSize; ++i) out[static_cast<std::size_t>(i)] = voice.step(period, sineInc, windowInc, factor, 0.2, true);
    }
};

/// 128 sines a sample, summed: what the voice's sines cost alone.
struct SineThroughput {
    // One phase for each of the two sines of the 64 grains. They all start at zero and drift apart
    // because each has its own step.
    std::array<double, 128> phase{};
    std::vector<double> out = std::vector<double>(blockSize);

    void render(const double*) {
        const double step = opaque(0.001);
        for (int i = 0; i < blockSize; ++i) {
            double sum = 0.0;
            for (std::size_t k = 0; k < phase.size(); ++k) {
                sum += std::sin(phase[k]);
                // Phase k moves by 0.001 * (k + 1), at most 0.128 a sample. That is far below 2
                // pi, so the single subtraction on the next line is enough to wrap it.
                phase[k] += step * static_cast<double>(k + 1);
                if (phase[k] >= 2.0 * std::numbers::pi) phase[k] -= 2.0 * std::numbers::pi;
            }
            out[static_cast<std::size_t>(i)] = sum;
        }
    }
};

void BM_FormantVoiceFull(benchmark::State& state) {
    // The check uses up a generator of its own and the timing below gets a fresh one, so the
    // warm-up starts from the initial state. On a mismatch the benchmark reports an error instead
    // of a time.
    if (!bench::pulledMatches<FusedFormant>(makeFormant(), checkedBlocks, 1e-12))
        return state.SkipWithError("the voice does not give its fused loop");
    bench::runPulled(state, makeFormant(), warmBlocks);
}
// Makes no comparison itself: the check for the pair sits in the generator's benchmark above, and
// the pairs further down are split the same way.
void BM_FormantVoiceFused(benchmark::State& state) { bench::runFusedBlocks<FusedFormant>(state, warmBlocks); }
void BM_SineThroughput(benchmark::State& state) { bench::runFusedBlocks<SineThroughput>(state, warmBlocks); }

BENCHMARK(BM_FormantVoiceFull);
BENCHMARK(BM_FormantVoiceFused);
BENCHMARK(BM_SineThroughput);

// ---- The sine cloud -------------------------------------------------------------------------

std::shared_ptr<Generator> makeSineCloud() {
    // A density of 1000 asks for a grain every 48 samples, and each lasts 4800, so 100 would
    // overlap. That exceeds the pool of 64, so the pool stays full and some grains that fall due
    // find no slot.
    auto g = std::make_shared<SineGrain>(
        SineGrain::Parameters{.frequency = 440.0, .amp = 0.5, .duration = 0.1, .density = 1000.0, .seed = seed});
    g->setPanSpread(0.5);
    return g;
}

struct FusedSineCloud {
    bench::PlainPool pool;
    // A member and not a local of render, so the stream runs on from block to block as the
    // generator's does.
    BrellinRandom random{seed};
    std::vector<double> out = std::vector<double>(blockSize);
    // pulledMatches compares channel 0 with out. The second channel is still computed and stored
    // here, so that the loop does the stereo work it is timed for.
    std::vector<double> right = std::vector<double>(blockSize);

    void render(const double*) {
        const double* hann = tables().hanningTable()->data();
        const double* sine = tables().sineTable()->data();
        const double size = static_cast<double>(SharedTables::tableSize);
        // Table positions per sample: one cycle of the sine is one pass through the table, so 440
        // Hz moves 440 / 48000 of its length each sample.
        const double step = opaque(440.0) * size / sampleRate;
        const double spread = opaque(0.5);
        const double hop = sampleRate / opaque(1000.0);
        // Carries the window once across its table in the 4800 samples that a grain lasts.
        const double windowInc = size / 4800.0;
        auto window = [hann](double p) { return bench::maskedAt(hann, tableMask, p); };
        auto source = [sine, size](bench::PlainGrain& g) {
            const double v = bench::maskedAt(sine, tableMask, g.synth);
            g.synth += g.synthInc;
            // At 440 Hz the step is under a hundredth of the table, so one subtraction brings the
            // position back in range. The fmod is for steps of a table length or more, which a
            // single subtraction could not wrap.
            if (g.synth >= size) {
                g.synth -= size;
                if (g.synth >= size) g.synth = std::fmod(g.synth, size);
            }
            return v;
        };
        for (int i = 0; i < blockSize; ++i) {
            if (pool.due()) {
                // Set before a slot is looked for, so the schedule moves on even when the pool is
                // full and this grain is dropped.
                pool.hop = hop;
                if (bench::PlainGrain* g = pool.slot()) {
                    // The pan is drawn only once a slot is found, so a dropped grain takes nothing
                    // from the stream; drawing before the test would shift the pan of later
                    // grains. With a spread of 0.5, a draw of 0.75 gives 0.5 * (1.5 - 1) = 0.25.
                    const auto [l, r] = bench::panGains(std::clamp(spread * (2.0 * random.unit() - 1.0), -1.0, 1.0));
                    *g = bench::PlainGrain{.remaining = 4800, .amp = 0.5, .gainL = l, .gainR = r, .windowInc = windowInc, .synthInc = step};
                    // The grain joins the sounding ones here, after its fields have been set.
                    ++pool.count;
                }
            }
            // The pool adds its grains into these two sums, so they start from zero at every
            // sample.
            double l = 0.0;
            double r = 0.0;
            pool.render(window, source, l, r);
            out[static_cast<std::size_t>(i)] = l;
            right[static_cast<std::size_t>(i)] = r;
        }
    }
};

void BM_SineCloudFull(benchmark::State& state) {
    if (!bench::pulledMatches<FusedSineCloud>(makeSineCloud(), checkedBlocks, 1e-12))
        return state.SkipWithError("the sine cloud does not give its fused loop");
    bench::runPulled(state, makeSineCloud(), warmBlocks);
}
void BM_SineCloudFused(benchmark::State& state) { bench::runFusedBlocks<FusedSineCloud>(state, warmBlocks); }

BENCHMARK(BM_SineCloudFull);
BENCHMARK(BM_SineCloudFused);

// ---- The buffer cloud -----------------------------------------------------------------------

std::shared_ptr<Generator> makeBufferCloud() {
    // In frames, the grains start at 14400 give or take 9600, so between 4800 and 24000. At the
    // highest ratio, 1.15, a grain reads 5520 frames and ends well before frame 48000, so grains
    // live out their full length and the pool stays full.
    return std::make_shared<BufferGrain>(BufferGrain::Parameters{.source = monoRecording(), .position = 0.3, .positionSpread = 0.2,
                                                                 .duration = 0.1, .amp = 0.5, .pitchRatio = 1.0,
                                                                 .pitchDispersion = 0.15, .density = 1000.0, .seed = seed});
}

struct FusedBufferCloud {
    bench::PlainPool pool;
    BrellinRandom random{seed};
    std::vector<double> out = std::vector<double>(blockSize);
    std::vector<double> right = std::vector<double>(blockSize);

    void render(const double*) {
        const double* hann = tables().hanningTable()->data();
        const double* samples = monoRecording()->data();
        const double frames = static_cast<double>(monoRecording()->count());
        const double positionFrames = opaque(0.3) * frames;
        const double spreadFrames = opaque(0.2) * frames;
        const double ratio = opaque(1.0);
        const double dispersion = opaque(0.15);
        const double hop = sampleRate / opaque(1000.0);
        const double windowInc = static_cast<double>(SharedTables::tableSize) / 4800.0;
        // The grains of this cloud are not panned, so the centre gains are worked out once a block
        // and shared by them.
        const auto [gainL, gainR] = bench::panGains(0.0);
        auto window = [hann](double p) { return bench::maskedAt(hann, tableMask, p); };
        // The last frame has no right-hand neighbour. The interpolation below uses the frame
        // itself again there instead of reading past the end of the buffer.
        const auto last = static_cast<std::int64_t>(frames) - 1;
        auto source = [samples, frames, last](bench::PlainGrain& g) {
            // The cast truncates, which equals rounding down only because the phase is never
            // negative here: it starts clamped to zero or more, and a grain that leaves the range
            // is ended.
            const auto k = static_cast<std::int64_t>(g.phase);
            const double a = samples[k];
            const double v = a + (samples[k < last ? k + 1 : last] - a) * (g.phase - static_cast<double>(k));
            g.phase += g.inc;
            // Written as a negated range test so that a NaN phase ends the grain too. The phase
            // must not be used for another read after this, since samples[k] has no bounds check.
            if (!(g.phase >= 0.0 && g.phase < frames)) g.remaining = 1;
            return v;
        };
        for (int i = 0; i < blockSize; ++i) {
            if (pool.due()) {
                pool.hop = hop;
                if (bench::PlainGrain* g = pool.slot()) {
                    // The first draw places the grain and the second detunes it. Draws of 0.75 and
                    // 0.25 give a start of 14400 + 9600 * 0.5 = 19200 and a ratio of 1 - 0.15 *
                    // 0.5 = 0.925.
                    const double u1 = random.unit();
                    const double u2 = random.unit();
                    // These two draws are thrown away, but they keep the count at four a grain.
                    // Leaving them out would shift the start and ratio of every later grain, and
                    // the comparison would fail.
                    random.unit();
                    random.unit();
                    *g = bench::PlainGrain{.phase = std::clamp(positionFrames + spreadFrames * (2.0 * u1 - 1.0), 0.0, frames - 1.0),
                                           .inc = ratio + dispersion * (2.0 * u2 - 1.0),
                                           .remaining = 4800, .amp = 0.5, .gainL = gainL, .gainR = gainR, .windowInc = windowInc};
                    ++pool.count;
                }
            }
            double l = 0.0;
            double r = 0.0;
            pool.render(window, source, l, r);
            out[static_cast<std::size_t>(i)] = l;
            right[static_cast<std::size_t>(i)] = r;
        }
    }
};

void BM_BufferCloudFull(benchmark::State& state) {
    if (!bench::pulledMatches<FusedBufferCloud>(makeBufferCloud(), checkedBlocks, 1e-12))
        return state.SkipWithError("the buffer cloud does not give its fused loop");
    bench::runPulled(state, makeBufferCloud(), warmBlocks);
}
void BM_BufferCloudFused(benchmark::State& state) { bench::runFusedBlocks<FusedBufferCloud>(state, warmBlocks); }

BENCHMARK(BM_BufferCloudFull);
BENCHMARK(BM_BufferCloudFused);

// ---- The time stretch --------------------------------------------------------------------

std::shared_ptr<Generator> makeStretch() {
    // The position is held at 0.4 here, so the grains keep reading around the same place in the
    // recording. The peer comparison further down moves it instead.
    return std::make_shared<TimeStretch::Audio>(TimeStretch::Parameters{.source = stereoRecording(), .position = 0.4, .pitchRatio = 1.0,
                                                                        .overlap = 8, .positionDispersion = 0.05,
                                                                        .pitchDispersion = 0.1, .seed = seed, .windowSize = 0.1});
}

struct FusedStretch {
    // Each channel schedules its own grains, so at one instant the two can sound different
    // positions and ratios.
    std::array<bench::PlainPool, 2> pools;
    // One stream serves both channels. Channel 0 takes its draws for the whole block before
    // channel 1 takes any, so swapping the channel and sample loops would hand the draws to
    // different grains.
    BrellinRandom random{seed};
    std::vector<double> out = std::vector<double>(blockSize);
    std::vector<double> right = std::vector<double>(blockSize);

    void render(const double*) {
        const double* hann = tables().hanningTable()->data();
        const double* samples = stereoRecording()->data();
        const double frames = static_cast<double>(stereoRecording()->count());
        const double position = opaque(0.4);
        const double positionDispersion = opaque(0.05);
        const double ratio = opaque(1.0);
        const double dispersion = opaque(0.1);
        const double windowInc = static_cast<double>(SharedTables::tableSize) / 4800.0;
        auto window = [hann](double p) { return bench::maskedAt(hann, tableMask, p); };
        for (int c = 0; c < 2; ++c) {
            bench::PlainPool& pool = pools[static_cast<std::size_t>(c)];
            double* channel = c == 0 ? out.data() : right.data();
            const auto last = static_cast<std::int64_t>(frames) - 1;
            auto source = [samples, frames, last, c](bench::PlainGrain& g) {
                const auto k = static_cast<std::int64_t>(g.phase);
                // The frames are interleaved in pairs: frame 10 of channel 1 is at index 21.
                const double a = samples[k * 2 + c];
                const double v = a + (samples[(k < last ? k + 1 : last) * 2 + c] - a) * (g.phase - static_cast<double>(k));
                g.phase += g.inc;
                if (!(g.phase >= 0.0 && g.phase < frames)) g.remaining = 1;
                return v;
            };
            for (int i = 0; i < blockSize; ++i) {
                if (pool.due()) {
                    // Two draws are spent on every grain that falls due, before a slot is looked
                    // for, and two more only if there is one. Both the number and the place of the
                    // draws matter for staying in step with the generator.
                    random.unit();
                    random.unit();
                    // The window of 4800 samples divided by the overlap of 8.
                    pool.hop = 600.0;
                    if (bench::PlainGrain* g = pool.slot()) {
                        // The position is a fraction of the recording, scaled by frames - 1 so
                        // that 1.0 lands on the last frame. A draw of 0.75 gives 0.4 + 0.05 * 0.5
                        // = 0.425, which is about frame 20399.6.
                        const double u3 = random.unit();
                        const double u4 = random.unit();
                        *g = bench::PlainGrain{
                            .phase = std::clamp(position + positionDispersion * (2.0 * u3 - 1.0), 0.0, 1.0) * (frames - 1.0),
                            .inc = ratio + dispersion * (2.0 * u4 - 1.0), .remaining = 4800, .amp = 1.0, .gainL = 1.0,
                            .gainR = 0.0, .windowInc = windowInc};
                        ++pool.count;
                    }
                }
                double y = 0.0;
                // The pool always fills two sums. A grain here belongs to one channel and has a
                // right gain of zero, so the second sum is dropped.
                double unused = 0.0;
                pool.render(window, source, y, unused);
                channel[i] = y;
            }
        }
    }
};

void BM_TimeStretchStereo(benchmark::State& state) {
    if (!bench::pulledMatches<FusedStretch>(makeStretch(), checkedBlocks, 1e-12))
        return state.SkipWithError("the time stretch does not give its fused loop");
    bench::runPulled(state, makeStretch(), warmBlocks);
}
void BM_TimeStretchFused(benchmark::State& state) { bench::runFusedBlocks<FusedStretch>(state, warmBlocks); }

BENCHMARK(BM_TimeStretchStereo);
BENCHMARK(BM_TimeStretchFused);

// ---- The granular pitch shifter -------------------------------------------------------------

constexpr std::int64_t shifterCapture = 100000;

std::shared_ptr<Generator> makeShifter() {
    // The input has to be the signal that TestLoopCursor hands to the fused loop block by block,
    // since the two are compared sample for sample.
    return std::make_shared<TuneablePitchShift::Audio>(TuneablePitchShift::Parameters{
        .input = bench::testLoopBlocksSource(), .pitchRatio = 1.5, .overlap = 4, .pitchDispersion = 0.02, .timeDispersion = 0.001,
        .captureSize = shifterCapture, .seed = seed, .windowSize = 0.1});
}

struct FusedShifter {
    bench::PlainPool pool;
    BrellinRandom random{seed};
    // Starts silent, so grains that reach back before the first input read zeros.
    std::vector<double> ring = std::vector<double>(static_cast<std::size_t>(shifterCapture), 0.0);
    // Where the next input sample goes, which makes head - 1 the newest one.
    std::int64_t head = 0;
    std::vector<double> out = std::vector<double>(blockSize);

    void render(const double* in) {
        const double ratio = opaque(1.5);
        const double dispersion = opaque(0.02);
        const double spread = sampleRate * opaque(0.001);
        const double sizeF = static_cast<double>(shifterCapture);
        double* r = ring.data();
        // A triangle over positions 0 to 2. The grain moves 2 / 4800 a sample, so the gain is 0.5
        // at sample 1200, 1 at sample 2400 and back to 0.5 at sample 3600.
        auto window = [](double p) { return 1.0 - std::fabs(p - 1.0); };
        auto source = [r, sizeF](bench::PlainGrain& g) {
            const auto k = static_cast<std::int64_t>(g.phase);
            const double a = r[k];
            // The right-hand neighbour of the last cell is cell 0. The length of 100000 is not a
            // power of two, so the wrap is a comparison and not a mask.
            const double v = a + (r[k + 1 == shifterCapture ? 0 : k + 1] - a) * (g.phase - static_cast<double>(k));
            double phase = g.phase + g.inc;
            // One subtraction is enough, because the ratio is clamped to at most 4 and the ring is
            // far longer than that.
            if (phase >= sizeF) phase -= sizeF;
            g.phase = phase;
            return v;
        };
        for (int i = 0; i < blockSize; ++i) {
            // The input is written before the grains read, so a grain started at this sample
            // already counts it as past. A NaN or infinity is stored as zero; otherwise it would
            // stay in the ring for 100000 samples and spoil each grain that crossed it.
            r[head] = std::isfinite(in[i]) ? in[i] : 0.0;
            if (++head == shifterCapture) head = 0;
            if (pool.due()) {
                // Both draws are taken before a slot is looked for, because the first sets the
                // hop, which is needed even when no grain starts.
                const double u1 = random.unit();
                const double u2 = random.unit();
                // The base hop is 4800 / 4 = 1200 samples and the spread is 48, so a draw of 0.75
                // gives 1224. The floor of 1 keeps the schedule moving forward however wide the
                // spread is.
                pool.hop = std::max(1200.0 + spread * (2.0 * u1 - 1.0), 1.0);
                if (bench::PlainGrain* g = pool.slot()) {
                    const double grainRatio = std::clamp(ratio + dispersion * (2.0 * u2 - 1.0), 0.25, 4.0);
                    // Starts far enough back that the reader cannot overtake the writer. At a
                    // ratio of 1.5 the grain begins 7200 frames behind and reads 7200 while 4800
                    // are written, so it ends 4800 behind. At 1 or below it begins 4800 behind and
                    // does not gain on the writer.
                    double phase = static_cast<double>(head) - std::max(4800.0, grainRatio * 4800.0);
                    // The reach back is at most 4 * 4800 = 19200 frames, less than the ring, so
                    // one addition is enough. With the head at 1000 and 7200 frames back, -6200
                    // becomes 93800.
                    if (phase < 0.0) phase += sizeF;
                    *g = bench::PlainGrain{.phase = phase, .inc = grainRatio, .remaining = 4800, .amp = 1.0, .gainL = 1.0,
                                           .gainR = 0.0, .windowInc = 2.0 / 4800.0};
                    ++pool.count;
                }
            }
            double y = 0.0;
            double unused = 0.0;
            pool.render(window, source, y, unused);
            out[static_cast<std::size_t>(i)] = y;
        }
    }
};

void BM_TuneablePitchShiftFull(benchmark::State& state) {
    if (!bench::pulledMatches<FusedShifter>(makeShifter(), checkedBlocks, 1e-12))
        return state.SkipWithError("the pitch shifter does not give its fused loop");
    bench::runPulled(state, makeShifter(), warmBlocks);
}
void BM_TuneablePitchShiftFused(benchmark::State& state) { bench::runFusedBlocks<FusedShifter>(state, warmBlocks); }

BENCHMARK(BM_TuneablePitchShiftFull);
BENCHMARK(BM_TuneablePitchShiftFused);

// ---- The peer -------------------------------------------------------------------------------

/// Ten seconds: the test loop five times over.
const std::vector<float>& tenSeconds() {
    static const std::vector<float> signal = [] {
        std::vector<float> s;
        for (int pass = 0; pass < 5; ++pass)
            for (const double x : bench::testLoop().samples()) s.push_back(static_cast<float>(x));
        // Fixes the length at exactly 480000 frames: a longer signal is cut and a shorter one
        // padded with silence. The figures per second of output rely on it.
        s.resize(480000, 0.0f);
        return s;
    }();
    return signal;
}

/// The 10 s recording stretched to 20 s: the position moved once a block.
std::vector<float> ourStretch(const std::vector<float>& recording) {
    // The engine works in doubles and the shared recording is in floats, so it is copied into a
    // buffer of its own. This happens on each call and is timed along with the stretch.
    auto source = std::make_shared<BrellinBuffer>(static_cast<std::int64_t>(recording.size()), 1);
    double* data = source->recordingData();
    std::copy(recording.begin(), recording.end(), data);
    auto position = std::make_shared<ParameterNode>(0.0);
    bench::GeneratorPuller puller(std::make_shared<TimeStretch::Audio>(
        TimeStretch::Parameters{.source = source, .position = position, .overlap = 4, .seed = seed, .windowSize = 0.1}));
    // Twice the input: 960000 / 512 = 1875 blocks.
    const int blocks = static_cast<int>(2 * recording.size() / blockSize);
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(blocks) * blockSize);
    for (int b = 0; b < blocks; ++b) {
        // Set before the pull, so that this block's grains see it. It runs from 0 to 1874 / 1875
        // in even steps, which crosses the recording once in twice its length and so stretches it
        // by 2.
        position->setValue(static_cast<double>(b) / blocks);
        const BlockResult r = puller.next();
        for (int i = 0; i < blockSize; ++i) out.push_back(static_cast<float>(r.channel(0)[i]));
    }
    return out;
}

/// A 440 Hz sine at -12 dBFS, running on from block to block.
class SineFeed final : public AudioGenerator {
public:
    SineFeed() : AudioGenerator(1) {}
    BlockResult computeSamples(const SynthGraph& graph, int count) override {
        checkCount(count);
        double* out = _result.channel(0);
        // _n is not reset between blocks. A block holds about 4.69 cycles of 440 Hz, so restarting
        // from zero would put a jump at every block boundary.
        for (int i = 0; i < count; ++i, ++_n)
            out[i] = 0.25118864315095801 * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(_n) / sampleRate);
        return finish(graph, count);
    }

private:
    std::int64_t _n = 0;
};

/// `seconds` of the sine shifted up an octave by our shifter.
std::vector<float> ourShift(double seconds) {
    bench::GeneratorPuller puller(std::make_shared<TuneablePitchShift::Audio>(TuneablePitchShift::Parameters{
        .input = std::make_shared<SineFeed>(), .pitchRatio = 2.0, .overlap = 4, .captureSize = 1 << 17, .seed = seed, .windowSize = 0.1}));
    // Only whole blocks are rendered: 3 s gives 281 blocks, or 143872 samples.
    const int blocks = static_cast<int>(seconds * sampleRate / blockSize);
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(blocks) * blockSize);
    for (int b = 0; b < blocks; ++b) {
        const BlockResult r = puller.next();
        for (int i = 0; i < blockSize; ++i) out.push_back(static_cast<float>(r.channel(0)[i]));
    }
    return out;
}

void BM_OursStretchTenSeconds(benchmark::State& state) {
    // Each iteration builds the engine and the generator anew, so the setup is part of the time.
    // The peer's benchmarks create their stretcher inside the loop too, which keeps the two sides
    // alike.
    for (auto _ : state) benchmark::DoNotOptimize(ourStretch(tenSeconds()).back());
    state.counters["output_s"] = 20.0;
}
BENCHMARK(BM_OursStretchTenSeconds)->Unit(benchmark::kMillisecond);

#if FUZZMOOR_HAVE_RUBBERBAND
/// The recording stretched by 2 offline with the faster engine.
std::vector<float> rubberBandStretch(const std::vector<float>& recording) {
    // The last two arguments are the time ratio and the pitch scale: twice as long, at the same
    // pitch.
    RubberBand::RubberBandStretcher stretcher(static_cast<std::size_t>(sampleRate), 1,
                                              RubberBand::RubberBandStretcher::OptionProcessOffline |
                                                  RubberBand::RubberBandStretcher::OptionEngineFaster,
                                              2.0, 1.0);
    const float* in[1] = {recording.data()};
    // Offline mode wants to see the whole input before any of it is processed, so this pass has to
    // come first; it counts towards the peer's time.
    stretcher.study(in, recording.size(), true);
    std::vector<float> out;
    std::vector<float> scratch(8192);
    for (std::size_t at = 0; at < recording.size(); at += 4096) {
        const std::size_t n = std::min<std::size_t>(4096, recording.size() - at);
        const float* chunk[1] = {recording.data() + at};
        // The last argument marks the final chunk. 480000 samples make 117 chunks of 4096 and one
        // of 768, and only that last one sets it, which lets the stretcher release its tail.
        stretcher.process(chunk, n, at + n == recording.size());
        // Drains the output after each chunk. available() gives 0 when more input is needed and -1
        // once everything has been read, and testing for more than 0 stops on both.
        for (int available = stretcher.available(); available > 0; available = stretcher.available()) {
            float* channel[1] = {scratch.data()};
            // Takes at most what scratch holds. The loop comes back for the rest, and got says how
            // many samples were really delivered.
            const std::size_t got = stretcher.retrieve(channel, std::min<std::size_t>(static_cast<std::size_t>(available), scratch.size()));
            out.insert(out.end(), scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(got));
        }
    }
    return out;
}

/// `seconds` of the sine shifted by 2 in real time, 512 samples a call.
std::vector<float> rubberBandShift(double seconds) {
    // The time ratio stays at 1 and the pitch scale is 2. Real-time mode has no study pass, so the
    // audio goes straight to process.
    RubberBand::RubberBandStretcher stretcher(static_cast<std::size_t>(sampleRate), 1,
                                              RubberBand::RubberBandStretcher::OptionProcessRealTime |
                                                  RubberBand::RubberBandStretcher::OptionEngineFaster,
                                              1.0, 2.0);
    // Declares the largest call in advance; the loop below never passes more than this.
    stretcher.setMaxProcessSize(blockSize);
    std::vector<float> in(blockSize);
    std::vector<float> out;
    std::vector<float> scratch(8 * blockSize);
    const int blocks = static_cast<int>(seconds * sampleRate / blockSize);
    for (int b = 0; b < blocks; ++b) {
        // The same sine as SineFeed, its phase taken from the running sample index so that it is
        // continuous over the blocks and both shifters get equal input.
        for (int i = 0; i < blockSize; ++i)
            in[static_cast<std::size_t>(i)] = static_cast<float>(
                0.25118864315095801 * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(b * blockSize + i) / sampleRate));
        const float* channels[1] = {in.data()};
        // The final flag stays false, as in a stream that goes on, so the stretcher is not asked
        // to flush what it still holds at the end.
        stretcher.process(channels, blockSize, false);
        for (int available = stretcher.available(); available > 0; available = stretcher.available()) {
            float* channel[1] = {scratch.data()};
            const std::size_t got = stretcher.retrieve(channel, std::min<std::size_t>(static_cast<std::size_t>(available), scratch.size()));
            out.insert(out.end(), scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(got));
        }
    }
    return out;
}

void BM_RubberBandStretchTenSeconds(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(rubberBandStretch(tenSeconds()).back());
    state.counters["output_s"] = 20.0;
}
BENCHMARK(BM_RubberBandStretchTenSeconds)->Unit(benchmark::kMillisecond);

void BM_RubberBandShiftTenSeconds(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(rubberBandShift(10.0).back());
    state.counters["output_s"] = 10.0;
}
BENCHMARK(BM_RubberBandShiftTenSeconds)->Unit(benchmark::kMillisecond);
#endif

// Registered outside the conditional section, so our own figure is there whether or not the
// library is.
void BM_OursShiftTenSeconds(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ourShift(10.0).back());
    state.counters["output_s"] = 10.0;
}
BENCHMARK(BM_OursShiftTenSeconds)->Unit(benchmark::kMillisecond);

/// Cents from 880 Hz of the strongest line of `out` from 1 s on.
double centsOff(const std::vector<float>& out) {
    // Skips the first second so that the start-up is left out, then looks at 65536 samples between
    // 704 and 1100 Hz. The input must therefore hold at least 113536 samples, which the 3 s passed
    // by printPeer do.
    const double hz = bench::strongestLine(out, 48000, 1 << 16, 880.0 * 0.8, 880.0 * 1.25, sampleRate);
    // 100 cents make a semitone and the sign gives the direction: 881 Hz comes out at about +1.97.
    return 1200.0 * std::log2(hz / 880.0);
}

void printPeer(const bench::MedianReporter& r) {
    const auto perSecond = [&r](const char* name, double seconds) {
        // The lookup is empty when there is no result under that name, and -1 is printed in place
        // of a time. Otherwise 40e6 ns for 20 s of output gives 2 ms per second.
        const std::optional<double> ns = r.cpu(name);
        return ns ? *ns / seconds / 1e6 : -1.0;
    };
    // The names must match the registered functions exactly, and the seconds must be the output
    // that one iteration makes: 20 for the stretches, 10 for the shifts.
    std::printf("CPU per second of output, ms: stretch by 2, ours %.2f", perSecond("BM_OursStretchTenSeconds", 20.0));
#if FUZZMOOR_HAVE_RUBBERBAND
    std::printf(", Rubber Band (offline, faster) %.2f", perSecond("BM_RubberBandStretchTenSeconds", 20.0));
#endif
    std::printf("; shift by 2, ours %.2f", perSecond("BM_OursShiftTenSeconds", 10.0));
#if FUZZMOOR_HAVE_RUBBERBAND
    std::printf(", Rubber Band (real time, faster) %.2f", perSecond("BM_RubberBandShiftTenSeconds", 10.0));
#endif
    // Renders 3 s again just for this measurement, after the benchmarks have finished, so none of
    // it enters the timings.
    std::printf("\nPitch error of the strongest line on a 440 Hz sine shifted by 2, cents: ours %+.2f", centsOff(ourShift(3.0)));
#if FUZZMOOR_HAVE_RUBBERBAND
    std::printf(", Rubber Band %+.2f", centsOff(rubberBandShift(3.0)));
#else
    std::printf(" (the Rubber Band library was not found at configure time)");
#endif
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    // The callback receives the reporter with the collected results, and the summary is looked up
    // in it by benchmark name. Renaming a benchmark means changing its string here too.
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatioWithRange("FormantGrain, 64 grains / fused loop", "BM_FormantVoiceFull", "BM_FormantVoiceFused", "at most 1.3");
        // No aim is passed for this one: it shows how much of the voice's cost is the sines alone.
        r.printRatioWithRange("FormantGrain, 64 grains / 128 sines a sample", "BM_FormantVoiceFull", "BM_SineThroughput");
        // The time is in nanoseconds, and a block lasts 512 / 48000 s = 10666.7 us. A median of
        // 1066670 ns would print as 1066.7 us and 10 %. Without a result the line is left out.
        if (const auto ns = r.cpu("BM_FormantVoiceFull"))
            std::printf("FormantGrain, 64 grains: %.1f us a block, %.2f %% of 10.67 ms\n", *ns / 1e3, *ns / 1e3 / 10666.7 * 100.0);
        r.printRatioWithRange("SineGrain, 64 grains / fused loop", "BM_SineCloudFull", "BM_SineCloudFused", "at most 1.3");
        r.printRatioWithRange("BufferGrain, 64 grains / fused loop", "BM_BufferCloudFull", "BM_BufferCloudFused", "at most 1.3");
        r.printRatioWithRange("TimeStretch, stereo, overlap 8 / fused loop", "BM_TimeStretchStereo", "BM_TimeStretchFused",
                              "at most 1.3");
        r.printRatioWithRange("TuneablePitchShift, overlap 4 / fused loop", "BM_TuneablePitchShiftFull", "BM_TuneablePitchShiftFused",
                              "at most 1.3");
        printPeer(r);
    });
}

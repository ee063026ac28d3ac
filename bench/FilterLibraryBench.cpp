// What the filter library's generators cost over the arithmetic they stand
// for: each one over 512-frame blocks of noise (48 kHz, warm state, constant
// parameters), against a hand-fused loop of the same operations over the same
// block, its state in locals:
//   - MoogLadder.Audio: two ladder steps of eight tanh each per sample between
//     the half-band resamplers (the plain resampler sums of HalfbandLoops.h);
//   - ResonatorBank.Audio with 8, 32 and 128 resonators: the coefficients from
//     the partials and the per-sample update over contiguous arrays;
//   - CombFilter.Audio with a cubic read at a constant delay, and
//     AllpassFilter.Audio with the plain read;
//   - FrequencyShifter.Audio: the transformer's eight sections, one sine and
//     one cosine per sample;
//   - Waveshaper.Audio over a 1024-entry table.
//
// Closing note: the ladder should take at most 1.2x its loop (tanh dominates),
// the others at most 1.3x. Run with --benchmark_repetitions=15
// --benchmark_enable_random_interleaving for medians and ranges.
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Generators/Delays/AllpassFilter.h"
#include "BrellinSynth/Generators/Delays/CombFilter.h"
#include "BrellinSynth/Generators/Filters/HalfBandResamplers.h"
#include "BrellinSynth/Generators/Filters/Hilbert.h"
#include "BrellinSynth/Generators/Filters/MoogLadder.h"
#include "BrellinSynth/Generators/Filters/ResonatorBank.h"
#include "BrellinSynth/Generators/Modulation/FrequencyShifter.h"
#include "BrellinSynth/Generators/Shaping/Waveshaper.h"
#include "bench/BenchSupport.h"
#include "bench/FixedBlock.h"
#include "bench/HalfbandLoops.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

using namespace brellin;

namespace {

// Times generators and hand-written loops in pairs, then prints the cost of each generator over
// its loop. The generator side builds a node with fixed parameters and hands it to pullBlocks,
// which draws one block per iteration; the loop side recomputes any coefficients once per block,
// runs its samples and ends in keep. Both sides start from bench::noiseBlock() and share the
// constants and the bankPartials and curve builders, so a changed setting must reach both or the
// ratio compares different work. Filter state is created outside the timed loops and carries on
// from block to block. main finds the pairs by their registered names.
constexpr int blockSize = bench::applicationBlockSize;
constexpr double sampleRate = bench::applicationSampleRate;

/// Pulls `generator` one block per iteration on a fresh engine.
void pullBlocks(benchmark::State& state, const std::shared_ptr<Generator>& generator) {
    // Engine, graph and generator are set up before the timed loop, so their construction is not
    // measured and the generator keeps its state between iterations.
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    const SynthGraph graph(engine.get(), 0, blockSize);
    for (auto _ : state) {
        // Comes before the pull in every iteration, so each block is asked for after a fresh
        // advance of the engine.
        engine->advanceSegmentSerial();
        const BlockResult out = generator->calculatedSamples(graph, blockSize);
        benchmark::DoNotOptimize(out.channel(0)[blockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

// Scales a copy of the noise while the node is being built, so on the generator side the
// multiplication stays outside the timing.
std::shared_ptr<bench::FixedBlock> noise(double scale = 1.0) {
    std::vector<double> block = bench::noiseBlock();
    for (double& x : block) x *= scale;
    return std::make_shared<bench::FixedBlock>(block);
}

/// Ends a fused loop's iteration the way the generators' blocks end.
void keep(std::vector<double>& out) {
    // The loops never read their output again, so without these two calls the compiler could drop
    // the stores and the arithmetic behind them. The first lets the buffer's address escape, the
    // second makes its contents count as read.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
}

// ---- Ladder --------------------------------------------------------------------

constexpr double ladderCutoff = 1200.0;
constexpr double ladderResonance = 0.9;

void BM_MoogLadder(benchmark::State& state) {
    pullBlocks(state, std::make_shared<MoogLadder::Audio>(
                          MoogLadder::Parameters{.input = noise(0.5), .freq = ladderCutoff, .resonance = ladderResonance}));
}
BENCHMARK(BM_MoogLadder);

void BM_LadderLoop(benchmark::State& state) {
    const std::vector<double> in = bench::noiseBlock();
    std::vector<double> out(blockSize);
    // The half-band coefficients are fetched once, outside the timing; only the resampling with
    // them is measured.
    const HalfbandCoefficients coefs = halfbandCoefficients();
    const double* c = coefs.data();
    bench::PlainUp up;
    bench::PlainDown down;
    double y1 = 0, y2 = 0, y3 = 0, y4 = 0;
    // Volatile makes the compiler read the value anew for every block. With a plain constant it
    // could fold the exp below or move it out of the timed loop.
    volatile double cutoffSource = ladderCutoff;
    volatile double resonanceSource = ladderResonance;
    for (auto _ : state) {
        // The rate is doubled because step runs twice per input sample. At 1200 Hz and 48 kHz the
        // exponent is -0.0785, so g is about 0.0755; the cap keeps g below 1 for very high
        // cutoffs.
        const double g = std::min(1.0 - std::exp(-2.0 * 3.141592653589793 * cutoffSource / (2.0 * sampleRate)), 0.999);
        const double k = 4.0 * resonanceSource;
        auto step = [&](double s) {
            // y4 still holds the previous step's output here, which closes the feedback path with
            // a delay of one step. With k = 3.6 the argument comes to 2.8 * s - 3.6 * y4, so the
            // 0.5 * s term raises the input's share as the resonance grows.
            const double u = std::tanh(s - k * (y4 - 0.5 * s));
            const double t1 = std::tanh(y1);
            // Each stage moves towards the tanh of the stage before it, taken after that stage's
            // update, and away from the tanh of its own old value. So t1 has to be read before
            // this line and n1 after it; swapping them changes the filter.
            y1 += g * (u - t1);
            const double n1 = std::tanh(y1);
            const double t2 = std::tanh(y2);
            y2 += g * (n1 - t2);
            const double n2 = std::tanh(y2);
            const double t3 = std::tanh(y3);
            y3 += g * (n2 - t3);
            const double n3 = std::tanh(y3);
            y4 += g * (n3 - std::tanh(y4));
            // Sets vanishing state to exact zero so that a decaying tail cannot reach denormal
            // numbers, which are slow on many processors. It runs after all four updates, so the
            // tanh values of this step are unaffected.
            y1 = std::fabs(y1) < 1e-30 ? 0.0 : y1;
            y2 = std::fabs(y2) < 1e-30 ? 0.0 : y2;
            y3 = std::fabs(y3) < 1e-30 ? 0.0 : y3;
            y4 = std::fabs(y4) < 1e-30 ? 0.0 : y4;
            return y4;
        };
        for (int i = 0; i < blockSize; ++i) {
            double s0, s1;
            // Applies the 0.5 that the generator's input gets from noise(0.5), then turns one
            // sample into the two that step consumes.
            up.run(c, 0.5 * in[static_cast<std::size_t>(i)], s0, s1);
            // step changes y1 to y4, so s0 must go through before s1. Written as two arguments of
            // down.run, the calls would have no guaranteed order.
            const double o0 = step(s0);
            const double o1 = step(s1);
            out[static_cast<std::size_t>(i)] = down.run(c, o0, o1);
        }
        keep(out);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_LadderLoop);

// ---- Resonator bank ------------------------------------------------------------

std::shared_ptr<BrellinBuffer> bankPartials(int size) {
    // BM_BankLoop reads this storage directly as frames[3 * j] to frames[3 * j + 2], taking them
    // as frequency, decay time and amplitude. The channel count and order must therefore stay in
    // step with that loop.
    auto buffer = std::make_shared<BrellinBuffer>(size, 3);
    for (int j = 0; j < size; ++j) {
        // Partials lie 97 Hz apart: the largest bank, with j up to 127, ends at 12419 Hz, below
        // half the sample rate.
        buffer->setValue(100.0 + 97.0 * j, j, ResonatorBank::frequencyChannel);
        buffer->setValue(0.2 + 0.01 * j, j, ResonatorBank::decayTimeChannel);
        buffer->setValue(1.0 / (1 + j), j, ResonatorBank::amplitudeChannel);
    }
    return buffer;
}

void BM_ResonatorBank(benchmark::State& state) {
    pullBlocks(state, std::make_shared<ResonatorBank::Audio>(ResonatorBank::Parameters{
                          .input = noise(), .buffer = bankPartials(static_cast<int>(state.range(0)))}));
}
// The sizes become part of the names, as in BM_ResonatorBank/8. BM_BankLoop and the list in main
// need the same three.
BENCHMARK(BM_ResonatorBank)->Arg(8)->Arg(32)->Arg(128);

void BM_BankLoop(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto partials = bankPartials(n);
    const std::vector<double> in = bench::noiseBlock();
    std::vector<double> out(blockSize);
    std::vector<double> b0(n), na1(n), na2(n), y1(n, 0.0), y2(n, 0.0);
    for (auto _ : state) {
        const double* frames = partials->data();
        for (int j = 0; j < n; ++j) {
            // The floors on frequency and decay time keep the arithmetic defined; a decay time of
            // zero would otherwise divide by zero two lines on.
            const double f = std::max(frames[3 * j], 0.1);
            const double t = std::max(frames[3 * j + 1], 1e-6);
            // Over t * sampleRate samples r multiplies up to 0.001, a fall of 60 dB in t seconds.
            // For the first partial, t = 0.2 gives 9600 samples and r of about 0.99928.
            const double r = std::exp(-6.907755278982137 / (t * sampleRate));
            b0[j] = frames[3 * j + 2] * (1.0 - r);
            // na1 and na2 are the feedback coefficients of a pole pair of radius r at frequency f,
            // stored with the sign that update subtracts.
            na1[j] = -2.0 * r * std::cos(6.283185307179586 * f / sampleRate);
            na2[j] = r * r;
        }
        // __restrict promises that the two histories do not overlap anything else written in the
        // loop, which leaves the compiler free to vectorise the update.
        double* __restrict p1 = y1.data();
        double* __restrict p2 = y2.data();
        double x0 = 0.0;
        // The update and the bank's four interleaved partial sums in one pass.
        auto update = [&](int j) {
            const double y = b0[j] * x0 - na1[j] * p1[j] - na2[j] * p2[j];
            // The older value must be saved before p1 is overwritten. Only the stored history is
            // flushed; the sum receives y as computed.
            p2[j] = p1[j];
            p1[j] = std::fabs(y) < 1e-30 ? 0.0 : y;
            return y;
        };
        for (int i = 0; i < blockSize; ++i) {
            x0 = in[static_cast<std::size_t>(i)];
            double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
            int j = 0;
            // Four separate sums avoid one long chain of dependent additions. Floating-point
            // addition is not associative, so regrouping them would change the last bits of the
            // output. The registered sizes are multiples of four, so the tail loop below runs only
            // if another size is added.
            for (; j + 4 <= n; j += 4) {
                s0 += update(j);
                s1 += update(j + 1);
                s2 += update(j + 2);
                s3 += update(j + 3);
            }
            for (; j < n; ++j) s0 += update(j);
            out[static_cast<std::size_t>(i)] = (s0 + s1) + (s2 + s3);
        }
        keep(out);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_BankLoop)->Arg(8)->Arg(32)->Arg(128);

// ---- Comb and all-pass ---------------------------------------------------------

constexpr double ringDelay = 331.37;  // samples
// In seconds, for a 60 dB fall. Together with the delay of 331.37 samples it gives both ring loops
// a feedback gain of about 0.909.
constexpr double ringDecay = 0.5;
// In seconds: 960 samples at 48 kHz, for which the loops below use rings of 1024, the next power
// of two.
constexpr double ringMaxDelay = 0.02;  // 1024 slots

void BM_CombCubic(benchmark::State& state) {
    pullBlocks(state, std::make_shared<CombFilter::Audio>(CombFilter::Parameters{.input = noise(),
                                                                                .maxDelay = ringMaxDelay,
                                                                                .delay = ringDelay / sampleRate,
                                                                                .decayTime = ringDecay,
                                                                                .sampleRate = sampleRate,
                                                                                .interpolation = DelayInterpolation::cubic}));
}
BENCHMARK(BM_CombCubic);

void BM_CombCubicLoop(benchmark::State& state) {
    const std::vector<double> in = bench::noiseBlock();
    std::vector<double> out(blockSize);
    std::vector<double> ring(1024, 0.0);
    // Wrapping by mask needs a power-of-two ring and also handles indices below zero: with write =
    // 0 and n = 331, -331 & 1023 is slot 693.
    const std::int64_t mask = 1023;
    std::int64_t write = 0;
    volatile double delaySource = ringDelay;
    for (auto _ : state) {
        const double d = delaySource;
        const double g = std::exp(-6.907755278982137 * (d / sampleRate) / ringDecay);
        // Splits 331.37 into n = 331 whole samples and t = 0.37, the position between p1 and p2.
        const auto n = static_cast<std::int64_t>(d);
        const double t = d - static_cast<double>(n);
        // The Catmull-Rom weights of p0 ... p3, once per block.
        const double t2 = t * t, t3 = t2 * t;
        // The weights sum to 1 for any t, so a constant passes unchanged. At t = 0.37 they are
        // about -0.073, 0.734, 0.383 and -0.043.
        const double w0 = 0.5 * (2.0 * t2 - t - t3), w1 = 0.5 * (2.0 - 5.0 * t2 + 3.0 * t3);
        const double w2 = 0.5 * (t + 4.0 * t2 - 3.0 * t3), w3 = 0.5 * (t3 - t2);
        double* r = ring.data();
        for (int i = 0; i < blockSize; ++i) {
            // The four reads lie n - 1 to n + 2 samples back. With n below 2 the first would hit
            // the slot that is only written further down.
            const double yd = w0 * r[(write - n + 1) & mask] + w1 * r[(write - n) & mask] +
                              w2 * r[(write - n - 1) & mask] + w3 * r[(write - n - 2) & mask];
            const double y = in[static_cast<std::size_t>(i)] + g * yd;
            out[static_cast<std::size_t>(i)] = y;
            // The output itself goes into the ring, which makes this a feedback comb. Storing
            // after the read keeps the slot's old value out of the way until it is no longer
            // needed.
            r[write] = std::fabs(y) < 1e-30 ? 0.0 : y;
            write = (write + 1) & mask;
        }
        keep(out);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_CombCubicLoop);

void BM_Allpass(benchmark::State& state) {
    pullBlocks(state, std::make_shared<AllpassFilter::Audio>(AllpassFilter::Parameters{.input = noise(),
                                                                                      .maxDelay = ringMaxDelay,
                                                                                      .delay = ringDelay / sampleRate,
                                                                                      .decayTime = ringDecay,
                                                                                      .sampleRate = sampleRate,
                                                                                      .interpolation = DelayInterpolation::none}));
}
BENCHMARK(BM_Allpass);

void BM_AllpassLoop(benchmark::State& state) {
    const std::vector<double> in = bench::noiseBlock();
    std::vector<double> out(blockSize);
    std::vector<double> inputs(1024, 0.0), outputs(1024, 0.0);
    const std::int64_t mask = 1023;
    std::int64_t write = 0;
    volatile double delaySource = ringDelay;
    for (auto _ : state) {
        const double d = delaySource;
        const double g = std::exp(-6.907755278982137 * (d / sampleRate) / ringDecay);
        // The plain read drops the fraction and uses 331 samples, while g above still follows the
        // full 331.37.
        const auto n = static_cast<std::int64_t>(d);
        double* xr = inputs.data();
        double* yr = outputs.data();
        for (int i = 0; i < blockSize; ++i) {
            const double x = in[static_cast<std::size_t>(i)];
            // One slot index serves both rings, since they share write and advance together. The
            // same g scales the delayed output and, negated, the current input; this match is what
            // keeps the gain equal at all frequencies.
            const double y = g * yr[(write - n) & mask] + xr[(write - n) & mask] - g * x;
            out[static_cast<std::size_t>(i)] = y;
            xr[write] = x;
            yr[write] = std::fabs(y) < 1e-30 ? 0.0 : y;
            write = (write + 1) & mask;
        }
        keep(out);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_AllpassLoop);

// ---- Frequency shifter ---------------------------------------------------------

constexpr double shiftHz = 37.5;

void BM_FrequencyShifter(benchmark::State& state) {
    pullBlocks(state, std::make_shared<FrequencyShifter::Audio>(
                          FrequencyShifter::Parameters{.input = noise(), .shiftHz = shiftHz, .sampleRate = sampleRate}));
}
BENCHMARK(BM_FrequencyShifter);

void BM_ShifterLoop(benchmark::State& state) {
    const std::vector<double> in = bench::noiseBlock();
    std::vector<double> up(blockSize), down(blockSize);
    // Each chain keeps four sections of four values: the last two inputs in q[0] and q[1], the
    // last two outputs in q[2] and q[3].
    std::array<double, 16> a{}, b{};
    double delayed = 0.0;
    double phase = 0.0;
    volatile double shiftSource = shiftHz;
    auto chain = [](double u, double* s, const std::array<double, 4>& c) {
        for (int k = 0; k < 4; ++k) {
            double* q = s + 4 * k;
            // Reads the input and output from two samples back, so it must come before the shifts
            // below. The result then becomes the next section's input through u.
            double y = c[static_cast<std::size_t>(k)] * (u + q[3]) - q[1];
            if (std::fabs(y) < 1e-30) y = 0.0;
            q[1] = q[0];
            q[0] = u;
            q[3] = q[2];
            q[2] = y;
            u = y;
        }
        return u;
    };
    for (auto _ : state) {
        const double step = shiftSource * (6.283185307179586 / sampleRate);
        for (int i = 0; i < blockSize; ++i) {
            const double x = in[static_cast<std::size_t>(i)];
            // The first chain works on the previous sample and the second on the current one.
            // delayed may be replaced only after this call has read it.
            const double re = chain(delayed, a.data(), Hilbert::chainACoefficients);
            delayed = x;
            const double im = chain(x, b.data(), Hilbert::chainBCoefficients);
            // Wrapping to within half a turn of zero stops the phase from growing and losing
            // precision over a long run. At 37.5 Hz a turn takes 1280 samples; the phase advances
            // before use, so the very first sample is already one step in.
            phase = std::remainder(step + phase, 6.283185307179586);
            const double ic = re * std::cos(phase);
            const double qs = im * std::sin(phase);
            // Both sidebands come from the same two products, one as the sum and one as the
            // difference.
            up[static_cast<std::size_t>(i)] = ic + qs;
            down[static_cast<std::size_t>(i)] = ic - qs;
        }
        keep(up);
        keep(down);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_ShifterLoop);

// ---- Waveshaper ----------------------------------------------------------------

constexpr int tableSize = 1024;

std::shared_ptr<BrellinBuffer> curve() {
    auto buffer = std::make_shared<BrellinBuffer>(tableSize, 1);
    // Dividing by tableSize - 1 puts the ends of the curve exactly on entries: i = 0 is tanh(-3)
    // and i = 1023 is tanh(3). The reading loop scales its position by the same 1023.
    for (int i = 0; i < tableSize; ++i) buffer->setValue(std::tanh(3.0 * (2.0 * i / (tableSize - 1) - 1.0)), i);
    return buffer;
}

void BM_Waveshaper(benchmark::State& state) {
    pullBlocks(state, std::make_shared<Waveshaper::Audio>(Waveshaper::Parameters{.table = curve(), .input = noise(1.2)}));
}
BENCHMARK(BM_Waveshaper);

void BM_TableReadLoop(benchmark::State& state) {
    std::vector<double> in = bench::noiseBlock();
    // Scaled before the timing starts, matching noise(1.2) on the generator side.
    for (double& x : in) x *= 1.2;
    std::vector<double> out(blockSize);
    const auto table = curve();
    for (auto _ : state) {
        const double* t = table->data();
        for (int i = 0; i < blockSize; ++i) {
            const double x = in[static_cast<std::size_t>(i)];
            // Clamps to -1 ... 1 and maps that to 0 ... 1. The comparison is ordered so that a NaN
            // fails x < 1.0 and reads the last entry.
            const double u = x < 1.0 ? (x > -1.0 ? x : -1.0) * 0.5 + 0.5 : 1.0;
            const double p = u * (tableSize - 1);
            const auto k = static_cast<std::int64_t>(p);
            const double lo = t[k % tableSize];
            // At the top end p = 1023 and k + 1 would leave the table; the modulo turns it into
            // entry 0, whose weight is then zero. An input of 0 gives p = 511.5, halfway between
            // entries 511 and 512.
            const double hi = t[(k + 1) % tableSize];
            out[static_cast<std::size_t>(i)] = lo + (hi - lo) * (p - static_cast<double>(k));
        }
        keep(out);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_TableReadLoop);

}  // namespace

// The names passed here must match the registered benchmarks letter for letter, including the size
// after the slash for the bank.
int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatioWithRange("MoogLadder.Audio / fused loop", "BM_MoogLadder", "BM_LadderLoop", "at most 1.2");
        // The label is a temporary string whose c_str() stays valid until the call returns, so it
        // must not be kept beyond that.
        for (const char* n : {"8", "32", "128"})
            r.printRatioWithRange((std::string("ResonatorBank.Audio ") + n + " / fused loop").c_str(),
                                  std::string("BM_ResonatorBank/") + n, std::string("BM_BankLoop/") + n, "at most 1.3");
        r.printRatioWithRange("CombFilter.Audio cubic / fused loop", "BM_CombCubic", "BM_CombCubicLoop", "at most 1.3");
        r.printRatioWithRange("AllpassFilter.Audio none / fused loop", "BM_Allpass", "BM_AllpassLoop", "at most 1.3");
        r.printRatioWithRange("FrequencyShifter.Audio / fused loop", "BM_FrequencyShifter", "BM_ShifterLoop",
                              "at most 1.3");
        r.printRatioWithRange("Waveshaper.Audio 1024 / fused loop", "BM_Waveshaper", "BM_TableReadLoop", "at most 1.3");
    });
}

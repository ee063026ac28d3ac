// What the state-variable and envelope filters and the four filter pedals
// cost over the arithmetic they stand for, per 512-frame block at 48 kHz,
// warm, on the board's test loop (PluckedString.h):
//
// - SVFSwept: SVF::Audio, all four responses, its frequency a generator that
//   sweeps a wah's range (a second's rise and fall between 400 and 2200 Hz),
//   Q 3, against SVFTextbook: the two-integrator loop with the same ramp of
//   the coefficient from the block's first frequency to its last, writing
//   the same four responses, without the positivity test, the stability
//   limit or the per-sample flush. Aim: at most 1.2.
// - MutantGraph: the Mutant's wet graph at its defaults (six envelope
//   filters on the live parameter nodes, the arithmetic of their corners,
//   the three selectors), against MutantGraphFused: one loop doing the same
//   arithmetic (six followers, six powers, six sines, six filter steps per
//   sample, the selection) and EnvelopeFilterOne: one envelope filter alone,
//   its parameters constants. Aims: at most 1.3 over the fused loop; over the
//   single filter, reported.
// - <Kind>Node: the engine's processBlock with the pedal added, reading the
//   input bus and writing output bus 0 (the input copy, the block clear, the
//   wet graph and the stage every pedal shares), against <Kind>Fused: the
//   pedal's arithmetic written out as a hand-written loop would do it (the
//   smoothed position and the corner once a block where the graph holds
//   them), in the landed PedalStage loop, with the same input copy and
//   output clear. Aim: at most 1.5, and each node's share of the 10.67 ms a
//   block lasts.
//
// Before timing, each pair must agree on its first blocks (the fused loops
// within float rounding of the bus, the textbook SVF within 1e-12), so the
// two do the same work.
//
// Measured (CPU medians of 15 interleaved repetitions, per-repetition
// ratios in brackets, load average 15 to 19 on 8 cores): SVF 1.12 (1.02 to
// 1.39); Mutant graph 1.07 (0.67 to 1.39) over the fused loop and 6.5 (4.0
// to 8.4) over one filter; nodes over their fused loops Wah 0.39 (0.21 to
// 0.52), Auto-Wah 0.61 (0.46 to 0.82), Volume 0.07 (0.05 to 0.09), Mutant
// 0.90 (0.64 to 1.03) (the stage loop's per-sample sines and cosines
// outweigh the light kinds' graphs), at 0.08, 0.15, 0.01 and 1.09 % of a
// block.
#include "BrellinFuzzmoor/Pedals/Filter/AutoWahPedal.h"
#include "BrellinFuzzmoor/Pedals/Filter/MutantPedal.h"
#include "BrellinFuzzmoor/Pedals/Filter/VolumePedal.h"
#include "BrellinFuzzmoor/Pedals/Filter/WahPedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Generators/Filters/EnvelopeFilter.h"
#include "BrellinSynth/Generators/Filters/SVF.h"
#include "bench/BenchSupport.h"
#include "bench/GeneratorPuller.h"
#include "bench/MedianReporter.h"
#include "bench/PedalNodeBench.h"
#include "bench/PluckedString.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace brellin;
using bench::opaque;

constexpr int blockSize = bench::applicationBlockSize;
constexpr double sampleRate = bench::applicationSampleRate;
constexpr double pi = std::numbers::pi;
constexpr int checkedBlocks = bench::pedalnode::checkedBlocks;
using bench::BM_Fused;
using bench::BM_Node;

double flushed(double v) { return std::fabs(v) < 1e-30 ? 0.0 : v; }

using Puller = bench::GeneratorPuller;

// ---- The state-variable filter ------------------------------------------------

/// A wah's sweep, 400 to 2200 Hz and back over two seconds, block by block.
const std::vector<double>& sweep() {
    static const std::vector<double> samples = [] {
        std::vector<double> s(static_cast<std::size_t>(bench::testLoopBlocks) * blockSize);
        for (std::size_t n = 0; n < s.size(); ++n) {
            const double p = 0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(n) / static_cast<double>(s.size()));
            s[n] = 400.0 * std::pow(5.5, p);
        }
        return s;
    }();
    return samples;
}

const double* sweepBlock(int b) { return sweep().data() + static_cast<std::size_t>(b % bench::testLoopBlocks) * blockSize; }

/// The sweep as a generator input: its blocks handed out in turn, for free.
class SweepBlocks final : public AudioGenerator {
public:
    SweepBlocks() : AudioGenerator(1) {}
    BlockResult computeSamples(const SynthGraph&, int count) override {
        checkCount(count);
        _channel = const_cast<double*>(sweepBlock(_next++));
        return BlockResult{&_channel, 1, blockSize};
    }

private:
    double* _channel = nullptr;
    int _next = 0;
};

constexpr double svfQ = 3.0;

/// The two-integrator loop as a textbook writes it, four responses out.
struct TextbookSVF {
    double low = 0.0;
    double band = 0.0;
    std::array<std::vector<double>, 4> out{std::vector<double>(blockSize), std::vector<double>(blockSize),
                                           std::vector<double>(blockSize), std::vector<double>(blockSize)};

    void render(const double* x, const double* freq) {
        const double k = pi / sampleRate;
        const double start = std::min(2.0 * std::sin(k * freq[0]), 1.0);
        const double end = std::min(2.0 * std::sin(k * freq[blockSize - 1]), 1.0);
        const double step = (end - start) / (blockSize - 1);
        const double d = 1.0 / opaque(svfQ);
        double l = low;
        double b = band;
        double* lp = out[0].data();
        double* hp = out[1].data();
        double* bp = out[2].data();
        double* notch = out[3].data();
        for (int i = 0; i < blockSize; ++i) {
            const double f = start + i * step;
            l += f * b;
            const double h = x[i] - l - d * b;
            b += f * h;
            lp[i] = l;
            hp[i] = h;
            bp[i] = b;
            notch[i] = l + h;
        }
        low = l;
        band = b;
    }
};

std::shared_ptr<SVF::Audio> makeSweptSVF() {
    return std::make_shared<SVF::Audio>(
        SVF::Parameters{.input = bench::testLoopBlocksSource(), .freq = std::make_shared<SweepBlocks>(), .q = svfQ});
}

void BM_SVFSwept(benchmark::State& state) {
    Puller puller(makeSweptSVF());
    TextbookSVF reference;
    int block = 0;
    for (; block < checkedBlocks; ++block) {
        const BlockResult ours = puller.next();
        reference.render(bench::testLoopBlock(block), sweepBlock(block));
        for (int c = 0; c < SVF::channelCount; ++c)
            for (int i = 0; i < blockSize; ++i)
                if (!(std::fabs(ours.channel(c)[i] - reference.out[c][i]) <= 1e-12)) {
                    state.SkipWithError("SVF::Audio does not give the textbook loop's samples");
                    return;
                }
    }
    for (auto _ : state) {
        const BlockResult out = puller.next();
        benchmark::DoNotOptimize(out.channel(2)[blockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void BM_SVFTextbook(benchmark::State& state) {
    TextbookSVF reference;
    int block = 0;
    for (; block < checkedBlocks; ++block) reference.render(bench::testLoopBlock(block), sweepBlock(block));
    for (auto _ : state) {
        reference.render(bench::testLoopBlock(block), sweepBlock(block));
        ++block;
        benchmark::DoNotOptimize(reference.out[2][blockSize - 1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

// ---- The envelope filters ------------------------------------------------------

/// One envelope filter's state, stepped as the generator steps it.
struct PlainEnvelopeFilter {
    double amp = 0.0;
    double low = 0.0;
    double band = 0.0;
};

/// The Mutant's settings as its graph reads them once a block.
struct MutantSettings {
    double sens;
    double q;
    double lo;
    double logRatio;
    double attack;
    double release;
    double modeIndex;
    double directionIndex;

    static MutantSettings of(const fuzzmoor::MutantPedal& pedal) {
        const double lo = opaque(pedal.range.value()) * 260.0 + 120.0;
        const double hi = std::min(std::max(lo * opaque(pedal.sweep.value()), lo), 0.5 * sampleRate);
        return {.sens = std::max(opaque(pedal.sensitivity.value()), 0.0),
                .q = 1.0 / std::max(opaque(pedal.resonance.value()), 1.0),
                .lo = lo,
                .logRatio = std::log(hi / lo),
                .attack = std::exp(-1.0 / (opaque(pedal.attack.value()) * sampleRate)),
                .release = std::exp(-1.0 / (opaque(pedal.release.value()) * sampleRate)),
                .modeIndex = opaque(pedal.mode.value()) + 0.5,
                .directionIndex = opaque(pedal.direction.value()) + 0.5};
    }
};

/// One sample of one filter; `up` and `mode` (0 LP, 1 BP, 2 HP) its choices.
double stepEnvelopeFilter(PlainEnvelopeFilter& s, const MutantSettings& k, bool up, int mode, double x) {
    const double a = std::fabs(x) * k.sens;
    const double c = s.amp < a ? k.attack : k.release;
    s.amp = flushed((1.0 - c) * a + c * s.amp);
    const double e = std::min(std::max(s.amp, 0.0), 1.0);
    const double f = k.lo * std::exp((up ? e : 1.0 - e) * k.logRatio);
    const double coef = std::min(2.0 * std::sin(pi * f / sampleRate), 1.0);
    const double newLow = s.low + coef * s.band;
    const double high = x - newLow - k.q * s.band;
    const double newBand = s.band + coef * high;
    s.low = flushed(newLow);
    s.band = flushed(newBand);
    return mode == 0 ? newLow : (mode == 1 ? newBand : high);
}

int selected(double index, int inputs) {
    const double t = std::trunc(index);
    return t < 0.0 ? 0 : (t > inputs - 1 ? inputs - 1 : static_cast<int>(t));
}

/// The six filters of the Mutant and its selectors, sample by sample.
struct FusedMutant {
    std::array<PlainEnvelopeFilter, 6> filters{};  // down LP, BP, HP, then up LP, BP, HP

    double step(const MutantSettings& k, double x) {
        std::array<double, 6> y;
        for (int f = 0; f < 6; ++f) y[f] = stepEnvelopeFilter(filters[f], k, f >= 3, f % 3, x);
        const int mode = selected(k.modeIndex, 3);
        return y[3 * selected(k.directionIndex, 2) + mode];
    }
};

void BM_MutantGraph(benchmark::State& state) {
    fuzzmoor::MutantPedal pedal(0, 0);
    const ValidGeneratorInput wet = pedal.effect(bench::testLoopBlocksSource());
    Puller puller(wet.generator());
    FusedMutant reference;
    for (int block = 0; block < checkedBlocks; ++block) {
        const BlockResult ours = puller.next();
        const MutantSettings k = MutantSettings::of(pedal);
        const double* x = bench::testLoopBlock(block);
        for (int i = 0; i < blockSize; ++i)
            if (!(std::fabs(ours.channel(0)[i] - reference.step(k, x[i])) <= 1e-12)) {
                state.SkipWithError("the Mutant's graph does not give the fused loop's samples");
                return;
            }
    }
    for (auto _ : state) {
        const BlockResult out = puller.next();
        benchmark::DoNotOptimize(out.channel(0)[blockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void BM_MutantGraphFused(benchmark::State& state) {
    const fuzzmoor::MutantPedal pedal(0, 0);
    FusedMutant reference;
    std::vector<double> out(blockSize);
    bench::TestLoopCursor cursor;
    for (auto _ : state) {
        const MutantSettings k = MutantSettings::of(pedal);
        const double* x = cursor.next();
        for (int i = 0; i < blockSize; ++i) out[i] = reference.step(k, x[i]);
        benchmark::DoNotOptimize(out[blockSize - 1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void BM_EnvelopeFilterOne(benchmark::State& state) {
    bench::runPulled(state, std::make_shared<EnvelopeFilter::Audio>(EnvelopeFilter::Parameters{
        .input = bench::testLoopBlocksSource(),
        .mode = EnvelopeFilterMode::bandpass,
        .direction = EnvelopeFilterSweep::up,
        .sensitivity = 1.5,
        .peak = 4.0,
        .freqLo = 120.0,
        .freqHi = 2400.0,
        .attackTime = 0.008,
        .releaseTime = 0.14}), checkedBlocks);
}

// ---- The pedals on the engine ---------------------------------------------------
// Each kind's wet arithmetic: `type` is its registry name, `begin(in)` reads
// the knobs as the graph reads them once a block (and whatever the block
// needs before its first sample), `wet(i, x)` runs one sample.

/// The smoothing of a Position: one step a block, its 60 dB time 0.02 s.
struct PlainLag {
    double y = 0.0;
    double step(double target) {
        const double c = std::exp(-6.907755278982137 / std::max(1.0, 0.02 * sampleRate / blockSize));
        y = (1.0 - c) * target + c * y;
        return y;
    }
};

/// The band-pass of the two-integrator filter, one coefficient for the block.
struct PlainBandPass {
    double low = 0.0;
    double band = 0.0;
    double step(double x, double f, double d) {
        const double newLow = low + f * band;
        const double high = x - newLow - d * band;
        band = flushed(band + f * high);
        low = flushed(newLow);
        return band;
    }
};

double coefficientOf(double hz) { return std::min(2.0 * std::sin(pi / sampleRate * hz), 1.0); }

struct WahLoop {
    static constexpr const char* type = "Wah";
    const fuzzmoor::WahPedal defaults{0, 0};
    PlainLag lag;
    PlainBandPass filter;
    double f = 0.0;
    double d = 1.0;

    void begin(const float*) {
        const double p = lag.step(opaque(defaults.position.value()));
        f = coefficientOf(std::exp(p * std::log(defaults.freqHi / defaults.freqLo)) * defaults.freqLo);
        d = 1.0 / opaque(defaults.resonance.value());
    }
    double wet(int, double x) { return filter.step(x, f, d); }
};

struct AutoWahLoop {
    static constexpr const char* type = "Auto-Wah";
    const fuzzmoor::AutoWahPedal defaults{0, 0};
    double amp = 0.0;
    PlainBandPass filter;
    double start = 0.0;
    double stepSize = 0.0;
    double d = 1.0;

    /// The corner of a followed level.
    double cornerOf(double level) const {
        const double c = std::min(std::max(level * opaque(defaults.sensitivity.value()), 0.0), 1.0);
        return std::exp(c * std::log(opaque(defaults.range.value()) / defaults.freqLo)) * defaults.freqLo;
    }
    // The follower runs through the block first: the filter's coefficient
    // ramps from the corner of its first sample to that of its last.
    void begin(const float* in) {
        const double ca = std::exp(-1.0 / (defaults.attackTime * sampleRate));
        const double cr = std::exp(-1.0 / (defaults.releaseTime * sampleRate));
        double e = amp;
        double first = 0.0;
        for (int i = 0; i < blockSize; ++i) {
            const double a = std::fabs(static_cast<double>(in[i]));
            const double c = e < a ? ca : cr;
            e = (1.0 - c) * a + c * e;
            if (i == 0) first = e;
        }
        amp = flushed(e);
        start = coefficientOf(cornerOf(first));
        stepSize = (coefficientOf(cornerOf(e)) - start) / (blockSize - 1);
        d = 1.0 / opaque(defaults.resonance.value());
    }
    double wet(int i, double x) { return filter.step(x, start + i * stepSize, d); }
};

struct VolumeLoop {
    static constexpr const char* type = "Volume";
    const fuzzmoor::VolumePedal defaults{0, 0};
    PlainLag lag;
    double g = 0.0;

    void begin(const float*) { g = lag.step(opaque(defaults.position.value())); }
    double wet(int, double x) { return x * g; }
};

struct MutantLoop {
    static constexpr const char* type = "Mutant";
    const fuzzmoor::MutantPedal defaults{0, 0};
    FusedMutant mutant;
    MutantSettings k{};

    void begin(const float*) { k = MutantSettings::of(defaults); }
    double wet(int, double x) { return mutant.step(k, x); }
};

BENCHMARK(BM_SVFSwept);
BENCHMARK(BM_SVFTextbook);
BENCHMARK(BM_MutantGraph);
BENCHMARK(BM_MutantGraphFused);
BENCHMARK(BM_EnvelopeFilterOne);
BENCHMARK(BM_Node<WahLoop>)->Name("BM_WahNode");
BENCHMARK(BM_Fused<WahLoop>)->Name("BM_WahFused");
BENCHMARK(BM_Node<AutoWahLoop>)->Name("BM_AutoWahNode");
BENCHMARK(BM_Fused<AutoWahLoop>)->Name("BM_AutoWahFused");
BENCHMARK(BM_Node<VolumeLoop>)->Name("BM_VolumeNode");
BENCHMARK(BM_Fused<VolumeLoop>)->Name("BM_VolumeFused");
BENCHMARK(BM_Node<MutantLoop>)->Name("BM_MutantNode");
BENCHMARK(BM_Fused<MutantLoop>)->Name("BM_MutantFused");

}  // namespace

int main(int argc, char** argv) {
    return bench::runWithSummary(argc, argv, [](const bench::MedianReporter& r) {
        r.printRatio("SVF::Audio swept / textbook loop", "BM_SVFSwept", "BM_SVFTextbook", "at most 1.2");
        r.printRatio("Mutant graph / fused loop", "BM_MutantGraph", "BM_MutantGraphFused", "at most 1.3");
        r.printRatio("Mutant graph / one envelope filter", "BM_MutantGraph", "BM_EnvelopeFilterOne");
        bench::printNodeRatio(r, "Wah", "Wah", "at most 1.5");
        bench::printNodeRatio(r, "Auto-Wah", "AutoWah", "at most 1.5");
        bench::printNodeRatio(r, "Volume", "Volume", "at most 1.5");
        bench::printNodeRatio(r, "Mutant", "Mutant", "at most 1.5");
    });
}

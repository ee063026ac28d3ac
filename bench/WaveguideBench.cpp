// What the blown and bowed waveguides and the scanned ring cost per 512-frame
// block at 48 kHz, each against a hand-fused loop of the same arithmetic in
// the same program (aim: at most 1.3): the bowed string at 110 Hz (two
// interpolated reads, the loss filter, the bow table, two writes), the
// clarinet at 220 Hz and the flute at 440 Hz (their reads, filter, noise
// draw and table), and the scanned ring of 1024 masses read with the cubic
// (one ring step and 512 scans).
//
//   WaveguideBench --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Generators/PhysicalModels/BowedString.h"
#include "BrellinSynth/Generators/PhysicalModels/Clarinet.h"
#include "BrellinSynth/Generators/PhysicalModels/Flute.h"
#include "BrellinSynth/Generators/PhysicalModels/ScannedSynthesizer.h"
#include "bench/BenchSupport.h"
#include "bench/GeneratorPuller.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

using namespace brellin;

namespace {

constexpr int blockSize = bench::applicationBlockSize;
constexpr double rate = bench::applicationSampleRate;

/// One block per iteration through the engine's pull, after a second of warming.
void pullBlocks(benchmark::State& state, std::shared_ptr<Generator> g) { bench::runPulled(state, std::move(g), 94); }

/// A line as the fused loops read it: linear interpolation behind the write
/// head, the head and the data in locals.
struct FusedLine {
    std::vector<double> samples;
    explicit FusedLine(std::int64_t length) : samples(static_cast<std::size_t>(length), 0.0) {}
};

struct FusedCursor {
    double* data;
    std::int64_t length;
    std::int64_t w;
    explicit FusedCursor(FusedLine& line)
        : data(line.samples.data()), length(static_cast<std::int64_t>(line.samples.size())), w(0) {}
    double read(std::int64_t n, double f) const {
        std::int64_t a = w - n;
        if (a < 0) a += length;
        const std::int64_t b = a == 0 ? length - 1 : a - 1;
        return (1.0 - f) * data[a] + f * data[b];
    }
    void write(double x) {
        x = std::isnan(x) ? 0.0 : std::min(1000.0, std::max(-1000.0, x));
        data[w] = std::fabs(x) < 1e-30 ? 0.0 : x;
        if (++w == length) w = 0;
    }
};

double flushed(double x) { return std::fabs(x) < 1e-30 ? 0.0 : x; }

void BM_BowedString(benchmark::State& state) {
    pullBlocks(state, std::make_shared<BowedString::Audio>(BowedString::Parameters{.freq = 110.0}));
}
BENCHMARK(BM_BowedString);

void BM_FusedBowedLoop(benchmark::State& state) {
    FusedLine bridgeLine(4800), neckLine(4800);
    FusedCursor bridge(bridgeLine), neck(neckLine);
    const double period = rate / 110.0, db = 0.1 * period, dn = 0.9 * period;
    const auto nb = static_cast<std::int64_t>(db), nn = static_cast<std::int64_t>(dn);
    const double fb = db - nb, fn = dn - nn;
    std::vector<double> out(blockSize);
    double lp = 0.0;
    for (auto _ : state) {
        for (int i = 0; i < blockSize; ++i) {
            const double bridgeOut = bridge.read(nb, fb), neckOut = neck.read(nn, fn);
            lp = 0.6 * lp + 0.4 * bridgeOut;
            const double delta = 0.3 + neckOut + lp;
            const double x = std::fabs(3.0 * delta) + 0.75, x2 = x * x;
            const double n = delta * std::min(1.0, 1.0 / (x2 * x2));
            bridge.write(n - neckOut);
            neck.write(n - lp);
            lp = flushed(lp);
            out[i] = bridgeOut;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_FusedBowedLoop);

void BM_Clarinet(benchmark::State& state) {
    pullBlocks(state, std::make_shared<Clarinet::Audio>(Clarinet::Parameters{.freq = 220.0}));
}
BENCHMARK(BM_Clarinet);

void BM_FusedClarinetLoop(benchmark::State& state) {
    FusedLine boreLine(2400);
    FusedCursor bore(boreLine);
    const double d = rate / 440.0;
    const auto n = static_cast<std::int64_t>(d);
    const double f = d - n;
    std::uint64_t noise = 0x2a3b4c5d6e7f8091ULL;
    std::vector<double> out(blockSize);
    double lp = 0.0;
    for (auto _ : state) {
        for (int i = 0; i < blockSize; ++i) {
            const double boreOut = bore.read(n, f);
            noise = BrellinRandom::step(noise);
            const double breath = 0.8 + 0.1 * 0.8 * (2.0 * BrellinRandom::unitOf(noise) - 1.0);
            lp = 0.5 * lp + 0.5 * boreOut;
            const double delta = breath + lp;
            bore.write(delta * std::min(1.0, std::max(-1.0, -0.5 * delta + 0.7)) - lp);
            out[i] = 0.3 * lp;
            lp = flushed(lp);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_FusedClarinetLoop);

void BM_Flute(benchmark::State& state) {
    pullBlocks(state, std::make_shared<Flute::Audio>(Flute::Parameters{.freq = 440.0}));
}
BENCHMARK(BM_Flute);

void BM_FusedFluteLoop(benchmark::State& state) {
    FusedLine boreLine(2400), jetLine(2400);
    FusedCursor bore(boreLine), jet(jetLine);
    const double loop = rate / 880.0 - 2.3;
    const double dj = 0.32 * loop, db = loop - dj;
    const auto nj = static_cast<std::int64_t>(dj), nb = static_cast<std::int64_t>(db);
    const double fj = dj - nj, fb = db - nb;
    std::uint64_t noise = 0x1f2e3d4c5b6a7988ULL;
    std::vector<double> out(blockSize);
    double lp = 0.0;
    for (auto _ : state) {
        for (int i = 0; i < blockSize; ++i) {
            const double boreOut = bore.read(nb, fb), jetOut = jet.read(nj, fj);
            lp = 0.7 * lp + (1.0 - 0.7) * boreOut;
            noise = BrellinRandom::step(noise);
            jet.write(0.85 + 0.05 * 0.85 * (2.0 * BrellinRandom::unitOf(noise) - 1.0) + 0.9 * lp);
            const double j = jetOut - jetOut * jetOut * jetOut;
            bore.write(0.0 * lp + std::min(1.0, std::max(-1.0, j)));
            out[i] = 0.3 * lp;
            lp = flushed(lp);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_FusedFluteLoop);

constexpr int masses = 1024;

void BM_ScannedCubic1024(benchmark::State& state) {
    pullBlocks(state, std::make_shared<ScannedSynthesizer::Audio>(ScannedSynthesizer::Parameters{
                          .excitation = 0.01, .freq = 220.0, .massCount = masses, .stiffness = 0.1, .damping = 0.05,
                          .centeringForce = 0.01, .interpolation = TableInterpolation::cubic}));
}
BENCHMARK(BM_ScannedCubic1024);

void BM_FusedScannedLoop(benchmark::State& state) {
    std::vector<double> x(masses), v(masses, 0.0), a(masses, 0.0), out(blockSize);
    for (int i = 0; i < masses; ++i) {
        const double d = i - masses / 2.0;
        x[i] = std::exp(-(d * d) / (0.15 * masses * 2.0 * (0.15 * masses)));
    }
    const double dt = blockSize / rate, k = 0.1, damping = 0.05, c = 0.01, e = 0.01;
    const double inc = 220.0 * masses / rate;
    const int mask = masses - 1;
    double phase = 0.0;
    for (auto _ : state) {
        for (int i = 0; i < masses; ++i)
            a[i] = (i == 0 ? e : 0.0) + k * (x[(i - 1) & mask] - 2.0 * x[i] + x[(i + 1) & mask]) - damping * v[i] - c * x[i];
        bool outside = false;
        for (int i = 0; i < masses; ++i) {
            v[i] = flushed(v[i] + a[i] * dt);
            x[i] = flushed(x[i] + v[i] * dt);
            outside |= !(std::fabs(x[i]) <= 1e100) | !(std::fabs(v[i]) <= 1e100);
        }
        benchmark::DoNotOptimize(outside);
        for (int i = 0; i < blockSize; ++i) {
            const auto n = static_cast<std::int64_t>(phase);
            const double t = phase - n;
            const double ym = x[(n - 1) & mask], y0 = x[n & mask], y1 = x[(n + 1) & mask], y2 = x[(n + 2) & mask];
            out[i] = 0.5 * (2.0 * y0 + (y1 - ym) * t + (2.0 * ym - 5.0 * y0 + 4.0 * y1 - y2) * t * t +
                            (3.0 * y0 - ym - 3.0 * y1 + y2) * t * t * t);
            phase += inc;
            if (phase >= masses) phase -= masses;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_FusedScannedLoop);

}  // namespace

int main(int argc, char** argv) {
    return bench::runWithSummary(argc, argv, [](const bench::MedianReporter& r) {
        r.printRatioWithRange("BowedString.Audio / fused bowed loop", "BM_BowedString", "BM_FusedBowedLoop", "at most 1.3");
        r.printRatioWithRange("Clarinet.Audio / fused clarinet loop", "BM_Clarinet", "BM_FusedClarinetLoop", "at most 1.3");
        r.printRatioWithRange("Flute.Audio / fused flute loop", "BM_Flute", "BM_FusedFluteLoop", "at most 1.3");
        r.printRatioWithRange("ScannedSynthesizer.Audio, 1024 masses, cubic / fused loop", "BM_ScannedCubic1024",
                              "BM_FusedScannedLoop", "at most 1.3");
    });
}

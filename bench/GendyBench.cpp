// What the dynamic stochastic oscillator costs at its heaviest: Gendy1's audio
// form with one-sample segments (the band held at the sample rate, so every
// sample is a boundary with an amplitude and a duration draw), for each of the
// sixteen kinds, against a fused loop of the same draws, clamps and index
// walk in the same program (aim: at most 1.3), and the worst block of the
// slowest kinds as a share of the 10.67 ms a block lasts.
//
//   GendyBench --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
#include "BrellinSynth/Generators/Stochastic/Gendy1.h"
#include "bench/BenchSupport.h"
#include "bench/GeneratorPuller.h"
#include "bench/MedianReporter.h"
#include "bench/WorstBlock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace {

constexpr int blockSize = bench::applicationBlockSize;
constexpr int points = 12;
constexpr const char* kindNames[] = {"uniform",  "lpRand",   "hpRand", "meanRand", "expRand", "exponential",
                                     "gamma",    "laplace",  "alaplace", "hcos",   "logistic", "poisson",
                                     "arcsin",   "betaRand", "cauchy", "gauss"};

std::string worstName(const char* loop, int kind) { return std::string(loop) + "/" + kindNames[kind]; }

void BM_Gendy1OneSampleSegments(benchmark::State& state) {
    const auto kind = static_cast<DistributionKind>(state.range(0));
    bench::GeneratorPuller puller(std::make_shared<Gendy1::Audio>(Gendy1::Parameters{
        .ampdist = kind, .durdist = kind, .minfreq = bench::applicationSampleRate,
        .maxfreq = bench::applicationSampleRate, .ampscale = 0.5, .durscale = 0.5, .initCPs = points, .seed = 7}));
    for (int b = 0; b < 94; ++b) puller.next();  // a second of warming
    bench::WorstBlock worst(worstName("Gendy1", static_cast<int>(state.range(0))));
    for (auto _ : state) {
        worst.time([&] {
            const BlockResult out = puller.next();
            benchmark::DoNotOptimize(out.channel(0)[blockSize - 1]);
        });
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_Gendy1OneSampleSegments)->DenseRange(0, 15);

// The same walk by hand: the output is the segment's start (its fraction is
// always 0), then the point left takes its two clamped steps and the next
// point starts a one-sample segment.
void BM_FusedGendyLoop(benchmark::State& state) {
    const auto kind = static_cast<DistributionKind>(state.range(0));
    BrellinRandom random(0x1234567ULL);
    std::vector<double> amps(points), durs(points), out(blockSize);
    for (int i = 0; i < points; ++i) {
        amps[i] = 2.0 * random.unit() - 1.0;
        durs[i] = (2.0 * random.unit() - 1.0) * 50.0 + 100.0;
    }
    int index = 0;
    double cur = amps[0], next = amps[1], length = 1.0, position = 0.0;
    bench::WorstBlock worst(worstName("Fused", static_cast<int>(state.range(0))));
    for (auto _ : state) {
        worst.time([&] {
            const GendyStep amp(kind, 1.0), dur(kind, 1.0);
            const double dmin = 1.0, dmax = 1.0, span = 0.0;
            for (int j = 0; j < blockSize; ++j) {
                out[j] = cur + (next - cur) * (position / length);
                position += 1.0;
                if (position >= length) {
                    position = 0.0;
                    const double a = amps[index] + 0.5 * amp.draw(random);
                    amps[index] = std::isnan(a) ? amps[index] : std::min(1.0, std::max(-1.0, a));
                    double d = durs[index] + 0.5 * dur.draw(random) * span;
                    d = std::isnan(d) ? dmax : std::min(dmax, std::max(dmin, d));
                    durs[index] = d;
                    index = index + 1 == points ? 0 : index + 1;
                    cur = amps[index];
                    next = amps[index + 1 == points ? 0 : index + 1];
                    length = std::max(1.0, durs[index]);
                }
            }
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        });
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_FusedGendyLoop)->DenseRange(0, 15);

}  // namespace

int main(int argc, char** argv) {
    return bench::runWithSummary(argc, argv, [](const bench::MedianReporter& r) {
        double slowest = 0.0;
        int slowestKind = 0;
        for (int k = 0; k < 16; ++k) {
            const std::string label = std::string("Gendy1.Audio, one-sample segments, ") + kindNames[k] + " / fused loop";
            std::string arg = std::to_string(k);
            arg.insert(arg.begin(), '/');
            r.printRatioWithRange(label.c_str(), "BM_Gendy1OneSampleSegments" + arg, "BM_FusedGendyLoop" + arg,
                                  "at most 1.3");
            if (const auto t = r.cpu("BM_Gendy1OneSampleSegments" + arg); t && *t > slowest) slowest = *t, slowestKind = k;
        }
        for (const int k : {slowestKind, 6, 11})
            bench::printBlockShares(std::string("Gendy1.Audio, one-sample segments, ") + kindNames[k],
                                    r.cpu("BM_Gendy1OneSampleSegments/" + std::to_string(k)).value_or(0.0),
                                    bench::WorstBlock::runs(worstName("Gendy1", k)));
    });
}

// What the modulated delays cost over the arithmetic they stand for, per
// 512-frame block at 48 kHz, warm, on a plucked-string signal (a 3 Hz impulse
// stepping four pitches through a noise-excited string, rendered once before
// timing and handed out block by block):
//
// - ChorusAudio: Chorus::Audio as the modulation pedal builds it (centre
//   delay 25 ms, longest delay 0.1 s), constant depth, rate and mix, against
//   ChorusFused: one loop doing the same per-sample work (the ring write, two
//   phase steps and sines, two clamped linearly interpolated reads, the mix).
// - FlangerAudio against FlangerFused: the same with one sine and one read,
//   the feedback write and its flush to zero.
//
// Before timing, each fused loop must give the generator's first blocks bit
// for bit, so the two do the same work.
//
// Closing note: each generator should take at most 1.3x its fused loop.
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Generators/Modulation/Chorus.h"
#include "BrellinSynth/Generators/Modulation/Flanger.h"
#include "bench/BenchSupport.h"
#include "bench/GeneratorPuller.h"
#include "bench/MedianReporter.h"
#include "bench/PluckedString.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

using namespace brellin;

namespace {

constexpr int blockSize = bench::applicationBlockSize;
constexpr double sampleRate = bench::applicationSampleRate;
// A second of plucks: three of them, on changing pitches.
constexpr int signalBlocks = 96;
// Blocks run before timing, so the lines are full and the sweeps under way.
constexpr int warmBlocks = 200;
constexpr int checkedBlocks = 24;
constexpr double twoPi = 2.0 * std::numbers::pi;

struct ChorusSettings {
    double delayTime = 0.025;
    double depth = 0.3;
    double rate = 0.8;
    double mix = 0.5;
    double maxDelayTime = 0.1;
};

struct FlangerSettings {
    double delayTime = 0.003;
    double depth = 0.8;
    double rate = 0.25;
    double feedback = 0.6;
    double mix = 0.5;
    double maxDelayTime = 0.02;
};

const bench::PluckedString& signal() {
    static const bench::PluckedString samples(signalBlocks);
    return samples;
}

const double* signalBlock(int b) { return signal().block(b); }

std::shared_ptr<Chorus::Audio> makeChorus(const ChorusSettings& s) {
    return std::make_shared<Chorus::Audio>(Chorus::Parameters{
        .input = std::make_shared<bench::PluckedBlocks>(signal()),
        .delayTime = s.delayTime,
        .depth = s.depth,
        .rate = s.rate,
        .mix = s.mix,
        .sampleRate = sampleRate,
        .maxDelayTime = s.maxDelayTime});
}

std::shared_ptr<Flanger::Audio> makeFlanger(const FlangerSettings& s) {
    return std::make_shared<Flanger::Audio>(Flanger::Parameters{
        .input = std::make_shared<bench::PluckedBlocks>(signal()),
        .delayTime = s.delayTime,
        .depth = s.depth,
        .rate = s.rate,
        .feedback = s.feedback,
        .mix = s.mix,
        .sampleRate = sampleRate,
        .maxDelayTime = s.maxDelayTime});
}

using Puller = bench::GeneratorPuller;

std::int64_t ringLength(double maxDelayTime) {
    const auto m = static_cast<std::int64_t>(std::ceil(maxDelayTime * sampleRate));
    std::int64_t n = 2;
    while (n < m + 2) n *= 2;
    return n;
}

double clamped(double d, double longest) {
    d = d < longest ? d : longest;
    return d > 1.0 ? d : 1.0;
}

double interpolated(const double* line, std::int64_t mask, std::int64_t w, double d) {
    const auto n = static_cast<std::int64_t>(d);
    const double f = d - static_cast<double>(n);
    return (1.0 - f) * line[(w - n) & mask] + f * line[(w - n - 1) & mask];
}

// ---- The references ----------------------------------------------------------

/// The chorus written out: parameters read once per block, the rest per sample.
class FusedChorus {
public:
    explicit FusedChorus(const ChorusSettings& s)
        : _settings(s), _line(static_cast<std::size_t>(ringLength(s.maxDelayTime)), 0.0),
          _mask(static_cast<std::int64_t>(_line.size()) - 1), _longest(std::ceil(s.maxDelayTime * sampleRate)) {}

    void render(const double* in, double* left, double* right) {
        const double centre = bench::opaque(_settings.delayTime) * sampleRate;
        const double excursion = bench::opaque(_settings.depth) * centre;
        const double step = bench::opaque(_settings.rate) * (1.0 / sampleRate);
        const double g = bench::opaque(_settings.mix);
        double* line = _line.data();
        std::int64_t w = _w;
        double p0 = _phase0;
        double p1 = _phase1;
        for (int i = 0; i < blockSize; ++i) {
            const double x = in[i];
            line[w] = x;
            p0 += step;
            if (p0 >= 1.0) p0 -= 1.0;
            p1 += step;
            if (p1 >= 1.0) p1 -= 1.0;
            const double t0 = interpolated(line, _mask, w, clamped(centre + excursion * std::sin(twoPi * p0), _longest));
            const double t1 = interpolated(line, _mask, w, clamped(centre + excursion * std::sin(twoPi * p1), _longest));
            w = (w + 1) & _mask;
            const double dry = x * (1.0 - g);
            left[i] = dry + t0 * g;
            right[i] = dry + t1 * g;
        }
        _w = w;
        _phase0 = p0;
        _phase1 = p1;
    }

private:
    ChorusSettings _settings;
    std::vector<double> _line;
    std::int64_t _mask;
    double _longest;
    std::int64_t _w = 0;
    double _phase0 = 0.0;
    double _phase1 = 0.5;
};

/// The flanger written out the same way.
class FusedFlanger {
public:
    explicit FusedFlanger(const FlangerSettings& s)
        : _settings(s), _line(static_cast<std::size_t>(ringLength(s.maxDelayTime)), 0.0),
          _mask(static_cast<std::int64_t>(_line.size()) - 1), _longest(std::ceil(s.maxDelayTime * sampleRate)) {}

    void render(const double* in, double* out) {
        const double centre = bench::opaque(_settings.delayTime) * sampleRate;
        const double depth = bench::opaque(_settings.depth);
        const double step = bench::opaque(_settings.rate) * (1.0 / sampleRate);
        const double feedback = bench::opaque(_settings.feedback);
        const double g = bench::opaque(_settings.mix);
        double* line = _line.data();
        std::int64_t w = _w;
        double p = _phase;
        for (int i = 0; i < blockSize; ++i) {
            const double x = in[i];
            p += step;
            if (p >= 1.0) p -= 1.0;
            const double y = interpolated(line, _mask, w, clamped((depth * std::sin(twoPi * p) + 1.0) * centre, _longest));
            double v = x + feedback * y;
            if (std::fabs(v) < 1e-30) v = 0.0;
            line[w] = v;
            w = (w + 1) & _mask;
            out[i] = y * g + x * (1.0 - g);
        }
        _w = w;
        _phase = p;
    }

private:
    FlangerSettings _settings;
    std::vector<double> _line;
    std::int64_t _mask;
    double _longest;
    std::int64_t _w = 0;
    double _phase = 0.0;
};

bool sameBits(const double* a, const std::vector<double>& b) {
    return std::memcmp(a, b.data(), sizeof(double) * static_cast<std::size_t>(blockSize)) == 0;
}

/// The fused chorus gives the generator's first blocks bit for bit.
bool chorusMatches() {
    const ChorusSettings settings;
    Puller chorus(makeChorus(settings));
    FusedChorus fused(settings);
    std::vector<double> left(blockSize), right(blockSize);
    for (int b = 0; b < checkedBlocks; ++b) {
        const BlockResult out = chorus.next();
        fused.render(signalBlock(b), left.data(), right.data());
        if (!sameBits(out.channel(0), left) || !sameBits(out.channel(1), right)) return false;
    }
    return true;
}

bool flangerMatches() {
    const FlangerSettings settings;
    Puller flanger(makeFlanger(settings));
    FusedFlanger fused(settings);
    std::vector<double> out(blockSize);
    for (int b = 0; b < checkedBlocks; ++b) {
        const BlockResult pulled = flanger.next();
        fused.render(signalBlock(b), out.data());
        if (!sameBits(pulled.channel(0), out)) return false;
    }
    return true;
}

// ---- The benchmarks ----------------------------------------------------------

void runGenerator(benchmark::State& state, std::shared_ptr<Generator> generator) {
    bench::runPulled(state, std::move(generator), warmBlocks);
}

void BM_ChorusAudio(benchmark::State& state) { runGenerator(state, makeChorus(ChorusSettings{})); }
BENCHMARK(BM_ChorusAudio);

void BM_ChorusFused(benchmark::State& state) {
    if (!chorusMatches()) {
        state.SkipWithError("the fused chorus does not give the generator's samples");
        return;
    }
    FusedChorus fused{ChorusSettings{}};
    std::vector<double> left(blockSize), right(blockSize);
    int block = 0;
    for (; block < warmBlocks; ++block) fused.render(signalBlock(block), left.data(), right.data());
    for (auto _ : state) {
        fused.render(signalBlock(block++), left.data(), right.data());
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_ChorusFused);

void BM_FlangerAudio(benchmark::State& state) { runGenerator(state, makeFlanger(FlangerSettings{})); }
BENCHMARK(BM_FlangerAudio);

void BM_FlangerFused(benchmark::State& state) {
    if (!flangerMatches()) {
        state.SkipWithError("the fused flanger does not give the generator's samples");
        return;
    }
    FusedFlanger fused{FlangerSettings{}};
    std::vector<double> out(blockSize);
    int block = 0;
    for (; block < warmBlocks; ++block) fused.render(signalBlock(block), out.data());
    for (auto _ : state) {
        fused.render(signalBlock(block++), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_FlangerFused);

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatio("Chorus.Audio / fused loop", "BM_ChorusAudio", "BM_ChorusFused", "at most 1.3");
        r.printRatio("Flanger.Audio / fused loop", "BM_FlangerAudio", "BM_FlangerFused", "at most 1.3");
    });
}

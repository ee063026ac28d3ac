// What the noises cost over the arithmetic they stand for, per 512-frame
// block, in the same program: white, pink and brown noise against bare
// xorshift loops with their filters written by hand (aim: at most 1.3);
// Gauss, gamma and beta noise against the standard library's distributions
// over a 64-bit Mersenne twister (aim: at most 1.0); Poisson noise at mean
// 30 as a share of the block's 10.67 ms; and the Henon map at its 64-step
// cap against a fused loop of the same steps (aim: at most 1.3).
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Generators/Chaos/HenonStepped.h"
#include "BrellinSynth/Generators/Noise/BetaRandNoise.h"
#include "BrellinSynth/Generators/Noise/BrownNoise.h"
#include "BrellinSynth/Generators/Noise/GammaNoise.h"
#include "BrellinSynth/Generators/Noise/GaussNoise.h"
#include "BrellinSynth/Generators/Noise/PinkNoise.h"
#include "BrellinSynth/Generators/Noise/PoissonNoise.h"
#include "BrellinSynth/Generators/Noise/WhiteNoise.h"
#include "BrellinSynth/Random/BrellinRandom.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace {

constexpr int blockSize = bench::applicationBlockSize;
// The same fixed seed goes to the seeded generators and to the hand-written loops, so runs repeat
// exactly. It must not be zero for the loops: xorshift maps zero to zero and would stay there.
constexpr std::uint64_t seed = 0x5E1EC7ED5017C35AULL;

/// One block of `noise` per iteration through the engine's pull.
void pullBlocks(benchmark::State& state, const std::shared_ptr<Generator>& noise) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    const SynthGraph graph(engine.get(), 0, blockSize);
    for (auto _ : state) {
        engine->advanceSegmentSerial();
        const BlockResult out = noise->calculatedSamples(graph, blockSize);
        benchmark::DoNotOptimize(out.channel(0)[blockSize - 1]);
    }
    // Items are samples, while the time per iteration stays the time per block; main relies on the
    // latter.
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void BM_WhiteNoiseAudio(benchmark::State& state) {
    pullBlocks(state, std::make_shared<WhiteNoise::Audio>(WhiteNoise::Parameters{.seed = seed}));
}
BENCHMARK(BM_WhiteNoiseAudio);

void BM_PinkNoiseAudio(benchmark::State& state) {
    pullBlocks(state, std::make_shared<PinkNoise::Audio>(PinkNoise::Parameters{.seed = seed}));
}
BENCHMARK(BM_PinkNoiseAudio);

void BM_BrownNoiseAudio(benchmark::State& state) {
    pullBlocks(state, std::make_shared<BrownNoise::Audio>(BrownNoise::Parameters{.seed = seed}));
}
BENCHMARK(BM_BrownNoiseAudio);

void BM_GaussNoiseAudio(benchmark::State& state) {
    pullBlocks(state, std::make_shared<GaussNoise::Audio>(GaussNoise::Parameters{.seed = seed}));
}
BENCHMARK(BM_GaussNoiseAudio);

void BM_GammaNoiseAudio(benchmark::State& state) {
    // Shape 2 has to match the distribution in BM_StdGamma, since the cost of drawing gamma values
    // can depend on the shape.
    pullBlocks(state, std::make_shared<GammaNoise::Audio>(GammaNoise::Parameters{.shape = 2.0, .seed = seed}));
}
BENCHMARK(BM_GammaNoiseAudio);

void BM_BetaRandNoiseAudio(benchmark::State& state) {
    pullBlocks(state, std::make_shared<BetaRandNoise::Audio>(
                          BetaRandNoise::Parameters{.alpha = 2.0, .beta = 2.0, .seed = seed}));
}
BENCHMARK(BM_BetaRandNoiseAudio);

void BM_PoissonNoiseAudioMean30(benchmark::State& state) {
    pullBlocks(state, std::make_shared<PoissonNoise::Audio>(PoissonNoise::Parameters{.mean = 30.0, .seed = seed}));
}
BENCHMARK(BM_PoissonNoiseAudioMean30);

void BM_HenonAt64Steps(benchmark::State& state) {
    // Asks for 100 steps per sample at 48 kHz, well above the cap of 64, so the cap decides how
    // many steps run and the work matches BM_HenonLoop.
    pullBlocks(state, std::make_shared<HenonStepped::Audio>(HenonStepped::Parameters{.freq = 100 * 48000.0}));
}
BENCHMARK(BM_HenonAt64Steps);

/// The xorshift step and the bipolar value, by hand.
inline double bipolarStep(std::uint64_t& x) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return BrellinRandom::exactDouble(x) * 0x1p-64 * 2.0 - 1.0;
}

void BM_PinkLoop(benchmark::State& state) {
    std::vector<double> out(blockSize);
    std::uint64_t x = seed;
    // The filter memories live outside the timed loop and carry over from block to block, as they
    // would in a running generator.
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (auto _ : state) {
        for (int i = 0; i < blockSize; ++i) {
            const double w = bipolarStep(x);
            // Six one-pole filters run side by side on the same white sample. Those with a factor
            // near 1, such as 0.99886, forget slowly and supply the low frequencies; together they
            // approximate the falling spectrum of pink noise.
            b0 = 0.99886 * b0 + 0.0555179 * w;
            b1 = 0.99332 * b1 + 0.0750759 * w;
            b2 = 0.969 * b2 + 0.153852 * w;
            b3 = 0.8665 * b3 + 0.3104856 * w;
            b4 = 0.55 * b4 + 0.5329522 * w;
            b5 = -0.7616 * b5 - 0.016898 * w;
            const double c = 0.115926 * w;
            out[static_cast<std::size_t>(i)] = (b1 + b0 + b2 + b3 + b4 + b5 + b6 + c) * 0.11;
            // Stored after the output is computed, so that the sum uses the value from the sample
            // before. Moving this line up would add the current sample's share twice.
            b6 = c;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_PinkLoop);

void BM_BrownLoop(benchmark::State& state) {
    std::vector<double> out(blockSize);
    std::uint64_t x = seed;
    double prev = 0.0;
    for (auto _ : state) {
        // A random walk with steps of at most 0.125, held within -1 and 1. The limited value is
        // what is carried on: from 0.95 a white value of 0.8 would lead to 1.05, so 1.0 is written
        // and the next step starts from 1.0.
        for (int i = 0; i < blockSize; ++i)
            out[static_cast<std::size_t>(i)] = prev = std::max(std::min(prev + 0.125 * bipolarStep(x), 1.0), -1.0);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_BrownLoop);

// Measures the twister and the distribution together. The distribution is one object for the whole
// run, so a value it may keep back between calls is used rather than thrown away. Adding up the
// draws makes each of them count towards the stored sample, so none can be optimized out.
template <class Distribution>
void fillFromStandardLibrary(benchmark::State& state, Distribution distribution, int drawsPerSample) {
    std::vector<double> out(blockSize);
    std::mt19937_64 engine(seed);
    for (auto _ : state) {
        for (int i = 0; i < blockSize; ++i) {
            double v = 0.0;
            for (int d = 0; d < drawsPerSample; ++d) v += distribution(engine);
            out[static_cast<std::size_t>(i)] = v;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void BM_StdNormal(benchmark::State& state) { fillFromStandardLibrary(state, std::normal_distribution<double>(), 1); }
BENCHMARK(BM_StdNormal);

void BM_StdGamma(benchmark::State& state) { fillFromStandardLibrary(state, std::gamma_distribution<double>(2.0), 1); }
BENCHMARK(BM_StdGamma);

// A beta value can be formed from two gamma draws X and Y as X / (X + Y), and shape 2 for both
// corresponds to alpha = beta = 2. This baseline only adds the draws, so it leaves out the
// division.
void BM_StdGammaTwice(benchmark::State& state) {
    fillFromStandardLibrary(state, std::gamma_distribution<double>(2.0), 2);
}
BENCHMARK(BM_StdGammaTwice);

/// 64 Henon steps per sample, the last value written.
void BM_HenonLoop(benchmark::State& state) {
    std::vector<double> out(blockSize);
    double xn = 0.0, xnm1 = 0.0;
    for (auto _ : state) {
        for (int i = 0; i < blockSize; ++i) {
            // Each step needs the result of the one before, so the 64 * 512 = 32,768 steps of a
            // block form one chain that cannot be run side by side. The old value must move to
            // xnm1 before xn is replaced. From 0, 0 the sequence starts 1.0, -0.4, 1.076.
            for (int k = 0; k < 64; ++k) {
                const double x = 1.0 - 1.4 * (xn * xn) + 0.3 * xnm1;
                xnm1 = xn;
                xn = x;
            }
            out[static_cast<std::size_t>(i)] = xn;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_HenonLoop);

// The step, the conversion and the scaling written by hand.
void BM_XorshiftLoop(benchmark::State& state) {
    std::vector<double> out(blockSize);
    std::uint64_t x = seed;
    for (auto _ : state) {
        for (int i = 0; i < blockSize; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            // The plain cast from an unsigned 64-bit integer. Where the processor converts only
            // signed integers directly, values with the top bit set need a separate path, which is
            // the difference the next benchmark isolates.
            out[static_cast<std::size_t>(i)] = static_cast<double>(x) * 0x1p-64 * 2.0 - 1.0;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_XorshiftLoop);

// The same loop converting without the cast's branch, as the generator does.
void BM_XorshiftLoopBranchFree(benchmark::State& state) {
    std::vector<double> out(blockSize);
    std::uint64_t x = seed;
    for (auto _ : state) {
        for (int i = 0; i < blockSize; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            out[static_cast<std::size_t>(i)] = BrellinRandom::exactDouble(x) * 0x1p-64 * 2.0 - 1.0;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_XorshiftLoopBranchFree);

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        // White noise is compared with both loops, so the part of the ratio that is due to the
        // conversion alone can be read off.
        r.printRatio("WhiteNoise.Audio / xorshift loop", "BM_WhiteNoiseAudio", "BM_XorshiftLoop", "at most 1.3");
        r.printRatio("WhiteNoise.Audio / xorshift loop with the branch-free conversion", "BM_WhiteNoiseAudio",
                     "BM_XorshiftLoopBranchFree", "at most 1.3");
        r.printRatioWithRange("PinkNoise.Audio / fused pink loop", "BM_PinkNoiseAudio", "BM_PinkLoop", "at most 1.3");
        r.printRatioWithRange("BrownNoise.Audio / fused brown loop", "BM_BrownNoiseAudio", "BM_BrownLoop",
                              "at most 1.3");
        // The names in these calls must match the benchmark functions exactly, as results are
        // looked up by that text.
        r.printRatioWithRange("GaussNoise.Audio / std::normal_distribution", "BM_GaussNoiseAudio", "BM_StdNormal",
                              "at most 1.0");
        r.printRatioWithRange("GammaNoise.Audio (shape 2) / std::gamma_distribution", "BM_GammaNoiseAudio",
                              "BM_StdGamma", "at most 1.0");
        r.printRatioWithRange("BetaRandNoise.Audio / two std::gamma_distribution draws", "BM_BetaRandNoiseAudio",
                              "BM_StdGammaTwice", "at most 1.0");
        r.printRatioWithRange("HenonStepped.Audio at 64 steps / fused Henon loop", "BM_HenonAt64Steps", "BM_HenonLoop",
                              "at most 1.3");
        // These two are also given as a share of real time: 512 samples at 48 kHz last 10.667 ms,
        // or 10.667e6 ns, so a block that takes 106,670 ns prints as 1.00 %. A benchmark that has
        // no result is left out.
        for (const char* name : {"BM_PoissonNoiseAudioMean30", "BM_HenonAt64Steps"})
            if (const auto t = r.cpu(name))
                std::printf("%s: %.2f %% of a 10.67 ms block\n", name, *t / 10.667e6 * 100.0);
    });
}

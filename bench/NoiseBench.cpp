// What white noise costs over the arithmetic it stands for: WhiteNoise.Audio
// over one 512-frame block against a bare xorshift-to-double loop, in the same
// program. The closing note prints the ratio of the two (aim: at most 1.3).
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Generators/Noise/WhiteNoise.h"
#include "BrellinSynth/Random/BrellinRandom.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace {

constexpr int blockSize = bench::applicationBlockSize;
constexpr std::uint64_t seed = 0x5E1EC7ED5017C35AULL;

void BM_WhiteNoiseAudio(benchmark::State& state) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    const SynthGraph graph(engine.get(), 0, blockSize);
    auto noise = std::make_shared<WhiteNoise::Audio>(WhiteNoise::Parameters{.seed = seed});
    for (auto _ : state) {
        engine->advanceSegmentSerial();
        const BlockResult out = noise->calculatedSamples(graph, blockSize);
        benchmark::DoNotOptimize(out.channel(0)[blockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_WhiteNoiseAudio);

// The step, the conversion and the scaling written by hand.
void BM_XorshiftLoop(benchmark::State& state) {
    std::vector<double> out(blockSize);
    std::uint64_t x = seed;
    for (auto _ : state) {
        for (int i = 0; i < blockSize; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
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
        r.printRatio("WhiteNoise.Audio / xorshift loop", "BM_WhiteNoiseAudio", "BM_XorshiftLoop", "at most 1.3");
        r.printRatio("WhiteNoise.Audio / xorshift loop with the branch-free conversion", "BM_WhiteNoiseAudio",
                     "BM_XorshiftLoopBranchFree", "at most 1.3");
    });
}

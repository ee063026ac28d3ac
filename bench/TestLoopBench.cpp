// What the board's test loop costs per 512-frame block at 48 kHz, warm: a
// 3 Hz impulse steps a four-note sequence through a sample-and-hold and
// plucks a string excited by white noise; the string, scaled by 0.25, goes to
// an output bus.
//
// - TestLoopEngine: the engine's processBlock rendering that graph.
// - TestLoopFused: one hand-written loop doing the same arithmetic in the same
//   order, writing the same floats to the bus (bench/FusedTestLoop.h).
//   TestLoopFusedBranchFree turns the xorshift state into a double without
//   the cast's branch, as the engine's random draws do.
// Before timing, the engine's first blocks must match the fused loop's bit for
// bit, plucks and a pitch change included, so the two do the same work. The
// ratio of the two is the graph's overhead.
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Generators/Demand/Demand.h"
#include "BrellinSynth/Generators/Demand/DemandSources.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Noise/WhiteNoise.h"
#include "BrellinSynth/Generators/Oscillators/Impulse.h"
#include "BrellinSynth/Generators/PhysicalModels/KarplusStrong.h"
#include "bench/BenchSupport.h"
#include "bench/FusedTestLoop.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace {

using namespace brellin;
using namespace brellin::bench::testLoop;

constexpr int blockSize = bench::applicationBlockSize;
constexpr int outBus = 0;
// Enough blocks to hold two plucks and so a change of pitch.
constexpr int checkedBlocks = 72;

class TestLoop final : public SynthesizerBase {
public:
    void build() override {
        auto impulse = std::make_shared<Impulse::Audio>(Impulse::Parameters{.freq = clickRate, .phase = 0.0});
        auto pitch = std::make_shared<Demand::Audio>(Demand::Parameters{
            .trig = impulse,
            .reset = 0.0,
            .demand = std::make_shared<DemandSequence>(std::vector<double>(pitches.begin(), pitches.end()), -1)});
        auto noise = std::make_shared<WhiteNoise::Audio>(WhiteNoise::Parameters{.seed = seed});
        auto string = std::make_shared<KarplusStrong::Audio>(KarplusStrong::Parameters{
            .exciter = noise, .trigger = impulse, .freq = pitch, .feedback = feedback, .coef = coefficient,
            .maxDelay = maxDelay});
        output(ValidBus(std::int64_t{outBus}), string * level);
    }
};

void BM_TestLoopEngine(benchmark::State& state) {
    auto engine = bench::startedApplicationEngine();
    engine->add(std::make_shared<TestLoop>());  // sounds from the next block's first sample
    const std::span<const std::span<const float>> noInput;
    FusedTestLoop fused;
    std::vector<float> expected(blockSize);
    for (int block = 0; block < checkedBlocks; ++block) {
        engine->processBlock(noInput);
        fused.render(expected.data());
        if (std::memcmp(engine->audioBus(outBus), expected.data(), sizeof(float) * blockSize) != 0) {
            state.SkipWithError("the engine's test loop does not sound as the fused loop");
            break;
        }
    }
    for (auto _ : state) {
        engine->processBlock(noInput);
        benchmark::DoNotOptimize(engine->audioBus(outBus)[blockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
    engine->stop();
}
BENCHMARK(BM_TestLoopEngine);

void BM_TestLoopFused(benchmark::State& state) {
    FusedTestLoop fused;
    std::vector<float> bus(blockSize);
    for (auto _ : state) {
        fused.render(bus.data());
        benchmark::DoNotOptimize(bus.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_TestLoopFused);

void BM_TestLoopFusedBranchFree(benchmark::State& state) {
    FusedTestLoop fused;
    std::vector<float> bus(blockSize);
    for (auto _ : state) {
        fused.render<true>(bus.data());
        benchmark::DoNotOptimize(bus.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_TestLoopFusedBranchFree);

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatio("Test loop, engine / fused loop", "BM_TestLoopEngine", "BM_TestLoopFused", "at most 2");
        r.printRatio("Test loop, engine / fused loop with the branch-free conversion", "BM_TestLoopEngine",
                     "BM_TestLoopFusedBranchFree", "at most 2");
    });
}

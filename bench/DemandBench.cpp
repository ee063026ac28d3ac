// What demand sequencing costs over the sample-and-hold it stands for:
// Demand.Audio over a DemandSequence, triggered every 1, 4, 64 and 512
// samples, against a hand-written loop doing the same edge test and sequence
// step over the same trigger block. The closing note prints the ratio for each
// spacing (aim: at most 3 with sparse triggers).
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Generators/Demand/Demand.h"
#include "BrellinSynth/Generators/Demand/DemandSources.h"
#include "BrellinSynth/Generators/Demand/TemporalDemandSources.h"
#include "BrellinSynth/Generators/Demand/TimedDemand.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace {

constexpr int blockSize = bench::applicationBlockSize;
const std::vector<double> pitches = {82.41, 110.0, 146.83, 196.0};

/// A trigger block written once, so the generator's pull costs nothing.
class PrefilledTrigger final : public AudioGenerator {
public:
    explicit PrefilledTrigger(int period) : AudioGenerator(1) {
        for (int i = 0; i < blockSize; ++i) _result.channel(0)[i] = i % period == 0 ? 1.0 : 0.0;
    }
    BlockResult computeSamples(const SynthGraph&, int count) override { return _result.view(count); }
};

std::vector<double> triggerBlock(int period) {
    std::vector<double> block(blockSize);
    for (int i = 0; i < blockSize; ++i) block[static_cast<std::size_t>(i)] = i % period == 0 ? 1.0 : 0.0;
    return block;
}

void BM_DemandAudio(benchmark::State& state) {
    const int period = static_cast<int>(state.range(0));
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    const SynthGraph graph(engine.get(), 0, blockSize);
    auto demand = std::make_shared<Demand::Audio>(Demand::Parameters{
        .trig = std::make_shared<PrefilledTrigger>(period), .reset = 0.0,
        .demand = std::make_shared<DemandSequence>(pitches, -1)});
    for (auto _ : state) {
        engine->advanceSegmentSerial();
        const BlockResult out = demand->calculatedSamples(graph, blockSize);
        benchmark::DoNotOptimize(out.channel(0)[blockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_DemandAudio)->Arg(1)->Arg(4)->Arg(64)->Arg(512);

// TimedDemand.Audio over a random walk whose upper bound follows an envelope:
// per trigger, one envelope read, one draw and the clock arithmetic.
void BM_TimedDemandAudio(benchmark::State& state) {
    const int period = static_cast<int>(state.range(0));
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    auto demand = std::make_shared<TimedDemand::Audio>(TimedDemand::Parameters{
        .trig = std::make_shared<PrefilledTrigger>(period), .reset = 0.0,
        .demand = std::make_shared<DemandTemporalBrownian>(
            0.0, Envelope(Envelope::Breakpoints{.levels = {1, 10, 1}, .durations = {5, 5}}), 0.1, std::nullopt, -1, 7)});
    std::int64_t sampleTime = 0;
    for (auto _ : state) {
        engine->advanceSegmentSerial();
        const SynthGraph graph(engine.get(), 0, blockSize, sampleTime);
        const BlockResult out = demand->calculatedSamples(graph, blockSize);
        benchmark::DoNotOptimize(out.channel(0)[blockSize - 1]);
        sampleTime = (sampleTime + blockSize) % (48000 * 10);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_TimedDemandAudio)->Arg(1)->Arg(64)->Arg(512);

// The edge test, the sequence step and the hold written by hand.
void BM_SampleAndHoldLoop(benchmark::State& state) {
    const std::vector<double> trig = triggerBlock(static_cast<int>(state.range(0)));
    std::vector<double> out(blockSize);
    double previous = 0.0;
    double held = 0.0;
    std::size_t index = 0;
    for (auto _ : state) {
        for (int i = 0; i < blockSize; ++i) {
            const double t = trig[static_cast<std::size_t>(i)];
            if (t > 0.0 && previous <= 0.0) {
                held = pitches[index];
                if (++index == pitches.size()) index = 0;
            }
            previous = t;
            out[static_cast<std::size_t>(i)] = held;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_SampleAndHoldLoop)->Arg(1)->Arg(4)->Arg(64)->Arg(512);

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        for (const char* every : {"1", "4", "64", "512"})
            r.printRatio((std::string("Demand.Audio / sample-and-hold loop, trigger every ") + every).c_str(),
                         std::string("BM_DemandAudio/") + every, std::string("BM_SampleAndHoldLoop/") + every,
                         "at most 3 when sparse");
        for (const char* every : {"1", "64", "512"})
            r.printRatioWithRange((std::string("TimedDemand.Audio / sample-and-hold loop, trigger every ") + every).c_str(),
                         std::string("BM_TimedDemandAudio/") + every, std::string("BM_SampleAndHoldLoop/") + every,
                         "at most 3 when sparse");
    });
}

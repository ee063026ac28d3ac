// How the block render and the node tree scale with the number of nodes, at
// 48000 Hz with the application's 256 audio buses (2 out / 1 in, queue 1024,
// 256 events per block) and the block size as an argument (64 or 512).
//
// Each engine figure has a plain reference doing the same arithmetic in this
// process, so their ratio is the engine's overhead:
// - EmptyTree / MemsetBuses: a render with nothing in the tree against the
//   memset of every audio bus, which is all that render has to do; also at 64
//   and 1024 buses, to see whether an idle engine pays for buses nobody uses.
// - ConstantSynths / FusedConstants: N synthesizers, each an Out.Audio of its
//   own constant into output bus k % 2, against one loop that clears the buses
//   written and then, synthesizer by synthesizer, adds each constant as a
//   float into its bus: the arithmetic the block cannot do without. ns/synth is
//   the block time over N.
// - RemoveOldest: the block that applies 256 removals of the oldest nodes of a
//   10 000-node main group (the tail, since add puts new nodes at its head).
//   Only that processBlock is timed; "plain block ms" is a block of the same
//   tree with no events, for comparison. RemoveOldestSilent does the same with
//   nodes that render nothing, so the block is the removals' own cost.
// - AddsStopped / AddsStarted: N adds from the main thread, applied directly
//   on an engine that has never started, or queued on a started engine that
//   renders a block every 256 adds (the events one block applies). The figure
//   is the whole sequence; "ms/add" shows whether an add's cost grows with
//   the tree. AddsStoppedSilent adds nodes that build no graph, leaving the
//   tree's and the mirror's share.
//
// Google Benchmark runs every benchmark on the process's first thread, which
// is the default main executor's main thread, so the engine's scheduling
// calls are made from the main thread as they are in the application.
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "Platform/SerialQueue.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <deque>
#include <memory>
#include <span>
#include <vector>

namespace {

using namespace brellin;
using Clock = std::chrono::steady_clock;

constexpr int outputBuses = 2;
constexpr int eventsPerBlock = 256;  // the application's maxEventsPerBlock
const std::span<const std::span<const float>> noInput;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

/// The application configuration at another block size or bus count.
SynthesisEngineConfig configWith(int blockSize, int audioBuses = bench::applicationAudioBuses) {
    SynthesisEngineConfig config = bench::applicationConfig();
    config.blockSize = blockSize;
    config.numAudioBuses = audioBuses;
    return config;
}

std::shared_ptr<SynthesisEngine> startedEngine(int blockSize, int audioBuses = bench::applicationAudioBuses) {
    auto engine = SynthesisEngine::make(configWith(blockSize, audioBuses));
    engine->start();
    return engine;
}

/// Synthesizer k's constant: each its own value, so no two adds can be folded
/// into one, and the same values for the engine and the reference.
double constantOf(int k) { return 0.25 + 0x1p-20 * k; }

/// The simplest real synthesizer: its constant added into one output bus.
class ConstantSynth final : public SynthesizerBase {
public:
    explicit ConstantSynth(int k) : _bus(k % outputBuses), _value(constantOf(k)) {}
    void build() override { output(ValidBus(_bus), _value); }

private:
    std::int64_t _bus;
    double _value;
};

/// A node that renders nothing: a tree of these costs only its walk.
class SilentSynth final : public Synthesizer {
public:
    explicit SilentSynth(int) {}
};

template <typename Synth = ConstantSynth>
std::vector<std::shared_ptr<Synth>> makeSynths(int count) {
    std::vector<std::shared_ptr<Synth>> synths;
    synths.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) synths.push_back(std::make_shared<Synth>(k));
    return synths;
}

/// Adds `synths` to a started engine, rendering a block after every batch one
/// block can apply, and a last one so every add has reached the tree.
template <typename Synths>
void addAll(SynthesisEngine& engine, const Synths& synths) {
    int queued = 0;
    for (const auto& synth : synths) {
        engine.add(synth);
        if (++queued % eventsPerBlock == 0) engine.processBlock(noInput);
    }
    engine.processBlock(noInput);
}

void reportPerBlock(benchmark::State& state, int synths = 0) {
    const auto blocks = static_cast<double>(state.iterations());
    state.counters["ns/block"] = benchmark::Counter(blocks, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (synths > 0)
        state.counters["ns/synth"] =
            benchmark::Counter(blocks * synths, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// ---- An empty tree against the memset of its buses ---------------------------

void BM_EmptyTree(benchmark::State& state) {
    auto engine = startedEngine(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        engine->processBlock(noInput);
        benchmark::ClobberMemory();
    }
    reportPerBlock(state);
    engine->stop();
}

void BM_MemsetBuses(benchmark::State& state) {
    std::vector<float> buses(static_cast<std::size_t>(state.range(0) * state.range(1)));
    for (auto _ : state) {
        std::memset(buses.data(), 0, buses.size() * sizeof(float));
        benchmark::DoNotOptimize(buses.data());
        benchmark::ClobberMemory();
    }
    reportPerBlock(state);
}

void emptyArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"block", "buses"});
    for (int block : {64, 512})
        for (int buses : {64, 256, 1024}) b->Args({block, buses});
}
BENCHMARK(BM_EmptyTree)->Apply(emptyArgs)->UseRealTime();
BENCHMARK(BM_MemsetBuses)->Apply(emptyArgs)->UseRealTime();

// ---- N constant synthesizers against the fused loop --------------------------

void BM_ConstantSynths(benchmark::State& state) {
    const int blockSize = static_cast<int>(state.range(0));
    const int synthCount = static_cast<int>(state.range(1));
    auto engine = startedEngine(blockSize);
    addAll(*engine, makeSynths(synthCount));
    if (engine->synthesizerCount() != synthCount) state.SkipWithError("not every synthesizer reached the tree");
    for (auto _ : state) {
        engine->processBlock(noInput);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(engine->audioBus(0)[blockSize - 1]);
    reportPerBlock(state, synthCount);
    engine->stop();
}

// The reference's arithmetic, given the same wider-vector version the engine's
// bus writes get where the processor has one, so neither side wins by its ISA.
__attribute__((target_clones("avx2", "default"))) void addConstants(float* buses, const float* constants,
                                                                    int synthCount, int blockSize) {
    for (int k = 0; k < synthCount; ++k) {
        float* bus = buses + static_cast<std::size_t>(k % outputBuses) * blockSize;
        const float value = constants[k];
        for (int i = 0; i < blockSize; ++i) bus[i] += value;
    }
}

void BM_FusedConstants(benchmark::State& state) {
    const int blockSize = static_cast<int>(state.range(0));
    const int synthCount = static_cast<int>(state.range(1));
    std::vector<float> buses(static_cast<std::size_t>(bench::applicationAudioBuses) * blockSize);
    std::vector<float> constants;
    for (int k = 0; k < synthCount; ++k) constants.push_back(static_cast<float>(constantOf(k)));
    benchmark::DoNotOptimize(constants.data());
    const std::size_t written = static_cast<std::size_t>(std::min(synthCount, outputBuses)) * blockSize;
    for (auto _ : state) {
        std::memset(buses.data(), 0, written * sizeof(float));
        addConstants(buses.data(), constants.data(), synthCount, blockSize);
        benchmark::DoNotOptimize(buses.data());
        benchmark::ClobberMemory();
    }
    reportPerBlock(state, synthCount);
}

void synthArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"block", "synths"});
    for (int block : {64, 512})
        for (int synths : {1, 10, 100, 300, 1000, 3000}) b->Args({block, synths});
}
BENCHMARK(BM_ConstantSynths)->Apply(synthArgs)->UseRealTime();
BENCHMARK(BM_FusedConstants)->Apply(synthArgs)->UseRealTime();

// ---- 256 removals of the oldest nodes of a large tree ------------------------

template <typename Synth>
void removeOldest(benchmark::State& state) {
    const int blockSize = static_cast<int>(state.range(0));
    const int nodeCount = static_cast<int>(state.range(1));
    const int removals = eventsPerBlock;
    auto engine = startedEngine(blockSize);
    // Oldest first: the front is the tail of the main group.
    std::deque<std::shared_ptr<Synth>> byAge;
    for (auto& synth : makeSynths<Synth>(nodeCount)) byAge.push_back(std::move(synth));
    addAll(*engine, byAge);
    if (engine->synthesizerCount() != nodeCount) state.SkipWithError("not every synthesizer reached the tree");

    double plainSeconds = 0;
    std::vector<std::shared_ptr<Synth>> removed;
    for (auto _ : state) {
        removed.assign(byAge.begin(), byAge.begin() + removals);
        byAge.erase(byAge.begin(), byAge.begin() + removals);
        for (const auto& synth : removed)
            if (!engine->remove(synth)) state.SkipWithError("a removal was refused");

        const Clock::time_point start = Clock::now();
        engine->processBlock(noInput);
        state.SetIterationTime(secondsSince(start));
        if (engine->synthesizerCount() != nodeCount - removals) state.SkipWithError("the block missed removals");

        // Back as the newest, so the next iteration removes another oldest 256.
        addAll(*engine, removed);
        byAge.insert(byAge.end(), removed.begin(), removed.end());
        const Clock::time_point plainStart = Clock::now();
        engine->processBlock(noInput);
        plainSeconds += secondsSince(plainStart);

        // Silent blocks come faster than the free worker's 5 ms drain: let go
        // of what they handed over, or the free queue fills and the engine
        // has to keep references alive for good.
        engine->freeWorker().sync([&] { engine->drainReleaseQueues(); });
    }
    if (engine->leakedReferenceCount() != 0) state.SkipWithError("the free queue overflowed");
    state.counters["plain block ms"] = benchmark::Counter(plainSeconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["period ms"] = engine->blockDurationNs() * 1e-6;
    engine->stop();
}
void BM_RemoveOldest(benchmark::State& state) { removeOldest<ConstantSynth>(state); }
void BM_RemoveOldestSilent(benchmark::State& state) { removeOldest<SilentSynth>(state); }

// Each run builds the tree once and times a number of removal blocks.
BENCHMARK(BM_RemoveOldest)
    ->ArgNames({"block", "nodes"})
    ->Args({64, 10000})
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// The removals' cost should not depend on the size of the tree.
BENCHMARK(BM_RemoveOldestSilent)
    ->ArgNames({"block", "nodes"})
    ->Args({64, 1000})
    ->Args({64, 10000})
    ->Args({64, 100000})
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- N adds from the main thread ---------------------------------------------

template <typename Synth = ConstantSynth>
void runAdds(benchmark::State& state, bool started) {
    const int addCount = static_cast<int>(state.range(0));
    double totalSeconds = 0;
    double renderSeconds = 0;
    for (auto _ : state) {
        auto engine = SynthesisEngine::make(bench::applicationConfig());
        if (started) engine->start();
        const auto synths = makeSynths<Synth>(addCount);

        const Clock::time_point start = Clock::now();
        int queued = 0;
        for (const auto& synth : synths) {
            engine->add(synth);
            if (started && ++queued % eventsPerBlock == 0) {
                const Clock::time_point renderStart = Clock::now();
                engine->processBlock(noInput);
                renderSeconds += secondsSince(renderStart);
            }
        }
        const double seconds = secondsSince(start);
        state.SetIterationTime(seconds);
        totalSeconds += seconds;

        if (started) engine->processBlock(noInput);
        if (engine->synthesizerCount() != addCount) state.SkipWithError("not every add reached the tree");
        engine->stop();
    }
    state.counters["ms"] = benchmark::Counter(totalSeconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["ms/add"] = benchmark::Counter(totalSeconds * 1e3 / addCount, benchmark::Counter::kAvgIterations);
    if (started)
        state.counters["render ms"] = benchmark::Counter(renderSeconds * 1e3, benchmark::Counter::kAvgIterations);
}

void BM_AddsStopped(benchmark::State& state) { runAdds(state, false); }
void BM_AddsStarted(benchmark::State& state) { runAdds(state, true); }

void addArgs(benchmark::internal::Benchmark* b) {
    b->ArgName("adds");
    for (int adds : {500, 1000, 2000, 4000}) b->Arg(adds);
}
BENCHMARK(BM_AddsStopped)->Apply(addArgs)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddsStarted)->Apply(addArgs)->UseManualTime()->Unit(benchmark::kMillisecond);

// The tree's and the mirror's own share, without a graph to build: each add
// should cost the same from a few hundred nodes to tens of thousands.
void BM_AddsStoppedSilent(benchmark::State& state) { runAdds<SilentSynth>(state, false); }
BENCHMARK(BM_AddsStoppedSilent)
    ->ArgName("adds")
    ->Arg(500)
    ->Arg(4000)
    ->Arg(32000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

// Processes at the application configuration (48000 Hz, block 512). Each
// figure is per block.
//
// - 1 and 64 playing stereo processes (route synths only: no body) through
//   processBlock, against a fused loop doing the same arithmetic per sample,
//   out += in x envelope x smoothed gain, over the same number of channels.
// - 64 plays at given sample times (group, route synth, no body), a block,
//   then their teardown and a block, against a hand-written loop of the same
//   bus allocations, timed adds and group frees.
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/NodePosition.h"
#include "BrellinSynth/Performance/ProcessRouteSynth.h"
#include "Platform/MainExecutor.h"
#include "BrellinSynth/Performance/BrellinProcess.h"
#include "bench/AllocationCounter.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <span>
#include <vector>

namespace {

using namespace brellin;

void reportPeriod(benchmark::State& state) {
    state.counters["ns/block"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RouteSynthsPerBlock(benchmark::State& state) {
    auto engine = bench::startedApplicationEngine();
    std::vector<std::shared_ptr<BrellinProcess>> processes;
    for (int i = 0; i < state.range(0); ++i) {
        processes.push_back(std::make_shared<BrellinProcess>(BrellinProcess::Parameters{
            .id = "p",
            .envelope = Envelope(Envelope::Breakpoints{.levels = {0, 1, 1}, .durations = {0.01, 0.01}, .releaseNode = 2}),
            .amp = 0.5,
            .numChannels = 2}));
        processes.back()->play(engine, engine->mainGroup());
    }
    std::span<const std::span<const float>> noInput;
    for (int warm = 0; warm < 8; ++warm) engine->processBlock(noInput);
    bench::countAllocationsHere(true);
    const auto before = bench::allocationCount();
    for (auto _ : state) {
        engine->processBlock(noInput);
        benchmark::ClobberMemory();
    }
    bench::countAllocationsHere(false);
    state.counters["allocations"] = static_cast<double>(bench::allocationCount() - before);
    reportPeriod(state);
    for (auto& process : processes) process->kill();
    engine->stop();
}
BENCHMARK(BM_RouteSynthsPerBlock)->Arg(1)->Arg(64);

// The same arithmetic, fused: a held envelope level, a one-pole gain lag,
// one multiply-add per sample and channel.
void BM_FusedReference(benchmark::State& state) {
    const int channels = 2 * static_cast<int>(state.range(0));
    const int n = bench::applicationBlockSize;
    std::vector<float> in(static_cast<std::size_t>(channels * n), 0.25f), out(in.size());
    std::vector<float> env(static_cast<std::size_t>(n)), gain(static_cast<std::size_t>(n));
    const double c = std::exp(std::log(0.001) / (0.01 * 48000.0));
    double y = 0.0;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            env[static_cast<std::size_t>(i)] = 1.0f;
            y = (1 - c) * 0.5 + c * y;
            gain[static_cast<std::size_t>(i)] = static_cast<float>(y);
        }
        for (int ch = 0; ch < channels; ++ch) {
            const float* src = in.data() + ch * n;
            float* dst = out.data() + ch * n;
            for (int i = 0; i < n; ++i) dst[i] += src[i] * env[static_cast<std::size_t>(i)] * gain[static_cast<std::size_t>(i)];
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    reportPeriod(state);
}
BENCHMARK(BM_FusedReference)->Arg(1)->Arg(64);

Envelope heldEnvelope() {
    return Envelope(Envelope::Breakpoints{.levels = {0, 1, 1}, .durations = {0.01, 0.01}, .releaseNode = 2});
}

void BM_SchedulePlays(benchmark::State& state) {
    auto engine = bench::startedApplicationEngine();
    std::vector<std::shared_ptr<BrellinProcess>> processes;
    for (int i = 0; i < 64; ++i)
        processes.push_back(std::make_shared<BrellinProcess>(
            BrellinProcess::Parameters{.id = "p", .envelope = heldEnvelope(), .numChannels = 2}));
    std::span<const std::span<const float>> noInput;
    auto& main = platform::MainExecutor::current();
    for (auto _ : state) {
        const std::int64_t at = engine->currentTime() + 100;
        for (int i = 0; i < 64; ++i) processes[static_cast<std::size_t>(i)]->play(engine, engine->mainGroup(), at + i);
        engine->processBlock(noInput);
        for (auto& process : processes) process->kill();
        main.pump();
        engine->processBlock(noInput);
    }
    engine->stop();
}
BENCHMARK(BM_SchedulePlays);

void BM_ScheduleByHand(benchmark::State& state) {
    auto engine = bench::startedApplicationEngine();
    std::span<const std::span<const float>> noInput;
    std::vector<std::shared_ptr<Group>> groups(64);
    std::vector<AudioBus> buses(64);
    for (auto _ : state) {
        const std::int64_t at = engine->currentTime() + 100;
        for (std::size_t i = 0; i < 64; ++i) {
            buses[i] = engine->busAllocator().allocateAudioBus(2);
            groups[i] = std::make_shared<Group>();
            engine->add(groups[i], NodePosition::tail(engine->mainGroup()), at + static_cast<std::int64_t>(i));
            auto route = std::make_shared<ProcessRouteSynth>(heldEnvelope(), 1.0, 0.01, buses[i].index, 2, 0);
            engine->add(route, NodePosition::tail(groups[i]), at + static_cast<std::int64_t>(i));
        }
        engine->processBlock(noInput);
        for (std::size_t i = 0; i < 64; ++i) {
            engine->queueGroupFree(groups[i]);
            engine->busAllocator().releaseAudioBus(buses[i]);
            groups[i].reset();
        }
        engine->processBlock(noInput);
    }
    engine->stop();
}
BENCHMARK(BM_ScheduleByHand);

}  // namespace

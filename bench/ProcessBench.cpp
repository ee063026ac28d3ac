// What processes cost at the application configuration (48000 Hz, block 512),
// per block, warm:
//
// - RouteSynthsPerBlock/1 and /64: that many playing stereo processes (route
//   synths only: no body, a held envelope, amplitude 0.5, the default 10 ms
//   lag) through processBlock, the block's bus clear and node walk included,
//   against FusedReference/1 and /64: one hand-written loop per process doing
//   the route's arithmetic, out += in x envelope x smoothed gain, with the
//   process's own held envelope level and its own one-pole gain lag stepped
//   every sample, over pre-filled route buses into the two outputs. Aim: at
//   most 1.5 at 64; 1 reported.
// - SchedulePlays: 64 processes played at given sample times (group, route
//   synth, an empty body, the watcher), a block, then their kill, teardown
//   and a block, against ScheduleByHand: the same bus allocations, timed adds
//   and group frees written by hand. Aim: at most 1.3.
// - StemsPerBlock: 16 stereo stem recorders (the processes' recorder synth)
//   through processBlock, their writers paused and their rings emptied (one
//   atomic store) whenever the next block would not fit, so every block takes
//   the ring path, against StemsMemcpy: a memcpy of the same frames, channel
//   by channel, into rings of the recorders' size. EmptyBlock, processBlock
//   with no node, gives the share of the engine's own block. Aim: at most 2.
// - StemsRealTime: the same 16 recorders with their writers running, the
//   blocks paced on the wall clock as a device would ask for them, for 30 s
//   (FUZZMOOR_PROCESS_STEM_SECONDS); every recorder must drop no frame.
// Every benchmark on the engine counts the allocations its blocks make: 0 expected.
//
// Run with --benchmark_repetitions=15 --benchmark_enable_random_interleaving
// for the medians and per-repetition ranges the summary prints.
#include "BrellinSynth/AudioFiles/AudioFileFormat.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/NodePosition.h"
#include "BrellinSynth/Generators/Disk/DiskOut.h"
#include "BrellinSynth/Performance/BrellinProcess.h"
#include "BrellinSynth/Performance/BrellinProcessContext.h"
#include "BrellinSynth/Performance/DiskOutPassthroughSynth.h"
#include "BrellinSynth/Performance/ProcessRouteSynth.h"
#include "Platform/MainExecutor.h"
#include "Platform/MainTask.h"
#include "bench/EngineBlocks.h"
#include "bench/BenchFolder.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace brellin;

constexpr int blockSize = bench::applicationBlockSize;
constexpr int stems = 16;
constexpr int stemChannels = 2;
// The recorder synth's ring.
constexpr int ringFrames = 8192;

const bench::BenchFolder& folder() {
    static const bench::BenchFolder instance("processbench");
    return instance;
}

/// Allocations made by the render in the loop `timed` runs, as the counter "allocations".
template <class Timed>
void countingAllocations(benchmark::State& state, Timed timed) {
    bench::countAllocationsHere(true);
    const auto before = bench::allocationCount();
    timed();
    bench::countAllocationsHere(false);
    state.counters["allocations"] = static_cast<double>(bench::allocationCount() - before);
}

Envelope heldEnvelope() {
    return Envelope(Envelope::Breakpoints{.levels = {0, 1, 1}, .durations = {0.01, 0.01}, .releaseNode = 2});
}

/// A stereo process on outputs 0 and 1 with a held envelope.
std::shared_ptr<BrellinProcess> heldProcess(double amp, BrellinProcess::Body body = {}) {
    BrellinProcess::Parameters parameters;
    parameters.id = "p";
    parameters.envelope = heldEnvelope();
    parameters.amp = amp;
    parameters.numChannels = 2;
    parameters.body = std::move(body);
    return std::make_shared<BrellinProcess>(std::move(parameters));
}

// ---- Route synths ------------------------------------------------------------------

void BM_RouteSynthsPerBlock(benchmark::State& state) {
    auto engine = bench::startedApplicationEngine();
    std::vector<std::shared_ptr<BrellinProcess>> processes;
    for (int i = 0; i < state.range(0); ++i) {
        processes.push_back(heldProcess(0.5));
        processes.back()->play(engine, engine->mainGroup());
    }
    // Past the envelope's attack and the lag's settling.
    for (int warm = 0; warm < 16; ++warm) engine->processBlock(bench::noInput);
    countingAllocations(state, [&] {
        for (auto _ : state) {
            engine->processBlock(bench::noInput);
            benchmark::ClobberMemory();
        }
    });
    bench::reportPeriod(state);
    for (auto& process : processes) process->kill();
    platform::MainExecutor::current().pump();
    engine->stop();
}
BENCHMARK(BM_RouteSynthsPerBlock)->Arg(1)->Arg(64);

/// One process's own state in the reference: its held envelope level and its
/// gain lag.
struct ReferenceProcess {
    double level = 1.0;
    double amp = 0.5;
    double y = 0.5;
};

void BM_FusedReference(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::size_t n = blockSize;
    std::vector<ReferenceProcess> processes(count);
    std::vector<float> routes(count * stemChannels * n, 0.25f);
    std::vector<float> outputs(stemChannels * n);
    std::vector<double> env(n), gain(n);
    const double c = std::exp(std::log(0.001) / (0.01 * bench::applicationSampleRate));
    for (auto _ : state) {
        std::memset(outputs.data(), 0, outputs.size() * sizeof(float));
        for (std::size_t p = 0; p < count; ++p) {
            ReferenceProcess& process = processes[p];
            double y = process.y;
            for (std::size_t i = 0; i < n; ++i) {
                env[i] = process.level;
                y = (1.0 - c) * process.amp + c * y;
                gain[i] = y;
            }
            process.y = y;
            for (std::size_t ch = 0; ch < stemChannels; ++ch) {
                const float* in = routes.data() + (p * stemChannels + ch) * n;
                float* out = outputs.data() + ch * n;
                for (std::size_t i = 0; i < n; ++i)
                    out[i] += static_cast<float>(static_cast<double>(in[i]) * env[i] * gain[i]);
            }
        }
        benchmark::DoNotOptimize(outputs.data());
        benchmark::ClobberMemory();
    }
    bench::reportPeriod(state);
}
BENCHMARK(BM_FusedReference)->Arg(1)->Arg(64);

// ---- Scheduling ----------------------------------------------------------------------

platform::MainTask emptyBody(std::shared_ptr<BrellinProcessContext>) { co_return; }

void BM_SchedulePlays(benchmark::State& state) {
    auto engine = bench::startedApplicationEngine();
    std::vector<std::shared_ptr<BrellinProcess>> processes;
    for (int i = 0; i < 64; ++i) processes.push_back(heldProcess(1.0, emptyBody));
    auto& main = platform::MainExecutor::current();
    std::int64_t allocations = 0;
    for (auto _ : state) {
        const std::int64_t at = engine->currentTime() + 100;
        for (int i = 0; i < 64; ++i) processes[static_cast<std::size_t>(i)]->play(engine, engine->mainGroup(), at + i);
        main.pump();
        bench::countedBlock(*engine, allocations);
        for (auto& process : processes) process->kill();
        main.pump();
        bench::countedBlock(*engine, allocations);
    }
    state.counters["allocations"] = static_cast<double>(allocations);
    engine->stop();
}
BENCHMARK(BM_SchedulePlays);

void BM_ScheduleByHand(benchmark::State& state) {
    auto engine = bench::startedApplicationEngine();
    std::vector<std::shared_ptr<Group>> groups(64);
    std::vector<AudioBus> buses(64);
    std::int64_t allocations = 0;
    for (auto _ : state) {
        const std::int64_t at = engine->currentTime() + 100;
        for (std::size_t i = 0; i < 64; ++i) {
            buses[i] = engine->busAllocator().allocateAudioBus(2);
            groups[i] = std::make_shared<Group>();
            engine->add(groups[i], NodePosition::tail(engine->mainGroup()), at + static_cast<std::int64_t>(i));
            auto route = std::make_shared<ProcessRouteSynth>(heldEnvelope(), 1.0, 0.01, buses[i].index, 2, 0);
            engine->add(route, NodePosition::tail(groups[i]), at + static_cast<std::int64_t>(i));
        }
        bench::countedBlock(*engine, allocations);
        for (std::size_t i = 0; i < 64; ++i) {
            engine->queueGroupFree(groups[i]);
            engine->busAllocator().releaseAudioBus(buses[i]);
            groups[i].reset();
        }
        bench::countedBlock(*engine, allocations);
    }
    state.counters["allocations"] = static_cast<double>(allocations);
    engine->stop();
}
BENCHMARK(BM_ScheduleByHand);

// ---- Stems ---------------------------------------------------------------------------

/// Sixteen stereo recorder synths at the main group's tail, each reading a
/// route bus of its own into a float WAV file.
struct StemRig {
    std::shared_ptr<SynthesisEngine> engine = bench::startedApplicationEngine();
    std::vector<std::shared_ptr<DiskOutPassthroughSynth>> synths;

    explicit StemRig(const std::string& tag) {
        for (int s = 0; s < stems; ++s) {
            const AudioBus bus = engine->busAllocator().allocateAudioBus(stemChannels);
            const std::string name = tag + "_" + std::to_string(s) + ".wav";
            synths.push_back(std::make_shared<DiskOutPassthroughSynth>(DiskOutPassthroughSynth::Stem{
                .routeBus = bus.index,
                .numChannels = stemChannels,
                .file = folder().file(name.c_str()),
                .sampleRate = bench::applicationSampleRate,
                .format = AudioFileFormat::wavFloat32}));
            engine->add(synths.back(), NodePosition::tail(engine->mainGroup()));
        }
    }
    ~StemRig() {
        engine->stop();
        for (auto& synth : synths) synth->recorder()->close();
    }
    StemRig(const StemRig&) = delete;
    StemRig& operator=(const StemRig&) = delete;

    std::int64_t droppedFrames() const {
        std::int64_t dropped = 0;
        for (const auto& synth : synths) dropped += synth->recorder()->droppedFrames();
        return dropped;
    }
    bool writeFailed() const {
        for (const auto& synth : synths)
            if (synth->recorder()->writeError()) return true;
        return false;
    }
};

void BM_StemsPerBlock(benchmark::State& state) {
    StemRig rig("render");
    for (auto& synth : rig.synths) synth->recorder()->setWriterPausedForTesting(true);
    int queued = 0;
    const auto emptyRings = [&] {
        for (auto& synth : rig.synths) synth->recorder()->discardRingForTesting();
        queued = 0;
    };
    for (int warm = 0; warm < 4; ++warm) {
        rig.engine->processBlock(bench::noInput);
        queued += blockSize;
    }
    countingAllocations(state, [&] {
        for (auto _ : state) {
            if (queued + blockSize > ringFrames) emptyRings();
            rig.engine->processBlock(bench::noInput);
            queued += blockSize;
            benchmark::ClobberMemory();
        }
    });
    emptyRings();
    if (rig.droppedFrames() != 0) state.SkipWithError("blocks were dropped: the ring path was not measured");
    bench::reportPeriod(state);
}
BENCHMARK(BM_StemsPerBlock);

void BM_StemsMemcpy(benchmark::State& state) {
    constexpr std::size_t channels = stems * stemChannels;
    std::vector<float> buses(channels * blockSize, 0.25f);
    std::vector<float> rings(channels * ringFrames);
    std::size_t position = 0;
    for (auto _ : state) {
        for (std::size_t c = 0; c < channels; ++c)
            std::memcpy(rings.data() + c * ringFrames + position, buses.data() + c * blockSize,
                        sizeof(float) * blockSize);
        position = (position + blockSize) % ringFrames;
        benchmark::DoNotOptimize(rings.data());
        benchmark::ClobberMemory();
    }
    bench::reportPeriod(state);
}
BENCHMARK(BM_StemsMemcpy);

void BM_EmptyBlock(benchmark::State& state) {
    bench::timeEmptyBlocks(state);
}
BENCHMARK(BM_EmptyBlock);

void BM_StemsRealTime(benchmark::State& state) {
    const char* setting = std::getenv("FUZZMOOR_PROCESS_STEM_SECONDS");
    const double seconds = setting != nullptr ? std::atof(setting) : 30.0;
    const auto blocks = static_cast<std::int64_t>(seconds * bench::applicationSampleRate / blockSize);
    const std::chrono::duration<double> period(blockSize / bench::applicationSampleRate);
    std::int64_t dropped = 0;
    bool failed = false;
    for (auto _ : state) {
        {
            StemRig rig("realtime");
            const auto start = std::chrono::steady_clock::now();
            for (std::int64_t b = 0; b < blocks; ++b) {
                std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                          period * static_cast<double>(b)));
                rig.engine->processBlock(bench::noInput);
            }
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            rig.engine->stop();
            // Every frame in the rings reaches the files before the count is read.
            for (auto& synth : rig.synths) synth->recorder()->close();
            dropped = rig.droppedFrames();
            failed = rig.writeFailed();
        }
    }
    state.counters["dropped_frames"] = static_cast<double>(dropped);
    std::printf("16 stereo stems at real-time pace for %.1f s: %lld frames dropped%s (aim: 0)\n", seconds,
                static_cast<long long>(dropped), failed ? ", a write failed" : "");
    if (dropped != 0 || failed) state.SkipWithError("the stems lost frames");
}
BENCHMARK(BM_StemsRealTime)->UseManualTime()->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::runWithSummary(argc, argv, [](const bench::MedianReporter& r) {
        r.printRatioWithRange("64 route synths / fused loops", "BM_RouteSynthsPerBlock/64", "BM_FusedReference/64",
                              "at most 1.5");
        r.printRatioWithRange("1 route synth / fused loop", "BM_RouteSynthsPerBlock/1", "BM_FusedReference/1");
        r.printRatioWithRange("64 timed plays and teardowns / by hand", "BM_SchedulePlays", "BM_ScheduleByHand",
                              "at most 1.3");
        r.printRatioWithRange("16 stereo stems / memcpy into rings", "BM_StemsPerBlock", "BM_StemsMemcpy",
                              "at most 2");
        if (const auto stemsTime = r.cpu("BM_StemsPerBlock"), empty = r.cpu("BM_EmptyBlock"),
            copy = r.cpu("BM_StemsMemcpy");
            stemsTime && empty && copy && *copy > 0.0)
            std::printf("16 stereo stems without the engine's empty block / memcpy into rings: %.3f\n",
                        (*stemsTime - *empty) / *copy);
    });
}

// The tape looper against a peer: the same plucked-string file, 48 kHz mono,
// 512-frame blocks, in one process, as CPU time of the processing thread
// only, read with the thread's CPU clock around each block's processing calls.
// Each pass records the file's first four seconds (375 blocks; half of a file
// shorter than eight seconds) and then plays
// that loop and overdubs the rest of the file onto it; only the play-and-
// overdub phase is timed, block by block.
//
// - Ours: the "Tape Looper" made by the registry, alone on a board as the rig
//   plays it (bench/BenchBoard.h: the input pass-through, the pedal, the
//   output stage), rendered by processBlock on this thread. Record before the
//   first block, Record again after 375 blocks (the loop plays), Record once
//   more (the overdub runs, feedback 1) for the rest of the file.
// - Peer: the peer's live looper through the shared offline LV2 host
//   (bench/Lv2PeerHost.h): tape 1 recording (rec1 = 1) for the same 375
//   blocks, then playing (play1 = 1) with rec1 left at 1 for the rest of the
//   file; every other control at its default.
//
// Each figure is one pass, a fresh looper each, reported as the CPU of the
// timed phase per block ("us/block") and as the share of one core over that
// phase, the same share as per block against the 10.67 ms a block lasts. The
// summary prints ours over theirs (aim: below 1): the ratio of the medians,
// and its range over the passes paired in the order they ran. "process core%"
// is every thread's CPU over the same phase.
//
// The file is bench/PeerPass.h's (60 s unless FUZZMOOR_PEER_BENCH_SECONDS says
// otherwise).
// Without the peer plug-in, or without the LV2 host library at build time,
// the program says so and measures ours alone.
#include "BrellinFuzzmoor/Pedals/Looper/TapeLooperPedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "Platform/FlushToZero.h"
#include "bench/BenchBoard.h"
#include "bench/Lv2PeerHost.h"
#include "bench/MedianReporter.h"
#include "bench/PeerPass.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace brellin;
using namespace brellin::bench::peer;
using brellin::bench::PeerPlugin;

constexpr const char* oursBenchmark = "BM_OursTapeLooper";
constexpr const char* peerBenchmark = "BM_PeerLiveLooper";
constexpr const char* peerUri = "http://guitarix.sourceforge.net/plugins/gx_livelooper_#_livelooper_";

/// The take: 375 blocks (4 s), or half a file shorter than eight seconds (CI's).
int takeBlocksOf(const PluckedFile& file) { return std::min(375, file.blocks() / 2); }
/// The timed phase's blocks: what follows the take.
int playedBlocks(const PluckedFile& file) { return file.blocks() - takeBlocksOf(file); }

/// Each side's passes in the order they ran, in microseconds a block: the
/// summary pairs them in that order for the range of the ratio.
std::vector<double>& passesOf(const char* side) {
    static std::vector<double> ours;
    static std::vector<double> theirs;
    return std::string_view(side) == oursBenchmark ? ours : theirs;
}

/// What one pass reports: CPU over the timed phase, per block and as a share of one core.
void reportPhase(benchmark::State& state, const PluckedFile& file, const char* side, double cpuSeconds,
                 double processSeconds, double sumSquares) {
    const int blocks = playedBlocks(file);
    const double seconds = static_cast<double>(blocks) * blockSize / sampleRate;
    passesOf(side).push_back(1e6 * cpuSeconds / blocks);
    state.SetIterationTime(cpuSeconds);
    state.counters["us/block"] = 1e6 * cpuSeconds / blocks;
    state.counters["core%"] = 100.0 * cpuSeconds / seconds;
    state.counters["process core%"] = 100.0 * processSeconds / seconds;
    state.counters["out dBFS"] =
        10.0 * std::log10(sumSquares / (static_cast<double>(blocks) * blockSize) + 1e-30);
}

/// Runs one pass: `process(b)` for every block, `take()` before the first,
/// `play()` once the take has run; times the blocks after it.
template <class Process, class Take, class Play>
void timedPass(benchmark::State& state, const PluckedFile& file, const char* side, Process&& process, Take&& take,
               Play&& play, const std::function<const float*()>& output) {
    const int takeBlocks = takeBlocksOf(file);
    take();
    for (int b = 0; b < takeBlocks; ++b) process(b);
    play();
    double cpu = 0.0;
    double sumSquares = 0.0;
    const double processStart = processCpuSeconds();
    for (int b = takeBlocks; b < file.blocks(); ++b) {
        const double start = threadCpuSeconds();
        process(b);
        cpu += threadCpuSeconds() - start;
        const float* out = output();
        for (int i = 0; i < blockSize; ++i) sumSquares += static_cast<double>(out[i]) * out[i];
    }
    const double processSeconds = processCpuSeconds() - processStart;
    if (!std::isfinite(sumSquares)) state.SkipWithError("the output is not finite");
    reportPhase(state, file, side, cpu, processSeconds, sumSquares);
}

void BM_OursTapeLooper(benchmark::State& state) {
    const PluckedFile& file = PluckedFile::shared();
    const platform::ScopedFlushToZero flushToZero;  // as every real-time thread runs
    for (auto _ : state) {
        state.PauseTiming();
        auto looper =
            std::dynamic_pointer_cast<fuzzmoor::TapeLooperPedal>(fuzzmoor::PedalRegistry::makePedal("Tape Looper"));
        bench::BenchBoard board({looper});
        looper->feedback.set(1.0);
        state.ResumeTiming();
        timedPass(
            state, file, oursBenchmark, [&](int b) { board.process(file.block(b)); }, [&] { looper->pressRecord(); },
            [&] {
                looper->pressRecord();  // the loop plays from the next block
                looper->pressRecord();  // and the overdub runs
            },
            [&] { return board.output(0); });
    }
}

void BM_PeerLiveLooper(benchmark::State& state) {
    const PluckedFile& file = PluckedFile::shared();
    const platform::ScopedFlushToZero flushToZero;
    for (auto _ : state) {
        state.PauseTiming();
        PeerPlugin peer(peerUri);
        peer.activate();
        state.ResumeTiming();
        timedPass(
            state, file, peerBenchmark,
            [&](int b) {
                peer.feedMono(file.block(b));
                peer.process();
            },
            [&] { peer.setControl("rec1", 1.0f); }, [&] { peer.setControl("play1", 1.0f); },
            [&] { return peer.out(0); });
    }
}

void printSummary(const bench::MedianReporter& r) {
    const PluckedFile& file = PluckedFile::shared();
    const auto perBlock = [&](const char* name) -> std::optional<double> {
        const std::optional<double> time = r.real(name);
        if (!time || *time <= 0.0) return std::nullopt;
        return *time * 1e-3 / playedBlocks(file);  // ns per pass to us per block
    };
    const double blockMicroseconds = 1e6 * blockSize / sampleRate;
    const std::optional<double> ours = perBlock(oursBenchmark);
    const std::optional<double> theirs = perBlock(peerBenchmark);
    if (ours)
        std::printf("Ours, Tape Looper playing and overdubbing: %.3f us a block, %.3f %% of the block\n", *ours,
                    100.0 * *ours / blockMicroseconds);
    if (theirs)
        std::printf("Peer, live looper playing tape 1 with rec1 on: %.3f us a block, %.3f %% of the block\n", *theirs,
                    100.0 * *theirs / blockMicroseconds);
    if (!ours || !theirs) return;
    double low = *ours / *theirs;
    double high = low;
    const std::vector<double>& ourPasses = passesOf(oursBenchmark);
    const std::vector<double>& theirPasses = passesOf(peerBenchmark);
    const std::size_t pairs = std::min(ourPasses.size(), theirPasses.size());
    for (std::size_t i = 0; i < pairs; ++i) {
        if (theirPasses[i] <= 0.0) continue;
        low = std::min(low, ourPasses[i] / theirPasses[i]);
        high = std::max(high, ourPasses[i] / theirPasses[i]);
    }
    std::printf("Ours / theirs: %.3f (%.3f to %.3f over %zu passes paired in order; aim: below 1)\n", *ours / *theirs,
                low, high, pairs);
}

}  // namespace

int main(int argc, char** argv) {
    const PluckedFile& file = PluckedFile::shared();
    if (playedBlocks(file) < 1) {
        std::printf("The file is too short to record and play: nothing to time\n");
        return 0;
    }
    registerPass(oursBenchmark, BM_OursTapeLooper);
    if (const std::optional<std::string> unavailable = PeerPlugin::unavailable(peerUri))
        std::printf("Peer unavailable: %s; measuring ours alone\n", unavailable->c_str());
    else
        registerPass(peerBenchmark, BM_PeerLiveLooper);
    std::printf("File: %g s of the plucked string, 48 kHz mono, %d-frame blocks; the first %d blocks recorded\n",
                fileSeconds(), blockSize, takeBlocksOf(file));
    std::fflush(stdout);
    return bench::runWithSummary(argc, argv, printSummary);
}

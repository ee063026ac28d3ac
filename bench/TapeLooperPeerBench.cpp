// The loopers against a peer: the same plucked-string file, 48 kHz mono,
// 512-frame blocks, in one process, as CPU time of the processing thread
// only, read with the thread's CPU clock around each block's processing calls.
// Each pass records the file's first four seconds (375 blocks; half of a file
// shorter than eight seconds) and then plays
// that loop and overdubs the rest of the file onto it; only the play-and-
// overdub phase is timed, block by block.
//
// - Ours, one tape: the "Tape Looper" made by the registry, alone on a board
//   as the rig plays it (bench/BenchBoard.h: the input pass-through, the
//   pedal, the output stage), rendered by processBlock on this thread. Record
//   before the first block, Record again after 375 blocks (the loop plays),
//   Record once more (the overdub runs, feedback 1) for the rest of the file.
// - Peer, one tape: the peer's live looper through the shared offline LV2
//   host (bench/Lv2PeerHost.h): tape 1 recording (rec1 = 1) for the same 375
//   blocks, then playing (play1 = 1) with rec1 left at 1 for the rest of the
//   file; every other control at its default.
// - Ours, four tracks: the "Looper" alone on a board the same way, free
//   running (the board has no tempo clock): Loop before the first block,
//   Loop after 375 blocks, so its four tracks play and track A overdubs.
// - Peer, four tapes: the live looper with all four tapes recording (rec1 to
//   rec4) for the same 375 blocks, then all four playing (play1 to play4)
//   with tape 1 still recording (rec1 left at 1, rec2 to rec4 back to 0).
//
// Each figure is one pass, a fresh looper each, reported as the CPU of the
// timed phase per block ("us/block") and as the share of one core over that
// phase, the same share as per block against the 10.67 ms a block lasts. The
// summary prints ours over theirs for each pair (aim: below 1): the ratio of
// the medians, and its range over the passes paired in the order they ran.
// "process core%" is every thread's CPU over the same phase.
//
// The file is bench/PeerPass.h's (60 s unless FUZZMOOR_PEER_BENCH_SECONDS says
// otherwise).
// Without the peer plug-in, or without the LV2 host library at build time,
// the program says so and measures ours alone.
#include "BrellinFuzzmoor/Pedals/Looper/LooperPedal.h"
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
#include <map>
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
constexpr const char* oursFourBenchmark = "BM_OursLooperFourTracks";
constexpr const char* peerFourBenchmark = "BM_PeerLiveLooperFourTapes";
constexpr const char* peerUri = "http://guitarix.sourceforge.net/plugins/gx_livelooper_#_livelooper_";

/// The take: 375 blocks (4 s), or half a file shorter than eight seconds (CI's).
int takeBlocksOf(const PluckedFile& file) { return std::min(375, file.blocks() / 2); }
/// The timed phase's blocks: what follows the take.
int playedBlocks(const PluckedFile& file) { return file.blocks() - takeBlocksOf(file); }

/// Each side's passes in the order they ran, in microseconds a block: the
/// summary pairs them in that order for the range of the ratio.
std::vector<double>& passesOf(const char* side) {
    static std::map<std::string, std::vector<double>, std::less<>> passes;
    return passes[side];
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

/// One pass of ours: `Kind` made by the registry as `name`, alone on a
/// board; `take(pedal)` before the first block, `play(pedal)` once the take
/// has run.
template <class Kind, class Take, class Play>
void oursPass(benchmark::State& state, const char* side, const char* name, Take&& take, Play&& play) {
    const PluckedFile& file = PluckedFile::shared();
    const platform::ScopedFlushToZero flushToZero;  // as every real-time thread runs
    for (auto _ : state) {
        state.PauseTiming();
        auto pedal = std::dynamic_pointer_cast<Kind>(fuzzmoor::PedalRegistry::makePedal(name));
        bench::BenchBoard board({pedal});
        state.ResumeTiming();
        timedPass(
            state, file, side, [&](int b) { board.process(file.block(b)); }, [&] { take(*pedal); },
            [&] { play(*pedal); }, [&] { return board.output(0); });
    }
}

/// One pass of the peer: `take(peer)` before the first block, `play(peer)`
/// once the take has run.
template <class Take, class Play>
void peerPass(benchmark::State& state, const char* side, Take&& take, Play&& play) {
    const PluckedFile& file = PluckedFile::shared();
    const platform::ScopedFlushToZero flushToZero;
    for (auto _ : state) {
        state.PauseTiming();
        PeerPlugin peer(peerUri);
        peer.activate();
        state.ResumeTiming();
        timedPass(
            state, file, side,
            [&](int b) {
                peer.feedMono(file.block(b));
                peer.process();
            },
            [&] { take(peer); }, [&] { play(peer); }, [&] { return peer.out(0); });
    }
}

void BM_OursTapeLooper(benchmark::State& state) {
    oursPass<fuzzmoor::TapeLooperPedal>(
        state, oursBenchmark, "Tape Looper",
        [](fuzzmoor::TapeLooperPedal& looper) {
            looper.feedback.set(1.0);
            looper.pressRecord();
        },
        [](fuzzmoor::TapeLooperPedal& looper) {
            looper.pressRecord();  // the loop plays from the next block
            looper.pressRecord();  // and the overdub runs
        });
}

void BM_PeerLiveLooper(benchmark::State& state) {
    peerPass(
        state, peerBenchmark, [](PeerPlugin& peer) { peer.setControl("rec1", 1.0f); },
        [](PeerPlugin& peer) { peer.setControl("play1", 1.0f); });
}

void BM_OursLooperFourTracks(benchmark::State& state) {
    // Loop, then Loop again: the loop plays on four tracks, track A overdubbing.
    oursPass<fuzzmoor::LooperPedal>(
        state, oursFourBenchmark, "Looper", [](fuzzmoor::LooperPedal& looper) { looper.pressLoop(); },
        [](fuzzmoor::LooperPedal& looper) { looper.pressLoop(); });
}

void BM_PeerLiveLooperFourTapes(benchmark::State& state) {
    static constexpr const char* record[] = {"rec1", "rec2", "rec3", "rec4"};
    static constexpr const char* play[] = {"play1", "play2", "play3", "play4"};
    peerPass(
        state, peerFourBenchmark,
        [](PeerPlugin& peer) {
            for (const char* tape : record) peer.setControl(tape, 1.0f);
        },
        [](PeerPlugin& peer) {
            for (const char* tape : play) peer.setControl(tape, 1.0f);
            for (int t = 1; t < 4; ++t) peer.setControl(record[t], 0.0f);
        });
}

/// The medians of one pair, per block, and ours over theirs with its range.
void printPair(const bench::MedianReporter& r, const char* ourName, const char* theirName, const char* oursLabel,
               const char* theirsLabel) {
    const PluckedFile& file = PluckedFile::shared();
    const auto perBlock = [&](const char* name) -> std::optional<double> {
        const std::optional<double> time = r.real(name);
        if (!time || *time <= 0.0) return std::nullopt;
        return *time * 1e-3 / playedBlocks(file);  // ns per pass to us per block
    };
    const double blockMicroseconds = 1e6 * blockSize / sampleRate;
    const std::optional<double> ours = perBlock(ourName);
    const std::optional<double> theirs = perBlock(theirName);
    if (ours)
        std::printf("Ours, %s: %.3f us a block, %.3f %% of the block\n", oursLabel, *ours,
                    100.0 * *ours / blockMicroseconds);
    if (theirs)
        std::printf("Peer, %s: %.3f us a block, %.3f %% of the block\n", theirsLabel, *theirs,
                    100.0 * *theirs / blockMicroseconds);
    if (!ours || !theirs) return;
    double low = *ours / *theirs;
    double high = low;
    const std::vector<double>& ourPasses = passesOf(ourName);
    const std::vector<double>& theirPasses = passesOf(theirName);
    const std::size_t pairs = std::min(ourPasses.size(), theirPasses.size());
    for (std::size_t i = 0; i < pairs; ++i) {
        if (theirPasses[i] <= 0.0) continue;
        low = std::min(low, ourPasses[i] / theirPasses[i]);
        high = std::max(high, ourPasses[i] / theirPasses[i]);
    }
    std::printf("Ours / theirs: %.3f (%.3f to %.3f over %zu passes paired in order; aim: below 1)\n", *ours / *theirs,
                low, high, pairs);
}

void printSummary(const bench::MedianReporter& r) {
    printPair(r, oursBenchmark, peerBenchmark, "Tape Looper playing and overdubbing",
              "live looper playing tape 1 with rec1 on");
    printPair(r, oursFourBenchmark, peerFourBenchmark, "Looper playing four tracks, track A overdubbing",
              "live looper playing four tapes with rec1 on");
}

}  // namespace

int main(int argc, char** argv) {
    const PluckedFile& file = PluckedFile::shared();
    if (playedBlocks(file) < 1) {
        std::printf("The file is too short to record and play: nothing to time\n");
        return 0;
    }
    const std::optional<std::string> unavailable = PeerPlugin::unavailable(peerUri);
    if (unavailable) std::printf("Peer unavailable: %s; measuring ours alone\n", unavailable->c_str());
    // Each pair side by side, so both sides of a pair run under the same load.
    registerPass(oursBenchmark, BM_OursTapeLooper);
    if (!unavailable) registerPass(peerBenchmark, BM_PeerLiveLooper);
    registerPass(oursFourBenchmark, BM_OursLooperFourTracks);
    if (!unavailable) registerPass(peerFourBenchmark, BM_PeerLiveLooperFourTapes);
    std::printf("File: %g s of the plucked string, 48 kHz mono, %d-frame blocks; the first %d blocks recorded\n",
                fileSeconds(), blockSize, takeBlocksOf(file));
    std::fflush(stdout);
    return bench::runWithSummary(argc, argv, printSummary);
}

// What the four-track looper costs per 512-frame block at 48 kHz, warm, on the
// plucked string, against hand-written loops in the same binary:
//
// - LooperBoard: the "Looper" pedal alone on a board as the rig plays it
//   (input channel 0 through the input pass-through, the pedal, the output
//   stage on outputs 0 and 1), rendered by processBlock, with its four tracks
//   playing a 4-second loop and track A overdubbing it at feedback 1.
//   LooperFused: the input copy, then per sample the four tracks' Catmull-Rom
//   reads, each times its playback gain and settled mute lag, summed, times
//   the settled output fade, the dry input added, track A's overdub
//   mix-write, and the idle take recorder's and the three closed overdubs'
//   run and gate tests, inside the shared stage of every pedal
//   (bench/PedalStageLoop.h), then the output stage
//   (bench/OutputMasterLoop.h). Aim: at most 1.5x; the summary also gives the
//   board's share of the 10.67 ms a block lasts.
// - LooperResetWorstBlock: the same board rendered on a thread of its own,
//   block after block with a millisecond's rest before each (as a device's
//   render thread rests between periods), while the main thread resets the
//   looper (a blank buffer made and handed over for the written track) and
//   starts a new take; the thread CPU time of the slowest block from the
//   reset on, over the median block of the same run. Its control,
//   LooperQuietWorstBlock, runs the same with the reset left out. Aim for the
//   first: at most 1.2x.
//
// Before timing, the board is checked against the fused loop over its first
// blocks: both outputs within 1e-6.
#include "BrellinFuzzmoor/Pedals/Looper/LooperPedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "Platform/FlushToZero.h"
#include "bench/BenchBoard.h"
#include "bench/BenchSupport.h"
#include "bench/LooperBenchSupport.h"
#include "bench/MedianReporter.h"
#include "bench/OutputMasterLoop.h"
#include "bench/PeerPass.h"
#include "bench/PedalStageLoop.h"
#include "bench/PluckedString.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace brellin;
using bench::cubicLoopRead;
using bench::opaque;
using bench::stepLoopPhase;

constexpr int blockSize = bench::applicationBlockSize;
constexpr double sampleRate = bench::applicationSampleRate;
constexpr double blockNanoseconds = 1e9 * blockSize / sampleRate;
constexpr int checkedBlocks = 32;
constexpr int tracks = 4;
constexpr int takeBlocks = 375;  // 4 s

/// The looper alone on a board (bench/BenchBoard.h, no tempo clock: every
/// step acts at once), recording four seconds, then playing them on four
/// tracks and overdubbing track A at feedback 1.
class BoardLooper {
public:
    BoardLooper()
        : _looper(std::dynamic_pointer_cast<fuzzmoor::LooperPedal>(fuzzmoor::PedalRegistry::makePedal("Looper"))),
          _board(std::vector<std::shared_ptr<fuzzmoor::Pedal>>{_looper}) {
        record();
        // The fades and the mute lags settle.
        for (int b = 0; b < 40; ++b) process();
    }

    /// A take of `takeBlocks` blocks from the next block; the loop then plays
    /// and overdubs A from the block after.
    void record() {
        _looper->pressLoop();
        for (int b = 0; b < takeBlocks; ++b) process();
        _looper->pressLoop();
        _closedAt = _block;
    }

    void process() { _board.process(bench::loopInputBlock(_block++)); }
    const float* output(int k) const { return _board.output(k); }
    int nextBlock() const { return _block; }
    int closedAt() const { return _closedAt; }
    fuzzmoor::LooperPedal& looper() const { return *_looper; }

private:
    std::shared_ptr<fuzzmoor::LooperPedal> _looper;
    bench::BenchBoard _board;
    int _block = 0;
    int _closedAt = 0;
};

/// The board's block written out by hand, from copies of the tracks at a
/// block boundary and the frame the loop plays there.
class BoardFused {
public:
    BoardFused(const fuzzmoor::LooperPedal& looper, std::int64_t position, int nextBlock)
        : _length(looper.loopFrameCount()), _board(nextBlock) {
        for (int k = 0; k < tracks; ++k) {
            const BrellinBuffer& buffer = *looper.track(0, k).buffer;
            _frames[static_cast<std::size_t>(k)].assign(buffer.data(), buffer.data() + buffer.count());
        }
        _phase = static_cast<double>(position);
        _write = position;
        _rate = opaque(1.0);
        _gain = opaque(1.0);      // the playback level, 0 dB
        _mute = opaque(1.0);      // every settled mute lag
        _fade = opaque(1.0);      // the settled fade of the loop
        _keep = opaque(1.0);      // feedback 1 under track A's open gate
        _take = opaque(1.0);      // the overdub level, 0 dB
        _closed = opaque(0.0);    // the other tracks' gates
        _takeRun = opaque(0.0);   // the take recorder waits
    }

    void render() {
        const double length = static_cast<double>(_length);
        double* frames[tracks];
        for (int k = 0; k < tracks; ++k) frames[k] = _frames[static_cast<std::size_t>(k)].data();
        _board.render([&](double dry) {
            double loops = 0.0;
            for (int k = 0; k < tracks; ++k) loops += cubicLoopRead(frames[k], _length, _phase) * (_gain * _mute);
            _phase = stepLoopPhase(_phase, _rate, length);
            frames[0][_write] = _keep * frames[0][_write] + dry * _take;
            for (int k = 1; k < tracks; ++k) benchmark::DoNotOptimize(_closed > 0.0);
            _write = _write + 1 < _length ? _write + 1 : 0;
            benchmark::DoNotOptimize(_takeRun > 0.0);
            return dry + loops * _fade;
        });
    }
    const float* output(int k) const { return _board.output(k); }

private:
    std::array<std::vector<double>, tracks> _frames;
    std::int64_t _length;
    bench::FusedLooperBoard _board;
    double _phase = 0.0;
    std::int64_t _write = 0;
    double _rate = 1.0, _gain = 1.0, _mute = 1.0, _fade = 1.0, _keep = 1.0, _take = 1.0, _closed = 0.0,
           _takeRun = 0.0;
};

/// A fused loop in step with `board` from its next block on.
std::unique_ptr<BoardFused> fusedFor(const BoardLooper& board) {
    const std::int64_t length = board.looper().loopFrameCount();
    // The loop restarted at frame 0 on the block after the close.
    const std::int64_t played = static_cast<std::int64_t>(board.nextBlock() - board.closedAt()) * blockSize;
    return std::make_unique<BoardFused>(board.looper(), played % length, board.nextBlock());
}

void BM_LooperBoard(benchmark::State& state) {
    bench::timeBoard(state, [] { return std::make_unique<BoardLooper>(); }, fusedFor, checkedBlocks);
}
BENCHMARK(BM_LooperBoard);

void BM_LooperFused(benchmark::State& state) {
    bench::timeFused(state, [] { return std::make_unique<BoardLooper>(); }, fusedFor);
}
BENCHMARK(BM_LooperFused);

// ---- A reset while the loop plays ---------------------------------------------------

constexpr int resetWindow = 64;  // blocks timed after the reset
constexpr int leadBlocks = 64;   // blocks timed before it

/// One run: the render thread times `leadBlocks + resetWindow` blocks, each
/// after a millisecond's rest as a device's render thread rests between its
/// periods, while the main thread, once half the lead has rendered, resets
/// the looper (or, for the control, does nothing) and starts a new take.
/// Returns the slowest block from that point on over the median block of the run.
double worstOverMedian(BoardLooper& board, bool reset) {
    std::vector<double> times(leadBlocks + resetWindow);
    std::atomic<int> rendered{0};
    std::atomic<bool> resetDone{false};
    std::thread render([&] {
        const platform::ScopedFlushToZero flushToZero;
        for (int b = 0; b < leadBlocks + resetWindow; ++b) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The blocks after the lead wait for the main thread to be done.
            while (b == leadBlocks && !resetDone.load(std::memory_order_acquire)) std::this_thread::yield();
            const double start = bench::peer::threadCpuSeconds();
            board.process();
            times[static_cast<std::size_t>(b)] = bench::peer::threadCpuSeconds() - start;
            rendered.store(b + 1, std::memory_order_release);
        }
    });
    while (rendered.load(std::memory_order_acquire) < leadBlocks / 2) std::this_thread::yield();
    if (reset) {
        board.looper().resetLoop();
        board.looper().pressLoop();  // a new take begins at once
    }
    resetDone.store(true, std::memory_order_release);
    render.join();
    std::vector<double> sorted = times;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    const double worst = *std::max_element(times.begin() + leadBlocks / 2, times.end());
    if (reset) board.looper().pressLoop();  // close the new take: the loop plays again
    return worst / median;
}

void resetBench(benchmark::State& state, bool reset) {
    BoardLooper board;
    for (auto _ : state) {
        const double ratio = worstOverMedian(board, reset);
        state.SetIterationTime(ratio * 1e-6);  // the ratio, in microseconds, so the reporter's medians hold it
        state.counters["worst/median"] = ratio;
    }
}

void BM_LooperResetWorstBlock(benchmark::State& state) { resetBench(state, true); }
BENCHMARK(BM_LooperResetWorstBlock)->UseManualTime()->Iterations(1);
void BM_LooperQuietWorstBlock(benchmark::State& state) { resetBench(state, false); }
BENCHMARK(BM_LooperQuietWorstBlock)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    return bench::runWithSummary(argc, argv, [](const bench::MedianReporter& r) {
        r.printRatioWithRange("Looper on a board, four tracks playing and one overdubbing, board / fused loop",
                              "BM_LooperBoard", "BM_LooperFused", "at most 1.5");
        if (const auto board = r.cpu("BM_LooperBoard"))
            std::printf("Looper on a board: %.2f %% of the %.2f ms a block lasts\n", 100.0 * *board / blockNanoseconds,
                        blockNanoseconds * 1e-6);
        const auto reset = r.real("BM_LooperResetWorstBlock");
        const auto quiet = r.real("BM_LooperQuietWorstBlock");
        if (reset)
            std::printf("Reset while playing: the worst block after it is %.3f x the median block (aim: at most 1.2)\n",
                        *reset * 1e-3);
        if (quiet)
            std::printf("Without the reset, the worst of the same blocks is %.3f x the median block\n", *quiet * 1e-3);
        if (reset && quiet)
            std::printf("The reset's own share: its worst block over the quiet run's, %.3f\n", *reset / *quiet);
    });
}

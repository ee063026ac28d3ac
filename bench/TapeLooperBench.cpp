// What looping costs per 512-frame block at 48 kHz, warm, on the plucked
// string, each figure against one hand-written loop of the same arithmetic in
// the same binary:
//
// - LooperGenerators: four PlayBuffer.Audio (cubic, looping, rate 1, starting
//   a quarter of the way apart) on buffers of 60 s, summed, and one
//   RecordBuffer.Audio overdubbing the string into the first buffer at
//   feedback 0.8, pulled block by block as a synthesizer pulls them (players
//   first, then the recorder). LooperFused: one loop per sample doing the
//   same four Catmull-Rom reads, the same phase steps and wraps, the sum and
//   the same mix-write. Aim: at most 1.3x.
// - TapeLooperBoard: the "Tape Looper" pedal alone on a board as the rig plays
//   it (input channel 0 through the input pass-through, the pedal, the output
//   stage on outputs 0 and 1), rendered by processBlock while it plays a
//   4-second loop and overdubs it at feedback 1. TapeLooperFused: the input
//   copy, then per sample the loop's Catmull-Rom read times the playback gain
//   and the fade, the dry input added, the overdub's mix-write and the idle
//   take recorder's run test, inside the shared stage of every pedal
//   (bench/PedalStageLoop.h), then the output stage
//   (bench/OutputMasterLoop.h). Aim: at most 1.5x; the summary also gives the
//   board's share of the 10.67 ms a block lasts.
//
// Before timing, each pair is checked over its first blocks: the generators'
// sum and the overdubbed buffer against the fused loop's (bit for bit at rate
// 1), and the board's two outputs against the fused loop's within 1e-6.
#include "BrellinFuzzmoor/Pedals/Looper/TapeLooperPedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Generators/Buffer/PlayBuffer.h"
#include "BrellinSynth/Generators/Buffer/RecordBuffer.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Graph/SynthGraph.h"
#include "Platform/FlushToZero.h"
#include "bench/BenchBoard.h"
#include "bench/BenchSupport.h"
#include "bench/LooperBenchSupport.h"
#include "bench/MedianReporter.h"
#include "bench/OutputMasterLoop.h"
#include "bench/PedalStageLoop.h"
#include "bench/PluckedString.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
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

// ---- Four players and an overdub -------------------------------------------------

constexpr int players = 4;
constexpr std::int64_t longFrames = static_cast<std::int64_t>(60.0 * sampleRate);
constexpr double overdubFeedback = 0.8;

/// Sixty seconds of the string played round, the content of every buffer.
std::shared_ptr<BrellinBuffer> longBuffer() {
    auto buffer = std::make_shared<BrellinBuffer>(longFrames, 1);
    const std::vector<double>& s = bench::loopStrings().samples();
    double* frames = buffer->recordingData();
    for (std::int64_t f = 0; f < longFrames; ++f) frames[f] = s[static_cast<std::size_t>(f) % s.size()];
    return buffer;
}

double startOf(int player) { return static_cast<double>(player) * static_cast<double>(longFrames / players); }

class LooperGenerators {
public:
    LooperGenerators() : _engine(SynthesisEngine::make(bench::applicationConfig())), _graph(_engine.get(), 0, blockSize) {
        std::array<std::shared_ptr<PlayBuffer::Audio>, players> made;
        for (int k = 0; k < players; ++k) {
            _buffers[static_cast<std::size_t>(k)] = longBuffer();
            made[static_cast<std::size_t>(k)] =
                PlayBuffer::Audio::make({.buffer = _buffers[static_cast<std::size_t>(k)],
                                         .startPosition = startOf(k),
                                         .loop = true,
                                         .interpolation = TableInterpolation::cubic});
        }
        _sum = made[0] + made[1] + made[2] + made[3];
        _recorder = RecordBuffer::Audio::make(
            {.input = std::make_shared<bench::PluckedBlocks>(bench::loopStrings()), .buffer = _buffers[0], .loop = true});
        _recorder->preLevelNode()->prime(overdubFeedback);
    }

    const double* render() {
        _engine->advanceSegmentSerial();
        const double* out = _sum->calculatedSamples(_graph, blockSize).channel(0);
        (void)_recorder->calculatedSamples(_graph, blockSize);
        return out;
    }
    const BrellinBuffer& overdubbed() const { return *_buffers[0]; }

private:
    std::shared_ptr<SynthesisEngine> _engine;
    SynthGraph _graph;
    std::array<std::shared_ptr<BrellinBuffer>, players> _buffers;
    std::shared_ptr<Generator> _sum;
    std::shared_ptr<RecordBuffer::Audio> _recorder;
};

class LooperFused {
public:
    LooperFused() {
        for (int k = 0; k < players; ++k) {
            _buffers[static_cast<std::size_t>(k)] = longBuffer();
            _phases[static_cast<std::size_t>(k)] = startOf(k);
        }
        _rate = opaque(1.0);
        _keep = opaque(overdubFeedback);
        _take = opaque(1.0);
    }

    const double* render() {
        const double* x = bench::loopStrings().block(_block++);
        const double length = static_cast<double>(longFrames);
        double* frames[players];
        for (int k = 0; k < players; ++k) frames[k] = _buffers[static_cast<std::size_t>(k)]->recordingData();
        for (int i = 0; i < blockSize; ++i) {
            double y = 0.0;
            for (int k = 0; k < players; ++k) {
                double& phase = _phases[static_cast<std::size_t>(k)];
                y += cubicLoopRead(frames[k], longFrames, phase);
                phase = stepLoopPhase(phase, _rate, length);
            }
            _out[static_cast<std::size_t>(i)] = y;
            frames[0][_write] = _keep * frames[0][_write] + x[i] * _take;
            _write = _write + 1 < longFrames ? _write + 1 : 0;
        }
        return _out.data();
    }
    const BrellinBuffer& overdubbed() const { return *_buffers[0]; }

private:
    std::array<std::shared_ptr<BrellinBuffer>, players> _buffers;
    std::array<double, players> _phases{};
    std::array<double, blockSize> _out{};
    std::int64_t _write = 0;
    int _block = 0;
    double _rate = 1.0;
    double _keep = 0.0;
    double _take = 1.0;
};

bool loopersAgree(LooperGenerators& ours, LooperFused& fused) {
    for (int b = 0; b < checkedBlocks; ++b) {
        const double* a = ours.render();
        const double* f = fused.render();
        for (int i = 0; i < blockSize; ++i)
            if (a[i] != f[i]) return false;
    }
    const std::int64_t written = static_cast<std::int64_t>(checkedBlocks) * blockSize;
    for (std::int64_t frame = 0; frame < written; ++frame)
        if (ours.overdubbed()(frame, 0) != fused.overdubbed()(frame, 0)) return false;
    return true;
}

void BM_LooperGenerators(benchmark::State& state) {
    const platform::ScopedFlushToZero flushToZero;
    LooperGenerators ours;
    {
        LooperFused fused;
        if (!loopersAgree(ours, fused)) {
            state.SkipWithError("the generators do not play and record as the fused loop");
            return;
        }
    }
    for (auto _ : state) benchmark::DoNotOptimize(ours.render()[blockSize - 1]);
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_LooperGenerators);

void BM_LooperFused(benchmark::State& state) {
    LooperFused fused;
    const platform::ScopedFlushToZero flushToZero;
    for (int b = 0; b < checkedBlocks; ++b) fused.render();
    for (auto _ : state) {
        benchmark::DoNotOptimize(fused.render()[blockSize - 1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_LooperFused);

// ---- The tape looper on a board -----------------------------------------------------

constexpr int takeBlocks = 375;  // 4 s

/// The pedal alone on a board as the rig plays it (bench/BenchBoard.h),
/// recording four seconds, then playing them and overdubbing at feedback 1.
class BoardLooper {
public:
    BoardLooper()
        : _looper(std::dynamic_pointer_cast<fuzzmoor::TapeLooperPedal>(fuzzmoor::PedalRegistry::makePedal("Tape Looper"))),
          _board(std::vector<std::shared_ptr<fuzzmoor::Pedal>>{_looper}) {
        _looper->feedback.set(1.0);
        _looper->pressRecord();
        for (int b = 0; b < takeBlocks; ++b) process();
        _looper->pressRecord();
        process();
        _looper->pressRecord();
        // The gate's ramp and the fade settle.
        for (int b = 0; b < 40; ++b) process();
    }

    void process() { _board.process(bench::loopInputBlock(_block++)); }
    const float* output(int k) const { return _board.output(k); }
    int nextBlock() const { return _block; }
    const fuzzmoor::TapeLooperPedal& looper() const { return *_looper; }

private:
    std::shared_ptr<fuzzmoor::TapeLooperPedal> _looper;
    bench::BenchBoard _board;
    int _block = 0;
};

/// The board's block written out by hand, from a copy of the board's loop at
/// a block boundary and the position the loop plays there.
class BoardFused {
public:
    BoardFused(const BrellinBuffer& loop, std::int64_t length, std::int64_t position, int nextBlock)
        : _frames(loop.data(), loop.data() + loop.count()), _length(length), _board(nextBlock) {
        _phase = static_cast<double>(position);
        _write = position;
        _rate = opaque(1.0);
        _gain = opaque(1.0);  // the playback level, 0 dB
        _fade = opaque(1.0);  // the settled fade of the loop
        _keep = opaque(1.0);  // feedback 1 under an open gate
        _take = opaque(1.0);
        _takeRun = opaque(0.0);  // the take recorder waits
    }

    void render() {
        const double length = static_cast<double>(_length);
        double* frames = _frames.data();
        _board.render([&](double dry) {
            const double loop = cubicLoopRead(frames, _length, _phase) * _gain;
            _phase = stepLoopPhase(_phase, _rate, length);
            frames[_write] = _keep * frames[_write] + dry * _take;
            _write = _write + 1 < _length ? _write + 1 : 0;
            benchmark::DoNotOptimize(_takeRun > 0.0);
            return dry + loop * _fade;
        });
    }
    const float* output(int k) const { return _board.output(k); }

private:
    std::vector<double> _frames;
    std::int64_t _length;
    bench::FusedLooperBoard _board;
    double _phase = 0.0;
    std::int64_t _write = 0;
    double _rate = 1.0, _gain = 1.0, _fade = 1.0, _keep = 1.0, _take = 1.0, _takeRun = 0.0;
};

/// A fused loop in step with `board` from its next block on.
std::unique_ptr<BoardFused> fusedFor(const BoardLooper& board) {
    const fuzzmoor::TapeLooperPedal& looper = board.looper();
    const std::int64_t length = looper.loopFrameCount();
    // The loop restarted at frame 0 on the block after the close.
    const std::int64_t played = static_cast<std::int64_t>(board.nextBlock() - takeBlocks) * blockSize;
    return std::make_unique<BoardFused>(*looper.tracks().front().buffer, length, played % length, board.nextBlock());
}

void BM_TapeLooperBoard(benchmark::State& state) {
    bench::timeBoard(state, [] { return std::make_unique<BoardLooper>(); }, fusedFor, checkedBlocks);
}
BENCHMARK(BM_TapeLooperBoard);

void BM_TapeLooperFused(benchmark::State& state) {
    bench::timeFused(state, [] { return std::make_unique<BoardLooper>(); }, fusedFor);
}
BENCHMARK(BM_TapeLooperFused);

}  // namespace

int main(int argc, char** argv) {
    return bench::runWithSummary(argc, argv, [](const bench::MedianReporter& r) {
        r.printRatioWithRange("Four cubic players and an overdub, generators / fused loop", "BM_LooperGenerators",
                              "BM_LooperFused", "at most 1.3");
        r.printRatioWithRange("Tape Looper on a board, playing and overdubbing, board / fused loop",
                              "BM_TapeLooperBoard", "BM_TapeLooperFused", "at most 1.5");
        if (const auto board = r.cpu("BM_TapeLooperBoard"))
            std::printf("Tape Looper on a board: %.2f %% of the %.2f ms a block lasts\n",
                        100.0 * *board / blockNanoseconds, blockNanoseconds * 1e-6);
    });
}

#pragma once
// What the loopers' benchmarks share: the plucked string they loop, a
// looping cubic player's work per
// sample written out by hand for the fused references (the Catmull-Rom read
// at a phase and the phase's step round the loop), and the board-against-
// fused pair: both checked over their first blocks, then each timed a block
// at a time.
#include "Platform/FlushToZero.h"
#include "bench/BenchSupport.h"
#include "bench/OutputMasterLoop.h"
#include "bench/PedalStageLoop.h"
#include "bench/PluckedString.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace brellin::bench {

/// Four seconds of the plucked string (375 blocks), rendered once: a
/// looper's take, and its input while it loops.
inline const PluckedString& loopStrings() {
    static const PluckedString signal(375);
    return signal;
}

/// Block `b` of loopStrings() as the device hands it over: floats, played round.
inline const float* loopInputBlock(int b) {
    static const std::vector<float> samples(loopStrings().samples().begin(), loopStrings().samples().end());
    return samples.data() + static_cast<std::size_t>(b % loopStrings().blocks()) * applicationBlockSize;
}

/// The Catmull-Rom read a looping cubic player makes at `phase` of `frames`
/// in a loop of `length`.
inline double cubicLoopRead(const double* frames, std::int64_t length, double phase) {
    const double r = std::floor(phase);
    const double t = phase - r;
    const auto at = static_cast<std::int64_t>(r);
    const std::int64_t before = at == 0 ? length - 1 : at - 1;
    const std::int64_t next = at + 1 == length ? 0 : at + 1;
    const std::int64_t after = next + 1 == length ? 0 : next + 1;
    const double p0 = frames[before], p1 = frames[at], p2 = frames[next], p3 = frames[after];
    return 0.5 * (2.0 * p1 + (p2 - p0) * t + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t * t +
                  (3.0 * p1 - p0 - 3.0 * p2 + p3) * t * t * t);
}

/// One looping phase step of `rate` in a loop of `length` frames.
inline double stepLoopPhase(double phase, double rate, double length) {
    phase += rate;
    if (phase >= length) return std::fmod(phase, length);
    if (phase < 0.0) {
        phase = std::fmod(phase, length);
        return phase < 0.0 ? phase + length : phase;
    }
    return phase;
}

/// What every looper's fused board shares, around the wet signal it computes
/// a sample at a time: the input block copied in, the shared stage of every
/// pedal (bench/PedalStageLoop.h), the output stage on two outputs
/// (bench/OutputMasterLoop.h), its lags settled as a running board's are.
class FusedLooperBoard {
public:
    /// Plays loopInputBlock() from block `nextBlock` on.
    explicit FusedLooperBoard(int nextBlock) : _block(nextBlock) {
        for (int b = 0; b < 64; ++b) _outputStage.render(_in.data(), _out.data(), nullptr, _left.data(), _right.data());
    }

    /// One block: `wet(dry)` gives each wet sample.
    template <class Wet>
    void render(Wet&& wet) {
        std::copy_n(loopInputBlock(_block++), applicationBlockSize, _in.begin());
        std::fill(_out.begin(), _out.end(), 0.0f);
        std::fill(_left.begin(), _left.end(), 0.0f);
        std::fill(_right.begin(), _right.end(), 0.0f);
        fusedStage(_in.data(), _out.data(), _stage, std::forward<Wet>(wet));
        _outputStage.render(_in.data(), _out.data(), nullptr, _left.data(), _right.data());
    }
    const float* output(int k) const { return k == 0 ? _left.data() : _right.data(); }

private:
    int _block;
    std::array<float, applicationBlockSize> _in{}, _out{}, _left{}, _right{};
    StageState _stage;
    OutputMasterLoop _outputStage;
};

/// Renders `blocks` blocks of `board` and `fused` (render(), output(k)) and
/// says whether both outputs agree within 1e-6 throughout.
template <class Board, class Fused>
bool soundsAsFused(Board& board, Fused& fused, int blocks) {
    for (int b = 0; b < blocks; ++b) {
        board.process();
        fused.render();
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < applicationBlockSize; ++i)
                if (!(std::abs(board.output(k)[i] - fused.output(k)[i]) <= 1e-6f)) return false;
    }
    return true;
}

/// The board's side of a pair: made by `makeBoard()`, checked against the
/// fused loop `fusedFor(board)` makes, then timed block by block.
template <class MakeBoard, class FusedFor>
void timeBoard(benchmark::State& state, MakeBoard&& makeBoard, FusedFor&& fusedFor, int checkedBlocks) {
    const platform::ScopedFlushToZero flushToZero;
    auto board = makeBoard();
    if (!soundsAsFused(*board, *fusedFor(*board), checkedBlocks)) {
        state.SkipWithError("the board does not sound as the fused loop");
        return;
    }
    for (auto _ : state) {
        board->process();
        benchmark::DoNotOptimize(board->output(0)[applicationBlockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * applicationBlockSize);
}

/// The fused side: the loop `fusedFor(board)` makes from a fresh board, timed.
template <class MakeBoard, class FusedFor>
void timeFused(benchmark::State& state, MakeBoard&& makeBoard, FusedFor&& fusedFor) {
    const platform::ScopedFlushToZero flushToZero;
    auto fused = fusedFor(*makeBoard());
    for (auto _ : state) {
        fused->render();
        benchmark::DoNotOptimize(fused->output(0)[applicationBlockSize - 1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * applicationBlockSize);
}

}  // namespace brellin::bench

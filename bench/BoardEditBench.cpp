// What a board edit costs on the control side: Fuzzmoor::appendPedal on a
// board of nine identity pedals (BM_AppendPedal) against rebuildBoard of the
// record that append makes, ten pedals, built alone (BM_RebuildEditedRecord).
// Both rebuild the same ten pedals; the difference is the edit's own work:
// the type check, the board's capture and the placement in its segments.
// The aim is at most 1.2 times the rebuild. Edits are user actions with no
// time bound: this guards against waste, not a deadline.
//
// The engine is stopped, as the engine is while a rig is put together, so
// additions and removals go straight into the tree and nothing waits for a
// render. Each iteration starts from the nine-pedal board, put back untimed.
// Measured: about 1.01 times the rebuild (some 218 us against 215 us, the
// median of seven interleaved runs on a busy machine): the rebuild of the
// ten pedals is nearly all of an edit.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/State/BoardCapture.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "bench/BenchIdentityPedal.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <utility>

namespace {

constexpr int boardPedals = 9;

/// A session on a stopped engine with one board of nine identity pedals, the
/// board's record, and the record with a tenth appended as appendPedal makes it.
class EditedBoard {
public:
    EditedBoard() : _engine(brellin::SynthesisEngine::make(brellin::bench::applicationConfig())) {
        brellin::bench::identityKind();
        _fuzzmoor = std::make_shared<fuzzmoor::Fuzzmoor>(_engine, fuzzmoor::InputSource::liveInput(0));
        board = _fuzzmoor->addBoard();
        for (int i = 0; i < boardPedals; ++i) board = _fuzzmoor->appendPedal(type, board);
        nine = fuzzmoor::captureState(*board);
        board = _fuzzmoor->appendPedal(type, board);
        ten = fuzzmoor::captureState(*board);
        reset();
    }
    ~EditedBoard() { _fuzzmoor->teardown(); }
    EditedBoard(const EditedBoard&) = delete;
    EditedBoard& operator=(const EditedBoard&) = delete;

    fuzzmoor::Fuzzmoor& session() { return *_fuzzmoor; }
    /// Back to the nine pedals.
    void reset() { board = _fuzzmoor->rebuildBoard(board, nine); }

    const fuzzmoor::PedalType type{brellin::bench::identityType};
    std::shared_ptr<fuzzmoor::PedalBoard> board;
    fuzzmoor::BoardState nine;
    fuzzmoor::BoardState ten;

private:
    std::shared_ptr<brellin::SynthesisEngine> _engine;
    std::shared_ptr<fuzzmoor::Fuzzmoor> _fuzzmoor;
};

/// Times `edit` from the nine-pedal board, which is put back untimed after each.
template <class Edit>
void timeEdit(benchmark::State& state, Edit&& edit) {
    EditedBoard rig;
    for (auto _ : state) {
        rig.board = edit(rig);
        state.PauseTiming();
        if (rig.board->pedals().size() != boardPedals + 1) {
            state.SkipWithError("the board does not hold ten pedals");
            break;
        }
        rig.reset();
        state.ResumeTiming();
    }
}

void BM_AppendPedal(benchmark::State& state) {
    timeEdit(state, [](EditedBoard& rig) { return rig.session().appendPedal(rig.type, rig.board); });
}
BENCHMARK(BM_AppendPedal)->Unit(benchmark::kMicrosecond);

void BM_RebuildEditedRecord(benchmark::State& state) {
    timeEdit(state, [](EditedBoard& rig) { return rig.session().rebuildBoard(rig.board, rig.ten); });
}
BENCHMARK(BM_RebuildEditedRecord)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatio("appendPedal on nine pedals / rebuildBoard of the edited record", "BM_AppendPedal",
                     "BM_RebuildEditedRecord", "at most 1.2");
    });
}

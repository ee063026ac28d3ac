// What the undo history costs on the control side. Edits are the player's
// actions with no deadline, so these guard against waste, not a time bound:
//
// - PerformNoOp: UndoCoordinator::perform around an edit that changes nothing,
//   on a rig of 100 pedals (four boards of 25): two captures of the rig and
//   one comparison of their content, against CaptureState: one captureState()
//   of the same rig. Aim: at most 2.5 times.
// - UndoOneBoard: one structural step, board by board, on four boards of nine
//   pedals where one board differs from the record (one pedal replaced):
//   undo and redo taken in turn, each capturing the rig, comparing every
//   board with the record and rebuilding the one that changed, against
//   RebuildBoard: rebuildBoard of that one board from the same two records
//   in turn. Aim: at most 1.5 times.
//
// The engine stays stopped: node additions and removals queue as they do
// between blocks, and no render competes with the edits.
//
// Measured (medians of five interleaved runs on a loaded machine): about 2.2
// times one capture for the no-op perform, and about 1.2 times one board
// rebuild for the undo, whose extra is the capture of the whole rig kept for
// redo and the comparison of every board.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoor/State/BoardCapture.h"
#include "bench/BenchIdentityPedal.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <utility>

namespace {

using namespace brellin::bench;

constexpr int editedBoard = 2;

/// A session on a stopped engine at the application's configuration, holding
/// `boards` boards of `pedalsPerBoard` identity pedals.
class BenchSession {
public:
    BenchSession(int boards, int pedalsPerBoard)
        : _engine(brellin::SynthesisEngine::make(applicationConfig())) {
        identityKind();
        fuzzmoor = std::make_shared<fuzzmoor::Fuzzmoor>(_engine, fuzzmoor::InputSource::testLoop());
        fuzzmoor::FuzzmoorState rig;
        rig.version = fuzzmoor::presetFormatVersion;
        for (int b = 0; b < boards; ++b) {
            fuzzmoor::BoardState board{.id = platform::Uuid::random(), .label = "Board", .segments = {}};
            for (int p = 0; p < pedalsPerBoard; ++p) board.segments.push_back(identityRecord());
            rig.boards.push_back(std::move(board));
        }
        fuzzmoor->buildRig(rig);
    }
    ~BenchSession() { fuzzmoor->teardown(); }
    BenchSession(const BenchSession&) = delete;
    BenchSession& operator=(const BenchSession&) = delete;

    /// The edited board's record now, and with its middle pedal replaced by a new one.
    std::pair<fuzzmoor::BoardState, fuzzmoor::BoardState> editedBoardRecords() const {
        fuzzmoor::BoardState now = fuzzmoor::captureState(*fuzzmoor->boards.get()[editedBoard]);
        fuzzmoor::BoardState replaced = now;
        replaced.segments[replaced.segments.size() / 2] = identityRecord();
        return {std::move(now), std::move(replaced)};
    }

    std::shared_ptr<fuzzmoor::Fuzzmoor> fuzzmoor;

private:
    std::shared_ptr<brellin::SynthesisEngine> _engine;
};

void BM_PerformNoOp(benchmark::State& state) {
    const BenchSession session(4, 25);
    fuzzmoor::UndoCoordinator history(session.fuzzmoor);
    for (auto _ : state) history.perform("Nothing", [] {});
    if (!history.undoStack().empty()) state.SkipWithError("a no-op edit was recorded");
}
BENCHMARK(BM_PerformNoOp)->Unit(benchmark::kMicrosecond);

void BM_CaptureState(benchmark::State& state) {
    const BenchSession session(4, 25);
    for (auto _ : state) benchmark::DoNotOptimize(session.fuzzmoor->captureState());
}
BENCHMARK(BM_CaptureState)->Unit(benchmark::kMicrosecond);

void BM_UndoOneBoard(benchmark::State& state) {
    const BenchSession session(4, 9);
    fuzzmoor::UndoCoordinator history(session.fuzzmoor);
    const auto [now, replaced] = session.editedBoardRecords();
    history.perform("Replace Pedal",
                    [&] { session.fuzzmoor->rebuildBoard(session.fuzzmoor->boards.get()[editedBoard], replaced); });
    bool undoNext = true;
    for (auto _ : state) {
        if (undoNext)
            history.undo();
        else
            history.redo();
        undoNext = !undoNext;
    }
    if (session.fuzzmoor->boards.get().size() != 4) state.SkipWithError("the undo lost a board");
}
BENCHMARK(BM_UndoOneBoard)->Unit(benchmark::kMicrosecond);

void BM_RebuildBoard(benchmark::State& state) {
    const BenchSession session(4, 9);
    const auto [now, replaced] = session.editedBoardRecords();
    std::shared_ptr<fuzzmoor::PedalBoard> board = session.fuzzmoor->boards.get()[editedBoard];
    bool replaceNext = true;
    for (auto _ : state) {
        board = session.fuzzmoor->rebuildBoard(board, replaceNext ? replaced : now);
        replaceNext = !replaceNext;
    }
}
BENCHMARK(BM_RebuildBoard)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return runWithSummary(argc, argv, [](const MedianReporter& r) {
        r.printRatio("perform around a no-op edit / one captureState, 100 pedals", "BM_PerformNoOp",
                     "BM_CaptureState", "at most 2.5");
        r.printRatio("board-by-board undo of one changed board / its rebuildBoard, 4 x 9 pedals", "BM_UndoOneBoard",
                     "BM_RebuildBoard", "at most 1.5");
    });
}

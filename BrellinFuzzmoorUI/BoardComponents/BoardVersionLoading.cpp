/*
 * Prepares a saved board state so that it can be rebuilt in a rig without repeating an id.
 * loadVersion drives it: identitiesBeside collects the ids used outside the shown board,
 * stateToLoad rewrites the clashing ones in its own copy of the state, and Fuzzmoor::rebuildBoard
 * gets the result. Both steps walk pedals through forEachPedal, so a pedal inside a section is
 * counted and renamed like one on the main line.
 */
#include "BrellinFuzzmoorUI/BoardComponents/BoardVersionLoading.h"

#include "BrellinFuzzmoor/Board/ChainRouter.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/State/BoardCapture.h"
#include "BrellinFuzzmoor/State/BoardVersion.h"

#include <functional>
#include <type_traits>
#include <unordered_map>
#include <variant>

namespace fuzzmoor::ui {

namespace {

/// Every pedal record of the board, sections' lanes included.
void forEachPedal(BoardState& board, const std::function<void(PedalState&)>& visit) {
    for (BoardSegmentState& segment : board.segments) {
        std::visit(
            [&](auto& step) {
                using Step = std::decay_t<decltype(step)>;
                // A case not named in this chain is passed over silently, so a new segment case
                // that holds pedals needs its own branch here.
                if constexpr (std::is_same_v<Step, PedalState>) {
                    visit(step);
                } else if constexpr (std::is_same_v<Step, ParallelSectionState>) {
                    for (PedalState& pedal : step.branchA) visit(pedal);
                    for (PedalState& pedal : step.branchB) visit(pedal);
                } else if constexpr (std::is_same_v<Step, StereoSplitState> || std::is_same_v<Step, StereoUnzipState>) {
                    for (PedalState& pedal : step.left) visit(pedal);
                    for (PedalState& pedal : step.right) visit(pedal);
                }
            },
            segment.asCase());
    }
}

}  // namespace

RigIdentities identitiesBeside(const Fuzzmoor& fuzzmoor, const PedalBoard& shown) {
    RigIdentities ids;
    for (const auto& board : fuzzmoor.boards.get())
        if (board.get() != &shown) ids.boards.insert(board->id());
    for (const auto& router : fuzzmoor.routers.get())
        for (const auto& board : {router->boardA(), router->boardB()})
            if (board && board.get() != &shown) ids.boards.insert(board->id());

    // The shown board's own pedals, by how often each id is there, are taken
    // out of the rig's; an id its pedals share with another board stays in use.
    BoardState own = captureState(shown);
    // Counts, not a set: if the shown board has id X once and the rig lists X twice, the first
    // match uses up the count and the second puts X among the ids in use.
    std::unordered_map<platform::Uuid, int> ownCounts;
    forEachPedal(own, [&](PedalState& pedal) { ++ownCounts[pedal.id]; });
    for (const auto& pedal : fuzzmoor.allPedals()) {
        auto found = ownCounts.find(pedal->id());
        if (found != ownCounts.end() && found->second > 0)
            --found->second;
        else
            ids.pedals.insert(pedal->id());
    }
    return ids;
}

BoardState stateToLoad(BoardState saved, const platform::Uuid& shownID, const std::string& shownLabel,
                       const RigIdentities& elsewhere) {
    if (elsewhere.boards.contains(saved.id)) {
        saved.id = shownID;
        saved.label = shownLabel;
    }
    std::unordered_set<platform::Uuid> taken = elsewhere.pedals;
    // A successful insert also records the id, so of two pedals sharing one in the version the
    // first keeps it and the second draws a random one.
    forEachPedal(saved, [&](PedalState& pedal) {
        while (!taken.insert(pedal.id).second) pedal.id = platform::Uuid::random();
    });
    return saved;
}

std::shared_ptr<PedalBoard> loadVersion(Fuzzmoor& fuzzmoor, const std::shared_ptr<PedalBoard>& board,
                                        const BoardVersion& version) {
    // The ids are gathered before the rebuild, while `board` still stands in the rig.
    const BoardState state = stateToLoad(version.state(), board->id(), board->label(), identitiesBeside(fuzzmoor, *board));
    return fuzzmoor.rebuildBoard(board, state);
}

}  // namespace fuzzmoor::ui

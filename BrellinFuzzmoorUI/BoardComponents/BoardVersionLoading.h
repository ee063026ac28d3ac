#pragma once
// What a saved version is loaded as into a board of the live rig. The store
// keeps the versions of every board, so a version may come from a board that
// is still in the rig: built as saved, the shown board would take that
// board's id and its pedals' ids, and two boards (and pairs of pedals) would
// share an identity that MIDI bindings, look-ups by id and the next save all
// rely on being unique. So the shown board keeps its own id and label when
// another board has the saved one, and every pedal whose id is in use
// elsewhere in the rig (or twice in the version) gets a fresh one.
#include "BrellinFuzzmoor/State/BoardState.h"
#include "Platform/Uuid.h"

#include <memory>
#include <string>
#include <unordered_set>

namespace fuzzmoor {
class Fuzzmoor;
class PedalBoard;
class BoardVersion;
}  // namespace fuzzmoor

namespace fuzzmoor::ui {

/// The board and pedal ids the rig uses outside one of its boards.
struct RigIdentities {
    std::unordered_set<platform::Uuid> boards;
    std::unordered_set<platform::Uuid> pedals;
};

/// Every board of the rig but `shown` (routers' boards included), and every
/// pedal of the rig but `shown`'s own (the pre- and post-board chains and the
/// routers' pedals included).
RigIdentities identitiesBeside(const Fuzzmoor& fuzzmoor, const PedalBoard& shown);

/// `saved` as the board `shownID`/`shownLabel` loads it, given the ids in use elsewhere.
BoardState stateToLoad(BoardState saved, const platform::Uuid& shownID, const std::string& shownLabel,
                       const RigIdentities& elsewhere);

/// Rebuilds `board` of the rig from `version` as stateToLoad gives it; the
/// new board, or what Fuzzmoor::rebuildBoard throws (the old board kept).
std::shared_ptr<PedalBoard> loadVersion(Fuzzmoor& fuzzmoor, const std::shared_ptr<PedalBoard>& board,
                                        const BoardVersion& version);

}  // namespace fuzzmoor::ui

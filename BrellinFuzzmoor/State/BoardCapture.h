#pragma once
// Live boards to saved records and back: a board captured segment by
// segment, segments built from records on a fresh board, and records written
// into the pedals and routing of a board already built, with the answer
// whether its graph must be rebuilt.
//
//   BoardState saved = captureState(board);
//   auto fresh = std::make_shared<PedalBoard>(engine, clock);
//   fresh->setId(saved.id);
//   fresh->setLabel(saved.label);
//   buildBoardSegments(saved.segments, *fresh);     // throws the first construction error
//
// Main thread only.
#include "BrellinFuzzmoor/State/BoardSegmentState.h"
#include "BrellinFuzzmoor/State/BoardState.h"
#include "BrellinFuzzmoor/State/PedalState.h"

#include <vector>

namespace fuzzmoor {

class BranchChain;
class PedalBoard;

/// The board's identity, label and segments in signal order: each pedal's
/// capture, a parallel section's branches with the mode its splitter's
/// enables read as, a stereo section's lanes with its route (the collector's,
/// or the pending one before the section is closed), and each merge to mono.
BoardState captureState(const PedalBoard& board);

/// Builds the records' segments in order at the board's tail. A pedal of an
/// unknown type is logged and skipped. Throws the first error of the board's
/// construction calls (an unzip on a mono board, say) and stops there: what
/// was added stays on the board, which the caller discards. A merge to mono
/// on a mono board does nothing, as the board's own merge does.
void buildBoardSegments(const std::vector<BoardSegmentState>& segments, PedalBoard& board);

/// Makes a pedal for each record and appends it to `lane`; unknown types are
/// logged and skipped. Throws the first error of BranchChain::add.
void addPedalStates(const std::vector<PedalState>& records, BranchChain& lane);

/// Writes the records into the board's segments paired by position, up to
/// the shorter list: pedals of the record's type take its values, a parallel
/// section its branches' values and its mode as the splitter's enables, a
/// stereo section its lanes' values and its route. A pair of different kinds
/// changes nothing. True when a control that shapes a pedal's graph changed,
/// so the board must be rebuilt.
bool applySegmentStatesInPlace(const std::vector<BoardSegmentState>& segments, PedalBoard& board);

}  // namespace fuzzmoor

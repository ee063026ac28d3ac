#pragma once
// The flow editor's row as data: one stage per segment of a board, in signal
// order, with whether the signal arriving there is stereo (the connector in
// front of it is drawn double then).
#include "BrellinFuzzmoor/Board/PedalBoard.h"

#include <optional>
#include <vector>

namespace fuzzmoor::ui {

struct StageModel {
    int segmentIndex = 0;
    BoardSegment segment;
    /// Main-chain pedals only: 0, 1, 2... in segment order.
    std::optional<int> linearIndex;
    bool stereoIn = false;
};

/// The input is mono; a pedal whose channel kind is not mono makes it
/// stereo, a parallel section passes on what it received, a stereo split or
/// unzip makes it stereo and a merge point mono again.
std::vector<StageModel> flowStages(const std::vector<BoardSegment>& segments);
std::vector<StageModel> flowStages(const PedalBoard& board);

}  // namespace fuzzmoor::ui

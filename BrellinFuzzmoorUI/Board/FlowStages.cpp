/*
 * Walks a board's segments once, carrying along whether the signal is stereo so far and the next
 * free main-chain index. Each stage is filled from these before its own segment changes the stereo
 * state.
 */
#include "BrellinFuzzmoorUI/Board/FlowStages.h"

#include "BrellinFuzzmoor/Pedals/Pedal.h"

namespace fuzzmoor::ui {

std::vector<StageModel> flowStages(const std::vector<BoardSegment>& segments) {
    std::vector<StageModel> stages;
    stages.reserve(segments.size());
    bool stereo = false;
    int linear = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const BoardSegment& segment = segments[i];
        StageModel stage{.segmentIndex = static_cast<int>(i), .segment = segment, .linearIndex = {}, .stereoIn = stereo};
        switch (segment.kind) {
            case BoardSegment::Kind::pedal:
                // Counts single pedals only: pedal, parallel section, pedal get 0, none and 1.
                stage.linearIndex = linear++;
                // A mono pedal or a null one leaves the state alone, so stereo lasts until a merge
                // point.
                if (segment.pedal && segment.pedal->channelKind() != PedalChannelKind::mono) stereo = true;
                break;
            case BoardSegment::Kind::parallel:
                break;
            case BoardSegment::Kind::stereoSplit:
            case BoardSegment::Kind::stereoUnzip:
                stereo = true;
                break;
            case BoardSegment::Kind::mergeToMono:
                stereo = false;
                break;
        }
        stages.push_back(std::move(stage));
    }
    return stages;
}

std::vector<StageModel> flowStages(const PedalBoard& board) { return flowStages(board.orderedSegments()); }

}  // namespace fuzzmoor::ui

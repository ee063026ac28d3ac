// The flow editor's stages: which connectors are stereo and which stages
// count as main-chain pedals, from a board's segments alone.
#include "BrellinFuzzmoor/Board/ParallelSection.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoorUI/Board/FlowStages.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor::ui {
namespace {

/// One letter per segment: I identity pedal, W widener, S stereo-native,
/// P parallel section, X stereo split, U stereo unzip, M merge to mono.
std::vector<BoardSegment> segmentsOf(const std::string& letters) {
    // Letters become segments one for one and in order, so index i in a case's string is also
    // segment i of the board.
    std::vector<BoardSegment> segments;
    for (char letter : letters) {
        switch (letter) {
            case 'I': segments.push_back(BoardSegment::ofPedal(std::make_shared<test::IdentityTestPedal>())); break;
            case 'W': segments.push_back(BoardSegment::ofPedal(std::make_shared<test::WidenerTestPedal>())); break;
            case 'S': segments.push_back(BoardSegment::ofPedal(std::make_shared<test::SwapperTestPedal>())); break;
            case 'P': segments.push_back(BoardSegment::ofParallel(std::make_shared<ParallelSection>())); break;
            // Both stereo kinds are given a null pointer here, so their stages have to come from
            // the kind alone.
            case 'X': segments.push_back(BoardSegment::ofStereo(BoardSegment::Kind::stereoSplit, nullptr)); break;
            case 'U': segments.push_back(BoardSegment::ofStereo(BoardSegment::Kind::stereoUnzip, nullptr)); break;
            // M lands here, and so does a mistyped letter, which would quietly become a merge.
            default: segments.push_back(BoardSegment::merge()); break;
        }
    }
    return segments;
}

// Traced for "XIMUI": the split is entered in mono (0), the pedal and the merge in stereo (1, 1),
// the unzip in mono again (0) and the last pedal in stereo (1). Only the two pedals take linear
// indices, 0 and 1.
TEST(FlowStagesTest, TheStereoFlagAndTheLinearIndexFollowTheSegments) {
    struct Case {
        std::string name;
        std::string letters;
        // The digit is the connector that enters the stage, so what a segment does to the width
        // shows in the next digit, not in its own.
        std::string stereoIn;  // one digit per stage
        // Empty for a segment that is no main-chain pedal; such a segment does not use up a number
        // either.
        std::vector<std::optional<int>> linear;
    };
    const std::optional<int> none;
    const std::vector<Case> cases = {
        {"the first connector is single", "I", "0", {0}},
        {"a mono pedal after a widener is stereo in", "WI", "01", {0, 1}},
        {"a stereo-native pedal makes it stereo too", "SI", "01", {0, 1}},
        {"the connector after a merge is single", "WMI", "010", {0, none, 1}},
        {"a parallel section keeps a mono flag", "IPI", "000", {0, none, 1}},
        {"a parallel section keeps a stereo flag", "WPI", "011", {0, none, 1}},
        {"a split and an unzip make it stereo", "XIMUI", "01101", {none, 0, none, none, 1}},
        {"no segments, no stages", "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<StageModel> stages = flowStages(segmentsOf(c.letters));
        // Stops the case here on a wrong count, since the comparisons below pair stages with
        // segments by position.
        ASSERT_EQ(stages.size(), c.letters.size());
        std::string stereo;
        std::vector<std::optional<int>> linear;
        // Rebuilds both expected columns from the stages, so a failure prints the whole row and
        // not one stage of it.
        for (std::size_t i = 0; i < stages.size(); ++i) {
            EXPECT_EQ(stages[i].segmentIndex, static_cast<int>(i));
            stereo += stages[i].stereoIn ? '1' : '0';
            linear.push_back(stages[i].linearIndex);
        }
        EXPECT_EQ(stereo, c.stereoIn);
        EXPECT_EQ(linear, c.linear);
    }
}

}  // namespace
}  // namespace fuzzmoor::ui

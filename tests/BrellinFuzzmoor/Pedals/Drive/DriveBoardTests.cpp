// Drive pedals on a whole board, as the rig plays them: Overdrive, then
// Distortion, then Bitcrusher, each made by the registry and left at its
// defaults, rendered offline from the plucked-string fixture into a float
// file, and on the stepping driver while the main thread sweeps their knobs.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalControls.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "tests/BrellinFuzzmoor/Support/BoardFixtures.h"
#include "tests/BrellinFuzzmoor/Support/BoardRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <optional>
#include <vector>

namespace fuzzmoor::test {
namespace {

const std::vector<std::string> boardKinds = {"Overdrive", "Distortion", "Bitcrusher"};

TEST(DriveBoardTest, OverdriveDistortionAndBitcrusherRenderThePluckedStringOfflineIntoAFloatFile) {
    TempFolder folder;
    constexpr std::int64_t frames = 72'100;  // not a whole number of blocks, and short of the input
    std::vector<float> samples;
    ASSERT_NO_FATAL_FAILURE(renderRegisteredBoardOverPlucks(folder, boardKinds, frames, samples));
    expectPlucksEachThird(samples, 2, {.heardChannels = {0, 1}, .peak = 1.0f});
}

// The main thread may allocate between blocks; the render may not, whatever
// value any knob takes. Each knob runs down from its upper to its lower end
// and back every 200 blocks, both ends included.
TEST(DriveBoardTest, TheRenderNeitherAllocatesNorFreesWhileEveryKnobSweepsItsRange) {
    constexpr int blocks = 1000;
    TempFolder folder;

    BoardRig rig;
    const std::vector<std::shared_ptr<Pedal>> pedals = addRegisteredPedals(rig.board(), boardKinds);
    ASSERT_EQ(pedals.size(), boardKinds.size());
    std::vector<PedalKnob> knobs;
    for (const std::shared_ptr<Pedal>& pedal : pedals)
        for (const PedalKnob& knob : pedal->knobs()) knobs.push_back(knob);
    rig.setInput(loopedPluckedString(folder, blocks));

    const auto heard = rig.renderGuarded(blocks, {0, 1}, [&knobs](int block) {
        const double position = std::abs(block % 200 - 100) / 100.0;  // 1 at block 0, 0 at block 100
        for (const PedalKnob& knob : knobs)
            knob.node->update(knob.range.lower + position * (knob.range.upper - knob.range.lower));
    });
    expectWholeBlocksAllFinite(heard, blocks);
}

}  // namespace
}  // namespace fuzzmoor::test

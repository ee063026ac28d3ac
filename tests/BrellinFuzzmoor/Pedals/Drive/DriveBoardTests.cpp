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
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace fuzzmoor::test {
namespace {

const char* const boardKinds[] = {"Overdrive", "Distortion", "Bitcrusher"};

/// Adds the three kinds at their defaults, in signal order; returns them.
std::vector<std::shared_ptr<Pedal>> addDriveBoard(PedalBoard& board) {
    std::vector<std::shared_ptr<Pedal>> pedals;
    for (const char* type : boardKinds) {
        std::shared_ptr<Pedal> pedal = PedalRegistry::makePedal(type);
        EXPECT_NE(pedal, nullptr) << type;
        if (pedal == nullptr) continue;
        board.add(pedal);
        pedals.push_back(pedal);
    }
    return pedals;
}

TEST(DriveBoardTest, OverdriveDistortionAndBitcrusherRenderThePluckedStringOfflineIntoAFloatFile) {
    TempFolder folder;
    constexpr std::int64_t frames = 72'100;  // not a whole number of blocks, and short of the input
    const std::filesystem::path plucks = renderPluckedString(folder, {.frames = 96'000, .chain = {}});
    const std::filesystem::path driven = folder / "driven.wav";
    renderBoardOffline({.input = plucks,
                        .output = driven,
                        .build = [](PedalBoard& board) { addDriveBoard(board); },
                        .frames = frames});

    std::vector<float> samples;
    ASSERT_NO_FATAL_FAILURE(readRenderedFloatFile(driven, frames, samples));
    expectPlucksEachThird(samples, 2, {.heardChannels = {0, 1}, .peak = 1.0f});
}

// The main thread may allocate between blocks; the render may not, whatever
// value any knob takes. Each knob runs down from its upper to its lower end
// and back every 200 blocks, both ends included.
TEST(DriveBoardTest, TheRenderNeitherAllocatesNorFreesWhileEveryKnobSweepsItsRange) {
    constexpr int blocks = 1000;
    TempFolder folder;

    BoardRig rig;
    const std::vector<std::shared_ptr<Pedal>> pedals = addDriveBoard(rig.board());
    ASSERT_EQ(pedals.size(), std::size(boardKinds));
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

// The dynamics pedals on a whole board as the rig plays it: "Noise Gate",
// "Compressor", "Graphic EQ", "Limiter", each made by the registry at its
// defaults, rendered offline from the plucked-string fixture into a float
// file, and on the stepping driver while the main thread sweeps every control
// and rebuilds the board for the gate's Detector.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalControls.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "tests/BrellinFuzzmoor/Support/BoardFixtures.h"
#include "tests/BrellinFuzzmoor/Support/BoardRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <vector>

namespace fuzzmoor::test {
namespace {

const char* const boardKinds[] = {"Noise Gate", "Compressor", "Graphic EQ", "Limiter"};

std::vector<std::shared_ptr<Pedal>> makeBoardPedals() {
    std::vector<std::shared_ptr<Pedal>> pedals;
    for (const char* type : boardKinds) {
        std::shared_ptr<Pedal> pedal = PedalRegistry::makePedal(type);
        EXPECT_NE(pedal, nullptr) << type;
        if (pedal != nullptr) pedals.push_back(pedal);
    }
    return pedals;
}

void addAll(PedalBoard& board, const std::vector<std::shared_ptr<Pedal>>& pedals) {
    for (const auto& pedal : pedals) board.add(pedal);
}

TEST(DynamicsBoardTest, GateCompressorEqualiserAndLimiterRenderThePluckedStringOfflineUnderTheCeiling) {
    TempFolder folder;
    constexpr std::int64_t frames = 96'100;  // six thirds of a second and a part block
    const std::filesystem::path plucks = renderPluckedString(folder, {.frames = frames + 5'000, .chain = {}});
    const std::filesystem::path out = folder / "dynamics.wav";
    renderBoardOffline({.input = plucks,
                        .output = out,
                        .build = [](PedalBoard& board) { addAll(board, makeBoardPedals()); },
                        .frames = frames});

    std::vector<float> samples;
    ASSERT_NO_FATAL_FAILURE(readRenderedFloatFile(out, frames, samples));
    expectPlucksEachThird(samples, 2, {.heardChannels = {0, 1}, .peak = 0.95f});
}

// The main thread may allocate between blocks; the render may not, whatever
// any control does. Every knob, slider and advanced knob runs down its range
// and back every 200 blocks; the Safety switch flips every 50 blocks, live;
// the Detector flips every 250, through a board rebuild.
TEST(DynamicsBoardTest, TheRenderNeverAllocatesWhileEveryControlSweepsAndTheGateRebuilds) {
    constexpr int blocks = 1000;
    constexpr int rebuildEvery = 250;
    TempFolder folder;

    const std::vector<std::shared_ptr<Pedal>> pedals = makeBoardPedals();
    ASSERT_EQ(pedals.size(), std::size(boardKinds));
    std::vector<PedalControl> continuous;
    std::vector<PedalSwitch> live;
    std::vector<PedalSwitch> rebuilding;
    for (const auto& pedal : pedals) {
        for (const PedalKnob& k : pedal->knobs()) continuous.push_back({k.label, k.node, k.range});
        for (const PedalKnob& k : pedal->advancedKnobs()) continuous.push_back({k.label, k.node, k.range});
        for (const PedalSlider& s : pedal->effectSliders()) continuous.push_back({s.label, s.node, s.range});
        for (const PedalSwitch& s : pedal->effectSwitches()) (s.rebuildsOnChange ? rebuilding : live).push_back(s);
    }
    ASSERT_EQ(rebuilding.size(), 1u) << "the gate's Detector";

    BoardRig rig;
    addAll(rig.board(), pedals);
    rig.setInput(loopedPluckedString(folder, blocks));
    const auto heard = rig.renderGuardedInRuns(
        blocks, rebuildEvery, {0, 1},
        [&](int block) {
            const double position = std::abs(block % 200 - 100) / 100.0;
            for (const PedalControl& c : continuous)
                c.node->update(c.range.lower + position * (c.range.upper - c.range.lower));
            for (const PedalSwitch& s : live) s.node->update(s.options[static_cast<std::size_t>(block / 50 % 2)].value);
        },
        [&] {
            for (const PedalSwitch& s : rebuilding) s.node->update(s.nextValue(s.node->value()));
            rig.rebuild([&pedals](PedalBoard& board) { addAll(board, pedals); });
        });
    expectWholeBlocksAllFinite(heard, blocks);
}

}  // namespace
}  // namespace fuzzmoor::test

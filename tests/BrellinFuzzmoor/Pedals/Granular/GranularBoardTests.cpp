// The granular kinds and the Karplus resonator on the board rig, as the rig
// plays them: plucks rendered offline through all four; Granular Reverb's
// cloud playing the same samples again after a board rebuild; and, under the
// audio-thread guard, every control moving while the resonator's tuning,
// voicing and root rebuild the board.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "tests/BrellinFuzzmoor/Support/BoardFixtures.h"
#include "tests/BrellinFuzzmoor/Support/BoardRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

const std::vector<std::string> strungBoard = {"Karplus Resonator", "Granular Reverb", "Granulator"};
const std::vector<std::string> autoBoard = {"Karplus Resonator", "Granular Reverb", "Auto Granulator"};

TEST(GranularBoardTest, PlucksComeThroughTheResonatorTheCloudAndEachGranulatorOfflineInStereo) {
    TempFolder folder;
    constexpr std::int64_t frames = 3 * 48'000;
    const std::filesystem::path plucks = renderPluckedString(folder, {.frames = frames, .chain = {}});
    for (const auto& types : {strungBoard, autoBoard}) {
        SCOPED_TRACE(types.back());
        const std::filesystem::path rendered = folder / "grains.wav";
        renderBoardOffline({.input = plucks,
                            .output = rendered,
                            .build = [&types](PedalBoard& board) {
                                addRegisteredPedals(board, types);
                                EXPECT_EQ(board.width(), 2) << "the granulator makes the board stereo";
                            },
                            .frames = frames});
        std::vector<float> samples;
        ASSERT_NO_FATAL_FAILURE(readRenderedFloatFile(rendered, frames, samples));
        expectPlucksEachThird(samples, 2, {.heardChannels = {0, 1}, .peak = 1.0f});
    }
}

// The cloud's seed is fixed and a rebuild empties its capture: the same
// input plays the same samples, bit for bit.
TEST(GranularBoardTest, AfterABoardRebuildTheCloudPlaysTheSameInputTheSameWay) {
    TempFolder folder;
    const std::vector<float> plucks = loopedPluckedString(folder, 200);
    BoardRig rig;
    const auto cloud = PedalRegistry::makePedal("Granular Reverb");
    rig.board().add(cloud);
    rig.setInput(plucks);
    const auto first = rig.renderGuarded(200);
    rig.rebuild([&cloud](PedalBoard& board) { board.add(cloud); });
    rig.setInput(plucks);
    const auto again = rig.renderGuarded(200);
    ASSERT_EQ(first, again);
    float loudest = 0.0f;
    for (const float v : first[0]) loudest = std::max(loudest, std::abs(v));
    EXPECT_GT(loudest, 0.01f);
}

// The main thread may allocate between blocks; the render may not, whatever
// any control does. Knobs run from end to end and back every 200 blocks,
// the switches that need no rebuild (Response) flip every 50, and every 50
// blocks the resonator's Tuning, Voicing or Root steps and the board is
// rebuilt.
TEST(GranularBoardTest, TheRenderNeitherAllocatesNorWaitsWhileEveryControlMovesAndTheResonatorRebuilds) {
    constexpr int blocks = 1000;
    constexpr int rebuildEvery = 50;
    for (const auto& types : {strungBoard, autoBoard}) {
        SCOPED_TRACE(types.back());
        std::vector<std::shared_ptr<Pedal>> pedals;
        for (const std::string& type : types) pedals.push_back(PedalRegistry::makePedal(type));
        const std::shared_ptr<Pedal> resonator = pedals.front();
        std::vector<PedalKnob> knobs;
        std::vector<PedalSwitch> liveSwitches;
        for (const auto& pedal : pedals) {
            for (const PedalKnob& knob : pedal->knobs()) knobs.push_back(knob);
            for (const PedalSwitch& s : pedal->effectSwitches())
                if (!s.rebuildsOnChange) liveSwitches.push_back(s);
        }
        TempFolder folder;
        BoardRig rig;
        for (const auto& pedal : pedals) rig.board().add(pedal);
        rig.setInput(loopedPluckedString(folder, blocks));
        int rebuilds = 0;
        const auto heard = rig.renderGuardedInRuns(
            blocks, rebuildEvery, {0, 1},
            [&](int at) {
                const double position = std::abs(at % 200 - 100) / 100.0;
                for (const PedalKnob& knob : knobs)
                    knob.node->update(knob.range.lower + position * (knob.range.upper - knob.range.lower));
                if (at % 50 == 25)
                    for (const PedalSwitch& s : liveSwitches) s.node->update(s.nextValue(s.node->value()));
            },
            [&] {
                // Tuning, then Voicing, then Root (listed while Pitched), in turn.
                ++rebuilds;
                const auto tuning = resonator->effectSwitches().front();
                if (rebuilds % 3 == 0) {
                    tuning.node->update(tuning.nextValue(tuning.node->value()));
                } else {
                    const auto selectors = resonator->effectSelectors();
                    const PedalSelectorKnob& s = selectors[static_cast<std::size_t>(rebuilds % 3 == 1 ? 0 : selectors.size() - 1)];
                    s.node->update(s.stops[static_cast<std::size_t>(rebuilds * 7) % s.stops.size()].value);
                }
                rig.rebuild([&pedals](PedalBoard& board) {
                    for (const auto& pedal : pedals) board.add(pedal);
                });
            });
        expectWholeBlocksAllFinite(heard, blocks);
    }
}

}  // namespace
}  // namespace fuzzmoor::test

// The filter pedals on a whole board as the rig plays them: Wah, Auto-Wah,
// Mutant and Volume, each made by the registry at its defaults, render the
// plucked-string fixture offline into a float file, and play it on the
// stepping driver while the main thread moves every control.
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
#include <memory>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

const std::vector<std::string> boardKinds = {"Wah", "Auto-Wah", "Mutant", "Volume"};

// The band-passes gain up to their Q, so a sample may pass full scale, but
// none comes near 4. Three band-passes in a row, centred at their defaults
// well above the string's 82 to 196 Hz fundamentals (the wah at 938 Hz, the
// auto-wah and the envelope filter opened by the string to a few hundred Hz),
// take the fixture's -30 dBFS down to between -47 and -41 dBFS over a whole
// third of a second, and the loudest 50 ms of each pluck to between -45 and
// -39 dBFS: every pluck must still stand clear of silence, its loudest 50 ms
// above -47 dBFS and its third above -50 dBFS.
TEST(FilterBoardTest, WahAutoWahMutantAndVolumeRenderThePluckedStringOfflineIntoAFloatFile) {
    TempFolder folder;
    constexpr std::int64_t frames = 72'100;  // not a whole number of blocks, and short of the input
    std::vector<float> samples;
    ASSERT_NO_FATAL_FAILURE(renderRegisteredBoardOverPlucks(folder, boardKinds, frames, samples));
    expectPlucksEachThird(samples, 2,
                          {.heardChannels = {0, 1}, .peak = 4.0f, .heardAboveDbfs = -50.0, .pluckAboveDbfs = -47.0});
}

// The main thread may allocate between blocks; the render may not, whatever
// any control does. Each knob runs down from its upper to its lower end and
// back every 200 blocks, each switch steps to its next option every 7
// blocks, and both Positions follow an expression pedal: a new value every
// block, rocking heel to toe and back each 64 blocks.
TEST(FilterBoardTest, TheRenderNeitherAllocatesNorFreesWhileEveryControlMoves) {
    constexpr int blocks = 1000;
    TempFolder folder;

    BoardRig rig;
    const std::vector<std::shared_ptr<Pedal>> pedals = addRegisteredPedals(rig.board(), boardKinds);
    ASSERT_EQ(pedals.size(), boardKinds.size());
    std::vector<PedalKnob> knobs;
    std::vector<PedalKnob> positions;
    std::vector<PedalSwitch> switches;
    for (const std::shared_ptr<Pedal>& pedal : pedals) {
        for (const PedalKnob& knob : pedal->knobs()) (knob.label == "Position" ? positions : knobs).push_back(knob);
        for (const PedalKnob& knob : pedal->advancedKnobs()) knobs.push_back(knob);
        for (const PedalSwitch& control : pedal->effectSwitches()) switches.push_back(control);
    }
    ASSERT_EQ(positions.size(), 2u);
    ASSERT_EQ(switches.size(), 3u);
    rig.setInput(loopedPluckedString(folder, blocks));

    const auto heard = rig.renderGuarded(blocks, {0, 1}, [&](int block) {
        const double sweep = std::abs(block % 200 - 100) / 100.0;  // 1 at block 0, 0 at block 100
        for (const PedalKnob& knob : knobs)
            knob.node->update(knob.range.lower + sweep * (knob.range.upper - knob.range.lower));
        const double foot = std::abs(block % 64 - 32) / 32.0;
        for (const PedalKnob& position : positions) position.node->update(foot);
        if (block % 7 == 0)
            for (const PedalSwitch& control : switches) control.node->update(control.nextValue(control.node->value()));
    });
    expectWholeBlocksAllFinite(heard, blocks);
}

}  // namespace
}  // namespace fuzzmoor::test

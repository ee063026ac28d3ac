// The reverb pedals on a whole board as the rig plays it: the plucked string
// through all six offline, ringing on into the silence after it, and the six
// under the audio-thread guard while every knob sweeps and Reverse Reverb's
// Time follows the tempo.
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
#include <vector>

namespace fuzzmoor::test {
namespace {

std::vector<std::shared_ptr<Pedal>> everyReverb() {
    std::vector<std::shared_ptr<Pedal>> pedals;
    for (const char* type :
         {"Reverb", "Plate Reverb", "Room Reverb", "Spring Reverb", "Shimmer Reverb", "Reverse Reverb"}) {
        std::shared_ptr<Pedal> pedal = PedalRegistry::makePedal(type);
        EXPECT_NE(pedal, nullptr) << type;
        if (pedal) pedals.push_back(pedal);
    }
    return pedals;
}

void addAll(PedalBoard& board, const std::vector<std::shared_ptr<Pedal>>& pedals) {
    for (const auto& pedal : pedals) board.add(pedal);
}

TEST(ReverbBoardTest, ThePluckedStringThroughAllSixRingsOnIntoTheSilenceAfterIt) {
    TempFolder folder;
    constexpr std::int64_t plucked = 144'000;
    constexpr std::int64_t frames = plucked + 96'000;
    const std::filesystem::path plucks = renderPluckedString(folder, {.frames = plucked, .chain = {}});
    const std::filesystem::path rendered = folder / "reverbs.wav";
    renderBoardOffline({.input = plucks,
                        .output = rendered,
                        .build = [](PedalBoard& board) { addAll(board, everyReverb()); },
                        .frames = frames});
    std::vector<float> samples;
    ASSERT_NO_FATAL_FAILURE(readRenderedFloatFile(rendered, frames, samples));
    // Every sample finite, none subnormal, none beyond full scale.
    for (const float v : samples) {
        ASSERT_TRUE(std::isfinite(v));
        ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL);
        ASSERT_LE(std::abs(v), 1.0f);
    }
    const std::vector<float> withPlucks(samples.begin(), samples.begin() + 2 * plucked);
    expectPlucksEachThird(withPlucks, 2, {.heardChannels = {0, 1}, .peak = 1.0f});
    // The first half second of the silence still rings on both sides.
    for (std::size_t side = 0; side < 2; ++side) {
        double sum = 0.0;
        for (std::int64_t n = plucked; n < plucked + 24'000; ++n) {
            const double v = samples[static_cast<std::size_t>(2 * n) + side];
            sum += v * v;
        }
        EXPECT_GT(10.0 * std::log10(sum / 24'000.0), -70.0) << "side " << side;
    }
}

// The main thread may allocate between blocks; the render may not. Every knob
// runs from its lower end to its upper one and back every 200 blocks, and
// every 50 blocks Reverse Reverb's Time goes free or to the next of three
// divisions.
TEST(ReverbBoardTest, TheRenderNeitherAllocatesNorWaitsWhileEveryKnobAndTheSyncMove) {
    constexpr int blocks = 1000;
    TempFolder folder;
    const std::vector<std::shared_ptr<Pedal>> pedals = everyReverb();
    std::vector<PedalKnob> knobs;
    for (const auto& pedal : pedals)
        for (const PedalKnob& knob : pedal->knobs()) knobs.push_back(knob);
    const TempoSync syncs[] = {TempoSync::free(), TempoSync::division(NoteDivision::eighth),
                               TempoSync::division(NoteDivision::dottedQuarter),
                               TempoSync::division(NoteDivision::whole)};

    BoardRig rig;
    addAll(rig.board(), pedals);
    rig.setInput(loopedPluckedString(folder, blocks));
    const auto heard = rig.renderGuarded(blocks, {0, 1}, [&](int block) {
        const double position = std::abs(block % 200 - 100) / 100.0;
        for (const PedalKnob& knob : knobs)
            knob.node->update(knob.range.lower + position * (knob.range.upper - knob.range.lower));
        if (block % 50 == 0)
            for (const auto& pedal : pedals)
                for (const TempoSyncableParam& param : pedal->tempoSyncableParams())
                    pedal->setSync(syncs[block / 50 % 4], param.key);
    });
    expectWholeBlocksAllFinite(heard, blocks);
}

}  // namespace
}  // namespace fuzzmoor::test

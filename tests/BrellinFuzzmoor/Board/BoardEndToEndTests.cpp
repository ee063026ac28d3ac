// Whole boards as the rig plays them: the engine's input through the input
// pass-through, the board, its output stage on outputs 0 and 1; on the
// stepping driver and offline from a WAV file to a WAV file.
#include "BrellinFuzzmoor/Board/BoardOutputMaster.h"
#include "BrellinFuzzmoor/Board/BranchChain.h"
#include "BrellinFuzzmoor/Board/HardwareInputPassThrough.h"
#include "BrellinFuzzmoor/Board/Merger.h"
#include "BrellinFuzzmoor/Board/ParallelSection.h"
#include "BrellinFuzzmoor/Board/Splitter.h"
#include "BrellinSynth/AudioFiles/WavFileReader.h"
#include "BrellinSynth/Buses/BusAllocator.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"
#include "tests/BrellinFuzzmoor/Support/BoardFixtures.h"
#include "tests/BrellinFuzzmoor/Support/BoardRig.h"
#include "tests/BrellinFuzzmoor/Support/NodeOrder.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

namespace fuzzmoor::test {
namespace {

constexpr int block = BoardRig::blockSize;
/// The output stage's master gain at its default.
constexpr double masterGain = 0.8;

double sine(std::int64_t n) { return 0.5 * std::sin(2.0 * std::numbers::pi * 441.0 * static_cast<double>(n) / 48000.0); }

/// The input of block `b` of a render started at frame 0.
std::vector<double> inputOfBlock(int b) {
    std::vector<double> x(block);
    for (int k = 0; k < block; ++k) x[static_cast<std::size_t>(k)] = sine(static_cast<std::int64_t>(b) * block + k);
    return x;
}

/// Block `b` of a rendered bus.
std::vector<float> blockOf(const std::vector<float>& heard, int b) {
    return {heard.begin() + static_cast<std::ptrdiff_t>(b) * block,
            heard.begin() + static_cast<std::ptrdiff_t>(b + 1) * block};
}

TEST(BoardEndToEndTest, ASeriesAndParallelBoardRunsInSignalOrderAndSumsItsLanes) {
    BoardRig rig;
    auto p1 = std::make_shared<NegatingTestPedal>();
    auto a1 = std::make_shared<IdentityTestPedal>();
    auto b1 = std::make_shared<IdentityTestPedal>();
    auto p2 = std::make_shared<IdentityTestPedal>();
    for (const auto& pedal : std::vector<std::shared_ptr<Pedal>>{p1, a1, b1, p2}) pedal->setMix(1.0);

    PedalBoard& board = rig.board();
    board.add(p1);
    const auto section = board.split();
    section->branchA->add(a1);
    section->branchB->add(b1);
    board.merge(*section);
    board.add(p2);
    rig.attachOutput();

    const std::shared_ptr<brellin::Synthesizer> merger = board.routingNodes().back();
    EXPECT_EQ(mainGroupOrder(rig.engine()),
              (std::vector<const void*>{rig.sharedInput().get(), p1.get(), section->splitter.get(), a1.get(), b1.get(),
                                        merger.get(), p2.get(), rig.outputStage().get()}));

    rig.setInput(sine);
    const int blocks = 12;  // the lags settle within 0.02 s; the last block is checked
    const auto out = rig.render(blocks);
    const std::vector<double> x = inputOfBlock(blocks - 1);
    for (int side = 0; side < 2; ++side) {
        const std::vector<float> last = blockOf(out[static_cast<std::size_t>(side)], blocks - 1);
        for (int k = 0; k < block; ++k)
            ASSERT_NEAR(last[static_cast<std::size_t>(k)], masterGain * -2.0 * x[static_cast<std::size_t>(k)], 1e-6)
                << "output " << side << " sample " << k;
    }
}

TEST(BoardEndToEndTest, TeardownGivesEveryBusBackAndLeavesTheFeedAndOutputStageToTheirOwner) {
    BoardRig rig;
    PedalBoard& board = rig.board();
    board.add(std::make_shared<NegatingTestPedal>());
    const auto section = board.split();
    section->branchA->add(std::make_shared<IdentityTestPedal>());
    section->branchB->add(std::make_shared<IdentityTestPedal>());
    board.merge(*section);
    board.add(std::make_shared<WidenerTestPedal>());
    board.mergeToMono();
    rig.setInput(sine);
    rig.render(2, {});

    const void* feed = rig.sharedInput().get();
    const void* output = rig.outputStage().get();
    std::vector<const void*> added;
    for (const void* node : mainGroupOrder(rig.engine()))
        if (node != feed && node != output) added.push_back(node);
    ASSERT_EQ(added.size(), 7u) << "four pedals, the splitter, the section's merger and the merge to mono";

    board.teardown();
    rig.render(1, {});
    EXPECT_EQ(rig.engine().busAllocator().audioFreeList(), rig.freeListBeforeBoard());
    EXPECT_EQ(mainGroupOrder(rig.engine()), (std::vector<const void*>{feed, output}))
        << "every board node is gone; the feed and the output stage stay until their owner removes them";

    rig.engine().remove(rig.outputStage());
    rig.engine().remove(rig.sharedInput());
    rig.render(1, {});
    EXPECT_TRUE(mainGroupOrder(rig.engine()).empty());
}

TEST(BoardEndToEndTest, ARebuildReplacesTheBoardAndItsNodesAndGivesTheOldBusesBack) {
    BoardRig rig;
    const std::vector<bool> before = rig.freeListBeforeBoard();
    rig.board().add(std::make_shared<WidenerTestPedal>());
    rig.setInput(sine);
    rig.render(2);

    auto negate = std::make_shared<NegatingTestPedal>();
    negate->setMix(1.0);
    rig.rebuild([&](PedalBoard& board) { board.add(negate); });
    EXPECT_EQ(rig.freeListBeforeBoard(), before) << "the old board's buses went back before the new one took its own";
    EXPECT_EQ(mainGroupOrder(rig.engine()),
              (std::vector<const void*>{rig.sharedInput().get(), negate.get(), rig.outputStage().get()}));

    const int blocks = 12;
    const auto out = rig.render(blocks);
    const std::vector<double> x = inputOfBlock(blocks + 1);
    const std::vector<float> last = blockOf(out[1], blocks - 1);
    for (int k = 0; k < block; ++k)
        ASSERT_NEAR(last[static_cast<std::size_t>(k)], -masterGain * x[static_cast<std::size_t>(k)], 1e-6) << k;
}

TEST(BoardEndToEndTest, AWidenerMakesTheSidesDifferAndBoardBypassGivesTheSameDryOnBoth) {
    BoardRig rig;
    auto widener = std::make_shared<WidenerTestPedal>();
    auto mono = std::make_shared<IdentityTestPedal>();
    widener->setMix(1.0);
    mono->setMix(1.0);
    rig.board().add(widener);
    rig.board().add(mono);
    ASSERT_EQ(rig.board().width(), 2);
    rig.setInput(sine);

    const int blocks = 12;
    auto out = rig.render(blocks);
    const std::vector<double> x = inputOfBlock(blocks - 1);
    const std::vector<float> left = blockOf(out[0], blocks - 1), right = blockOf(out[1], blocks - 1);
    double difference = 0.0;
    for (int k = 0; k < block; ++k) difference = std::max(difference, std::abs(double(left[k]) - right[k]));
    EXPECT_GT(difference, 0.1) << "the widener's sides reach the outputs apart";

    rig.outputStage()->boardBypassNode()->setValue(1.0);
    out = rig.render(blocks);
    const std::vector<double> y = inputOfBlock(2 * blocks - 1);
    for (int side = 0; side < 2; ++side) {
        const std::vector<float> last = blockOf(out[static_cast<std::size_t>(side)], blocks - 1);
        for (int k = 0; k < block; ++k)
            ASSERT_NEAR(last[static_cast<std::size_t>(k)], masterGain * y[static_cast<std::size_t>(k)], 1e-6)
                << "output " << side << " sample " << k;
    }
}

TEST(BoardEndToEndTest, TheTestLoopThroughABoardRendersOfflineIntoAFloatFile) {
    TempFolder folder;
    constexpr std::int64_t frames = 72'100;  // not a whole number of blocks
    const std::filesystem::path plucks = renderPluckedString(folder, {.frames = frames, .chain = {}});
    const std::filesystem::path boarded = folder / "board.wav";
    renderBoardOffline({.input = plucks, .output = boarded, .build = [](PedalBoard& board) {
                            auto pedal = std::make_shared<IdentityTestPedal>();
                            pedal->setMix(1.0);
                            board.add(pedal);
                        },
                        .frames = std::nullopt});

    brellin::WavFileReader dryReader(plucks);
    const std::vector<float> dry = dryReader.read(frames);
    std::vector<float> samples;
    ASSERT_NO_FATAL_FAILURE(readRenderedFloatFile(boarded, frames, samples));
    ASSERT_NO_FATAL_FAILURE(expectPlucksEachThird(samples, 2, {.heardChannels = {0}, .peak = std::nullopt}));
    // The input reaches both outputs through the board at the master gain,
    // once the output stage's lags, which start from 0 so a board fades in,
    // have settled; before that never louder.
    constexpr std::int64_t settled = 4800;
    for (std::int64_t n = 0; n < frames; ++n) {
        if (n >= settled)
            ASSERT_NEAR(samples[2 * n], masterGain * dry[n], 1e-6) << "left, frame " << n;
        else
            ASSERT_LE(std::abs(samples[2 * n]), masterGain * std::abs(dry[n]) + 1e-6) << "left, frame " << n;
        ASSERT_EQ(samples[2 * n + 1], samples[2 * n]) << "right, frame " << n;
    }
}

}  // namespace
}  // namespace fuzzmoor::test

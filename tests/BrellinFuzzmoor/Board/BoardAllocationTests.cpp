// A whole rig's graph under the allocation guard: a board whose output stage
// writes the post-mix buses, an A/B router on its own test loop writing the
// outputs directly, and a post chain from the post-mix buses to the outputs,
// all rendered together while the main thread moves their parameters.
#include "BrellinFuzzmoor/Board/BoardOutputMaster.h"
#include "BrellinFuzzmoor/Board/BranchChain.h"
#include "BrellinFuzzmoor/Board/ChainRouter.h"
#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/Board/ParallelSection.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Board/PostChain.h"
#include "BrellinFuzzmoor/Board/SplitMode.h"
#include "BrellinFuzzmoor/Board/Splitter.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "tests/BrellinFuzzmoor/Support/PedalTestRig.h"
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

constexpr int blockSize = PedalTestRig::blockSize;

double sine(std::int64_t n) {
    return 0.5 * std::sin(2.0 * std::numbers::pi * 441.0 * static_cast<double>(n) / PedalTestRig::sampleRate);
}

TEST(BoardAllocationTest, ABoardARouterAndAPostChainRenderAThousandBlocksWithoutAllocatingOrFreeing) {
    PedalTestRig rig;
    auto clock = std::make_shared<brellin::BrellinClock>(rig.sharedEngine(), 120.0);
    const int mixLeft = rig.newBus(), mixRight = rig.newBus();

    // The board: negating P1; identity A1 | identity B1; identity P2.
    auto board = std::make_shared<PedalBoard>(rig.sharedEngine(), clock);
    auto feed = rig.addFeed(static_cast<int>(board->headBus().index), sine);
    board->setHeadInputNode(feed);
    board->add(std::make_shared<NegatingTestPedal>());
    auto section = board->split();
    section->branchA->add(std::make_shared<IdentityTestPedal>());
    section->branchB->add(std::make_shared<IdentityTestPedal>());
    board->merge(*section);
    board->add(std::make_shared<IdentityTestPedal>());
    auto stage = std::make_shared<BoardOutputMaster>(BoardOutputMaster::Buses{
        .boardOutputBus = static_cast<int>(board->outputBus().index),
        .boardOutputBusRight = std::nullopt,
        .dryInputBus = static_cast<int>(board->headBus().index),
        .outputLeftBus = mixLeft,
        .outputRightBus = mixRight});
    rig.addAfter(board->tailNode(), stage);

    ChainRouter router(rig.sharedEngine(), InputSource::testLoop(), clock);
    router.addToA(std::make_shared<NegatingTestPedal>());
    auto doubler = std::make_shared<ControlsTestPedal>();
    doubler->drive.set(2.0);
    router.addToB(doubler);
    router.finalize();

    PostChain chain(rig.sharedEngine(), clock, mixLeft, mixRight);
    chain.appendPedal(std::make_shared<NegatingTestPedal>());
    chain.appendPedal(std::make_shared<SwapperTestPedal>());
    chain.attachOutput();

    // Everything that can move, moves; by block 900 all is back at rest.
    const auto move = [&](int b) {
        switch (b) {
            case 100: router.setMode(SplitMode::a); break;
            case 200: router.setMode(SplitMode::b); break;
            case 300: router.setMode(SplitMode::both); break;
            case 400: section->splitter->setMode(SplitMode::b); break;
            case 500: section->splitter->setMode(SplitMode::both); break;
            case 600: stage->boardBypassNode()->update(1.0); break;
            case 650: stage->selectGainNode()->update(0.0); break;
            case 700: stage->boardBypassNode()->update(0.0); break;
            case 750: stage->selectGainNode()->update(1.0); break;
            case 800: router.masterGainNode()->update(0.5); break;
            default: break;
        }
    };
    const int routerMix = static_cast<int>(router.routerMixBus()->index);
    const auto heard = rig.renderGuarded(1000, {0, 1, routerMix}, move);

    // The last block by its numbers: the board's -2x x 0.8 on both post-mix
    // buses, negated and swapped by the chain, plus the router's mix x 0.5.
    const std::int64_t first = feed->framesWritten() - blockSize;
    const std::size_t last = static_cast<std::size_t>(999) * blockSize;
    double routerLevel = 0.0;
    for (int k = 0; k < blockSize; ++k) {
        const auto i = last + static_cast<std::size_t>(k);
        const double expected = 1.6 * sine(first + k) + 0.5 * heard[2][i];
        ASSERT_NEAR(heard[0][i], expected, 1e-5) << "output 0, sample " << k;
        ASSERT_NEAR(heard[1][i], expected, 1e-5) << "output 1, sample " << k;
        routerLevel = std::max(routerLevel, std::abs(static_cast<double>(heard[2][i])));
    }
    EXPECT_GT(routerLevel, 1e-3) << "the router's test loop plays";

    chain.teardown();
    router.teardown();
    rig.engine().remove(stage);
    board->teardown();
    rig.engine().remove(feed);
}

}  // namespace
}  // namespace fuzzmoor::test

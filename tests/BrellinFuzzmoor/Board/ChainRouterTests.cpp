// The A/B router on the pedal test rig, fed from the engine's input channel 0
// (a sine the test steps in block by block) or from its own test loop. The
// tests read the hardware outputs, the boards' tails, the engine's node order
// and the bus allocator's free list.
//
// Board A's pedals are the controls kind at drive 2 (x 2), board B's the
// negating kind, so every mix of the two branches has a sum of its own.
#include "BrellinFuzzmoor/Board/BoardOutputMaster.h"
#include "BrellinFuzzmoor/Board/ChainRouter.h"
#include "BrellinFuzzmoor/Board/HardwareInputPassThrough.h"
#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/Board/Merger.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Board/SplitMode.h"
#include "BrellinFuzzmoor/Board/Splitter.h"
#include "BrellinFuzzmoor/Board/TestLoopSource.h"
#include "BrellinFuzzmoor/FuzzmoorError.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinSynth/Binding/EngineAddError.h"
#include "BrellinSynth/Buses/BusAllocator.h"
#include "BrellinSynth/Buses/BusAllocatorError.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "tests/BrellinFuzzmoor/Support/BusShortage.h"
#include "tests/BrellinFuzzmoor/Support/NodeOrder.h"
#include "tests/BrellinFuzzmoor/Support/PedalTestRig.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"
#include "tests/support/EngineTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using brellin::AudioBus;

// The mode test relies on this being 512: one block is shorter than the 0.02 s lag, 960 samples at
// 48 kHz, and two are longer.
constexpr int blockSize = PedalTestRig::blockSize;
constexpr double inputLevel = 0.5;

// The phase comes from the absolute frame number, so blocks rendered one after another join
// without a jump.
float sine(std::int64_t n) {
    return static_cast<float>(inputLevel * std::sin(2.0 * std::numbers::pi * 441.0 * static_cast<double>(n) /
                                                    PedalTestRig::sampleRate));
}

/// x 2 once its drive has reached the graph.
std::shared_ptr<Pedal> doubler() {
    auto pedal = std::make_shared<ControlsTestPedal>();
    pedal->drive.set(2.0);
    return pedal;
}
std::shared_ptr<Pedal> negate() { return std::make_shared<NegatingTestPedal>(); }

double peak(const std::vector<float>& samples) {
    double result = 0.0;
    for (const float sample : samples) result = std::max(result, static_cast<double>(std::abs(sample)));
    return result;
}

/// A router on the rig with the sine on input channel 0.
struct RouterOnRig {
    // The initialisers need the members' order of declaration: the clock is made from the rig's
    // engine, and the free list is copied before the router takes its first bus, so teardown can
    // be checked against it.
    explicit RouterOnRig(InputSource source = InputSource::liveInput(0))
        : clock(std::make_shared<brellin::BrellinClock>(rig.sharedEngine(), 120.0)),
          freeBefore(rig.engine().busAllocator().audioFreeList()),
          router(rig.sharedEngine(), source, clock) {}

    /// Renders `blocks` blocks; afterwards `input` is what channel 0 carried in the last.
    void step(int blocks) {
        for (int b = 0; b < blocks; ++b) {
            // The input is refilled for each block from the running frame, because the driver is
            // given one block at a time and `expectBus` later compares against exactly the block
            // last rendered.
            for (int k = 0; k < blockSize; ++k) input[static_cast<std::size_t>(k)] = sine(frame + k);
            rig.driver().step(1, {input});
            frame += blockSize;
        }
    }

    /// Bus `bus` in the last block is `factor` x the input.
    void expectBus(int bus, double factor, const std::string& what) const {
        // Bus and input come from the same block, so this holds only if the path adds no delay. A
        // failed assertion leaves this helper, not the test that called it.
        const std::vector<float> heard = rig.bus(bus);
        for (std::size_t k = 0; k < heard.size(); ++k)
            ASSERT_NEAR(heard[k], factor * input[k], 1e-5) << what << " sample " << k;
    }

    // Asked of the board at each call and not stored, since the tail depends on what the board
    // holds: an empty board's tail is its head bus.
    int tailA() const { return static_cast<int>(router.boardA()->outputBus().index); }
    int tailB() const { return static_cast<int>(router.boardB()->outputBus().index); }

    // The order of these members matters both ways: the router is built after the rig, the clock
    // and the free list, and destroyed before them, while the engine it sits in still exists.
    PedalTestRig rig;
    std::shared_ptr<brellin::BrellinClock> clock;
    std::vector<bool> freeBefore;
    ChainRouter router;
    // Sized in advance, because `step` writes into it by index.
    std::vector<float> input = std::vector<float>(blockSize);
    std::int64_t frame = 0;
};

// ---- Engine order and sound ------------------------------------------------------------

TEST(ChainRouterTest, BoardsRunInReverseOrderOfPopulationBetweenTheSplitterAndTheMergerAndOutputStage) {
    // The board populated later runs earlier. In "ABA" board A is populated first, so B1 runs
    // before A1 and A2. Two doublers make 4 and the negating pedal -1, a mix of 3. In "BB" the two
    // negations cancel to 1, and the empty board A adds the unchanged input, so the mix is 2.
    struct Case {
        std::string name;
        std::string appends;  // the board of each appended pedal, in order
        std::string order;    // the pedals' engine order between splitter and merger, by their names
        double mix;           // the merged signal, of the input, both branches on
    };
    // A's pedals are named A1, A2, ..., B's B1, B2, ...
    const std::vector<Case> cases{
        {"A, B, A", "ABA", "B1 A1 A2", 4.0 - 1.0},
        {"B, A: B populated first ends last", "BA", "A1 B1", 2.0 - 1.0},
        // Board A passes the split signal from its head bus straight to the merger.
        {"only board B populated", "BB", "B1 B2", 1.0 + 1.0},
        {"no pedals", "", "", 1.0 + 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RouterOnRig on;
        ChainRouter& router = on.router;
        // The addresses serve only for comparison with the engine's node order and own nothing.
        std::vector<const void*> pedalsA, pedalsB;
        for (const char board : c.appends) {
            auto pedal = board == 'A' ? doubler() : negate();
            if (board == 'A') {
                router.addToA(pedal);
                pedalsA.push_back(pedal.get());
            } else {
                router.addToB(pedal);
                pedalsB.push_back(pedal.get());
            }
        }
        // The first append decides the first populated board whatever follows, and a router
        // without pedals has none.
        if (!c.appends.empty())
            EXPECT_EQ(router.firstPopulatedBoard(), c.appends[0] == 'A' ? router.boardA() : router.boardB());
        else
            EXPECT_FALSE(router.firstPopulatedBoard());
        router.finalize();
        EXPECT_TRUE(router.isFinalized());

        std::vector<const void*> expected{router.source().get(), router.splitter().get()};
        // Names are two characters and a space, hence the step of 3. "B1 A1 A2" is read at 0, 3
        // and 6, and the digit less '1' is the index into that board's list, so a board can have
        // at most nine pedals in a case.
        for (std::size_t at = 0; at < c.order.size(); at += 3) {
            const auto& pedals = c.order[at] == 'A' ? pedalsA : pedalsB;
            expected.push_back(pedals.at(static_cast<std::size_t>(c.order[at + 1] - '1')));
        }
        expected.push_back(router.merger().get());
        expected.push_back(router.outputMaster().get());
        // The whole order is compared, so an extra node fails as surely as a misplaced one; an
        // empty board contributes none.
        EXPECT_EQ(mainGroupOrder(on.rig.engine()), expected);

        // The wiring: input bus to the splitter, the boards' heads, their tails to
        // the merger, the mix to the output stage on outputs 0 and 1.
        ASSERT_TRUE(router.routerInputBus() && router.routerMixBus());
        const int inputBus = static_cast<int>(router.routerInputBus()->index);
        const int mixBus = static_cast<int>(router.routerMixBus()->index);
        auto source = std::dynamic_pointer_cast<HardwareInputPassThrough>(router.source());
        ASSERT_TRUE(source);
        // The hardware input buses follow the output buses, so channel 0 has the number of output
        // channels as its index.
        EXPECT_EQ(source->inputBusIndex(), on.rig.engine().numOutputChannels());
        EXPECT_EQ(source->outputBusIndex(), inputBus);
        EXPECT_EQ(router.splitter()->inputBus(), inputBus);
        EXPECT_EQ(router.splitter()->outputBusA(), router.boardA()->headBus().index);
        EXPECT_EQ(router.splitter()->outputBusB(), router.boardB()->headBus().index);
        EXPECT_EQ(router.splitter()->mode(), SplitMode::both);
        EXPECT_EQ(router.merger()->inputBusA(), on.tailA());
        EXPECT_EQ(router.merger()->inputBusB(), on.tailB());
        EXPECT_EQ(router.merger()->outputBus(), mixBus);
        const BoardOutputMaster::Buses& stage = router.outputMaster()->buses();
        // The mix is both the board's tail and the dry input of the stage, and there is no right
        // tail, so both outputs carry the same mono sum.
        EXPECT_EQ(stage.boardOutputBus, mixBus);
        EXPECT_FALSE(stage.boardOutputBusRight);
        EXPECT_EQ(stage.dryInputBus, mixBus);
        EXPECT_EQ(stage.outputLeftBus, 0);
        EXPECT_EQ(stage.outputRightBus, 1);
        EXPECT_EQ(router.masterGainNode(), router.outputMaster()->masterGainNode());

        // Twelve blocks let the lags settle and the doublers' drive take effect. The outputs are
        // then the mix times the master gain's initial 0.8: a mix of 3 gives 2.4 x the input.
        on.step(12);
        on.expectBus(mixBus, c.mix, "mix");
        on.expectBus(0, 0.8 * c.mix, "output 0");
        on.expectBus(1, 0.8 * c.mix, "output 1");
    }
}

TEST(ChainRouterTest, ARefusedPedalDoesNotMakeItsBoardTheFirstPopulated) {
    RouterOnRig on;
    // The append throws, and the board must not count as populated for it. Otherwise B would stay
    // first after A gets its pedal, and the expectations below would fail.
    EXPECT_THROW(on.router.addToB(std::make_shared<ThrowingTestPedal>()), brellin::EngineAddError);
    EXPECT_FALSE(on.router.firstPopulatedBoard());
    auto a1 = doubler();
    on.router.addToA(a1);
    EXPECT_EQ(on.router.firstPopulatedBoard(), on.router.boardA());
    on.router.finalize();
    // The refused pedal has left no node behind, and board B, being empty, has none between
    // splitter and merger.
    EXPECT_EQ(mainGroupOrder(on.rig.engine()),
              (std::vector<const void*>{on.router.source().get(), on.router.splitter().get(), a1.get(),
                                        on.router.merger().get(), on.router.outputMaster().get()}));
}

TEST(ChainRouterTest, ModeASilencesBoardBsBranchWithinTheLagWhileAGoesOnAndBothFeedsBoth) {
    RouterOnRig on;
    on.router.addToA(doubler());
    on.router.addToB(negate());
    on.router.finalize();
    on.step(12);
    on.expectBus(on.tailA(), 2.0, "A at both");
    on.expectBus(on.tailB(), -1.0, "B at both");
    // Both branches on give 2 - 1 = 1 x the input, times the master gain of 0.8.
    on.expectBus(0, 0.8 * 1.0, "output at both");

    on.router.setMode(SplitMode::a);
    EXPECT_EQ(on.router.mode(), SplitMode::a);
    EXPECT_EQ(on.router.splitter()->mode(), SplitMode::a);
    on.step(1);
    // After one block, 512 of the lag's 960 samples, the branch must still be above a thousandth
    // of the input's peak; a hard switch would already be silent.
    EXPECT_GT(peak(on.rig.bus(on.tailB())), 1e-3 * inputLevel) << "a fade, not a jump";
    // 1024 samples: past 0.02 s, so 60 dB down.
    on.step(1);
    EXPECT_LT(peak(on.rig.bus(on.tailB())), 1e-3 * inputLevel) << "B sounds on";
    on.expectBus(on.tailA(), 2.0, "A at a");
    // Being 60 dB down still leaves a residue, so two more blocks pass before the bus is held to
    // zero within 1e-5.
    on.step(2);
    on.expectBus(on.tailB(), 0.0, "B at a, settled");
    on.expectBus(0, 0.8 * 2.0, "output 0 at a");
    on.expectBus(1, 0.8 * 2.0, "output 1 at a");

    // From here both branches move at once, A fading out and B in. Four blocks are 2048 samples, a
    // little over twice the lag.
    on.router.setMode(SplitMode::b);
    on.step(4);
    on.expectBus(on.tailA(), 0.0, "A at b");
    on.expectBus(0, 0.8 * -1.0, "output at b");

    on.router.setMode(SplitMode::both);
    on.step(4);
    on.expectBus(on.tailA(), 2.0, "A at both again");
    on.expectBus(on.tailB(), -1.0, "B at both again");
}

TEST(ChainRouterTest, AWidenerOnARouterBoardLeavesTheOutputMonoWithOnlyTheLeftTailMerged) {
    RouterOnRig on;
    on.router.addToA(std::make_shared<WidenerTestPedal>());  // (x, -x)
    on.router.finalize();
    // The board has to be two channels wide for the test to mean anything: the check on the merger
    // then shows that its input is still the left tail alone.
    ASSERT_EQ(on.router.boardA()->width(), 2);
    EXPECT_EQ(on.router.merger()->inputBusA(), on.tailA());
    EXPECT_FALSE(on.router.outputMaster()->buses().boardOutputBusRight);

    on.step(12);
    // Both branches on: the widener's left x and B's head x; its right -x reaches nothing.
    on.expectBus(0, 0.8 * 2.0, "output 0");
    // Were the right tail merged too, the sum would be x - x + x, and the outputs 0.8 instead of
    // 1.6 times the input.
    on.expectBus(1, 0.8 * 2.0, "output 1");
}

// ---- Finalizing ---------------------------------------------------------------------------

TEST(ChainRouterTest, AppendingAfterFinalizeIsRefusedAndASecondFinalizeAddsNothing) {
    RouterOnRig on;
    on.router.addToA(doubler());
    on.router.finalize();
    // Everything a late append or a second finalize could disturb is copied here first: node
    // order, free buses, merger, stage, mix bus and the pedals of both boards.
    const std::vector<const void*> nodes = mainGroupOrder(on.rig.engine());
    const std::vector<bool> freeList = on.rig.engine().busAllocator().audioFreeList();
    const auto merger = on.router.merger();
    const auto stage = on.router.outputMaster();
    const auto mixBus = on.router.routerMixBus();
    const auto pedalsA = on.router.boardA()->pedals(), pedalsB = on.router.boardB()->pedals();

    const auto expectUnchanged = [&](const std::string& after) {
        SCOPED_TRACE(after);
        EXPECT_EQ(mainGroupOrder(on.rig.engine()), nodes);
        EXPECT_EQ(on.rig.engine().busAllocator().audioFreeList(), freeList);
        EXPECT_EQ(on.router.merger(), merger);
        EXPECT_EQ(on.router.outputMaster(), stage);
        // The gain node has to remain the first stage's own, so that a caller holding it still
        // controls what is heard.
        EXPECT_EQ(on.router.masterGainNode(), stage->masterGainNode());
        EXPECT_EQ(on.router.routerMixBus(), mixBus);
        EXPECT_EQ(on.router.boardA()->pedals(), pedalsA);
        EXPECT_EQ(on.router.boardB()->pedals(), pedalsB);
    };
    // Both append methods are tried, since each has to refuse by itself.
    for (const bool toA : {true, false}) {
        auto refused = negate();
        try {
            toA ? on.router.addToA(refused) : on.router.addToB(refused);
            ADD_FAILURE() << "appended after finalize";
        } catch (const FuzzmoorError& error) {
            EXPECT_EQ(error, FuzzmoorError::routerAlreadyFinalized());
            EXPECT_STREQ(error.what(), "ChainRouter: cannot add pedals after finalize() has been called.");
        }
        // A pedal without a host engine shows that the refusal came before the pedal was attached
        // to anything.
        EXPECT_FALSE(refused->hostEngine()) << "the refused pedal was touched";
        expectUnchanged(toA ? "append to A" : "append to B");
    }

    on.router.finalize();
    expectUnchanged("a second finalize");
    // One output stage writes the outputs, not two.
    on.step(12);
    // Board B is empty and passes the input on, so the mix is 2 + 1 = 3. Stages on the same
    // outputs add up, so a second one would double the 2.4 expected here.
    on.expectBus(0, 0.8 * (2.0 + 1.0), "output 0");
}

// ---- Failures and teardown ----------------------------------------------------------------

TEST(ChainRouterTest, AFailedInitialiserLeavesNoBusTakenAndNoNodeAdded) {
    struct Case {
        std::string name;
        int inputChannels;
        InputSource source;
        std::optional<int> freeBuses;  // none: no shortage
        // The check receives the stored exception and rethrows it, so a case can test for an error
        // of its own type and value.
        std::function<void(const std::exception_ptr&)> expectError;
    };
    const auto fuzzmoorError = [](FuzzmoorError expected) {
        // The expected error is captured by copy, because the returned function is called long
        // after this one has ended.
        return [expected](const std::exception_ptr& thrown) {
            try {
                std::rethrow_exception(thrown);
            } catch (const FuzzmoorError& error) {
                EXPECT_EQ(error, expected);
            } catch (...) {
                ADD_FAILURE() << "another error";
            }
        };
    };
    const auto noBus = [](const std::exception_ptr& thrown) {
        EXPECT_THROW(std::rethrow_exception(thrown), brellin::BusAllocatorError);
    };
    // The bus counts fix where construction stops. With 0 free the input bus fails, with 1 the
    // head bus of board A, with 2 that of board B, so later cases have more to undo. Channel 2 of
    // 2 inputs is out of range because channels count from 0.
    const std::vector<Case> cases{
        {"live input on an engine without inputs", 0, InputSource::liveInput(0), std::nullopt,
         fuzzmoorError(FuzzmoorError::liveInputRequiresInputChannels())},
        {"channel at the input count", 2, InputSource::liveInput(2), std::nullopt,
         fuzzmoorError(FuzzmoorError::inputChannelOutOfRange(2, 2))},
        {"negative channel", 2, InputSource::liveInput(-1), std::nullopt,
         fuzzmoorError(FuzzmoorError::inputChannelOutOfRange(-1, 2))},
        {"no bus for the input", 1, InputSource::testLoop(), 0, noBus},
        {"no head bus for board A, after the source", 1, InputSource::liveInput(0), 1, noBus},
        {"no head bus for board B, after board A", 1, InputSource::testLoop(), 2, noBus},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRig rig([&](brellin::SynthesisEngineConfig& config) { config.numInputChannels = c.inputChannels; });
        rig.engine->start();
        {
            // Something of the rig's own already runs: it stays, alone.
            auto other = std::make_shared<FeedSynth>(static_cast<int>(
                rig.engine->busAllocator().allocateAudioBus(1).index), [](std::int64_t) { return 0.0; });
            // A node and a bus that aren't the router's show that the clean-up takes back what the
            // router took and no more.
            rig.engine->add(other);
            const std::vector<const void*> nodes = mainGroupOrder(*rig.engine);
            // Optional, so that buses are withheld only in the cases that ask for it, and until
            // the comparisons are done.
            std::optional<BusShortage> shortage;
            if (c.freeBuses) shortage.emplace(rig.engine->busAllocator(), *c.freeBuses);
            // Copied after the shortage has taken its buses, so a difference later can come only
            // from the router.
            const std::vector<bool> freeList = rig.engine->busAllocator().audioFreeList();

            std::exception_ptr thrown;
            try {
                ChainRouter router(rig.engine, c.source, nullptr);
            } catch (...) {
                // Kept beyond the handler, so the error is examined after the half-built router
                // has been unwound.
                thrown = std::current_exception();
            }
            // Has to stop the test here, since rethrowing an empty exception pointer is undefined.
            ASSERT_TRUE(thrown) << "the router was made";
            c.expectError(thrown);
            EXPECT_EQ(rig.engine->busAllocator().audioFreeList(), freeList) << "a bus of the router stays taken";
            EXPECT_EQ(mainGroupOrder(*rig.engine), nodes) << "a node of the router stays in the engine";
            rig.driver->step(2);  // and the render runs on
        }
        // Outside the inner block, so the node and the shortage are gone before the frees are
        // drained and the engine stops.
        rig.drainFreesAndStop();
    }
}

TEST(ChainRouterTest, AFinalizeWithoutAFreeBusChangesNothingAndCanBeDoneAgain) {
    RouterOnRig on;
    on.router.addToA(doubler());
    {
        // Confined to this block, so buses are available again for the second finalize.
        BusShortage shortage(on.rig.engine().busAllocator(), 0);
        // Both copies are taken with the shortage in place, so they describe the state that the
        // failed finalize has to leave untouched.
        const std::vector<const void*> nodes = mainGroupOrder(on.rig.engine());
        const std::vector<bool> freeList = on.rig.engine().busAllocator().audioFreeList();
        EXPECT_THROW(on.router.finalize(), brellin::BusAllocatorError);
        EXPECT_EQ(on.rig.engine().busAllocator().audioFreeList(), freeList);
        EXPECT_EQ(mainGroupOrder(on.rig.engine()), nodes);
        // The accessors must stay empty as well: a router that looked finalized would refuse the
        // append and the second finalize that follow.
        EXPECT_FALSE(on.router.isFinalized());
        EXPECT_FALSE(on.router.merger());
        EXPECT_FALSE(on.router.outputMaster());
        EXPECT_FALSE(on.router.masterGainNode());
        EXPECT_FALSE(on.router.routerMixBus());
    }
    on.router.addToB(negate());  // still open
    on.router.finalize();
    on.step(12);
    // The pedal added after the failure is heard: 2 - 1 = 1 x the input, times 0.8.
    on.expectBus(0, 0.8 * (2.0 - 1.0), "output 0");
}

TEST(ChainRouterTest, TeardownTakesEveryNodeOutAndGivesEveryBusBack) {
    RouterOnRig on(InputSource::testLoop());
    auto source = std::dynamic_pointer_cast<TestLoopSource>(on.router.source());
    ASSERT_TRUE(source);
    EXPECT_EQ(source->targetBus(), on.router.routerInputBus()->index);
    EXPECT_EQ(source->sampleRate(), PedalTestRig::sampleRate);
    on.router.addToA(doubler());
    // The widener gives board B two channels, so teardown has a stereo tail to return along with
    // the mono buses.
    on.router.addToB(std::make_shared<WidenerTestPedal>());
    on.router.addToA(negate());
    on.router.finalize();
    // Rendered by the rig itself and not by `step`, because the test loop is the source and no
    // input channel is needed.
    const auto heard = on.rig.render(8, {0, 1});
    EXPECT_GT(peak(heard[0]), 0.01) << "the test loop plays through the router";
    EXPECT_EQ(heard[0], heard[1]);

    on.router.teardown();
    // The list dates from before the router was made, so the input and head buses from its
    // constructor must be back too, not just those taken by the appends and finalize.
    EXPECT_EQ(on.rig.engine().busAllocator().audioFreeList(), on.freeBefore);
    EXPECT_TRUE(mainGroupOrder(on.rig.engine()).empty());
    EXPECT_FALSE(on.router.routerInputBus());
    EXPECT_FALSE(on.router.routerMixBus());
    on.rig.releaseRemoved();
    on.step(1);
    // Exactly zero, without a tolerance: with its nodes out, nothing of the router writes to the
    // outputs.
    EXPECT_EQ(peak(on.rig.bus(0)), 0.0);
    EXPECT_EQ(peak(on.rig.bus(1)), 0.0);

    // The mode stays readable and writable once the router is gone.
    on.router.setMode(SplitMode::b);
    EXPECT_EQ(on.router.mode(), SplitMode::b);
    on.router.teardown();  // a second teardown finds nothing left to do
    // Buses given back twice, or a node removed twice, must not change the free list.
    EXPECT_EQ(on.rig.engine().busAllocator().audioFreeList(), on.freeBefore);
}

}  // namespace
}  // namespace fuzzmoor::test

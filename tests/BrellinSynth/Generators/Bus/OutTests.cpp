/*
 * Tests the generators that write to buses, both those that add and those that replace, at audio
 * and at control rate. A writer pulls its source, puts the samples on its buses and also gives an
 * output, so the tests look at the engine's buses and at the pulled samples. Writers share the
 * buses and run in the order of the roots, which decides what a replace wipes out. Inside a branch
 * the writes are held back and reach the engine at the join.
 */
#include "BrellinSynth/Generators/Bus/In.h"
#include "BrellinSynth/Generators/Bus/Out.h"
#include "BrellinSynth/Generators/Bus/ReplaceOut.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// The count must not be negative, since the cast would turn it into an enormous length.
std::vector<float> filled(int count, float value) { return std::vector<float>(static_cast<std::size_t>(count), value); }

// Bus 4 starts at 0.5 to show that the writer adds: frame 101 becomes 0.5 + 1.25 = 1.75. Bus 5
// starts at zero and holds the second channel alone, 2.25 at the same frame.
TEST(OutAudioTest, PlainIndexSpreadsTheSourceOverConsecutiveBusesAddingToThem) {
    GeneratorHarness h;
    h.fillAudioBus(4, 0.5f);
    auto source = TestSource::line({1.0, 2.0}, 0.25);
    auto out = Out::Audio::make(4, source);
    h.pullRoots({out}, {.busOffset = 100, .length = 8});

    for (int j = 0; j < 8; ++j) {
        EXPECT_EQ(h.audioBus(4)[100 + j], 0.5f + static_cast<float>(source->at(0, j)));
        EXPECT_EQ(h.audioBus(5)[100 + j], static_cast<float>(source->at(1, j)));
    }
    // Nothing outside the segment, nor past the source's channels.
    EXPECT_EQ(h.audioBusSamples(4, 0, 100), filled(100, 0.5f));
    // The segment ends at 100 + 8 = 108, so everything from there on must still be zero.
    EXPECT_EQ(h.audioBusSamples(5, 108), filled(512 - 108, 0.0f));
    EXPECT_EQ(h.audioBusSamples(6), filled(512, 0.0f));
}

// The width of the bus reference wins over the source: it has two channels, but the second is
// dropped and not written to bus 5.
TEST(OutAudioTest, AnAudioBusLimitsTheChannelsWritten) {
    GeneratorHarness h;
    auto out = Out::Audio::make(AudioBus{4, 1}, TestSource::line({1.0, 2.0}, 0.0));
    h.pullRoots({out}, {.busOffset = 0, .length = 512});
    EXPECT_EQ(h.audioBusSamples(4), filled(512, 1.0f));
    EXPECT_EQ(h.audioBusSamples(5), filled(512, 0.0f));
}

// Each case starts from 100 on the bus. For a, r, b the steps are 100 + 1 = 101, then 10, then 10
// + 2 = 12; for r, a, b they are 10, 11 and 13.
TEST(OutAudioTest, WritersOfOneBusSumAndAReplaceKeepsOnlyWhatFollowsIt) {
    struct Case {
        std::string name;
        std::vector<std::string> order;  // "a" and "b" add 1 and 2, "r" replaces with 10
        float expected;
    };
    const std::vector<Case> cases = {
        {"two adds sum onto the bus", {"a", "b"}, 103.0f},
        {"replace after them", {"a", "b", "r"}, 10.0f},
        {"replace before them", {"r", "a", "b"}, 13.0f},
        {"replace between them", {"a", "r", "b"}, 12.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorHarness h;
        h.fillAudioBus(4, 100.0f);  // what an earlier node left: a replace wipes it, adds keep it
        std::vector<std::shared_ptr<Generator>> roots;
        // Roots are pulled in the order they are pushed, so the letters of a case give the order
        // of the writes.
        for (const std::string& kind : c.order) {
            if (kind == "a") roots.push_back(Out::Audio::make(4, 1.0));
            if (kind == "b") roots.push_back(Out::Audio::make(4, 2.0));
            if (kind == "r") roots.push_back(ReplaceOut::Audio::make(4, 10.0));
        }
        h.pullRoots(roots, {.busOffset = 64, .length = 64});
        EXPECT_EQ(h.audioBusSamples(4, 64, 64), filled(64, c.expected));
        EXPECT_EQ(h.audioBusSamples(4, 0, 64), filled(64, 100.0f)) << "outside the segment nothing changes";
    }
}

// As an input the writer hands on its source's samples, not what is on the bus. Both writers share
// one source, and since each pull opens a new segment, the line starts again from its base for the
// second writer. Asked for a scalar, an audio writer answers 0.
TEST(OutAudioTest, AsAnInputItIsItsSource) {
    GeneratorHarness h;
    auto source = TestSource::line({0.5, -0.5}, 1.0);
    for (const auto& writer : std::vector<std::shared_ptr<AudioGenerator>>{Out::Audio::make(4, source),
                                                                          ReplaceOut::Audio::make(4, source)}) {
        EXPECT_EQ(writer->outputChannelCount(), 2);
        const auto pulled = h.pull(writer, {.busOffset = 16, .length = 4});
        ASSERT_EQ(pulled.channelCount(), 2);
        EXPECT_EQ(pulled.channel(1), (std::vector<double>{-0.5, 0.5, 1.5, 2.5}));
        EXPECT_EQ(writer->floatValue(h.graph()), 0.0);
        EXPECT_EQ(writer->intValue(h.graph()), 0);
        EXPECT_FALSE(writer->needsInterpolation());
    }
    EXPECT_EQ(Out::Audio::make(4, 0.5)->outputChannelCount(), 1);
}

// The second pull falls in the same segment and is served from the cache. A second compute would
// add again and leave 2 on the bus.
TEST(OutAudioTest, PulledAsRootAndAsInputInOneSegmentItWritesOnce) {
    GeneratorHarness h;
    auto source = TestSource::line({1.0}, 0.0);
    auto out = Out::Audio::make(4, source);
    h.pullRoots({out}, {.busOffset = 0, .length = 32});
    h.pullAgain(out);
    EXPECT_EQ(source->computes, 1);
    EXPECT_EQ(h.audioBusSamples(4, 0, 32), filled(32, 1.0f));
}

// A result that is too short is dropped as a whole: the four samples that did arrive are not
// written either.
TEST(OutAudioTest, ASourceShorterThanTheComputeIsSkipped) {
    GeneratorHarness h;
    const auto fallsShort = [] {  // hands back 4 of the 8 samples asked for
        auto source = TestSource::constant(1.0);
        source->returnsAtMost = 4;
        return source;
    };
    h.pullRoots({Out::Audio::make(4, fallsShort()), ReplaceOut::Audio::make(5, fallsShort())},
                {.busOffset = 0, .length = 8});
    EXPECT_EQ(h.audioBusSamples(4), filled(512, 0.0f));
    EXPECT_EQ(h.audioBusSamples(5), filled(512, 0.0f));
}

// A control writer uses one value for each compute, the last sample of its source. After three
// pulls an adding writer has put 3 * 0.25 = 0.75 on the bus, and a replacing one still has 0.25.
TEST(OutControlTest, AddsOrStoresTheSourcesLastSampleAtEveryCompute) {
    struct Case {
        std::string name;
        std::function<std::shared_ptr<Generator>(ValidBus, ValidGeneratorInput)> make;
        float afterThree;
    };
    const std::vector<Case> cases = {
        {"Out adds (the bus grows)", [](ValidBus b, ValidGeneratorInput s) { return Out::Control::make(b, s); }, 0.75f},
        {"ReplaceOut stores", [](ValidBus b, ValidGeneratorInput s) { return ReplaceOut::Control::make(b, s); }, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorHarness h;
        // One writer serves all three pulls, each of which opens a new segment and so writes
        // again.
        auto writer = c.make(ControlBus{12, 1}, 0.25);
        EXPECT_TRUE(writer->needsInterpolation());
        for (int block = 0; block < 3; ++block) {
            const auto pulled = h.pull(writer, {.busOffset = 0, .length = 512});
            // The samples given out are the source's value and not the bus's total: they stay at
            // 0.25 while the adding case's bus grows.
            EXPECT_EQ(pulled.channel(0), std::vector<double>(512, 0.25));
        }
        EXPECT_EQ(h.controlBus(12), c.afterThree);
        // The scalar, by contrast, is read from the bus, so it follows the growing total.
        EXPECT_EQ(writer->floatValue(h.graph()), c.afterThree);
    }
}

// The last of ten samples is 1 + 0.5 * 9 = 5.5. The bus receives that value and the output holds
// it over the whole segment, with no ramp towards it. The previous output value remains 0, as this
// writer does not record it.
TEST(OutControlTest, WritesTheLastSampleOfARampAndLeavesPreviousOutputValue) {
    GeneratorHarness h;
    auto source = TestSource::line({1.0}, 0.5);
    auto out = Out::Control::make(ControlBus{30, 1}, source);
    const auto pulled = h.pull(out, {.busOffset = 0, .length = 10});
    EXPECT_EQ(h.controlBus(30), 1.0f + 0.5f * 9);
    EXPECT_EQ(pulled.channel(0), std::vector<double>(10, 5.5));
    EXPECT_EQ(out->previousOutputValue(), 0.0);
}

// The width comes from the bus reference, so a source with a single channel is repeated on each
// bus. Buses 4094 and 4095 exist and get 0.5; the third channel has no bus and gives zeros.
TEST(OutControlTest, OneSourceChannelFeedsEveryBusAndMissingBusesOutputZeros) {
    GeneratorHarness h;
    auto out = ReplaceOut::Control::make(ControlBus{4094, 3}, 0.5);
    EXPECT_EQ(out->outputChannelCount(), 3);
    const auto pulled = h.pull(out, {.busOffset = 0, .length = 4});
    EXPECT_EQ(h.controlBus(4094), 0.5f);
    EXPECT_EQ(h.controlBus(4095), 0.5f);
    EXPECT_EQ(pulled.channel(1), std::vector<double>(4, 0.5));
    EXPECT_EQ(pulled.channel(2), std::vector<double>(4, 0.0)) << "bus 4096 does not exist";

    // A source with as many channels as buses is not repeated: channel c goes to bus 40 + c.
    auto two = Out::Control::make(ControlBus{40, 2}, TestSource::line({3.0, 4.0}, 0.0));
    h.pull(two, {.busOffset = 0, .length = 4});
    EXPECT_EQ(h.controlBus(40), 3.0f);
    EXPECT_EQ(h.controlBus(41), 4.0f);
}

// The writer keeps its one output channel even though the source gives none, and fills it with
// zeros. The 7 put on the bus beforehand shows that it was left alone.
TEST(OutControlTest, ASourceWithoutChannelsWritesNothing) {
    GeneratorHarness h;
    auto silent = TestSource::constant(1.0);
    silent->returns = TestSource::Returns::noChannel;
    h.controlBus(50) = 7.0f;
    const auto pulled = h.pull(Out::Control::make(50, silent), {.busOffset = 0, .length = 4});
    EXPECT_EQ(h.controlBus(50), 7.0f);
    EXPECT_EQ(pulled.channel(0), std::vector<double>(4, 0.0));
}

// Inside a branch the scratch bus holds only what the branch wrote, 2 on bus 4, without the
// engine's 1. The join brings them together as 1 + 2 = 3 on frames 8 to 15. Bus 5 was not written,
// so it is not marked dirty.
TEST(BusWriterBranchTest, AudioGoesToTheBranchsBusesUntilTheJoin) {
    GeneratorHarness h;
    h.fillAudioBus(4, 1.0f);
    h.enterBranch();
    auto add = Out::Audio::make(4, 2.0);
    auto replace = ReplaceOut::Audio::make(6, 3.0);
    h.pullRoots({add, replace}, {.busOffset = 8, .length = 8});

    EXPECT_EQ(h.audioBusSamples(4), filled(512, 1.0f)) << "the engine's bus is untouched inside the branch";
    EXPECT_TRUE(h.scratchBuses().isDirty(4));
    EXPECT_TRUE(h.scratchBuses().isDirty(6));
    EXPECT_FALSE(h.scratchBuses().isDirty(5));
    EXPECT_EQ(h.scratchBuses().bus(4)[8], 2.0f);
    EXPECT_EQ(h.scratchBuses().bus(6)[15], 3.0f);

    h.joinBranch();
    EXPECT_EQ(h.audioBusSamples(4, 8, 8), filled(8, 3.0f));
    EXPECT_EQ(h.audioBusSamples(6, 8, 8), filled(8, 3.0f));
    EXPECT_EQ(h.audioBusSamples(6, 16, 8), filled(8, 0.0f));
}

// Control writes are kept as a list and played back in order at the join: 1 + 0.5 = 1.5, replaced
// by 4, plus 0.25 = 4.25. Any order with the replace last would end on 4, so the order must be
// kept.
TEST(BusWriterBranchTest, ControlWritesAreStagedInOrderAndAppliedAfterTheJoin) {
    GeneratorHarness h;
    h.controlBus(70) = 1.0f;
    h.enterBranch();
    auto add = Out::Control::make(ControlBus{70, 1}, 0.5);
    auto replace = ReplaceOut::Control::make(ControlBus{70, 1}, 4.0);
    auto addAgain = Out::Control::make(ControlBus{70, 1}, 0.25);
    h.pullRoots({add, replace, addAgain}, {.busOffset = 0, .length = 64});

    EXPECT_EQ(h.controlBus(70), 1.0f) << "branches never touch the engine's control buses";
    EXPECT_EQ(h.controlWrites().size(), 3u);
    h.joinBranch();
    EXPECT_EQ(h.controlBus(70), 4.25f);
    // The list is emptied by the join, so the same writes are not applied again by a later one.
    EXPECT_EQ(h.controlWrites().size(), 0u);
}

}  // namespace
}  // namespace fuzzmoor::test

// The rate-class defaults themselves, on test-only generators of each class,
// and the catalogue rows of the engine's own inputs.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ConstantGeneratorInput.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

/// Audio rate: sample k of a compute is the number of computes so far plus
/// k / 1000; or no channel at all.
std::shared_ptr<TestSource> countingAudio(bool noChannel = false) {
    // Sample 37 of the second compute is 2.037, so a value shows both which compute it came from
    // and its place there. From k = 1000 on, the fraction would run into the range of the next
    // compute.
    auto source = std::make_shared<TestSource>(noChannel ? 0 : 1, [](int compute, int, std::int64_t k) {
        return compute + static_cast<double>(k) / 1000.0;
    });
    // Declaring 0 channels above is only half of it: the source is also told to return no channel
    // when it computes.
    if (noChannel) source->returns = TestSource::Returns::noChannel;
    return source;
}

FUZZMOOR_CONFORMANCE_ROW(TestAudio) {
    ConformanceRow row;
    row.name = "test.Audio";
    row.make = [](GeneratorHarness&) { return countingAudio(); };
    row.rateClass = RateClass::audio;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(TestAudioNoChannel) {
    ConformanceRow row;
    row.name = "test.AudioWithoutChannel";
    row.make = [](GeneratorHarness&) { return countingAudio(true); };
    row.rateClass = RateClass::audio;
    // Has to agree with the source built above, which declares 0 channels.
    row.outputChannels = 0;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(TestBlockRate) {
    ConformanceRow row;
    row.name = "test.BlockRateControl";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<TestBlockRateControl>(TestBlockRateControl::Ramp{.from = 2.75});
    };
    row.rateClass = RateClass::blockRateControl;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(TestControlBlock) {
    ConformanceRow row;
    row.name = "test.ControlBlockControl";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<TestControl>(TestControl::Ramp{.from = -2.75});
    };
    row.rateClass = RateClass::controlBlockControl;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(ConstantGeneratorInput) {
    ConformanceRow row;
    row.name = "ConstantGeneratorInput";
    row.make = [](GeneratorHarness&) { return std::make_shared<brellin::ConstantGeneratorInput>(-3.5); };
    row.rateClass = RateClass::audio;
    // The constant is listed in the audio class, yet its expected scalar is simply the value it
    // was built with.
    row.floatValue = [](GeneratorHarness&, Generator&) { return -3.5; };
    return row;
}

TEST(RateClassDefaultsTest, ControlScalarsReadThePreviousOutputAndTruncateTowardZero) {
    GeneratorHarness h;
    // 2.75 and -2.75 tell truncation (2, -2) from rounding (3, -3) and from floor (2, -3). 1e300
    // is beyond the 64-bit range and must saturate at INT64_MAX, and NaN must become 0; a bare C++
    // cast of either would be undefined behaviour, so the conversion has to handle both itself.
    const struct {
        double previous;
        std::int64_t integer;
    } cases[] = {{2.75, 2}, {-2.75, -2}, {0.0, 0}, {1e300, INT64_MAX}, {std::nan(""), 0}};
    for (const auto& c : cases) {
        // Built anew for each case, so that the compute counts checked at the end cover this case
        // alone.
        TestBlockRateControl blockRate;
        TestControl controlBlock;
        blockRate.setPreviousOutputValue(c.previous);
        controlBlock.setPreviousOutputValue(c.previous);
        const SynthGraph& graph = h.beginSegment({.busOffset = 0, .length = 512});
        for (ControlGenerator* g : {static_cast<ControlGenerator*>(&blockRate), static_cast<ControlGenerator*>(&controlBlock)}) {
            // NaN compares unequal even to itself, so EXPECT_EQ would fail on the right answer.
            if (std::isnan(c.previous))
                EXPECT_TRUE(std::isnan(g->floatValue(graph)));
            else
                EXPECT_EQ(g->floatValue(graph), c.previous);
            EXPECT_EQ(g->intValue(graph), c.integer) << c.previous;
        }
        EXPECT_EQ(blockRate.computes + controlBlock.computes, 0) << "scalar reads compute nothing";
    }
}

TEST(RateClassDefaultsTest, AnAudioGeneratorWithoutChannelReadsAsZeros) {
    GeneratorHarness h;
    const auto silent = countingAudio(true);
    const SynthGraph& graph = h.beginSegment({.busOffset = 0, .length = 64});
    EXPECT_EQ(silent->floatValue(graph), 0.0);
    EXPECT_EQ(silent->intValue(graph), 0);
    // The 9.0 passed here must not show up in the result: all 64 samples have to read 0.0.
    const double* block = silent->sampleBlock(graph, 64, 9.0);
    for (int k = 0; k < 64; ++k) EXPECT_EQ(block[k], 0.0);
    EXPECT_NE(silent->sampleBlock(graph, 0, 9.0), nullptr);  // an empty block, safely readable as such
}

TEST(RateClassDefaultsTest, BlockRateComputesOncePerSegmentAndControlBlocksOncePerControlBlock) {
    // The segment stays at 512 samples while the control block changes. At 64 the control-block
    // generator computes 512 / 64 = 8 times, at 512 just once; the block-rate one computes once in
    // both rounds, so only the round with 64 separates the two classes.
    for (const int controlBlock : {64, 512}) {
        GeneratorHarness::Options options;
        options.controlBlockSize = controlBlock;
        GeneratorHarness h(options);
        TestBlockRateControl blockRate;
        TestControl assembled;
        const SynthGraph& graph = h.beginSegment({.busOffset = 0, .length = 512});
        blockRate.calculatedSamples(graph, 512);
        // Asking again within the same segment must reuse the first result. Without that, the
        // round with 64 would count 2 computes here and 16 for the control-block generator.
        blockRate.calculatedSamples(graph, 512);
        assembled.calculatedSamples(graph, 512);
        assembled.calculatedSamples(graph, 512);
        EXPECT_EQ(blockRate.computes, 1) << controlBlock;
        EXPECT_EQ(assembled.computes, 512 / controlBlock) << controlBlock;
    }
}

TEST(RateClassDefaultsTest, AudioScalarReadPullsOnlyTheSegment) {
    GeneratorHarness h;
    const auto audio = countingAudio();
    // The segment is short and starts at an offset: 100 samples from 412, ending at 512. The
    // scalar read must make do with the 100 samples already pulled; a further compute would raise
    // the count to 2 and make the first sample 2.0.
    const SynthGraph& graph = h.beginSegment({.busOffset = 412, .length = 100});
    audio->calculatedSamples(graph, 100);
    EXPECT_EQ(audio->floatValue(graph), 1.0);  // the cached compute's first sample
    EXPECT_EQ(audio->computes, 1);
}

}  // namespace
}  // namespace fuzzmoor::test

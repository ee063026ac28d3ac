/*
 * Checks a ramp generator, in its audio and control forms, against exact sample values: how it
 * wraps, how a rising trigger resets it, and how it reads inputs that change per sample. Each test
 * builds the generator from a parameter struct, pulls blocks through a harness or block renderer
 * and compares the first channel. The phase lives in the generator, so successive pulls of one
 * object continue the same ramp. Steps such as 0.125 are exact in binary, which is why results can
 * be compared with EXPECT_EQ.
 */
#include "BrellinSynth/Generators/Oscillators/Impulse.h"
#include "BrellinSynth/Generators/Oscillators/Phasor.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorChecks.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double rate = 48000.0;

// Plays the listed values, then zeros, so a short list can feed a pull of 64 samples. The lambda
// keeps its own copy of the list because the source outlives this call.
std::shared_ptr<TestSource> pattern(std::vector<double> values) {
    return std::make_shared<TestSource>(1, [values](int, std::int64_t i) {
        return i < static_cast<std::int64_t>(values.size()) ? values[static_cast<std::size_t>(i)] : 0.0;
    });
}

FUZZMOOR_CONFORMANCE_ROW(PhasorAudio) {
    ConformanceRow row;
    row.name = "Phasor.Audio";
    // Steps of 0.01 cross the range in about 100 samples; the trigger at 100 then sends the ramp
    // to 0.5 instead of back to start.
    row.make = [](GeneratorHarness&) {
        return std::make_shared<Phasor::Audio>(Phasor::Parameters{
            .trig = TestSource::impulse({.position = 100}), .rate = 0.01, .start = 0.0, .end = 1.0, .resetPos = 0.5,
            .mul = 0.5, .add = 0.25});
    };
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(PhasorControl) {
    ConformanceRow row;
    row.name = "Phasor.Control";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<Phasor::Control>(
            Phasor::Parameters{.rate = 0.001, .start = 0.0, .end = 1.0, .mul = 0.5, .add = 0.25});
    };
    row.rateClass = RateClass::blockRateControl;
    return row;
}

// Pulls one block and keeps channel 0. Calling it again with the same generator carries on from
// the phase and trigger level the last call left.
std::vector<double> pullOnce(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int count) {
    return h.pull(g, GeneratorHarness::Segment{.length = count}).channel(0);
}

// A sample is output before the phase advances, so start itself is heard first. In the
// held-trigger case sample 2 jumps to 0.5, sample 3 is still high but moves on to 0.75, and the
// next step wraps to 0. With resetPos 3.5 the output is 3.5 once, then 3.75 folds to 0.75.
TEST(PhasorAudioTest, RampsWrapsAndResets) {
    const struct {
        const char* name;
        Phasor::Parameters parameters;
        std::vector<double> expected;
    } cases[] = {
        {"wraps in 0 ..< 1", {.rate = 0.25, .start = 0.0, .end = 1.0}, {0, 0.25, 0.5, 0.75, 0, 0.25}},
        {"first sample is start", {.rate = 0.25, .start = 0.5, .end = 1.0}, {0.5, 0.75, 0.5, 0.75}},
        {"a held trigger resets once",
         {.trig = pattern({0, 0, 1, 1, 0}), .rate = 0.25, .start = 0.0, .end = 1.0, .resetPos = 0.5},
         {0, 0.25, 0.5, 0.75, 0}},
        {"backwards", {.rate = -0.25, .start = 0.0, .end = 1.0}, {0, 0.75, 0.5, 0.25, 0}},
        {"no range, no wrap", {.rate = 0.75, .start = 2.0, .end = 2.0}, {2, 2.75, 3.5, 4.25}},
        {"reset outside the range is output, then wrapped",
         {.trig = pattern({1}), .rate = 0.25, .start = 0.0, .end = 1.0, .resetPos = 3.5}, {3.5, 0.75, 0}},
        {"a rate past the range wraps by fmod", {.rate = 2.25, .start = 0.0, .end = 1.0}, {0, 0.25, 0.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorHarness h;
        const std::vector<double> out = pullOnce(h, std::make_shared<Phasor::Audio>(c.parameters), 64);
        // The pull is longer than any expected list, so only the listed leading samples are
        // compared.
        for (std::size_t j = 0; j < c.expected.size(); ++j) EXPECT_EQ(out[j], c.expected[j]) << "sample " << j;
    }
}

TEST(PhasorAudioTest, AnEdgeAcrossABlockBoundaryIsSeen) {
    // A trigger that rises on the first sample of every compute: after a
    // block that ended low, the next block's first sample resets; after one
    // that ended high, it does not.
    auto trig = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i == 0 ? 1.0 : 0.0; });
    GeneratorHarness h;
    auto phasor = std::make_shared<Phasor::Audio>(
        Phasor::Parameters{.trig = trig, .rate = 0.125, .start = 0.0, .end = 1.0, .resetPos = 0.5});
    EXPECT_EQ(pullOnce(h, phasor, 4), (std::vector<double>{0.5, 0.625, 0.75, 0.875}));
    // Four steps of 0.125 from 0.5 bring the phase to 1.0, which wraps to 0. The 0.5 that opens
    // this pull therefore has to come from a second reset.
    EXPECT_EQ(pullOnce(h, phasor, 2), (std::vector<double>{0.5, 0.625}));

    auto high = TestSource::constant(1.0);
    auto held = std::make_shared<Phasor::Audio>(
        Phasor::Parameters{.trig = high, .rate = 0.125, .start = 0.0, .end = 1.0, .resetPos = 0.5});
    EXPECT_EQ(pullOnce(h, held, 2), (std::vector<double>{0.5, 0.625}));
    EXPECT_EQ(pullOnce(h, held, 2), (std::vector<double>{0.75, 0.875})) << "still high: no second edge";
}

// Each output is the sum of the rates before it: 0, 0, 0.125, then 0.125 + 0.25 = 0.375. The
// source delivers three values, and the rest must count as rate 0, leaving the ramp still.
TEST(PhasorAudioTest, GeneratorInputsReadPerSampleAndZeroPastAShortPull) {
    auto rateInput = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return 0.125 * static_cast<double>(i); });
    rateInput->returnsAtMost = 3;
    GeneratorHarness h;
    auto phasor = std::make_shared<Phasor::Audio>(Phasor::Parameters{.rate = rateInput, .start = 0.0, .end = 10.0});
    // Rates 0, 0.125, 0.25, then 0.
    EXPECT_EQ(pullOnce(h, phasor, 6), (std::vector<double>{0, 0, 0.125, 0.375, 0.375, 0.375}));
}

// The control form draws a line from the old phase to the phase one block later, so sample j of
// the first pull is (j + 1) * r and the last is 64 * r. The second pull starts from there.
TEST(PhasorControlTest, RampsToTheAdvancedPhaseAndResetsOncePerPull) {
    const double r = 1.0 / 1024.0;
    GeneratorHarness h;
    auto phasor = std::make_shared<Phasor::Control>(Phasor::Parameters{.rate = r, .start = 0.0, .end = 1.0});
    const std::vector<double> first = pullOnce(h, phasor, 64);
    EXPECT_EQ(first[63], 64 * r);
    EXPECT_EQ(first[0], 64 * r / 64) << "the first ramp starts at 0";
    const std::vector<double> second = pullOnce(h, phasor, 64);
    EXPECT_EQ(second[63], 128 * r);
    EXPECT_EQ(second[31], 64 * r + 32 * r);

    // Edges fall at samples 1, 5, 9 and so on up to 61. A reset decided from sample 0 alone would
    // miss them, and the phase ends at 0.5 + 0.0625 = 0.5625.
    auto edges = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i % 4 == 1 ? 1.0 : 0.0; });
    auto reset = std::make_shared<Phasor::Control>(
        Phasor::Parameters{.trig = edges, .rate = r, .start = 0.0, .end = 1.0, .resetPos = 0.5});
    pullOnce(h, reset, 64);
    EXPECT_EQ(reset->phase(), 0.5 + 64 * r) << "sixteen edges, one reset";
}

TEST(PhasorEndToEndTest, ImpulsesRestartTheReadPosition) {
    // Two separate but identical generators are needed: one is rendered as the reference for where
    // impulses fall, the other drives the trigger.
    auto impulsesAt10Hz = [] { return std::make_shared<Impulse::Audio>(Impulse::Parameters{.freq = 10.0}); };
    const std::vector<double> impulses = renderBlocks(impulsesAt10Hz(), 30);
    GeneratorHarness h;
    auto phasor = std::make_shared<Phasor::Audio>(
        Phasor::Parameters{.trig = impulsesAt10Hz(), .rate = 1.0 / 480.0, .start = 0.0, .end = 1.0, .resetPos = 0.0});
    const std::vector<double> out = renderBlocks(h, phasor, 30);
    int restarts = 0;
    for (std::size_t j = 0; j + 1 < out.size(); ++j) {
        if (!(impulses[j] > 0.0)) continue;
        ++restarts;
        EXPECT_EQ(out[j], 0.0) << j;
        EXPECT_EQ(out[j + 1], 1.0 / 480.0) << j;
    }
    // With impulses 4800 samples apart, four fit into 15360 samples only if the first comes before
    // sample 960.
    EXPECT_EQ(restarts, 4) << "one every 4800 samples of 15360";
}

TEST(PhasorBlocksTest, WholeOrSplitPullsGiveTheSameBitsAndAllocateNothing) {
    // The factory builds new sources for each render. Both are set running so that their index
    // carries on across pulls; otherwise a split pull would see different inputs from a whole one.
    expectSameBitsWholeOrSplit([] {
        auto trig = TestSource::impulse({.position = 700});
        trig->running = true;
        auto end = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return 1.0 + 0.001 * (i % 300); });
        end->running = true;
        return std::make_shared<Phasor::Audio>(
            Phasor::Parameters{.trig = trig, .rate = 0.013, .start = 0.0, .end = end, .resetPos = 0.25});
    });
    expectPullsAllocateNothing({std::make_shared<Phasor::Audio>(Phasor::Parameters{.trig = TestSource::impulse(), .rate = 0.01}),
                                std::make_shared<Phasor::Control>(Phasor::Parameters{.trig = TestSource::impulse(), .rate = 0.01})});
}

}  // namespace
}  // namespace fuzzmoor::test

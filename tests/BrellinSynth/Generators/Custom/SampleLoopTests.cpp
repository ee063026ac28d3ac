/*
 * Tests a generator whose sample loop is supplied by the caller. makeSampleLoop takes the inputs,
 * a function that makes the state from the channel count, and a body that receives the state by
 * reference together with the inputs and output buffers. Before the body runs, inputs are widened
 * to a common channel count and short ones are filled with zeros; afterwards mul and add are
 * applied. The two small bodies defined first, one copying an input and one scaling input 0, make
 * those steps visible in the output.
 */
#include "BrellinSynth/Generators/Custom/SampleLoop.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <vector>

#include <gtest/gtest.h>

namespace fuzzmoor::test {
namespace {

using brellin::SampleLoopInputs;
using brellin::SynthGraph;

/// A body that copies input `which` (its state) to the output.
auto copyInput() {
    // Indexes the inputs by input, channel and sample. It reads every output channel from the
    // chosen input, so it depends on a mono input having been widened first.
    return [](int& which, const SampleLoopInputs& in, int channels, double* const* out, int count, const SynthGraph&) {
        for (int c = 0; c < channels; ++c)
            for (int k = 0; k < count; ++k) out[c][k] = in[which][c][k];
    };
}

// The gain is captured by value and the state goes unused. The body reads input 0, so a loop that
// is pulled with it needs at least one input.
auto gainBody(double gain) {
    return [gain](int&, const SampleLoopInputs& in, int channels, double* const* out, int count, const SynthGraph&) {
        for (int c = 0; c < channels; ++c)
            for (int k = 0; k < count; ++k) out[c][k] = gain * in[0][c][k];
    };
}

TEST(SampleLoopTest, InputsAreExpandedToTheCommonChannelCount) {
    GeneratorHarness h;
    auto mono = TestSource::line({1.0}, 1.0);
    auto stereo = TestSource::line({10.0, 20.0}, 1.0);
    // The widest input sets the common count of two. The mono line and the constant 0.5 then
    // appear in both channels, while the stereo line keeps its channels apart.
    for (int which : {0, 1, 2}) {
        SCOPED_TRACE(which);
        auto loop = brellin::makeSampleLoop<int>({.inputs = {mono, stereo, 0.5}}, [which](int) { return which; },
                                                 copyInput());
        ASSERT_EQ(loop->outputChannelCount(), 2);
        const GeneratorHarness::Pulled pulled = h.pull(loop, {0, 3});
        const std::vector<std::vector<double>> expected[] = {
            {{1, 2, 3}, {1, 2, 3}}, {{10, 11, 12}, {20, 21, 22}}, {{0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}}};
        EXPECT_EQ(pulled.channels, expected[which]);
    }
    // Without inputs or a stated count the loop is mono. The state function returns the count it
    // is given, so a state of 1 shows which count it received.
    auto none = brellin::makeSampleLoop<int>({}, [](int channels) { return channels; }, gainBody(1.0));
    EXPECT_EQ(none->outputChannelCount(), 1);
    EXPECT_EQ(none->state(), 1);
}

TEST(SampleLoopTest, ShortPullsAreZeroFilled) {
    GeneratorHarness h;
    auto shortSource = TestSource::constant(0.75);
    // The source delivers two of the four samples asked for; the body still reads all four, so the
    // missing ones must be zeros and not leftovers.
    shortSource->returnsAtMost = 2;
    shortSource->returns = TestSource::Returns::exactCount;
    auto loop = brellin::makeSampleLoop<int>({.inputs = {shortSource}}, [](int) { return 0; }, copyInput());
    EXPECT_EQ(h.pull(loop, {0, 4}).channel(0), (std::vector<double>{0.75, 0.75, 0, 0}));
}

TEST(SampleLoopTest, TheStatePersistsAndAnEmptyBodyIsSilence) {
    GeneratorHarness h;
    auto counter = brellin::makeSampleLoop<int>(
        {}, [](int) { return 0; },
        [](int& computes, const SampleLoopInputs&, int, double* const* out, int count, const SynthGraph&) {
            // Runs once per pull, not per sample. All eight samples of the second pull are
            // therefore 2, and state() agrees.
            ++computes;
            for (int k = 0; k < count; ++k) out[0][k] = computes;
        });
    h.pull(counter, {0, 8});
    EXPECT_EQ(h.pull(counter, {0, 8}).channel(0), std::vector<double>(8, 2.0));
    EXPECT_EQ(counter->state(), 2);

    // Writes nothing, so what comes out is what the buffers held beforehand: zeros, which mul and
    // add turn into 0 * 3 + 0.25.
    auto silent = [](int&, const SampleLoopInputs&, int, double* const*, int, const SynthGraph&) {};
    auto quiet = brellin::makeSampleLoop<int>({.channelCount = 2}, [](int) { return 0; }, silent);
    auto offset = brellin::makeSampleLoop<int>({.channelCount = 2, .mul = 3.0, .add = 0.25}, [](int) { return 0; }, silent);
    EXPECT_EQ(h.pull(quiet, {0, 4}).channel(1), std::vector<double>(4, 0.0));
    EXPECT_EQ(h.pull(offset, {0, 4}).channel(1), std::vector<double>(4, 0.25));
}

TEST(SampleLoopTest, AStereoBodyPullsWithoutAllocating) {
    GeneratorHarness h;
    auto stereo = TestSource::line({0.0, 1.0}, 0.01);
    // The constant second input is widened to stereo although the body ignores it. The roots and
    // segments are built ahead of the guard because making them allocates.
    const std::vector<std::shared_ptr<brellin::Generator>> roots{
        brellin::makeSampleLoop<int>({.inputs = {stereo, 0.3}, .mul = 0.5}, [](int) { return 0; }, gainBody(0.5))};
    const auto segments = GeneratorHarness::variedSegments();
    AllocationGuard guard;
    h.pullRoots(roots, segments);
}

// A width must be 1 or the common count. Three channels against a stated two, and a stated count
// of zero, both stop the program in makeSampleLoop, before any pull.
TEST(SampleLoopDeathTest, AnInputOfTheWrongWidthStopsTheProgram) {
    auto three = TestSource::constant(1.0, 3);
    EXPECT_DEATH(brellin::makeSampleLoop<int>({.inputs = {three}, .channelCount = 2}, [](int) { return 0; }, gainBody(1.0)),
                 "input 0 has 3 channels");
    EXPECT_DEATH(brellin::makeSampleLoop<int>({.channelCount = 0}, [](int) { return 0; }, gainBody(1.0)),
                 "channel count");
}

FUZZMOOR_CONFORMANCE_ROW(SampleLoopAudio) {
    ConformanceRow row;
    row.name = "SampleLoop";
    row.make = [](GeneratorHarness&) {
        return brellin::makeSampleLoop<int>({.inputs = {TestSource::line({0.0, 1.0}, 0.001)}}, [](int) { return 0; },
                                            gainBody(0.5));
    };
    row.rateClass = RateClass::audio;
    // Matches the two start values of the line above, since the loop takes its width from its
    // input.
    row.outputChannels = 2;
    return row;
}

}  // namespace
}  // namespace fuzzmoor::test

/*
 * Checks a generator that takes one input sample and holds it for a whole number of output
 * samples. Several tests feed it a counting source, so an output value names the input sample
 * being held: a hold of 3 gives 0, 0, 0, 3, 3, 3. Blocks are pulled in order through one harness,
 * because an unfinished hold carries over from one pull to the next. The remaining checks cover
 * split pulls, a changing factor, constant and missing inputs, and allocation.
 */
#include "BrellinFuzzmoor/Generators/SampleRateDecimate.h"

#include "BrellinSynth/Graph/Closure.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

FUZZMOOR_CONFORMANCE_ROW(SampleRateDecimate) {
    ConformanceRow row;
    row.name = "SampleRateDecimate";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<SampleRateDecimate>(SampleRateDecimate::Parameters{
            .input = TestSource::sine({.frequency = 441.0, .amplitude = 0.8}), .downsample = 3.0});
    };
    row.rateClass = RateClass::audio;
    return row;
}

// A plain number has no source to pull samples from, so it gets a row of its own beside the sine.
FUZZMOOR_CONFORMANCE_ROW(SampleRateDecimateConstantInput) {
    ConformanceRow row;
    row.name = "SampleRateDecimate (constant input)";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<SampleRateDecimate>(SampleRateDecimate::Parameters{.input = 0.3, .downsample = 3.0});
    };
    row.rateClass = RateClass::audio;
    return row;
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Both arguments convert implicitly, so a test can pass a number, a source or a closure for
// either.
std::shared_ptr<SampleRateDecimate> decimator(ValidGeneratorInput input, ValidGeneratorInput downsample) {
    return std::make_shared<SampleRateDecimate>(
        SampleRateDecimate::Parameters{.input = std::move(input), .downsample = std::move(downsample)});
}

/// Sample i of the run is i: what comes out tells which sample is held.
std::shared_ptr<TestSource> counting() {
    auto source = TestSource::line({0.0}, 1.0);
    // Without this the line would start over at 0 with each compute, and no sample after the first
    // pull would match its place in the run.
    source->running = true;
    return source;
}

/// `blocks` whole blocks of 512, one after the other.
std::vector<double> pullBlocks(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int blocks = 1) {
    // Generator and harness keep their state between calls, so a second call goes on where the
    // first one stopped.
    std::vector<double> out;
    for (int b = 0; b < blocks; ++b) {
        const std::vector<double> block = h.pull(g, GeneratorHarness::Segment{.length = 512}).channel(0);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

TEST(SampleRateDecimateTest, HoldsEveryNthSampleForNSamples) {
    struct Case {
        double factor;
        std::int64_t hold;
    };
    // Factors round to the nearest whole number with halves going up: 2.49 holds 2, 2.5 holds 3,
    // 1.4 holds 1 and 1.5 holds 2.
    const Case cases[] = {
        {4.0, 4}, {2.5, 3}, {2.49, 2}, {3.0, 3}, {7.0, 7},
        // 1 or below, or not finite: the input passes through.
        {1.0, 1}, {1.4, 1}, {0.0, 1}, {-5.0, 1}, {nan, 1}, {inf, 1}, {-inf, 1},
        {1.5, 2},
        // Capped at 2^20: one hold for the whole run.
        {1e300, 1048576}, {2e6, 1048576},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "factor " << c.factor);
        // A new harness, decimator and source for each factor, so sample 0 always begins a hold.
        GeneratorHarness h;
        // Three blocks: the hold runs on across their edges (512 is no multiple of 3 or 7).
        const std::vector<double> out = pullBlocks(h, decimator(counting(), c.factor), 3);
        // Integer division finds the start of the hold: for sample 8 and a hold of 3, 8 / 3 * 3 =
        // 6. The run is 1536 samples long, so the capped rows expect 0 throughout.
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], static_cast<double>(static_cast<std::int64_t>(i) / c.hold * c.hold)) << "sample " << i;
    }
}

TEST(SampleRateDecimateTest, SplitSegmentsGiveTheSameSamples) {
    // 3 and 7 leave a hold open at a block's edge, and 600 outlasts a whole block, so some pulls
    // take no new sample at all.
    for (const double factor : {3.0, 7.0, 600.0}) {
        SCOPED_TRACE(testing::Message() << "factor " << factor);
        GeneratorHarness h;
        auto whole = decimator(counting(), factor);
        // Each decimator has its own counting source; a shared one would tie their positions
        // together.
        auto split = decimator(counting(), factor);
        for (int block = 0; block < 3; ++block) {
            const std::vector<double> expected = pullBlocks(h, whole);
            std::vector<double> pieces;
            // Cuts at 1 and 300 give pieces of 1, 299 and 212 samples, which join up to one block
            // again.
            for (const auto& p : h.pull(split, GeneratorHarness::splitBlock(512, {1, 300})))
                pieces.insert(pieces.end(), p.channel(0).begin(), p.channel(0).end());
            ASSERT_EQ(pieces, expected) << "block " << block;
        }
        // And over segments of every sort of length.
        auto varied = decimator(counting(), factor);
        std::vector<double> run;
        for (const auto& p : h.pull(varied, GeneratorHarness::variedSegments()))
            run.insert(run.end(), p.channel(0).begin(), p.channel(0).end());
        // The factors here are whole, so the cast loses nothing and no rounding is needed.
        const auto hold = static_cast<std::int64_t>(factor);
        for (std::size_t i = 0; i < run.size(); ++i)
            ASSERT_EQ(run[i], static_cast<double>(static_cast<std::int64_t>(i) / hold * hold)) << "sample " << i;
    }
}

TEST(SampleRateDecimateTest, ChangedFactorActsWhenTheCurrentHoldEnds) {
    GeneratorHarness h;
    auto factor = TestSource::constant(0.0);
    // The samples are 0.0, which would pass the input through; the expected holds of 5 and 2 come
    // from the scalar.
    factor->scalar = 5.0;
    auto g = decimator(counting(), factor);
    pullBlocks(h, g);  // the last hold takes 510 and runs to 514
    factor->scalar = 2.0;
    const std::vector<double> out = pullBlocks(h, g);
    // The first three samples, 512 to 514 of the run, finish the old hold of 510. The next one
    // starts at 515 with the new factor, so each value then lasts two samples.
    EXPECT_EQ(std::vector<double>(out.begin(), out.begin() + 9),
              (std::vector<double>{510, 510, 510, 515, 515, 517, 517, 519, 519}));
}

TEST(SampleRateDecimateTest, ConstantInputShowsFromTheFirstSampleAndChangesAtTheNextHold) {
    GeneratorHarness h;
    double value = 0.3;
    // Captures by reference, so the assignment below reaches the generator without rebuilding it;
    // value has to outlive the pulls.
    const Closure live{[&value](const SynthGraph&, std::int64_t) { return value; }};
    auto g = decimator(live, 5.0);
    const std::vector<double> first = pullBlocks(h, g);
    for (const double y : first) ASSERT_EQ(y, 0.3);
    value = 0.7;
    const std::vector<double> second = pullBlocks(h, g);
    // The hold begun at 510 covers 512 to 514, so the old value lasts three samples into this
    // block.
    for (int i = 0; i < 512; ++i) ASSERT_EQ(second[static_cast<std::size_t>(i)], i < 3 ? 0.3 : 0.7) << i;

    // A plain number likewise.
    const std::vector<double> plain = pullBlocks(h, decimator(-0.25, 4.0));
    for (const double y : plain) ASSERT_EQ(y, -0.25);
}

TEST(SampleRateDecimateTest, MissingInputSamplesReadAsZeros) {
    GeneratorHarness h;
    auto gone = TestSource::constant(0.7);
    gone->returns = TestSource::Returns::noChannel;
    // The source delivers no channel at all, yet the output still has one, filled with zeros.
    const std::vector<double> silent = pullBlocks(h, decimator(gone, 3.0), 2);
    for (const double y : silent) ASSERT_EQ(y, 0.0);

    // Past a short pull's end: zeros, held like any sample.
    auto shortIn = TestSource::line({1.0}, 1.0);
    shortIn->returnsAtMost = 100;
    const std::vector<double> out = pullBlocks(h, decimator(shortIn, 3.0));
    for (int i = 0; i < 512; ++i) {
        // Sample 101 belongs to the hold begun at 99, so it still plays 1 + 99 = 100 although the
        // input ended at 100. The next hold begins at 102 and takes a zero.
        const int taken = i / 3 * 3;
        ASSERT_EQ(out[static_cast<std::size_t>(i)], taken < 100 ? 1.0 + taken : 0.0) << i;
    }
}

TEST(SampleRateDecimateTest, PullsAllocateNothing) {
    GeneratorHarness h;
    auto tone = TestSource::sine({.frequency = 441.0, .amplitude = 0.9});
    auto gone = TestSource::constant(0.5);
    gone->returns = TestSource::Returns::noChannel;
    auto half = TestSource::constant(0.5);
    half->returnsAtMost = 7;
    // The factor climbs by 0.1 per sample within a pull, so it is not a whole number for long.
    auto factor = TestSource::line({3.0}, 0.1);
    std::vector<std::shared_ptr<Generator>> generators;
    for (const ValidGeneratorInput& in :
         {ValidGeneratorInput(tone), ValidGeneratorInput(gone), ValidGeneratorInput(half), ValidGeneratorInput(0.3)})
        generators.push_back(decimator(in, factor));

    const auto segments = GeneratorHarness::variedSegments();
    // Starts only after the generators and the segment list exist, since building them allocates.
    AllocationGuard guard;
    h.pullRoots(generators, segments);
}

}  // namespace
}  // namespace fuzzmoor::test

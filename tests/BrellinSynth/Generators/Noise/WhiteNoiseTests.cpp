/*
 * Checks white noise in its two forms, one drawing a value for each sample and one drawing a value
 * for each pull and ramping to it. The seed tests compare the starting state with constants
 * written out here, and the others follow the draws with a separate BrellinRandom set to the same
 * state. That reference must take its steps in the same order and number as the noise, since one
 * extra draw would shift everything after it. Expected values repeat the arithmetic of the noise,
 * so most comparisons are for equal bits or equal values rather than near ones.
 */
#include "BrellinSynth/Generators/Noise/WhiteNoise.h"

#include "BrellinSynth/Random/BrellinRandom.h"
#include "BrellinSynth/Random/SeedTicks.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

FUZZMOOR_CONFORMANCE_ROW(WhiteNoiseAudio) {
    ConformanceRow row;
    row.name = "WhiteNoise.Audio";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<WhiteNoise::Audio>(WhiteNoise::Parameters{.seed = 7, .mul = 0.5, .add = 0.25});
    };
    row.rateClass = RateClass::audio;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(WhiteNoiseControl) {
    ConformanceRow row;
    row.name = "WhiteNoise.Control";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<WhiteNoise::Control>(WhiteNoise::Parameters{.seed = 7, .mul = 0.5, .add = 0.25});
    };
    row.rateClass = RateClass::blockRateControl;
    return row;
}

// These are written out instead of being read from the seed table, so a changed table fails here.
constexpr std::uint64_t audioSalt = 0xa11000015a5a3c3cULL;
constexpr std::uint64_t controlSalt = 0xa5a5a5a5a5a5a5a5ULL;
constexpr std::uint64_t controlZeroSeed = 0x7b081b4a6f5bb692ULL;

std::vector<double> pullOnce(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int count = 512) {
    return h.pull(g, GeneratorHarness::Segment{.length = count}).channel(0);
}

/// The bipolar value of the first step from `state`, computed apart from the noise.
double firstBipolarFrom(std::uint64_t state) { return BrellinRandom(state).unit() * 2.0 - 1.0; }

// ---- Seeds ------------------------------------------------------------------

TEST(WhiteNoiseSeedTest, SeedZeroStartsFromTheReplacementAndGivesTheKnownSamples) {
    GeneratorHarness h;
    auto noise = std::make_shared<WhiteNoise::Audio>(WhiteNoise::Parameters{.seed = 0});
    EXPECT_EQ(noise->rngState(), 0x7fbdbeee90a42f0bULL);
    const std::vector<double> out = pullOnce(h, noise, 3);
    // Fixed values tie down the replacement state, the random step and the mapping unit x 2 - 1
    // together. A change in any of them alters the known sequence.
    EXPECT_EQ(out[0], 0.1384104473586787);
    EXPECT_EQ(out[1], -0.8088602020035399);
    EXPECT_EQ(out[2], -0.2060815463011334);
}

TEST(WhiteNoiseSeedTest, SeedOneIsSaltedWithTheAudioConstant) {
    GeneratorHarness h;
    auto noise = std::make_shared<WhiteNoise::Audio>(WhiteNoise::Parameters{.seed = 1});
    // The salt ends in 3c, and XOR with 1 turns that into 3d.
    EXPECT_EQ(noise->rngState(), 0xa11000015a5a3c3dULL);
    EXPECT_EQ(pullOnce(h, noise, 1)[0], 0.42514333910352886);
}

TEST(WhiteNoiseSeedTest, ASeedEqualToTheSaltStartsFromTheSaltNotFromZero) {
    // Seed XOR salt would be 0 here, and the salt itself is taken instead, which also differs from
    // what seed 0 gives.
    EXPECT_EQ(WhiteNoise::Audio({.seed = audioSalt}).rngState(), audioSalt);
    EXPECT_EQ(WhiteNoise::Control({.seed = controlSalt}).rngState(), controlSalt);
    // The other form's salt is an ordinary seed there.
    EXPECT_EQ(WhiteNoise::Control({.seed = audioSalt}).rngState(), audioSalt ^ controlSalt);
    EXPECT_EQ(WhiteNoise::Control({.seed = 0}).rngState(), controlZeroSeed);
}

TEST(WhiteNoiseSeedTest, OneSeedReplaysInOneFormAndDiffersBetweenForms) {
    GeneratorHarness h;
    auto a = std::make_shared<WhiteNoise::Audio>(WhiteNoise::Parameters{.seed = 0x5E1EC7ED5017C35AULL});
    auto b = std::make_shared<WhiteNoise::Audio>(WhiteNoise::Parameters{.seed = 0x5E1EC7ED5017C35AULL});
    auto c = std::make_shared<WhiteNoise::Control>(WhiteNoise::Parameters{.seed = 0x5E1EC7ED5017C35AULL});
    auto d = std::make_shared<WhiteNoise::Control>(WhiteNoise::Parameters{.seed = 0x5E1EC7ED5017C35AULL});
    for (int block = 0; block < 3; ++block) {
        // One segment serves all four generators, so each pair is compared over the same stretch
        // of time.
        h.beginSegment({.length = 512});
        const std::vector<double> audioA = h.pullAgain(a).channel(0);
        EXPECT_EQ(audioA, h.pullAgain(b).channel(0));
        const std::vector<double> controlC = h.pullAgain(c).channel(0);
        EXPECT_EQ(controlC, h.pullAgain(d).channel(0));
        // The last sample is the one to compare, because there the control form has reached its
        // drawn value and is no longer on the ramp.
        EXPECT_NE(audioA[511], controlC[511]);
    }
    EXPECT_NE(a->rngState(), c->rngState());
}

TEST(WhiteNoiseSeedTest, WithoutASeedTheTickSourceIsReadOnceAndSalted) {
    // Static because the lambda captures nothing, and cleared below because the count would
    // outlast a repeated run.
    static std::uint64_t reads = 0;
    ScopedSeedTickSource ticks([]() noexcept {
        ++reads;
        return std::uint64_t{1};
    });
    reads = 0;
    // The source reads 1, so an audio noise without a seed has to match one given seed 1, salt
    // included.
    EXPECT_EQ(WhiteNoise::Audio().rngState(), WhiteNoise::Audio({.seed = 1}).rngState());
    EXPECT_EQ(WhiteNoise::Control().rngState(), 1 ^ controlSalt);
    // Only the two noises without a seed read the source. The one given seed 1 must not.
    EXPECT_EQ(reads, 2u);
    // A clock that reads 0 takes the zero-seed replacement like a seed of 0.
    ScopedSeedTickSource zero([]() noexcept { return std::uint64_t{0}; });
    EXPECT_EQ(WhiteNoise::Control().rngState(), controlZeroSeed);
}

// ---- Audio ------------------------------------------------------------------

TEST(WhiteNoiseAudioTest, ValuesAreUniformOverMinusOneToOne) {
    GeneratorHarness h;
    auto noise = std::make_shared<WhiteNoise::Audio>(WhiteNoise::Parameters{.seed = 12345});
    constexpr int blocks = 256;
    constexpr int bins = 16;
    std::vector<int> histogram(bins, 0);
    double sum = 0.0;
    double sumOfSquares = 0.0;
    for (int b = 0; b < blocks; ++b)
        for (const double x : pullOnce(h, noise)) {
            // The range is open at -1 and closed at 1, so the two bounds differ on purpose and
            // must not be made alike.
            ASSERT_GT(x, -1.0);
            ASSERT_LE(x, 1.0);
            sum += x;
            sumOfSquares += x * x;
            // x = 1 gives 1.0 x 16 = 16, one past the last bin, and the remainder puts it in bin 0
            // instead of outside the vector.
            ++histogram[static_cast<int>((x + 1.0) / 2.0 * bins) % bins];
        }
    // 256 x 512 = 131072 samples, so a bin expects 8192 and may be off by 5 %, about 410. The seed
    // is fixed, so the counts are the same on each run.
    constexpr double n = blocks * 512.0;
    EXPECT_NEAR(sum / n, 0.0, 0.01);
    EXPECT_NEAR(sumOfSquares / n, 1.0 / 3.0, 0.01);  // the variance of a uniform (-1, 1]
    for (int bin = 0; bin < bins; ++bin) EXPECT_NEAR(histogram[bin], n / bins, 0.05 * n / bins) << "bin " << bin;
}

TEST(WhiteNoiseAudioTest, MulAndAddScaleEverySample) {
    GeneratorHarness h;
    auto plain = std::make_shared<WhiteNoise::Audio>(WhiteNoise::Parameters{.seed = 99});
    auto scaled = std::make_shared<WhiteNoise::Audio>(
        WhiteNoise::Parameters{.seed = 99, .mul = TestSource::constant(0.5), .add = -0.25});
    h.beginSegment({.length = 512});
    // Pulled in the same segment from the same seed, sample i of both comes from the same draw.
    const std::vector<double> x = h.pullAgain(plain).channel(0);
    const std::vector<double> y = h.pullAgain(scaled).channel(0);
    for (int i = 0; i < 512; ++i) ASSERT_EQ(y[i], x[i] * 0.5 - 0.25) << "sample " << i;
    // Scaling takes no random steps of its own, so both states end alike.
    EXPECT_EQ(plain->rngState(), scaled->rngState());
}

TEST(WhiteNoiseAudioTest, PulledWholeOrSplitAt1And300GivesTheSameBits) {
    auto run = [](const std::vector<GeneratorHarness::Segment>& segments) {
        // Each run has its own harness and its own noise from the same seed, so the two differ
        // only in how the blocks are cut.
        GeneratorHarness h;
        auto noise = std::make_shared<WhiteNoise::Audio>(WhiteNoise::Parameters{.seed = 0x5E1EC7ED5017C35AULL});
        std::vector<double> out;
        for (int b = 0; b < 4; ++b)
            for (const GeneratorHarness::Pulled& p : h.pull(noise, segments))
                out.insert(out.end(), p.channel(0).begin(), p.channel(0).end());
        return out;
    };
    const std::vector<double> whole = run(GeneratorHarness::splitBlock(512));
    const std::vector<double> split = run(GeneratorHarness::splitBlock(512, {1, 300}));
    // Equal sizes are settled first, as memcmp below reads that many bytes from both.
    ASSERT_EQ(whole.size(), 4u * 512u);
    ASSERT_EQ(split.size(), whole.size());
    // Comparing bytes is stricter than ==, which takes 0.0 and -0.0 as equal.
    EXPECT_EQ(std::memcmp(whole.data(), split.data(), whole.size() * sizeof(double)), 0);
}

TEST(WhiteNoiseAudioTest, PullsOfAnyLengthGiveTheDrawsInOrderAndLeaveTheStateAfterThem) {
    // Long pulls run two chains of draws side by side; each sample must still
    // be the next draw, and the state after a pull its last.
    GeneratorHarness h;
    auto noise = std::make_shared<WhiteNoise::Audio>(WhiteNoise::Parameters{.seed = 0x5E1EC7ED5017C35AULL});
    BrellinRandom reference(0);
    // The seed 0 given above is only a placeholder. The reference has to start from the salted
    // state of the noise.
    reference.setState(noise->rngState());
    // The lengths sit on and either side of 64 and 128, with odd ones and very short ones between.
    // The same noise runs through them all, so a state left wrong by one pull also spoils the
    // next.
    const int lengths[] = {512, 1, 63, 64, 65, 300, 127, 128, 511, 2, 200};
    for (const int length : lengths) {
        const std::vector<double> out = pullOnce(h, noise, length);
        for (int i = 0; i < length; ++i) {
            const double expected = reference.unit() * 2.0 - 1.0;
            ASSERT_EQ(std::memcmp(&out[i], &expected, sizeof expected), 0) << "sample " << i << " of " << length;
        }
        // The next pull carries on from this state, so it has to be the one after the last sample
        // handed out, with no draw made ahead.
        ASSERT_EQ(noise->rngState(), reference.state()) << "after a pull of " << length;
    }
}

// ---- Control ----------------------------------------------------------------

TEST(WhiteNoiseControlTest, FirstBlockRampsFromZeroToTheFirstValue) {
    GeneratorHarness h;
    auto noise = std::make_shared<WhiteNoise::Control>(WhiteNoise::Parameters{.seed = 0});
    const double v = firstBipolarFrom(controlZeroSeed);
    const std::vector<double> out = pullOnce(h, noise, 4);
    // A new noise ramps from 0, and sample j of 4 is v x (j + 1) / 4, so the value is reached on
    // the last sample of the pull and not after it.
    EXPECT_EQ(out, (std::vector<double>{v / 4, v / 2, 3 * v / 4, v}));
    EXPECT_EQ(noise->previousOutputValue(), v);
    EXPECT_EQ(noise->rampTarget(), v);
}

TEST(WhiteNoiseControlTest, OneDrawPerPullWhateverTheControlBlock) {
    // The control block is an eighth of the pull, so a draw for each control block would make
    // eight steps where one is expected.
    GeneratorHarness h({.controlBlockSize = 64});
    auto noise = std::make_shared<WhiteNoise::Control>(WhiteNoise::Parameters{.seed = 5});
    const std::uint64_t start = noise->rngState();
    const std::vector<double> out = pullOnce(h, noise, 512);
    const double v = firstBipolarFrom(start);
    EXPECT_EQ(out[511], v);
    // Sample 255 is the 256th of 512 and so halfway up a single ramp over the whole pull.
    EXPECT_EQ(out[255], v * 256 / 512);
    BrellinRandom oneStep(start);
    oneStep.unit();
    EXPECT_EQ(noise->rngState(), oneStep.state());
}

TEST(WhiteNoiseControlTest, PullOfNoSamplesDrawsWritesNothingAndTheNextRampStartsThere) {
    GeneratorHarness h;
    auto noise = std::make_shared<WhiteNoise::Control>(WhiteNoise::Parameters{.seed = 3});
    // Three values are drawn ahead: for the first pull, for the empty one and for the last.
    BrellinRandom expected(noise->rngState());
    const double v1 = expected.unit() * 2.0 - 1.0;
    const double v2 = expected.unit() * 2.0 - 1.0;
    const double v3 = expected.unit() * 2.0 - 1.0;

    EXPECT_EQ(pullOnce(h, noise, 4)[3], v1);
    h.beginSegment({.length = 0});
    EXPECT_EQ(noise->calculatedSamples(h.graph(), 0).length, 0);
    // The empty pull used up v2 and moved the ramp's end there without giving a sample.
    EXPECT_EQ(noise->rampTarget(), v2);
    EXPECT_EQ(noise->previousOutputValue(), v1);  // nothing was output

    const std::vector<double> next = pullOnce(h, noise, 2);
    // The ramp sets out from v2, which was never heard, and not from v1, the last sample given
    // out. Over two samples the first is halfway to v3.
    EXPECT_EQ(next[0], v2 + (v3 - v2) / 2);
    EXPECT_EQ(next[1], v3);
}

TEST(WhiteNoiseControlTest, PreviousOutputIsScaledWhileTheNextRampStartsFromTheRawValue) {
    GeneratorHarness h;
    auto noise = std::make_shared<WhiteNoise::Control>(WhiteNoise::Parameters{.seed = 11, .mul = 2.0, .add = 1.0});
    BrellinRandom expected(noise->rngState());
    const double v1 = expected.unit() * 2.0 - 1.0;
    const double v2 = expected.unit() * 2.0 - 1.0;

    const std::vector<double> first = pullOnce(h, noise, 4);
    // The ramp runs on raw values, and mul and add are applied to each point of it.
    EXPECT_EQ(first[0], (v1 / 4) * 2.0 + 1.0);
    EXPECT_EQ(first[3], v1 * 2.0 + 1.0);
    EXPECT_EQ(noise->previousOutputValue(), v1 * 2.0 + 1.0);
    // The generator's single value agrees with the last sample given out, scaling included.
    EXPECT_EQ(noise->floatValue(h.graph()), v1 * 2.0 + 1.0);
    EXPECT_EQ(noise->rampTarget(), v1);

    const std::vector<double> second = pullOnce(h, noise, 4);
    // The second ramp goes from v1 to v2. Setting out from the scaled output, 2 x v1 + 1, would
    // scale twice. The order of operations here is kept because the comparison is for equality.
    EXPECT_EQ(second[0], (v1 + 1 * (v2 - v1) / 4) * 2.0 + 1.0);
    EXPECT_EQ(second[3], v2 * 2.0 + 1.0);
}

// ---- Render thread ------------------------------------------------------------

TEST(WhiteNoiseAllocationTest, PullsAllocateNothing) {
    GeneratorHarness h;
    // One gain source feeds both an audio and a control noise in the same pulls.
    auto gain = TestSource::constant(0.5);
    const std::vector<std::shared_ptr<Generator>> generators{
        std::make_shared<WhiteNoise::Audio>(WhiteNoise::Parameters{.seed = 1}),
        std::make_shared<WhiteNoise::Audio>(WhiteNoise::Parameters{.seed = 2, .mul = gain, .add = 0.1}),
        std::make_shared<WhiteNoise::Control>(WhiteNoise::Parameters{.seed = 3}),
        std::make_shared<WhiteNoise::Control>(WhiteNoise::Parameters{.seed = 4, .mul = gain, .add = 0.1}),
    };
    // The segments go down to one sample and to none, and they are built before the guard, as
    // building a vector allocates.
    const std::vector<GeneratorHarness::Segment> segments{{0, 512}, {0, 100}, {0, 1}, {0, 0}};
    {
        AllocationGuard guard;
        h.pullRoots(generators, segments);
    }
}

}  // namespace
}  // namespace fuzzmoor::test

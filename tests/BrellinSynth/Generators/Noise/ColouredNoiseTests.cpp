#include "BrellinSynth/Generators/Noise/BrownNoise.h"
#include "BrellinSynth/Generators/Noise/ClipNoise.h"
#include "BrellinSynth/Generators/Noise/GrayNoise.h"
#include "BrellinSynth/Generators/Noise/PinkNoise.h"

#include "BrellinSynth/Random/BrellinRandom.h"
#include "BrellinSynth/Random/SeedTicks.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

template <class G>
ConformanceRow noiseRow(const char* name, RateClass rateClass) {
    ConformanceRow row;
    row.name = name;
    row.make = [](GeneratorHarness&) {
        return std::make_shared<G>(typename G::Parameters{.seed = 7, .mul = 0.5, .add = 0.25});
    };
    row.rateClass = rateClass;
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(PinkNoiseAudio) { return noiseRow<PinkNoise::Audio>("PinkNoise.Audio", RateClass::audio); }
FUZZMOOR_CONFORMANCE_ROW(PinkNoiseControl) {
    return noiseRow<PinkNoise::Control>("PinkNoise.Control", RateClass::blockRateControl);
}
FUZZMOOR_CONFORMANCE_ROW(BrownNoiseAudio) { return noiseRow<BrownNoise::Audio>("BrownNoise.Audio", RateClass::audio); }
FUZZMOOR_CONFORMANCE_ROW(BrownNoiseControl) {
    return noiseRow<BrownNoise::Control>("BrownNoise.Control", RateClass::blockRateControl);
}
FUZZMOOR_CONFORMANCE_ROW(GrayNoiseAudio) { return noiseRow<GrayNoise::Audio>("GrayNoise.Audio", RateClass::audio); }
FUZZMOOR_CONFORMANCE_ROW(GrayNoiseControl) {
    return noiseRow<GrayNoise::Control>("GrayNoise.Control", RateClass::blockRateControl);
}
FUZZMOOR_CONFORMANCE_ROW(ClipNoiseAudio) { return noiseRow<ClipNoise::Audio>("ClipNoise.Audio", RateClass::audio); }
FUZZMOOR_CONFORMANCE_ROW(ClipNoiseControl) {
    return noiseRow<ClipNoise::Control>("ClipNoise.Control", RateClass::blockRateControl);
}

std::vector<double> pullOnce(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int count = 512) {
    return h.pull(g, GeneratorHarness::Segment{.length = count}).channel(0);
}

/// One family's two forms, made from a seed (none: the tick source).
struct Family {
    std::string name;
    NoiseClass noiseClass;
    std::function<std::shared_ptr<Generator>(std::optional<std::uint64_t>)> audio;
    std::function<std::shared_ptr<Generator>(std::optional<std::uint64_t>)> control;
};

template <class F>
Family family(const char* name, NoiseClass noiseClass) {
    return {name, noiseClass,
            [](std::optional<std::uint64_t> seed) { return std::make_shared<typename F::Audio>(typename F::Parameters{.seed = seed}); },
            [](std::optional<std::uint64_t> seed) {
                return std::make_shared<typename F::Control>(typename F::Parameters{.seed = seed});
            }};
}

struct PinkFamily {
    using Parameters = PinkNoise::Parameters;
    using Audio = PinkNoise::Audio;
    using Control = PinkNoise::Control;
};
struct BrownFamily {
    using Parameters = BrownNoise::Parameters;
    using Audio = BrownNoise::Audio;
    using Control = BrownNoise::Control;
};
struct GrayFamily {
    using Parameters = GrayNoise::Parameters;
    using Audio = GrayNoise::Audio;
    using Control = GrayNoise::Control;
};
struct ClipFamily {
    using Parameters = ClipNoise::Parameters;
    using Audio = ClipNoise::Audio;
    using Control = ClipNoise::Control;
};

std::vector<Family> families() {
    return {family<PinkFamily>("Pink", NoiseClass::pinkNoise), family<BrownFamily>("Brown", NoiseClass::brownNoise),
            family<GrayFamily>("Gray", NoiseClass::grayNoise), family<ClipFamily>("Clip", NoiseClass::clipNoise)};
}

std::uint64_t stateOf(const std::shared_ptr<Generator>& g) { return std::dynamic_pointer_cast<NoiseBase>(g)->rngState(); }

// ---- Known sequences -----------------------------------------------------------

struct KnownSequence {
    const char* name;
    std::function<std::shared_ptr<Generator>()> make;
    std::vector<double> first;
};

class ColouredNoiseSequenceTest : public ::testing::TestWithParam<KnownSequence> {};

TEST_P(ColouredNoiseSequenceTest, SeedZeroGivesTheKnownSamplesBitForBit) {
    GeneratorHarness h;
    const std::vector<double> out = pullOnce(h, GetParam().make());
    for (std::size_t i = 0; i < GetParam().first.size(); ++i)
        EXPECT_EQ(out[i], GetParam().first[i]) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Families, ColouredNoiseSequenceTest,
    ::testing::Values(
        KnownSequence{"Pink", [] { return std::make_shared<PinkNoise::Audio>(PinkNoise::Parameters{.seed = 0}); },
                      {-0.05040825295953544, -0.0522138734925731, -0.05554731113938066}},
        KnownSequence{"Brown", [] { return std::make_shared<BrownNoise::Audio>(BrownNoise::Parameters{.seed = 0}); },
                      {0.01928710893168331, 0.02730948914910797, 0.027199922272814703}},
        // Bits 21 and then 30 are flipped.
        KnownSequence{"Gray", [] { return std::make_shared<GrayNoise::Audio>(GrayNoise::Parameters{.seed = 0}); },
                      {0.0009765625004547474, 0.5009765627332854}},
        KnownSequence{"Clip", [] { return std::make_shared<ClipNoise::Audio>(ClipNoise::Parameters{.seed = 0}); },
                      {1.0, 1.0, -1.0, 1.0, 1.0, 1.0}}),
    [](const ::testing::TestParamInfo<KnownSequence>& info) { return std::string(info.param.name); });

// ---- What every family shares ---------------------------------------------------

TEST(ColouredNoiseFamilyTest, SeedsStartFromTheClassConstantsAndReplay) {
    for (const Family& f : families()) {
        SCOPED_TRACE(f.name);
        const NoiseSeedConstants audio = noiseSeedConstants(f.noiseClass, NoiseForm::audio);
        const NoiseSeedConstants control = noiseSeedConstants(f.noiseClass, NoiseForm::control);
        EXPECT_EQ(stateOf(f.audio(0)), audio.zeroSeedReplacement);
        EXPECT_EQ(stateOf(f.control(0)), control.zeroSeedReplacement);
        EXPECT_EQ(stateOf(f.audio(audio.salt)), audio.salt);
        EXPECT_EQ(stateOf(f.control(5)), 5 ^ control.salt);

        GeneratorHarness h;
        const auto a = f.audio(12345);
        const auto b = f.audio(12345);
        h.beginSegment({.length = 512});
        EXPECT_EQ(h.pullAgain(a).channel(0), h.pullAgain(b).channel(0));
    }
}

TEST(ColouredNoiseFamilyTest, WithoutASeedTheTickSourceIsReadOnce) {
    static int reads = 0;
    ScopedSeedTickSource ticks([]() noexcept {
        ++reads;
        return std::uint64_t{99};
    });
    for (const Family& f : families()) {
        SCOPED_TRACE(f.name);
        reads = 0;
        EXPECT_EQ(stateOf(f.audio(std::nullopt)), stateOf(f.audio(99)));
        EXPECT_EQ(stateOf(f.control(std::nullopt)), stateOf(f.control(99)));
        EXPECT_EQ(reads, 2);
    }
}

TEST(ColouredNoiseFamilyTest, ControlRampsFromZeroToItsFirstValue) {
    for (const Family& f : families()) {
        SCOPED_TRACE(f.name);
        GeneratorHarness h;
        const double v = pullOnce(h, f.control(3), 1)[0];
        ASSERT_NE(v, 0.0);
        EXPECT_EQ(pullOnce(h, f.control(3), 4), (std::vector<double>{v / 4, v / 2, 3 * v / 4, v}));
    }
}

TEST(ColouredNoiseFamilyTest, AudioPulledWholeOrSplitGivesTheSameBits) {
    for (const Family& f : families()) {
        SCOPED_TRACE(f.name);
        auto run = [&](const std::vector<GeneratorHarness::Segment>& segments) {
            GeneratorHarness h;
            const auto noise = f.audio(0x5E1EC7ED5017C35AULL);
            std::vector<double> out;
            for (int b = 0; b < 4; ++b)
                for (const GeneratorHarness::Pulled& p : h.pull(noise, segments))
                    out.insert(out.end(), p.channel(0).begin(), p.channel(0).end());
            return out;
        };
        const std::vector<double> whole = run(GeneratorHarness::splitBlock(512));
        const std::vector<double> split = run(GeneratorHarness::splitBlock(512, {1, 300}));
        ASSERT_EQ(whole.size(), split.size());
        EXPECT_EQ(std::memcmp(whole.data(), split.data(), whole.size() * sizeof(double)), 0);
    }
}

TEST(ColouredNoiseFamilyTest, PullsAllocateNothing) {
    GeneratorHarness h;
    std::vector<std::shared_ptr<Generator>> generators;
    for (const Family& f : families()) {
        generators.push_back(f.audio(1));
        generators.push_back(f.control(2));
    }
    generators.push_back(std::make_shared<PinkNoise::Audio>(PinkNoise::Parameters{.seed = 3, .mul = TestSource::constant(0.5), .add = 0.1}));
    const std::vector<GeneratorHarness::Segment> segments = GeneratorHarness::variedSegments();
    AllocationGuard guard;
    h.pullRoots(generators, segments);
}

// ---- Pink ------------------------------------------------------------------------

/// Reaches the filter and the random state directly.
class PinkProbe : public PinkNoise::Base {
public:
    PinkProbe() : Base(NoiseForm::audio, {.seed = 1}) {}
    void aimNextDrawAt(std::uint64_t state) {
        // The state one step before `state`: the step's period is 2^64 - 1.
        _random.setState(BrellinRandom::jumped(state, ~std::uint64_t{0} - 1));
    }
    using Base::fillAudio;
};

TEST(PinkNoiseTest, StatesBelowTheFloorAreFlushedAfterTheBlockAndNaNStays) {
    GeneratorHarness h;
    PinkProbe pink;
    // The state 2^63 draws exactly 0.5, a white value of exactly 0, so every
    // state only decays in this sample.
    pink.aimNextDrawAt(std::uint64_t{1} << 63);
    pink.setFilterStates({1e-20, 0.0, 0.0, 0.0, 1.5e-30, std::numeric_limits<double>::quiet_NaN(), -1e-31});
    double out = 0.0;
    pink.fillAudio(h.graph(), 1, &out);
    const PinkNoise::Base::FilterStates& b = pink.filterStates();
    EXPECT_EQ(b[0], 0.99886 * 1e-20);  // above the floor: kept
    EXPECT_EQ(b[4], 0.0);              // 0.55 x 1.5e-30 fell below it
    EXPECT_TRUE(std::isnan(b[5]));
    EXPECT_EQ(b[6], 0.0);
    EXPECT_FALSE(std::signbit(b[6]));
}

// ---- Brown -----------------------------------------------------------------------

TEST(BrownNoiseTest, StepsStayWithinAnEighthAndTheWallsHold) {
    GeneratorHarness h;
    auto brown = std::make_shared<BrownNoise::Audio>(BrownNoise::Parameters{.seed = 12345});
    double previous = 0.0;
    bool touchedAWall = false;
    for (int block = 0; block < 400; ++block)
        for (const double x : pullOnce(h, brown)) {
            ASSERT_LE(std::fabs(x - previous), 0.125);
            ASSERT_LE(std::fabs(x), 1.0);
            touchedAWall |= std::fabs(x) == 1.0;
            previous = x;
        }
    EXPECT_TRUE(touchedAWall);
}

TEST(BrownNoiseTest, AWalkAgainstTheUpperWallSticksThereWhileTheDrawsPointOutwards) {
    // Find a seed whose first draws point upwards, so the walk presses the wall.
    std::uint64_t seed = 1;
    auto outwardRun = [](std::uint64_t state) {
        BrellinRandom r(state);
        int n = 0;
        while (r.unit() * 2.0 - 1.0 >= 0.0) ++n;
        return n;
    };
    while (outwardRun(noiseStartingState(seed, noiseSeedConstants(NoiseClass::brownNoise, NoiseForm::audio))) < 3) ++seed;
    GeneratorHarness h;
    auto brown = std::make_shared<BrownNoise::Audio>(BrownNoise::Parameters{.seed = seed});
    const int run = outwardRun(brown->rngState());
    brown->setPosition(1.0);
    const std::vector<double> out = pullOnce(h, brown, run + 1);
    for (int i = 0; i < run; ++i) EXPECT_EQ(out[i], 1.0) << "sample " << i;
    EXPECT_LT(out[run], 1.0);  // the first inward draw leaves the wall
    EXPECT_GT(out[run], 1.0 - 0.125 - 1e-15);
}

// ---- Gray ------------------------------------------------------------------------

TEST(GrayNoiseTest, TheMostNegativeCounterGivesExactlyMinusOne) {
    GeneratorHarness h;
    auto gray = std::make_shared<GrayNoise::Audio>(GrayNoise::Parameters{.seed = 0});
    // Seed 0 flips bit 21 first: start from the counter that flip turns into -2^31.
    gray->setCounter(std::numeric_limits<std::int32_t>::min() ^ (1 << 21));
    EXPECT_EQ(pullOnce(h, gray, 1)[0], -1.0);
    EXPECT_EQ(gray->counter(), std::numeric_limits<std::int32_t>::min());
}

TEST(GrayNoiseTest, ValuesStayWithinOneAndClipNoiseIsExactlyPlusOrMinusOne) {
    GeneratorHarness h;
    auto gray = std::make_shared<GrayNoise::Audio>(GrayNoise::Parameters{.seed = 5});
    auto clip = std::make_shared<ClipNoise::Audio>(ClipNoise::Parameters{.seed = 5});
    int positive = 0;
    for (int block = 0; block < 64; ++block) {
        for (const double x : pullOnce(h, gray)) ASSERT_LE(std::fabs(x), 1.0);
        for (const double x : pullOnce(h, clip)) {
            ASSERT_TRUE(x == 1.0 || x == -1.0) << x;
            positive += x > 0.0;
        }
    }
    EXPECT_NEAR(positive, 64 * 256, 64 * 256 * 0.05);
}

}  // namespace
}  // namespace fuzzmoor::test

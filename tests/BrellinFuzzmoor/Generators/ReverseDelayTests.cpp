#include "BrellinFuzzmoor/Generators/ReverseDelay.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

FUZZMOOR_CONFORMANCE_ROW(ReverseDelay) {
    ConformanceRow row;
    row.name = "ReverseDelay";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<ReverseDelay>(ReverseDelay::Parameters{
            .input = TestSource::sine({.frequency = 441.0, .amplitude = 0.8}),
            .maxDelay = 0.01,
            .delay = 0.002,
            .feedback = 0.5,
            .sampleRate = 48000.0,
            .fadeTime = 0.0005});
    };
    row.rateClass = RateClass::audio;
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(ReverseDelayConstantInput) {
    ConformanceRow row;
    row.name = "ReverseDelay (constant input)";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<ReverseDelay>(ReverseDelay::Parameters{
            .input = 0.3, .maxDelay = 0.01, .delay = 0.002, .feedback = 0.5, .sampleRate = 48000.0,
            .fadeTime = 0.0005});
    };
    row.rateClass = RateClass::audio;
    return row;
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double rate = 48000.0;

/// `frames` frames at 48 kHz, in seconds.
constexpr double frames(double n) { return n / rate; }

/// The output holds `values` at their samples and exact zeros everywhere else.
std::function<double(std::int64_t)> only(std::map<std::int64_t, double> values) {
    return [values](std::int64_t n) {
        const auto found = values.find(n);
        return found == values.end() ? 0.0 : found->second;
    };
}

/// A click at 30 of the first of 100-frame segments fed back at `feedback`:
/// it plays at 169, 230, 369, 430 ... falling by `feedback` each time.
std::function<double(std::int64_t)> trail(double feedback) {
    return [feedback](std::int64_t n) {
        double value = 1.0;
        for (std::int64_t at = 169; at <= n; at += 200) {
            if (n == at) return value;
            if (n == at + 61) return value * feedback;
            value *= feedback * feedback;
        }
        return 0.0;
    };
}

/// `blocks` whole blocks of 512 pulled one after the other.
std::vector<double> pullBlocks(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int blocks) {
    std::vector<double> out;
    for (int b = 0; b < blocks; ++b) {
        const std::vector<double> block = h.pull(g, GeneratorHarness::Segment{.length = 512}).channel(0);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

struct Row {
    const char* name;
    std::function<ValidGeneratorInput()> input;
    double maxDelay;
    double delay;
    double feedback;
    double fadeTime;
    std::function<double(std::int64_t)> expected;
    /// The engine's rate; the generator is built for 48 kHz whatever it is.
    double engineRate = rate;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

std::function<ValidGeneratorInput()> clickAt(std::int64_t position) {
    return [position] { return ValidGeneratorInput(TestSource::impulse({.position = position})); };
}

// Segments of 100 frames unless a row says otherwise: a click at position 30
// of the first segment is read back at 100 - 1 - 30 = 69 of the second, that
// is at sample 169; fed back from there, it is recorded at 69 and read back
// at 30 of the third segment (sample 230), and so on.
const Row rows[] = {
    {"ClickReturnsMirroredInTheNextSegment", clickAt(30), 0.01, frames(100), 0.0, 0.0, only({{169, 1.0}})},
    // A 192-frame fade in a 100-frame segment is 50 frames long; position 69
    // lies 30 frames from the segment's end.
    {"FadeIsAtMostHalfTheSegment", clickAt(30), 0.01, frames(100), 0.0, 0.004, only({{169, 30.0 / 50.0}})},
    {"FadeScalesByDistanceToTheNearerEnd", clickAt(95), 0.01, frames(100), 0.0, frames(10), only({{104, 4.0 / 10.0}})},
    {"FadeReachesZeroAtTheSegmentsEnds", clickAt(0), 0.01, frames(100), 0.0, frames(10), only({})},
    {"FeedbackTrailsRecurEverySegment", clickAt(30), 0.01, frames(100), 0.5, 0.0, trail(0.5)},
    {"FeedbackAboveTheLimitActsAsTheLimit", clickAt(30), 0.01, frames(100), 2.0, 0.0, trail(0.95)},
    {"NegativeFeedbackActsAsNone", clickAt(30), 0.01, frames(100), -1.0, 0.0, only({{169, 1.0}})},
    {"NaNFeedbackActsAsNone", clickAt(30), 0.01, frames(100), nan, 0.0, only({{169, 1.0}})},
    // One-frame segments: each sample plays what the one before recorded, no
    // fade; the trail ends where what it records falls below 1e-30.
    {"ZeroDelayEchoesThePreviousSample", clickAt(30), 0.01, 0.0, 0.5, 0.004,
     [](std::int64_t n) { return n > 30 && n <= 130 ? std::ldexp(1.0, -static_cast<int>(n - 31)) : 0.0; }},
    {"NaNDelayActsAsZero", clickAt(30), 0.01, nan, 0.0, 0.004, only({{31, 1.0}})},
    {"InfiniteDelayActsAsZero", clickAt(30), 0.01, inf, 0.0, 0.004, only({{31, 1.0}})},
    // 0.0025 s hold 120 frames.
    {"DelayBeyondTheBufferPlaysWholeBuffers", clickAt(30), 0.0025, 10.0, 0.0, 0.0, only({{209, 1.0}})},
    // A constant input: the first segment plays the silent buffer, then each
    // fades in and out over 4 frames.
    {"FirstSoundComesOneSegmentAfterTheStart", [] { return ValidGeneratorInput(0.5); }, 0.01, frames(100), 0.0,
     frames(4),
     [](std::int64_t n) {
         if (n < 100) return 0.0;
         const std::int64_t p = n % 100;
         const std::int64_t edge = std::min(p, 99 - p);
         return edge < 4 ? 0.5 * static_cast<double>(edge) / 4.0 : 0.5;
     }},
    {"SilenceGivesExactZeros", [] { return ValidGeneratorInput(TestSource::constant(0.0)); }, 0.01, frames(100), 0.95,
     0.004, only({})},
    {"AnInputWithoutAChannelIsSilence",
     [] {
         auto gone = TestSource::constant(0.7);
         gone->returns = TestSource::Returns::noChannel;
         return ValidGeneratorInput(gone);
     },
     0.01, 0.0, 0.0, 0.0, only({})},
    // x[i] = 1 + i for the first ten samples of every pull, zeros after them.
    {"SamplesPastAShortPullAreSilence",
     [] {
         auto shortIn = TestSource::line({1.0}, 1.0);
         shortIn->returnsAtMost = 10;
         return ValidGeneratorInput(shortIn);
     },
     0.01, 0.0, 0.0, 0.0,
     [](std::int64_t n) {
         const std::int64_t i = (n - 1) % 512;  // the sample recorded the frame before
         return n >= 1 && i < 10 ? 1.0 + static_cast<double>(i) : 0.0;
     }},
    // The segment length follows the engine's rate; the buffers keep the 120
    // frames they were built with.
    {"SegmentsFollowTheEnginesRate", clickAt(30), 0.0025, 100.0 / 96000.0, 0.0, 0.0, only({{169, 1.0}}), 96000.0},
    {"BuffersKeepTheirBuiltLength", clickAt(30), 0.0025, 10.0, 0.0, 0.0, only({{209, 1.0}}), 96000.0},
};

class ReverseDelayRowTest : public ::testing::TestWithParam<Row> {};

TEST_P(ReverseDelayRowTest, PlaysAsTheRowSays) {
    const Row& row = GetParam();
    GeneratorHarness h({.sampleRate = row.engineRate});
    auto g = std::make_shared<ReverseDelay>(ReverseDelay::Parameters{.input = row.input(),
                                                                    .maxDelay = row.maxDelay,
                                                                    .delay = row.delay,
                                                                    .feedback = row.feedback,
                                                                    .sampleRate = rate,
                                                                    .fadeTime = row.fadeTime});
    const std::vector<double> out = pullBlocks(h, g, 2);
    for (std::size_t n = 0; n < out.size(); ++n)
        ASSERT_DOUBLE_EQ(out[n], row.expected(static_cast<std::int64_t>(n))) << "sample " << n;
}

INSTANTIATE_TEST_SUITE_P(ReverseDelay, ReverseDelayRowTest, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

TEST(ReverseDelayTest, BuffersAndFadeAreSizedInSecondsRoundedHalfAwayFromZero) {
    struct Case {
        double maxDelay;
        double fadeTime;
        double sampleRate;
        std::int64_t maxFrames;
        std::int64_t fadeFrames;
    };
    const Case cases[] = {
        {5.0, 0.004, rate, 240'000, 192},
        {2.2, 0.004, rate, 105'600, 192},
        // Halves, exactly: away from zero.
        {1.25, 0.25, 2.0, 3, 1},
        {1.2, 0.2, 2.0, 2, 0},
        {0.0, 0.0, rate, 1, 0},
        {-1.0, -1.0, rate, 1, 0},
        {0.1, nan, 2.0, 1, 0},
        {0.1, inf, 2.0, 1, std::numeric_limits<std::int64_t>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "maxDelay " << c.maxDelay << " s, fade " << c.fadeTime << " s at "
                                        << c.sampleRate << " Hz");
        const ReverseDelay g(ReverseDelay::Parameters{.input = 0.0,
                                                      .maxDelay = c.maxDelay,
                                                      .delay = 0.0,
                                                      .feedback = 0.0,
                                                      .sampleRate = c.sampleRate,
                                                      .fadeTime = c.fadeTime});
        EXPECT_EQ(g.maxFrames(), c.maxFrames);
        EXPECT_EQ(g.fadeFrames(), c.fadeFrames);
        EXPECT_EQ(g.segmentLength(), c.maxFrames) << "until the first compute";
    }
    EXPECT_DEATH(ReverseDelay(ReverseDelay::Parameters{.input = 0.0, .maxDelay = nan, .delay = 0.0, .feedback = 0.0,
                                                       .sampleRate = rate, .fadeTime = 0.0}),
                 "ReverseDelay: maxDelay x sampleRate is no number of frames");
    EXPECT_DEATH(ReverseDelay(ReverseDelay::Parameters{.input = 0.0, .maxDelay = 1e300, .delay = 0.0, .feedback = 0.0,
                                                       .sampleRate = rate, .fadeTime = 0.0}),
                 "ReverseDelay: maxDelay x sampleRate");
}

// The first segment is 100 frames long; its second block asks for 40. A
// click at 10 of the first segment plays at 40 - 1 - 10 = 29 of the second
// (sample 129), one at 105 (5 of the second) at 34 of the third (sample 174):
// the first segment ran its full 100 frames.
TEST(ReverseDelayTest, ADelayChangedWithinASegmentActsAtTheNextBoundary) {
    GeneratorHarness h;
    auto delay = TestSource::constant(0.0);
    delay->scalar = frames(100);
    auto clicks = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i == 10 || i == 105 ? 1.0 : 0.0; });
    clicks->running = true;
    auto g = std::make_shared<ReverseDelay>(ReverseDelay::Parameters{
        .input = clicks, .maxDelay = 0.01, .delay = delay, .feedback = 0.0, .sampleRate = rate, .fadeTime = 0.0});
    std::vector<double> out = h.pull(g, GeneratorHarness::Segment{.length = 50}).channel(0);
    delay->scalar = frames(40);
    const std::vector<double> rest = pullBlocks(h, g, 1);
    out.insert(out.end(), rest.begin(), rest.end());
    const auto expected = only({{129, 1.0}, {174, 1.0}});
    for (std::size_t n = 0; n < out.size(); ++n) ASSERT_EQ(out[n], expected(static_cast<std::int64_t>(n))) << n;
}

TEST(ReverseDelayTest, PullsWholeOrInPiecesGiveTheSameBitsAndAllocateNothing) {
    const auto make = [] {
        return std::make_shared<ReverseDelay>(
            ReverseDelay::Parameters{.input = TestSource::sine({.frequency = 441.0, .amplitude = 0.8}),
                                     .maxDelay = 0.01,
                                     .delay = frames(144),
                                     .feedback = 0.6,
                                     .sampleRate = rate,
                                     .fadeTime = frames(20)});
    };
    GeneratorHarness h;
    auto whole = make();
    auto split = make();
    for (int block = 0; block < 4; ++block) {
        const std::vector<double> expected = pullBlocks(h, whole, 1);
        std::vector<double> pieces;
        for (const auto& p : h.pull(split, GeneratorHarness::splitBlock(512, {1, 300})))
            pieces.insert(pieces.end(), p.channel(0).begin(), p.channel(0).end());
        ASSERT_EQ(pieces, expected) << "block " << block;
    }

    auto gone = TestSource::constant(0.5);
    gone->returns = TestSource::Returns::noChannel;
    auto half = TestSource::constant(0.5);
    half->returnsAtMost = 7;
    auto moving = TestSource::line({0.001}, 1e-6);
    std::vector<std::shared_ptr<Generator>> generators{make()};
    for (const ValidGeneratorInput& in :
         {ValidGeneratorInput(gone), ValidGeneratorInput(half), ValidGeneratorInput(0.3)})
        generators.push_back(std::make_shared<ReverseDelay>(ReverseDelay::Parameters{.input = in,
                                                                                    .maxDelay = 0.01,
                                                                                    .delay = moving,
                                                                                    .feedback = moving,
                                                                                    .sampleRate = rate,
                                                                                    .fadeTime = 0.004}));
    const auto segments = GeneratorHarness::variedSegments();
    AllocationGuard guard;
    h.pullRoots(generators, segments);
}

}  // namespace
}  // namespace fuzzmoor::test

/*
 * Checks a plain delay line, and for ring sizing and fatal construction errors its feedback
 * variant too. Most tests render blocks of 512 samples from a signal with a closed form and
 * compare each output with the input some samples earlier, or with a small reference reader that
 * applies the interpolation formulas to that closed form. The line has to keep its ring and its
 * allpass memory across pulls, so the runs mostly span several blocks. The remaining tests cover
 * delays out of range and sources that deliver too few samples or no channel.
 */
#include "BrellinSynth/Generators/Delays/DelayLine.h"
#include "BrellinSynth/Generators/Delays/DelayLineFeedback.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double rate = 48000.0;

// The signal every read test delays: no two samples alike, none zero.
double x(std::int64_t n) {
    // The sine repeats almost exactly every 17 samples, so alone it could hide a read that is 17
    // slots off; the ramp adds 0.017 over that distance. The zero before the start stands for a
    // ring not yet written.
    return n < 0 ? 0.0 : 0.5 * std::sin(0.37 * static_cast<double>(n)) + 0.001 * static_cast<double>(n % 97) + 0.25;
}
std::shared_ptr<TestSource> signal() {
    auto source = std::make_shared<TestSource>(1, [](int, std::int64_t n) { return x(n); });
    // Makes n run on over block borders; without it the expected x(n) would not hold from sample
    // 512 onwards.
    source->running = true;
    return source;
}

/// The seconds of `samples` at 48 kHz (every value used here comes back exact).
double seconds(double samples) { return samples / rate; }

// Appends channel 0 of each block, so out[n] lines up with x(n) for a generator that has not been
// pulled before. The harness may already have served another generator, as sources count from
// their own first pull.
std::vector<double> render(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int blocks) {
    std::vector<double> out;
    for (int b = 0; b < blocks; ++b) {
        const auto pulled = h.pull(g, {.busOffset = 0, .length = 512});
        out.insert(out.end(), pulled.channel(0).begin(), pulled.channel(0).end());
    }
    return out;
}

/// The reads as the delay lines state them, on the whole history of x: tap k
/// is x(n - k), tap 0 the current sample. `d` is a clamped delay in samples.
struct ReferenceReader {
    DelayInterpolation interpolation;
    // The last output, which the allpass feeds into the next one. It ties the reader to one run:
    // read must be called once for each sample, in rising order.
    double allpassPrev = 0.0;

    double read(std::int64_t n, double d) {
        // The cast cuts towards zero, which is the floor here because the delay is not negative:
        // 3.7 gives y = 3 and f = 0.7.
        const auto y = static_cast<std::int64_t>(d);
        const double f = d - static_cast<double>(y);
        auto tap = [n](std::int64_t k) { return x(n - k); };
        switch (interpolation) {
            case DelayInterpolation::none:
                return tap(y);
            case DelayInterpolation::linear:
                // A larger fraction leans towards the older sample: a delay of 0.25 gives 0.25 *
                // x(n - 1) + 0.75 * x(n).
                return f * tap(y + 1) + (1.0 - f) * tap(y);
            case DelayInterpolation::cubic: {
                // Takes one tap nearer than the delay and two beyond it: 5.25 reads taps 4 to 7.
                // The delay must be at least 1, otherwise the nearest tap would be a future
                // sample. At f = 0 the sum reduces to p1.
                const double p0 = tap(y - 1), p1 = tap(y), p2 = tap(y + 1), p3 = tap(y + 2);
                return 0.5 * (2.0 * p1 + (p2 - p0) * f + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * f * f +
                              (3.0 * p1 - p0 - 3.0 * p2 + p3) * f * f * f);
            }
            case DelayInterpolation::allpass: {
                // At f = 0.5 the factor is 1/3. At f = 0 it would be 1, and the previous output
                // would be carried on at full strength without dying away, so a whole delay is
                // read straight from its tap.
                const double out = f > 0.0 ? (1.0 - f) / (1.0 + f) * (tap(y) - allpassPrev) + tap(y + 1) : tap(y);
                // Stored on the whole-delay path as well, because the next sample may have a
                // fraction and then needs this output.
                allpassPrev = out;
                return out;
            }
        }
        return 0.0;
    }
};

std::string nameOf(DelayInterpolation i) {
    switch (i) {
        case DelayInterpolation::none:
            return "none";
        case DelayInterpolation::linear:
            return "linear";
        case DelayInterpolation::cubic:
            return "cubic";
        case DelayInterpolation::allpass:
            return "allpass";
    }
    return "?";
}

FUZZMOOR_CONFORMANCE_ROW(DelayLine) {
    ConformanceRow row;
    row.name = "DelayLine";
    row.make = [](GeneratorHarness&) {
        // At 3.5 samples the cubic gives all four taps a weight: -1/16, 9/16, 9/16 and -1/16.
        return std::make_shared<DelayLine>(DelayLine::Parameters{.input = signal(),
                                                                 .delay = seconds(3.5),
                                                                 .maxDelay = 0.01,
                                                                 .sampleRate = rate,
                                                                 .interpolation = DelayInterpolation::cubic});
    };
    row.rateClass = RateClass::audio;
    return row;
}

// ---- Ring sizing -------------------------------------------------------------

struct RingCase {
    double maxDelay;
    double sampleRate;
    // The maximum delay rounded up to whole samples. In floating point 2.2 * 48000 lands just
    // above 105600, hence 105601 in the table.
    std::int64_t maxDelaySamples;
    // The smallest power of two above maxDelaySamples, and at least 2. The current sample needs a
    // slot besides the delayed ones, so 1023 fits in 1024 slots but 1024 needs 2048.
    std::int64_t slots;
};

TEST(DelayLineTest, RingHoldsTheLongestDelayInAPowerOfTwo) {
    const std::vector<RingCase> cases{
        {0.03, 48000.0, 1440, 2048}, {1.0, 48000.0, 48000, 65536},   {2.2, 48000.0, 105601, 131072},
        {0.5, 2046.0, 1023, 1024},   {0.5, 2048.0, 1024, 2048},      {0.0, 48000.0, 0, 2},
        {-1.0, 48000.0, -48000, 2},  {1.0 / 48000.0, 48000.0, 1, 2},
    };
    for (const RingCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.maxDelay) + " s at " + std::to_string(c.sampleRate) + " Hz");
        // Nothing is pulled: the size is settled by the constructor, and both kinds of line must
        // agree on it.
        const DelayLine plain({.input = 0.0,
                               .delay = 0.0,
                               .maxDelay = c.maxDelay,
                               .sampleRate = c.sampleRate,
                               .interpolation = DelayInterpolation::linear});
        const DelayLineFeedback fed({.input = 0.0,
                                     .delay = 0.0,
                                     .decayTime = 1.0,
                                     .targetAmp = 0.5,
                                     .maxDelay = c.maxDelay,
                                     .sampleRate = c.sampleRate,
                                     .interpolation = DelayInterpolation::linear});
        EXPECT_EQ(plain.maxDelaySamples(), c.maxDelaySamples);
        EXPECT_EQ(plain.ringLength(), c.slots);
        EXPECT_EQ(fed.maxDelaySamples(), c.maxDelaySamples);
        EXPECT_EQ(fed.ringLength(), c.slots);
    }
}

// A negative maximum is accepted and sized as the smallest ring, but one that is NaN, infinite or
// too large for a 64-bit sample count must end the program. Each statement runs in a child
// process, so the test itself carries on.
TEST(DelayLineDeathTest, MaximumThatIsNoNumberOfSamplesStopsTheProgram) {
    auto plain = [](double maxDelay, double sampleRate) {
        DelayLine({.input = 0.0,
                   .delay = 0.0,
                   .maxDelay = maxDelay,
                   .sampleRate = sampleRate,
                   .interpolation = DelayInterpolation::none});
    };
    auto fed = [](double maxDelay) {
        DelayLineFeedback({.input = 0.0,
                           .delay = 0.0,
                           .decayTime = 1.0,
                           .targetAmp = 0.5,
                           .maxDelay = maxDelay,
                           .sampleRate = rate,
                           .interpolation = DelayInterpolation::none});
    };
    EXPECT_DEATH(plain(nan, rate), "DelayLine: the maximum delay nan s at 48000 Hz");
    EXPECT_DEATH(plain(inf, rate), "DelayLine: the maximum delay inf s");
    EXPECT_DEATH(plain(-inf, rate), "DelayLine: the maximum delay -inf s");
    // The expected text is a regular expression; the dot stands in for the plus sign of 1e+300,
    // which would otherwise act as a repeat operator.
    EXPECT_DEATH(plain(1e300, rate), "DelayLine: the maximum delay 1e.300 s at 48000 Hz is not a number of samples");
    EXPECT_DEATH(plain(1.0, nan), "DelayLine: the maximum delay 1 s at nan Hz");
    EXPECT_DEATH(fed(nan), "DelayLineFeedback: the maximum delay nan s");
    // 2e14 s is finite, but at 48 kHz it makes 9.6e18 samples, just over the 64-bit limit of about
    // 9.22e18.
    EXPECT_DEATH(fed(2e14), "DelayLineFeedback: the maximum delay 2e.14 s at 48000 Hz");
}

// ---- Reads -------------------------------------------------------------------

struct ReadCase {
    DelayInterpolation interpolation;
    /// The delay in samples at sample n of the run.
    std::function<double(std::int64_t n)> delaySamples;
    /// Whether the delay is a generator (per sample) or a constant.
    bool moving;
    // The largest difference allowed per sample; 0 demands an exact match.
    double tolerance;
};

TEST(DelayLineTest, ReadsFollowTheInterpolationFormulasAcrossComputes) {
    const auto constant = [](double d) { return [d](std::int64_t) { return d; }; };
    std::vector<ReadCase> cases;
    // Delays below 1 belong here because these two modes may read the current sample. Cubic and
    // allpass start at 1, so their lists do too.
    for (double d : {1.0, 3.7, 10.25, 0.0, 0.25, 0.999}) {
        cases.push_back({DelayInterpolation::none, constant(d), false, 0.0});
        cases.push_back({DelayInterpolation::linear, constant(d), false, 0.0});
    }
    // The cubic sums its weights where the formula nests its powers: a few ulps apart.
    for (double d : {1.0, 1.5, 1.999, 5.0, 5.25, 5.5, 5.75, 100.5})
        cases.push_back({DelayInterpolation::cubic, constant(d), false, 1e-14});
    for (double d : {1.0, 1.25, 5.5, 5.75, 100.5})
        cases.push_back({DelayInterpolation::allpass, constant(d), false, 1e-14});
    // Moving delays: a sweep through the fractions and down to the minimum, and
    // an allpass whose fraction is 0 on every other sample.
    const auto sweep = [](std::int64_t n) { return 12.0 - 0.0371 * static_cast<double>(n % 317); };
    for (DelayInterpolation i :
         {DelayInterpolation::none, DelayInterpolation::linear, DelayInterpolation::cubic, DelayInterpolation::allpass})
        cases.push_back({i, sweep, true, 1e-14});
    // An odd sample computes (x(n - 4) - previous) / 3 + x(n - 5), where previous came from a
    // whole delay; a line that failed to store that output would be wrong here.
    cases.push_back({DelayInterpolation::allpass, [](std::int64_t n) { return n % 2 == 0 ? 4.0 : 4.5; }, true, 1e-14});

    for (const ReadCase& c : cases) {
        SCOPED_TRACE(nameOf(c.interpolation) + (c.moving ? " moving" : " at " + std::to_string(c.delaySamples(0))));
        GeneratorHarness h;
        // Holds for the constant cases; a moving case replaces it with a source that evaluates the
        // same function sample by sample.
        ValidGeneratorInput delay = seconds(c.delaySamples(0));
        if (c.moving) {
            auto source =
                std::make_shared<TestSource>(1, [f = c.delaySamples](int, std::int64_t n) { return seconds(f(n)); });
            source->running = true;
            delay = source;
        }
        auto line = std::make_shared<DelayLine>(DelayLine::Parameters{
            .input = signal(), .delay = delay, .maxDelay = 0.01, .sampleRate = rate, .interpolation = c.interpolation});
        // The 0.01 s maximum gives a ring of 512 slots, so three blocks go round it three times.
        const std::vector<double> out = render(h, line, 3);

        // A new reader for each case, so that its allpass memory starts at 0 together with the new
        // line.
        ReferenceReader reference{c.interpolation};
        const double minimum =
            c.interpolation == DelayInterpolation::cubic || c.interpolation == DelayInterpolation::allpass ? 1.0 : 0.0;
        for (std::int64_t n = 0; n < static_cast<std::int64_t>(out.size()); ++n) {
            // Goes through seconds and back, as the line has to, so both sides truncate the same
            // rounded value. No upper clamp is needed: the longest delay is 100.5 samples against
            // a maximum of 480.
            const double d = std::max(seconds(c.delaySamples(n)) * rate, minimum);
            const double expected = reference.read(n, d);
            ASSERT_NEAR(out[n], expected, c.tolerance) << "sample " << n;
        }
    }
}

TEST(DelayLineTest, ShortDelaysReadTheCurrentSampleNeverAStaleOne) {
    // A ring of 2 slots wraps at once: the slot about to be written holds the
    // sample of two steps ago, which a stale read would play.
    struct Case {
        DelayInterpolation interpolation;
        double delay;
        double weightNow;   // of x[n]
        double weightPrev;  // of x[n - 1]
    };
    for (const Case& c :
         {Case{DelayInterpolation::none, 0.0, 1.0, 0.0}, Case{DelayInterpolation::linear, 0.25, 0.75, 0.25}}) {
        SCOPED_TRACE(nameOf(c.interpolation));
        GeneratorHarness h;
        // A maximum of one sample gives the smallest ring. For a delay below 1 to read x(n), the
        // input must be stored before the read takes place.
        auto line = std::make_shared<DelayLine>(DelayLine::Parameters{.input = signal(),
                                                                      .delay = seconds(c.delay),
                                                                      .maxDelay = seconds(1.0),
                                                                      .sampleRate = rate,
                                                                      .interpolation = c.interpolation});
        ASSERT_EQ(line->ringLength(), 2);
        const std::vector<double> out = render(h, line, 2);
        for (std::int64_t n = 0; n < 1024; ++n)
            ASSERT_EQ(out[n], c.weightPrev * x(n - 1) + c.weightNow * x(n)) << "sample " << n;
    }
}

TEST(DelayLineTest, DelaysOutsideTheRangeReadAtItsEnds) {
    struct Case {
        std::string name;
        DelayInterpolation interpolation;
        // In seconds, unlike the sample counts used in the other tests: 1.0 is far beyond the
        // maximum of 0.01 s.
        double seconds;
        // The whole delay in samples that the clamp must produce: 480 at the top, and at the
        // bottom 0 for none and linear or 1 for cubic and allpass. NaN has to land at the bottom,
        // although it compares false with both ends.
        std::int64_t readsAt;
    };
    const std::vector<Case> cases{
        {"above the maximum", DelayInterpolation::none, 1.0, 480},
        {"+inf", DelayInterpolation::linear, inf, 480},
        {"+inf cubic", DelayInterpolation::cubic, inf, 480},
        {"NaN", DelayInterpolation::none, nan, 0},
        {"negative", DelayInterpolation::linear, -0.5, 0},
        {"-inf", DelayInterpolation::linear, -inf, 0},
        {"NaN cubic", DelayInterpolation::cubic, nan, 1},
        {"negative cubic", DelayInterpolation::cubic, -1.0, 1},
        {"-inf allpass", DelayInterpolation::allpass, -inf, 1},
        {"NaN allpass", DelayInterpolation::allpass, nan, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorHarness h;
        auto line = std::make_shared<DelayLine>(DelayLine::Parameters{.input = signal(),
                                                                      .delay = c.seconds,
                                                                      .maxDelay = 0.01,
                                                                      .sampleRate = rate,
                                                                      .interpolation = c.interpolation});
        const std::vector<double> out = render(h, line, 2);
        // Every expected delay is whole, so each interpolation reduces to a single tap and exact
        // equality is fair. The run is long enough to show both the silent first 480 samples and
        // the signal after them.
        for (std::int64_t n = 0; n < 1024; ++n) ASSERT_EQ(out[n], x(n - c.readsAt)) << "sample " << n;
    }
}

TEST(DelayLineTest, MissingDelaySamplesReadAtTheMinimum) {
    for (DelayInterpolation i : {DelayInterpolation::linear, DelayInterpolation::cubic}) {
        SCOPED_TRACE(nameOf(i));
        GeneratorHarness h;
        auto delay = TestSource::constant(seconds(5.0));
        // Only the first 100 of 512 delay values arrive. The rest must count as the minimum, not
        // as the last value held: sample 100 reads x(100) with linear and x(99) with cubic.
        delay->returnsAtMost = 100;
        auto line = std::make_shared<DelayLine>(DelayLine::Parameters{
            .input = signal(), .delay = delay, .maxDelay = 0.01, .sampleRate = rate, .interpolation = i});
        const std::vector<double> out = render(h, line, 1);
        const std::int64_t minimum = i == DelayInterpolation::cubic ? 1 : 0;
        for (std::int64_t n = 0; n < 512; ++n) ASSERT_EQ(out[n], x(n - (n < 100 ? 5 : minimum))) << "sample " << n;
    }
}

TEST(DelayLineTest, DelayWithoutChannelReadsItsScalarAndInputWithoutOneIsSilence) {
    GeneratorHarness h;
    auto delay = TestSource::constant(0.0);
    // With no channel to read, the scalar of 7 samples must apply to the whole block; the 0 given
    // as the constant would show up as an undelayed signal.
    delay->returns = TestSource::Returns::noChannel;
    delay->scalar = seconds(7.0);
    auto line = std::make_shared<DelayLine>(DelayLine::Parameters{.input = signal(),
                                                                  .delay = delay,
                                                                  .maxDelay = 0.01,
                                                                  .sampleRate = rate,
                                                                  .interpolation = DelayInterpolation::none});
    const std::vector<double> out = render(h, line, 1);
    for (std::int64_t n = 0; n < 512; ++n) ASSERT_EQ(out[n], x(n - 7)) << "sample " << n;

    auto input = signal();
    // Input samples 0 to 199 arrive and the remainder counts as silence, so after the delay of 3
    // the signal fills outputs 3 to 202.
    input->returnsAtMost = 200;
    auto shortInput = std::make_shared<DelayLine>(DelayLine::Parameters{.input = input,
                                                                        .delay = seconds(3.0),
                                                                        .maxDelay = 0.01,
                                                                        .sampleRate = rate,
                                                                        .interpolation = DelayInterpolation::none});
    const std::vector<double> cut = render(h, shortInput, 1);
    for (std::int64_t n = 0; n < 512; ++n) ASSERT_EQ(cut[n], n >= 3 && n < 203 ? x(n - 3) : 0.0) << "sample " << n;

    // The line shares this source, so the change takes effect at its next pull. Checking starts at
    // 3 because the first three outputs still come from the previous block.
    input->returns = TestSource::Returns::noChannel;
    const std::vector<double> silent = render(h, shortInput, 1);
    for (std::int64_t n = 3; n < 512; ++n) ASSERT_EQ(silent[n], 0.0) << "sample " << n;
}

TEST(DelayLineTest, MulAndAddApplyToTheDelayedSignal) {
    GeneratorHarness h;
    auto line = std::make_shared<DelayLine>(DelayLine::Parameters{.input = signal(),
                                                                  .delay = seconds(2.0),
                                                                  .maxDelay = 0.01,
                                                                  .sampleRate = rate,
                                                                  .interpolation = DelayInterpolation::none,
                                                                  .mul = -2.0,
                                                                  .add = 0.125});
    const std::vector<double> out = render(h, line, 1);
    // The factor is applied before the offset, and the offset also reaches the silent start:
    // samples 0 and 1 are 0.125.
    for (std::int64_t n = 0; n < 512; ++n) ASSERT_EQ(out[n], x(n - 2) * -2.0 + 0.125) << "sample " << n;
}

}  // namespace
}  // namespace fuzzmoor::test

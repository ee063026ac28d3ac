#include "BrellinSynth/Generators/Filters/SVF.h"

#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

FUZZMOOR_CONFORMANCE_ROW(SVFAudio) {
    ConformanceRow row;
    row.name = "SVF.Audio";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<SVF::Audio>(
            SVF::Parameters{.input = TestSource::sine({.frequency = 441.0}), .freq = 1000.0, .q = 2.0});
    };
    row.outputChannels = SVF::channelCount;
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(SVFControl) {
    ConformanceRow row;
    row.name = "SVF.Control";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<SVF::Control>(
            SVF::Parameters{.input = TestSource::sine({.frequency = 441.0}), .freq = 1000.0, .q = 2.0});
    };
    row.rateClass = RateClass::blockRateControl;
    row.outputChannels = SVF::channelCount;
    return row;
}

using Channels = std::vector<std::vector<double>>;

/// `blocks` whole blocks of every channel of `g`, one after the other.
Channels pullBlocks(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int blocks, int length = 512) {
    Channels out;
    for (int b = 0; b < blocks; ++b) {
        const auto pulled = h.pull(g, GeneratorHarness::Segment{.length = length});
        out.resize(pulled.channels.size());
        for (std::size_t c = 0; c < pulled.channels.size(); ++c)
            out[c].insert(out[c].end(), pulled.channels[c].begin(), pulled.channels[c].end());
    }
    return out;
}

/// The recursion written out, for a coefficient and damping per sample.
struct Recursion {
    double low = 0.0;
    double band = 0.0;
    /// low, high, band, notch.
    std::vector<double> step(double x, double f, double d) {
        const double newLow = low + f * band;
        const double high = x - newLow - d * band;
        const double newBand = band + f * high;
        low = std::fabs(newLow) < 1e-30 ? 0.0 : newLow;
        band = std::fabs(newBand) < 1e-30 ? 0.0 : newBand;
        return {low, high, band, newLow + high};
    }
};

/// Distinct values of both signs, so every sample is seen.
double varied(std::int64_t i) { return std::sin(0.37 * static_cast<double>(i)) + 0.1 * static_cast<double>(i % 3); }

struct CoefficientCase {
    double freq;
    double q;
    double coefficient;
    double damping;
};

void PrintTo(const CoefficientCase& c, std::ostream* os) { *os << c.freq << " Hz, Q " << c.q; }

class SVFCoefficientTest : public testing::TestWithParam<CoefficientCase> {};

// From rest, a constant 1 makes the first band-pass sample F itself and the
// second high-pass sample 1 - F^2 - D F: the coefficient and the damping the
// filter really ran with.
TEST_P(SVFCoefficientTest, TheFirstTwoSamplesShowTheCoefficientAndTheDamping) {
    const CoefficientCase& c = GetParam();
    EXPECT_EQ(SVF::damping(c.q), c.damping);
    GeneratorHarness h;
    auto svf = std::make_shared<SVF::Audio>(SVF::Parameters{.input = 1.0, .freq = c.freq, .q = c.q});
    const Channels out = pullBlocks(h, svf, 1, 2);
    EXPECT_NEAR(out[SVF::bandpassChannel][0], c.coefficient, 1e-15 * c.coefficient);
    EXPECT_EQ(out[SVF::highpassChannel][0], 1.0);
    const double f = out[SVF::bandpassChannel][0];
    EXPECT_EQ(out[SVF::highpassChannel][1], 1.0 - f * f - c.damping * f);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SVFCoefficientTest,
    testing::Values(CoefficientCase{1000.0, 1.0, 0.13080625846028612, 1.0},
                    CoefficientCase{9000.0, 1.0, 1.0, 1.0},                 // clipped
                    CoefficientCase{8000.0, 1.0, 0.9999999999999999, 1.0},  // 2 sin(pi / 6) as computed
                    CoefficientCase{48001.0, 1.0, 0.0, 1.0},                // the sine is negative
                    CoefficientCase{1000.0, std::numeric_limits<double>::quiet_NaN(), 0.999 * 4.0 / (std::sqrt(1e8 + 4.0) + 1e4), 1e4},
                    // Low Q: the stability limit holds F below 0.999 (sqrt(D^2 + 4) - D).
                    CoefficientCase{9000.0, 0.5, 0.999 * (std::sqrt(8.0) - 2.0), 2.0},
                    CoefficientCase{1000.0, 0.0, 0.999 * 4.0 / (std::sqrt(1e8 + 4.0) + 1e4), 1e4}));

TEST(SVFTest, AConstantInputSettlesOnTheLowPassAndTheNotch) {
    GeneratorHarness h;
    auto svf = std::make_shared<SVF::Audio>(SVF::Parameters{.input = 1.0, .freq = 1000.0, .q = 1.0});
    const Channels out = pullBlocks(h, svf, 20);
    const std::size_t last = out[0].size() - 1;
    EXPECT_NEAR(out[SVF::lowpassChannel][last], 1.0, 1e-12);
    EXPECT_NEAR(out[SVF::highpassChannel][last], 0.0, 1e-12);
    EXPECT_NEAR(out[SVF::bandpassChannel][last], 0.0, 1e-12);
    EXPECT_NEAR(out[SVF::notchChannel][last], 1.0, 1e-12);
}

// A swept frequency and a moving Q: F is a straight line between the F of the
// compute's first and last frequencies, computed from the index, and D is
// 1 / Q at each sample.
TEST(SVFTest, AFrequencyGeneratorRampsTheCoefficientAndAQGeneratorActsPerSample) {
    auto in = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return varied(i); });
    auto freq = TestSource::line({500.0}, 7.0);  // a curve in between would not change the ramp
    auto q = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return 0.7 + 0.01 * static_cast<double>(i % 50); });
    GeneratorHarness h;
    auto svf = std::make_shared<SVF::Audio>(SVF::Parameters{.input = in, .freq = freq, .q = q, .mul = 2.0, .add = 0.5});
    const Channels out = pullBlocks(h, svf, 1, 300);

    const double start = SVF::frequencyCoefficient(500.0, 48000.0);
    const double step = (SVF::frequencyCoefficient(500.0 + 7.0 * 299, 48000.0) - start) / 299;
    Recursion reference;
    for (int i = 0; i < 300; ++i) {
        const std::vector<double> want = reference.step(varied(i), start + i * step, 1.0 / q->at(0, i));
        for (int c = 0; c < SVF::channelCount; ++c)
            ASSERT_EQ(out[c][i], want[c] * 2.0 + 0.5) << "channel " << c << " sample " << i;
    }
}

// An impulse through a strongly damped filter: its states fall through
// 1e-30 within the block and are stored as 0 at that very sample, the
// outputs of that sample still unflushed where the recursion says so.
TEST(SVFTest, StatesFallingBelowTheFloorAreFlushedAtTheirSample) {
    GeneratorHarness h;
    auto svf = std::make_shared<SVF::Audio>(SVF::Parameters{.input = TestSource::impulse(), .freq = 7000.0, .q = 1.0});
    const Channels out = pullBlocks(h, svf, 1, 200);
    Recursion reference;
    const double f = SVF::frequencyCoefficient(7000.0, 48000.0);
    for (int i = 0; i < 200; ++i) {
        const std::vector<double> want = reference.step(i == 0 ? 1.0 : 0.0, f, 1.0);
        for (int c = 0; c < SVF::channelCount; ++c) ASSERT_EQ(out[c][i], want[c]) << "channel " << c << " sample " << i;
    }
    EXPECT_EQ(svf->low(), 0.0);
    EXPECT_EQ(svf->band(), 0.0);
    EXPECT_EQ(out[SVF::lowpassChannel][199], 0.0);
}

// Samples whose frequency is not above 0 are silent on every channel, and the
// filter takes up again where it stopped: the same as a filter that never saw
// the silenced stretch.
TEST(SVFTest, SamplesWithoutAPositiveFrequencyAreSilentAndHoldTheState) {
    const auto silenced = [](std::int64_t i) { return i >= 100 && i < 200; };
    auto in = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return varied(i); });
    auto freq = std::make_shared<TestSource>(1, [&silenced](int, std::int64_t i) {
        return silenced(i) ? (i % 2 == 0 ? 0.0 : -std::numeric_limits<double>::quiet_NaN()) : 1000.0;
    });
    GeneratorHarness h;
    auto svf = std::make_shared<SVF::Audio>(SVF::Parameters{.input = in, .freq = freq, .q = 3.0});
    const Channels out = pullBlocks(h, svf, 1);

    auto skipped = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return varied(i < 100 ? i : i + 100); });
    auto alone = std::make_shared<SVF::Audio>(SVF::Parameters{.input = skipped, .freq = 1000.0, .q = 3.0});
    const Channels want = pullBlocks(h, alone, 1, 412);
    for (int c = 0; c < SVF::channelCount; ++c)
        for (int i = 0; i < 512; ++i) {
            const double expected = silenced(i) ? 0.0 : want[c][i < 100 ? i : i - 100];
            ASSERT_EQ(out[c][i], expected) << "channel " << c << " sample " << i;
        }
}

TEST(SVFTest, AnInputShortOfTheRequestRepeatsItsLastSample) {
    auto shortIn = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return varied(i); });
    shortIn->returnsAtMost = 3;
    auto held = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return varied(i < 3 ? i : 2); });
    GeneratorHarness h;
    auto svf = std::make_shared<SVF::Audio>(SVF::Parameters{.input = shortIn, .freq = 2000.0, .q = 2.0});
    auto reference = std::make_shared<SVF::Audio>(SVF::Parameters{.input = held, .freq = 2000.0, .q = 2.0});
    EXPECT_EQ(pullBlocks(h, svf, 1, 5), pullBlocks(h, reference, 1, 5));
}

// A sample rate below 1 or an input without channels: four silent channels,
// no stage (mul 2, add 0.5 would show), the state kept, and the control
// class's value 0.
TEST(SVFTest, TheSilentReturnsSkipTheStageAndKeepTheState) {
    for (const bool lowRate : {true, false}) {
        SCOPED_TRACE(lowRate ? "sample rate 0.5" : "input without channels");
        GeneratorHarness h({.sampleRate = lowRate ? 0.5 : 48000.0});
        auto in = TestSource::constant(1.0);
        auto audio = std::make_shared<SVF::Audio>(SVF::Parameters{.input = in, .freq = 0.1, .q = 1.0, .mul = 2.0, .add = 0.5});
        auto control = std::make_shared<SVF::Control>(SVF::Parameters{.input = in, .freq = 0.1, .q = 1.0, .mul = 2.0, .add = 0.5});
        if (!lowRate) {
            pullBlocks(h, control, 1);  // some state, and a value other than 0
            ASSERT_NE(control->previousOutputValue(), 0.0);
            in->returns = TestSource::Returns::noChannel;
        }
        const double low = control->low();
        const double band = control->band();
        for (const std::shared_ptr<Generator>& g : std::vector<std::shared_ptr<Generator>>{audio, control})
            for (const std::vector<double>& channel : pullBlocks(h, g, 1, 64))
                EXPECT_EQ(channel, std::vector<double>(64, 0.0));
        EXPECT_EQ(control->previousOutputValue(), 0.0);
        EXPECT_EQ(control->low(), low);
        EXPECT_EQ(control->band(), band);
    }
}

TEST(SVFTest, TheControlClassRunsTheSameRecursionAndTakesTheLowPassAsItsValue) {
    auto in = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return varied(i); });
    GeneratorHarness h;
    auto audio = std::make_shared<SVF::Audio>(SVF::Parameters{.input = in, .freq = 3000.0, .q = 5.0});
    auto control = std::make_shared<SVF::Control>(SVF::Parameters{.input = in, .freq = 3000.0, .q = 5.0});
    const Channels a = pullBlocks(h, audio, 1, 100);
    const Channels c = pullBlocks(h, control, 1, 100);
    EXPECT_EQ(a, c);
    EXPECT_EQ(control->previousOutputValue(), c[SVF::lowpassChannel][99]);
}

// Every accessor selects its channel of the one filter, which computes once
// per segment however many read it.
TEST(SVFTest, AccessorsShareOneComputePerSegment) {
    auto in = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return varied(i); });
    GeneratorHarness h;
    auto svf = std::make_shared<SVF::Audio>(SVF::Parameters{.input = in, .freq = 700.0, .q = 4.0});
    const std::vector<std::shared_ptr<ChannelSelect::Audio>> outputs = {svf->lowpass(), svf->highpass(), svf->bandpass(),
                                                                        svf->notch()};
    h.beginSegment({.busOffset = 0, .length = 128});
    std::vector<std::vector<double>> selected;
    for (const auto& output : outputs) selected.push_back(GeneratorHarness::record(output->calculatedSamples(h.graph(), 128), 128)[0]);
    EXPECT_EQ(in->computes, 1);
    const Channels whole = GeneratorHarness::record(svf->calculatedSamples(h.graph(), 128), 128);
    EXPECT_EQ(selected, whole);
    EXPECT_EQ(in->computes, 1);

    auto control = std::make_shared<SVF::Control>(SVF::Parameters{.input = in, .freq = 700.0, .q = 4.0});
    EXPECT_EQ(control->bandpass()->channel(), SVF::bandpassChannel);
    EXPECT_EQ(control->notch()->source().generator(), control);
}

// A constant and a constant-valued generator frequency, a Q generator: cut
// anywhere, the filter gives the bits of one whole block, and its pulls
// allocate nothing.
TEST(SVFTest, SplitBlocksGiveTheBitsOfWholeOnesWithoutAllocating) {
    const auto make = [] {
        const auto running = [](double (*formula)(std::int64_t)) {
            auto source = std::make_shared<TestSource>(1, [formula](int, std::int64_t i) { return formula(i); });
            source->running = true;
            return source;
        };
        const auto moving = [](std::int64_t i) { return 0.5 + 0.001 * static_cast<double>(i); };
        return std::vector<std::shared_ptr<Generator>>{
            std::make_shared<SVF::Audio>(SVF::Parameters{.input = running(varied), .freq = 1500.0, .q = running(moving)}),
            std::make_shared<SVF::Audio>(
                SVF::Parameters{.input = running(varied), .freq = TestSource::constant(900.0), .q = 2.0})};
    };
    const auto whole = make();
    const auto split = make();
    for (std::size_t k = 0; k < whole.size(); ++k) {
        GeneratorHarness h;
        const Channels a = pullBlocks(h, whole[k], 1);
        Channels b(SVF::channelCount);
        for (const auto& segment : GeneratorHarness::splitBlock(512, {100, 300, 301})) {
            const auto pulled = h.pull(split[k], segment);
            for (int c = 0; c < SVF::channelCount; ++c)
                b[c].insert(b[c].end(), pulled.channel(c).begin(), pulled.channel(c).end());
        }
        EXPECT_EQ(a, b) << "filter " << k;
    }

    GeneratorHarness h;
    const auto roots = make();
    const auto segments = GeneratorHarness::variedSegments();
    AllocationGuard guard;
    h.pullRoots(roots, segments);
}

struct StabilityCase {
    double freq;
    double q;
};

void PrintTo(const StabilityCase& c, std::ostream* os) { *os << c.freq << " Hz, Q " << c.q; }

class SVFStabilityTest : public testing::TestWithParam<StabilityCase> {};

// Full-scale noise for ten seconds: the low-Q settings that made the
// recursion diverge stay finite and bounded.
TEST_P(SVFStabilityTest, FullScaleNoiseStaysBoundedForTenSeconds) {
    const StabilityCase& c = GetParam();
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto noise = std::make_shared<TestSource>(1, [state](int, std::int64_t) mutable {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<double>(state >> 11) / static_cast<double>(1ull << 52) - 1.0;
    });
    GeneratorHarness h;
    auto svf = std::make_shared<SVF::Audio>(SVF::Parameters{.input = noise, .freq = c.freq, .q = c.q});
    double largest = 0.0;
    for (int block = 0; block < 10 * 48000 / 512; ++block) {
        h.beginSegment({.busOffset = 0, .length = 512});
        const BlockResult out = svf->calculatedSamples(h.graph(), 512);
        for (int ch = 0; ch < SVF::channelCount; ++ch)
            for (int i = 0; i < 512; ++i) {
                const double v = std::fabs(out.channel(ch)[i]);
                ASSERT_TRUE(v < 1e6) << "channel " << ch << " block " << block << " sample " << i << ": " << v;
                largest = std::max(largest, v);
            }
    }
    RecordProperty("largest", std::to_string(largest));
}

std::vector<StabilityCase> stabilityCases() {
    std::vector<StabilityCase> cases;
    for (const double freq : {20.0, 200.0, 1000.0, 4000.0, 8000.0, 12000.0, 20000.0, 23000.0})
        for (const double q : {0.0, 0.01, 0.5, 0.707, 1.0, 8.0, 20.0}) cases.push_back({freq, q});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, SVFStabilityTest, testing::ValuesIn(stabilityCases()));

}  // namespace
}  // namespace fuzzmoor::test

/*
 * Tests a family of second-order filters at three levels: the coefficient design functions, the
 * generators that run them, and the state the generators carry between blocks. One table pairs
 * each filter's construction with the design it must follow, and it feeds both the conformance
 * rows and the tests that loop over every member. Designs are judged by evaluating their transfer
 * function; generators by impulse responses, exact first samples or a comparison of two
 * differently fed filters. Constant parameters use a cached design, whereas generator parameters
 * ramp the coefficients between two designs per block, and the tests cover the two paths
 * separately. Filters remember their past, so pulls must be made in signal order.
 */
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"

#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Graph/Closure.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double pi = 3.141592653589793;

using Make = std::function<std::shared_ptr<Generator>(ValidGeneratorInput input)>;

/// The eleven ways to build a cookbook biquad (both band-pass members once per
/// width mode), over fixed musical settings.
struct Member {
    // Serves as the conformance row's name and as the trace label on failures.
    std::string name;
    // May be null: the split-block test adds such an entry to select a filter with a
    // generator-driven frequency.
    Make make;
    /// The design the built filter must run, at a sample rate.
    std::function<BiquadCoeffs(double)> design;
};

// The order is fixed, since the conformance rows pick members by index. Note that the band-pass
// lists bandwidth before Q and the skirt form Q before bandwidth. Each entry states its settings
// twice, in the construction and in the design, and the two must be changed together.
std::vector<Member> members() {
    using BP = RBJBandPass::WidthMode;
    using Skirt = RBJBandPassSkirt::WidthMode;
    return {
        {"RBJLowPass.Audio",
         [](ValidGeneratorInput in) {
             return std::make_shared<RBJLowPass::Audio>(RBJLowPass::Parameters{.input = in, .freq = 1200.0, .q = 0.9});
         },
         [](double fs) { return RBJLowPass::design(1200.0, 0.9, fs); }},
        {"RBJHighPass.Audio",
         [](ValidGeneratorInput in) {
             return std::make_shared<RBJHighPass::Audio>(
                 RBJHighPass::Parameters{.input = in, .freq = 80.0, .q = 0.707});
         },
         [](double fs) { return RBJHighPass::design(80.0, 0.707, fs); }},
        {"RBJAllPass.Audio",
         [](ValidGeneratorInput in) {
             return std::make_shared<RBJAllPass::Audio>(RBJAllPass::Parameters{.input = in, .freq = 700.0, .q = 2.0});
         },
         [](double fs) { return RBJAllPass::design(700.0, 2.0, fs); }},
        {"RBJNotch.Audio",
         [](ValidGeneratorInput in) {
             return std::make_shared<RBJNotch::Audio>(RBJNotch::Parameters{.input = in, .freq = 3000.0, .q = 3.0});
         },
         [](double fs) { return RBJNotch::design(3000.0, 3.0, fs); }},
        {"RBJBandPass.Audio(bandwidth)",
         [](ValidGeneratorInput in) {
             return std::make_shared<RBJBandPass::Audio>(
                 RBJBandPass::BandwidthParameters{.input = in, .freq = 800.0, .bandwidth = 1.5});
         },
         [](double fs) { return RBJBandPass::design(800.0, 1.5, BP::bandwidth, fs); }},
        {"RBJBandPass.Audio(q)",
         [](ValidGeneratorInput in) {
             return std::make_shared<RBJBandPass::Audio>(
                 RBJBandPass::QParameters{.input = in, .freq = 800.0, .q = 1.5});
         },
         [](double fs) { return RBJBandPass::design(800.0, 1.5, BP::q, fs); }},
        {"RBJBandPassSkirt.Audio(q)",
         [](ValidGeneratorInput in) {
             return std::make_shared<RBJBandPassSkirt::Audio>(
                 RBJBandPassSkirt::QParameters{.input = in, .freq = 2500.0, .q = 4.0});
         },
         [](double fs) { return RBJBandPassSkirt::design(2500.0, 4.0, Skirt::q, fs); }},
        {"RBJBandPassSkirt.Audio(bandwidth)",
         [](ValidGeneratorInput in) {
             return std::make_shared<RBJBandPassSkirt::Audio>(
                 RBJBandPassSkirt::BandwidthParameters{.input = in, .freq = 2500.0, .bandwidth = 0.5});
         },
         [](double fs) { return RBJBandPassSkirt::design(2500.0, 0.5, Skirt::bandwidth, fs); }},
        {"RBJLowShelf.Audio",
         [](ValidGeneratorInput in) {
             return std::make_shared<RBJLowShelf::Audio>(
                 RBJLowShelf::Parameters{.input = in, .freq = 200.0, .gain = 6.0, .slope = 0.8});
         },
         [](double fs) { return RBJLowShelf::design(200.0, 6.0, 0.8, fs); }},
        {"RBJHighShelf.Audio",
         [](ValidGeneratorInput in) {
             return std::make_shared<RBJHighShelf::Audio>(
                 RBJHighShelf::Parameters{.input = in, .freq = 4000.0, .gain = -9.0, .slope = 0.5});
         },
         [](double fs) { return RBJHighShelf::design(4000.0, -9.0, 0.5, fs); }},
        {"RBJPeakingEQ.Audio",
         [](ValidGeneratorInput in) {
             return std::make_shared<RBJPeakingEQ::Audio>(
                 RBJPeakingEQ::Parameters{.input = in, .freq = 650.0, .gain = 4.5, .q = 1.2});
         },
         [](double fs) { return RBJPeakingEQ::design(650.0, 4.5, 1.2, fs); }},
    };
}

ConformanceRow memberRow(std::size_t index) {
    const Member m = members()[index];
    ConformanceRow row;
    row.name = m.name;
    // The factory is copied into the closure because the member it comes from is a local that is
    // gone by the time the row is used.
    row.make = [make = m.make](GeneratorHarness&) { return make(TestSource::constant(0.5)); };
    row.rateClass = RateClass::audio;
    return row;
}

// Each index must match the position in members(); inserting an entry there shifts every row after
// it onto another filter.
FUZZMOOR_CONFORMANCE_ROW(RBJLowPassAudio) { return memberRow(0); }
FUZZMOOR_CONFORMANCE_ROW(RBJHighPassAudio) { return memberRow(1); }
FUZZMOOR_CONFORMANCE_ROW(RBJAllPassAudio) { return memberRow(2); }
FUZZMOOR_CONFORMANCE_ROW(RBJNotchAudio) { return memberRow(3); }
FUZZMOOR_CONFORMANCE_ROW(RBJBandPassAudioBandwidth) { return memberRow(4); }
FUZZMOOR_CONFORMANCE_ROW(RBJBandPassAudioQ) { return memberRow(5); }
FUZZMOOR_CONFORMANCE_ROW(RBJBandPassSkirtAudioQ) { return memberRow(6); }
FUZZMOOR_CONFORMANCE_ROW(RBJBandPassSkirtAudioBandwidth) { return memberRow(7); }
FUZZMOOR_CONFORMANCE_ROW(RBJLowShelfAudio) { return memberRow(8); }
FUZZMOOR_CONFORMANCE_ROW(RBJHighShelfAudio) { return memberRow(9); }
FUZZMOOR_CONFORMANCE_ROW(RBJPeakingEQAudio) { return memberRow(10); }

// ---- Frequency response ----------------------------------------------------

/// H(e^jw) of a coefficient set at `freq` Hz.
std::complex<double> response(const BiquadCoeffs& k, double freq, double fs) {
    // One sample of delay at this frequency, a turn of -2 pi f / fs. At 0 Hz it is 1 and at half
    // the sample rate it is -1.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * pi * freq / fs);
    const std::complex<double> z2 = z1 * z1;
    // The leading denominator coefficient is 1 and the feedback terms carry a plus sign here, so
    // the running filter subtracts them. For the 1000 Hz low-pass set further below, 0 Hz gives
    // 0.0156643 / (1 - 1.8153179 + 0.8309822) = 1.
    return (k.nb0 + k.nb1 * z1 + k.nb2 * z2) / (1.0 + k.na1 * z1 + k.na2 * z2);
}
double magnitude(const BiquadCoeffs& k, double freq, double fs) { return std::abs(response(k, freq, fs)); }

// The zero set turns any finite input into silence. A set holding a NaN is not equal to it, so
// this test tells a rejected design from a broken one.
bool isZeroSet(const BiquadCoeffs& k) { return k == BiquadCoeffs{}; }

/// `blocks` whole blocks of a generator's output, one after the other.
std::vector<double> render(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int blocks, int length = 512) {
    std::vector<double> out;
    for (int b = 0; b < blocks; ++b) {
        // Kept in a variable so that both ends of the inserted range come from the same pull;
        // pulling twice would also advance the filter twice.
        const GeneratorHarness::Pulled p = h.pull(g, GeneratorHarness::Segment{.length = length});
        out.insert(out.end(), p.channel(0).begin(), p.channel(0).end());
    }
    return out;
}

/// The spectrum at `freq` of a (decayed) impulse response.
std::complex<double> spectrumAt(const std::vector<double>& h, double freq, double fs) {
    // Sums the response against a turning phasor at a single frequency. The sum stops with the
    // vector, so it equals the transfer function only when what follows is negligible.
    std::complex<double> sum = 0.0;
    for (std::size_t n = 0; n < h.size(); ++n) sum += h[n] * std::polar(1.0, -2.0 * pi * freq * n / fs);
    return sum;
}

/// Where |H| crosses `level` below and above a peak at f0 (bisection).
std::pair<double, double> crossings(const BiquadCoeffs& k, double f0, double fs, double level) {
    auto find = [&](double lo, double hi, bool risingThrough) {
        // Each pass keeps the crossing between lo and hi: on the rising side a midpoint below the
        // level moves lo up, on the falling side it moves hi down. 200 halvings go beyond what a
        // double can resolve, so the result is as fine as rounding allows.
        for (int i = 0; i < 200; ++i) {
            const double mid = 0.5 * (lo + hi);
            ((magnitude(k, mid, fs) < level) == risingThrough ? lo : hi) = mid;
        }
        return 0.5 * (lo + hi);
    };
    // Holds only for a single peak at f0 that is above the level, with both outer ends below it.
    return {find(1e-3, f0, true), find(f0, fs / 2.0, false)};
}

struct Probe {
    double freq;
    // A linear factor, not decibels: 1 means unchanged and 0 means removed.
    double magnitude;
};

struct DesignCase {
    std::string label;
    // Already designed for the sample rate the list was requested at, so the probes must be
    // evaluated at that same rate.
    BiquadCoeffs coeffs;
    std::vector<Probe> probes;
};

/// What every member must do, at one sample rate.
std::vector<DesignCase> designCases(double fs) {
    using BP = RBJBandPass::WidthMode;
    using Skirt = RBJBandPassSkirt::WidthMode;
    const double nyquist = fs / 2.0;
    std::vector<DesignCase> cases;
    // The second number is whatever the case varies besides frequency: Q, octaves, gain or slope.
    auto label = [](const char* member, double f, double p) {
        return std::string(member) + " f " + std::to_string(f) + " p " + std::to_string(p);
    };
    // Amplitude decibels to a factor: 20 dB gives 10, and -12 dB gives about 0.251.
    auto gain = [](double decibels) { return std::pow(10.0, decibels / 20.0); };
    for (const double f : {60.0, 1000.0, 9000.0}) {
        for (const double q : {0.5, 0.707, 4.0}) {
            // At the corner the low-pass and high-pass have magnitude Q itself: 0.5 lies below the
            // passband's 1, whereas 4 is a resonant peak.
            cases.push_back({label("lowpass", f, q), RBJLowPass::design(f, q, fs), {{f, q}, {0.0, 1.0}}});
            cases.push_back({label("highpass", f, q), RBJHighPass::design(f, q, fs), {{f, q}, {nyquist, 1.0}}});
            cases.push_back({label("notch", f, q), RBJNotch::design(f, q, fs), {{f, 0.0}, {0.0, 1.0}, {nyquist, 1.0}}});
            // An all-pass shifts phase alone, so it is probed on both sides of f as well as at it.
            cases.push_back({label("allpass", f, q), RBJAllPass::design(f, q, fs),
                             {{0.0, 1.0}, {f / 3.0, 1.0}, {f, 1.0}, {f * 1.7, 1.0}, {nyquist, 1.0}}});
            cases.push_back({label("bandpass q", f, q), RBJBandPass::design(f, q, BP::q, fs), {{f, 1.0}, {0.0, 0.0}}});
            // In this form the peak grows with Q, unlike the form above whose peak stays at 1.
            cases.push_back({label("bandpass skirt q", f, q), RBJBandPassSkirt::design(f, q, Skirt::q, fs),
                             {{f, q}, {0.0, 0.0}, {nyquist, 0.0}}});
            // The gain holds at the centre for every Q, and both ends of the spectrum stay
            // untouched.
            for (const double g : {-12.0, 3.0, 15.0})
                cases.push_back({label("peaking", f, g) + " q " + std::to_string(q), RBJPeakingEQ::design(f, g, q, fs),
                                 {{f, gain(g)}, {0.0, 1.0}, {nyquist, 1.0}}});
        }
        for (const double octaves : {0.3, 1.0, 2.5})
            cases.push_back({label("bandpass octaves", f, octaves), RBJBandPass::design(f, octaves, BP::bandwidth, fs),
                             {{f, 1.0}, {0.0, 0.0}, {nyquist, 0.0}}});
        for (const double g : {-15.0, -3.0, 9.0}) {
            for (const double slope : {0.3, 1.0}) {
                const std::string s = " slope " + std::to_string(slope);
                // At the corner a shelf has reached half its decibels: 9 dB at the bottom means
                // 4.5 dB, a factor of about 1.68, at f. The high shelf below mirrors this, with
                // the gain at the top end.
                cases.push_back({label("lowshelf", f, g) + s, RBJLowShelf::design(f, g, slope, fs),
                                 {{0.0, gain(g)}, {f, gain(g / 2.0)}, {nyquist, 1.0}}});
                cases.push_back({label("highshelf", f, g) + s, RBJHighShelf::design(f, g, slope, fs),
                                 {{nyquist, gain(g)}, {f, gain(g / 2.0)}, {0.0, 1.0}}});
            }
        }
        // Every gain member at 0 dB is flat.
        const std::vector<Probe> flat = {{0.0, 1.0}, {f / 2.0, 1.0}, {f, 1.0}, {f * 1.5, 1.0}, {nyquist, 1.0}};
        cases.push_back({label("lowshelf 0 dB", f, 1.0), RBJLowShelf::design(f, 0.0, 1.0, fs), flat});
        cases.push_back({label("highshelf 0 dB", f, 0.4), RBJHighShelf::design(f, 0.0, 0.4, fs), flat});
        cases.push_back({label("peaking 0 dB", f, 3.0), RBJPeakingEQ::design(f, 0.0, 3.0, fs), flat});
    }
    return cases;
}

class RBJDesignTest : public testing::TestWithParam<double> {};

TEST_P(RBJDesignTest, EveryMemberDoesWhatItIsFor) {
    const double fs = GetParam();
    for (const DesignCase& c : designCases(fs)) {
        SCOPED_TRACE(c.label);
        // Checked first, so that a refused design is reported as such and not as a string of wrong
        // magnitudes.
        ASSERT_FALSE(isZeroSet(c.coeffs));
        for (const Probe& p : c.probes) {
            SCOPED_TRACE(testing::Message() << "at " << p.freq << " Hz");
            // The tolerance is relative above 1 and absolute below it; a purely relative one would
            // demand exact zeros at the notch and at the band-pass ends.
            EXPECT_NEAR(magnitude(c.coeffs, p.freq, fs), p.magnitude, 1e-9 * std::max(1.0, p.magnitude));
        }
    }
}

TEST_P(RBJDesignTest, WidthIsOctavesOrQAsTheModeSays) {
    const double fs = GetParam();
    // Q mode: the -3 dB edges (relative to the peak) sit where the bilinear
    // map puts the analog band of width 1/Q; the bandwidth mode spans the
    // octaves, to within the cookbook's approximation at low frequencies.
    auto warped = [fs](double f) { return std::tan(pi * f / fs); };
    for (const double f0 : {250.0, 1000.0}) {
        SCOPED_TRACE(testing::Message() << "f0 " << f0);
        const BiquadCoeffs bandQ = RBJBandPass::design(f0, 1.5, RBJBandPass::WidthMode::q, fs);
        const BiquadCoeffs skirtQ = RBJBandPassSkirt::design(f0, 1.5, RBJBandPassSkirt::WidthMode::q, fs);
        const BiquadCoeffs bandOct = RBJBandPass::design(f0, 1.5, RBJBandPass::WidthMode::bandwidth, fs);
        const BiquadCoeffs skirtOct = RBJBandPassSkirt::design(f0, 1.5, RBJBandPassSkirt::WidthMode::bandwidth, fs);
        for (const BiquadCoeffs& k : {bandQ, skirtQ}) {
            // The level is taken from the measured peak because the skirt form does not peak at 1.
            const auto [lo, hi] = crossings(k, f0, fs, magnitude(k, f0, fs) / std::sqrt(2.0));
            // Centre over width is Q, and on the warped scale that is exact up to rounding.
            EXPECT_NEAR(warped(f0) / (warped(hi) - warped(lo)), 1.5, 1e-9);
        }
        for (const BiquadCoeffs& k : {bandOct, skirtOct}) {
            const auto [lo, hi] = crossings(k, f0, fs, magnitude(k, f0, fs) / std::sqrt(2.0));
            // The octave span is measured in plain Hz, where the match is approximate; hence the
            // far wider tolerance than for Q.
            EXPECT_NEAR(std::log2(hi / lo), 1.5, 0.002);
        }
    }
    // The constant-skirt form in bandwidth mode keeps its skirt: its peak is
    // the Q that those octaves make, not 1.
    const BiquadCoeffs skirtOct = RBJBandPassSkirt::design(1000.0, 1.5, RBJBandPassSkirt::WidthMode::bandwidth, fs);
    // A width of 1.5 octaves corresponds to a Q of about 1 / (2 sinh(0.75 ln 2)), roughly 0.92.
    EXPECT_LT(magnitude(skirtOct, 1000.0, fs), 1.0);
}

// Runs the parameterised tests once per rate. The plain tests that share the suite name have no
// parameter and set their own rates.
INSTANTIATE_TEST_SUITE_P(SampleRates, RBJDesignTest, testing::Values(44100.0, 48000.0));

TEST(RBJDesignTest, WidthModesKeepTheirOwnCaseOrders) {
    // The two enums number the same names in opposite order, so a raw integer moved from one
    // filter to the other would swap Q and bandwidth.
    EXPECT_EQ(static_cast<int>(RBJBandPass::WidthMode::bandwidth), 0);
    EXPECT_EQ(static_cast<int>(RBJBandPass::WidthMode::q), 1);
    EXPECT_EQ(static_cast<int>(RBJBandPassSkirt::WidthMode::q), 0);
    EXPECT_EQ(static_cast<int>(RBJBandPassSkirt::WidthMode::bandwidth), 1);

    // The mode is never passed as a value here: the type of the parameter struct selects it, even
    // though both structs carry the same number, 1.5.
    RBJBandPass::Audio octaves(RBJBandPass::BandwidthParameters{.input = 0.0, .freq = 800.0, .bandwidth = 1.5});
    RBJBandPass::Audio q(RBJBandPass::QParameters{.input = 0.0, .freq = 800.0, .q = 1.5});
    RBJBandPassSkirt::Audio skirtQ(RBJBandPassSkirt::QParameters{.input = 0.0, .freq = 800.0, .q = 1.5});
    RBJBandPassSkirt::Audio skirtOctaves(
        RBJBandPassSkirt::BandwidthParameters{.input = 0.0, .freq = 800.0, .bandwidth = 1.5});
    EXPECT_EQ(octaves.widthMode(), RBJBandPass::WidthMode::bandwidth);
    EXPECT_EQ(q.widthMode(), RBJBandPass::WidthMode::q);
    EXPECT_EQ(skirtQ.widthMode(), RBJBandPassSkirt::WidthMode::q);
    EXPECT_EQ(skirtOctaves.widthMode(), RBJBandPassSkirt::WidthMode::bandwidth);
}

TEST(RBJDesignTest, ThousandHertzLowPassDesignsTheKnownSetAndPassesDC) {
    const BiquadCoeffs k = RBJLowPass::design(1000.0, 0.707, 48000.0);
    // The numerator follows the pattern 1, 2, 1, and its sum equals 1 + na1 + na2, which is why a
    // constant passes at unity gain.
    EXPECT_NEAR(k.nb0, 0.0039160766836994635, 1e-17);
    EXPECT_NEAR(k.nb1, 0.007832153367398927, 1e-17);
    EXPECT_NEAR(k.nb2, 0.0039160766836994635, 1e-17);
    EXPECT_NEAR(k.na1, -1.8153179156742147, 1e-15);
    EXPECT_NEAR(k.na2, 0.8309822224090126, 1e-15);

    GeneratorHarness h;
    auto lp = std::make_shared<RBJLowPass::Audio>(RBJLowPass::Parameters{.input = 1.0, .freq = 1000.0, .q = 0.707});
    // The poles have a radius of sqrt(0.831), about 0.912, so the step's transient is long gone
    // after 4096 samples.
    const std::vector<double> out = render(h, lp, 8);
    EXPECT_NEAR(out.back(), 1.0, 1e-12);
}

TEST(RBJDesignTest, OutsideTheFrequencyWindowEveryCoefficientIsZero) {
    for (const double fs : {44100.0, 48000.0}) {
        // The highest frequency that still designs, just under half the sample rate: 23976 Hz at
        // 48 kHz and 22027.95 Hz at 44.1 kHz.
        const double edge = 0.5 * fs * 0.999;
        SCOPED_TRACE(testing::Message() << "fs " << fs);
        // nextafter gives the smallest double above the edge, so the limit is tested to the last
        // bit. The edge itself must be computed in the same way as in the design for this to hold.
        for (const double f : {0.0, -0.0, -100.0, nan, std::nextafter(edge, inf), fs / 2.0, 30000.0, inf}) {
            SCOPED_TRACE(testing::Message() << "f " << f);
            EXPECT_TRUE(isZeroSet(RBJLowPass::design(f, 0.7, fs)));
            EXPECT_TRUE(isZeroSet(RBJHighPass::design(f, 0.7, fs)));
            EXPECT_TRUE(isZeroSet(RBJAllPass::design(f, 0.7, fs)));
            EXPECT_TRUE(isZeroSet(RBJNotch::design(f, 0.7, fs)));
            EXPECT_TRUE(isZeroSet(RBJBandPass::design(f, 1.0, RBJBandPass::WidthMode::bandwidth, fs)));
            EXPECT_TRUE(isZeroSet(RBJBandPassSkirt::design(f, 1.0, RBJBandPassSkirt::WidthMode::q, fs)));
            EXPECT_TRUE(isZeroSet(RBJLowShelf::design(f, 6.0, 1.0, fs)));
            EXPECT_TRUE(isZeroSet(RBJHighShelf::design(f, 6.0, 1.0, fs)));
            EXPECT_TRUE(isZeroSet(RBJPeakingEQ::design(f, 6.0, 1.0, fs)));
        }
        // The edge itself still designs, and into a finite set.
        for (const BiquadCoeffs& k : {RBJLowPass::design(edge, 0.7, fs), RBJPeakingEQ::design(edge, 6.0, 1.0, fs),
                                      RBJBandPass::design(edge, 1.0, RBJBandPass::WidthMode::bandwidth, fs),
                                      RBJLowShelf::design(edge, 6.0, 1.0, fs)}) {
            EXPECT_FALSE(isZeroSet(k));
            // One sum covers all five values: a NaN or an infinity in any of them leaves the sum
            // non-finite.
            EXPECT_TRUE(std::isfinite(k.nb0 + k.nb1 + k.nb2 + k.na1 + k.na2));
        }
    }
    // A shelf slope of 0 or less is refused outright, whereas a Q or width of 0 or less is raised
    // to a floor.
    for (const double slope : {0.0, -1.0, nan}) {
        EXPECT_TRUE(isZeroSet(RBJLowShelf::design(500.0, 6.0, slope, 48000.0)));
        EXPECT_TRUE(isZeroSet(RBJHighShelf::design(500.0, 6.0, slope, 48000.0)));
    }
}

TEST(RBJDesignTest, TinyWidthsActAsTheFloorAndANegativeRadicandAsZero) {
    const double fs = 48000.0;
    // Zero, a negative and a positive value below the floor all have to give the very same set as
    // 1e-6.
    for (const double tiny : {0.0, -3.0, 1e-9}) {
        SCOPED_TRACE(testing::Message() << "value " << tiny);
        EXPECT_EQ(RBJLowPass::design(500.0, tiny, fs), RBJLowPass::design(500.0, 1e-6, fs));
        EXPECT_EQ(RBJPeakingEQ::design(500.0, 6.0, tiny, fs), RBJPeakingEQ::design(500.0, 6.0, 1e-6, fs));
        EXPECT_EQ(RBJBandPass::design(500.0, tiny, RBJBandPass::WidthMode::bandwidth, fs),
                  RBJBandPass::design(500.0, 1e-6, RBJBandPass::WidthMode::bandwidth, fs));
        EXPECT_EQ(RBJBandPassSkirt::design(500.0, tiny, RBJBandPassSkirt::WidthMode::q, fs),
                  RBJBandPassSkirt::design(500.0, 1e-6, RBJBandPassSkirt::WidthMode::q, fs));
    }
    // A slope just above 0 acts as 1e-6 (the shelf's radicand is then huge).
    EXPECT_EQ(RBJLowShelf::design(500.0, 6.0, 1e-9, fs), RBJLowShelf::design(500.0, 6.0, 1e-6, fs));

    // At 12 dB, slopes beyond 1 / (1 - 2 / (A + 1/A)) make the radicand
    // negative: they all give the shelf of a radicand of exactly 0.
    const double a = std::pow(10.0, 12.0 / 40.0);
    // This is the slope where (A + 1/A)(1/S - 1) + 2 reaches 0. At 12 dB A is about 1.995, so A +
    // 1/A is about 2.496 and the limit is about 5.03.
    const double limit = 1.0 / (1.0 - 2.0 / (a + 1.0 / a));
    // Both shelves share one signature, so a pair of function pointers runs them through the same
    // checks.
    for (const auto design : {&RBJLowShelf::design, &RBJHighShelf::design}) {
        // Slopes of about 7.5 and 201, both well beyond the limit; the clamp makes them identical.
        const BiquadCoeffs steep = design(500.0, 12.0, limit * 1.5, fs);
        const BiquadCoeffs steeper = design(500.0, 12.0, limit * 40.0, fs);
        const BiquadCoeffs atLimit = design(500.0, 12.0, limit, fs);
        EXPECT_TRUE(std::isfinite(steep.nb0 + steep.nb1 + steep.nb2 + steep.na1 + steep.na2));
        EXPECT_EQ(steep, steeper);
        // Only near, not equal: rounding may leave a radicand of around 1e-16 at the limit instead
        // of 0, and its square root is then around 1e-8.
        EXPECT_NEAR(steep.nb0, atLimit.nb0, 1e-6);
        EXPECT_NEAR(steep.na1, atLimit.na1, 1e-6);
    }
}

// ---- The generators ------------------------------------------------------------

TEST(RBJBiquadTest, EachGeneratorFiltersWithItsOwnDesign) {
    // An impulse response, long enough to have decayed, has the design's
    // spectrum: the generator wires its parameters to the design in order.
    for (const double fs : {44100.0, 48000.0}) {
        for (const Member& m : members()) {
            SCOPED_TRACE(testing::Message() << m.name << " at " << fs);
            GeneratorHarness h({.sampleRate = fs});
            // 16 blocks are 8192 samples. The 80 Hz high-pass decays slowest, by about e^-0.0074
            // per sample at 48 kHz, which leaves around e^-60 at the end.
            const std::vector<double> ir = render(h, m.make(TestSource::impulse()), 16);
            const BiquadCoeffs k = m.design(fs);
            // Includes 0 Hz and half the sample rate, where the phasor is real, besides points in
            // and around the members' bands.
            for (const double f : {0.0, 90.0, 650.0, 1200.0, 2500.0, 7000.0, fs / 2.0})
                EXPECT_LT(std::abs(spectrumAt(ir, f, fs) - response(k, f, fs)), 1e-9) << "at " << f << " Hz";
        }
    }
}

TEST(RBJBiquadTest, ConstantPathOutsideTheWindowIsSilencePlusAdd) {
    GeneratorHarness h;
    auto in = TestSource::sine({.frequency = 440.0});
    // 24000 Hz is half the harness's default rate and so lies just outside the window.
    for (const double f : {0.0, -50.0, nan, 24000.0}) {
        SCOPED_TRACE(testing::Message() << "f " << f);
        auto lp = std::make_shared<RBJLowPass::Audio>(
            RBJLowPass::Parameters{.input = in, .freq = f, .q = 0.7, .mul = 3.0, .add = 0.25});
        // Exact equality: the filter contributes a true 0, which mul leaves at 0, and the add is
        // still applied.
        for (const double v : render(h, lp, 2)) ASSERT_EQ(v, 0.25);
    }
    for (const double slope : {0.0, -50.0, nan}) {
        SCOPED_TRACE(testing::Message() << "slope " << slope);
        auto shelf = std::make_shared<RBJHighShelf::Audio>(
            RBJHighShelf::Parameters{.input = in, .freq = 1000.0, .gain = 6.0, .slope = slope, .add = -0.5});
        for (const double v : render(h, shelf, 2)) ASSERT_EQ(v, -0.5);
    }
}

// A NaN Q, width or gain passes the 1e-6 floors; its design would leave a NaN
// in the memory for good. It designs the zero set instead, and the filter
// sounds again as soon as the parameter does.
TEST(RBJBiquadTest, ANonFiniteDesignIsSilenceAndLeavesTheFilterUsable) {
    for (const double fs : {44100.0, 48000.0}) {
        // Comparisons with NaN are false, so a floor written as a comparison can let it through;
        // the finished set has to be checked as well.
        EXPECT_TRUE(isZeroSet(RBJLowPass::design(500.0, nan, fs)));
        EXPECT_TRUE(isZeroSet(RBJBandPass::design(500.0, nan, RBJBandPass::WidthMode::bandwidth, fs)));
        EXPECT_TRUE(isZeroSet(RBJBandPassSkirt::design(500.0, nan, RBJBandPassSkirt::WidthMode::q, fs)));
        EXPECT_TRUE(isZeroSet(RBJPeakingEQ::design(500.0, nan, 1.0, fs)));
        EXPECT_TRUE(isZeroSet(RBJPeakingEQ::design(500.0, 6.0, nan, fs)));
        EXPECT_TRUE(isZeroSet(RBJLowShelf::design(500.0, nan, 1.0, fs)));
        // A finite gain can fail too: 1e6 dB means a factor of 10 to the 25000 or more, which
        // overflows to infinity.
        EXPECT_TRUE(isZeroSet(RBJHighShelf::design(500.0, 1e6, 1.0, fs)));
    }
    GeneratorHarness h;
    // Q is NaN for two blocks, then 0.7.
    auto q = std::make_shared<TestSource>(1, [](int compute, int, std::int64_t) { return compute <= 2 ? nan : 0.7; });
    auto lp = std::make_shared<RBJLowPass::Audio>(
        RBJLowPass::Parameters{.input = TestSource::sine({.frequency = 440.0}), .freq = 1000.0, .q = q});
    for (const double v : render(h, lp, 2)) ASSERT_EQ(v, 0.0);
    const std::vector<double> after = render(h, lp, 4);
    for (const double v : after) ASSERT_TRUE(std::isfinite(v));
    // 440 Hz lies well below the 1000 Hz corner, so the sine returns at nearly full height; 0.5
    // leaves room for the start-up.
    EXPECT_GT(*std::max_element(after.begin(), after.end()), 0.5) << "the filter sounds again";
}

/// The constant path's design count of a cookbook biquad of either width.
std::int64_t cachedDesignsOf(const Generator& g) {
    // The template argument is the number of design parameters: two for the frequency and width
    // members, three for the shelves and the peaking filter.
    if (const auto* two = dynamic_cast<const CookbookBiquad<2>*>(&g)) return two->cachedDesigns();
    if (const auto* three = dynamic_cast<const CookbookBiquad<3>*>(&g)) return three->cachedDesigns();
    ADD_FAILURE() << "not a cookbook biquad";
    // Reached only after a recorded failure, and no count can equal it, so the caller's check
    // fails too.
    return -1;
}

TEST(RBJBiquadTest, ConstantPathDesignsOnlyWhenAValueOrTheSampleRateChanges) {
    // The two-parameter members start their cache at -1, the others at NaN:
    // both design on their first compute, even for values equal to -1. A
    // closure is no generator: it is read once per compute, as a constant.
    struct Row {
        const char* name;
        Make make;  ///< takes the parameter that varies
        // False for the row that ignores its argument; turning the knob must then cause no new
        // design.
        bool followsTheInput;
    };
    // The closure reads this variable by reference at each compute, so assigning to it changes the
    // parameter of a filter that is already built.
    double knob = 500.0;
    const Closure varying{[&knob](const SynthGraph&, std::int64_t) { return knob; }};
    const std::vector<Row> rows = {
        {"low-pass",
         [](ValidGeneratorInput f) {
             return std::make_shared<RBJLowPass::Audio>(RBJLowPass::Parameters{.input = 1.0, .freq = f, .q = 0.7});
         },
         true},
        {"low-pass at -1",
         [](ValidGeneratorInput) {
             return std::make_shared<RBJLowPass::Audio>(
                 RBJLowPass::Parameters{.input = 1.0, .freq = -1.0, .q = -1.0});
         },
         false},
        {"skirt band-pass",
         [](ValidGeneratorInput width) {
             return std::make_shared<RBJBandPassSkirt::Audio>(
                 RBJBandPassSkirt::BandwidthParameters{.input = 1.0, .freq = 900.0, .bandwidth = width});
         },
         true},
        {"peaking",
         [](ValidGeneratorInput gain) {
             return std::make_shared<RBJPeakingEQ::Audio>(
                 RBJPeakingEQ::Parameters{.input = 1.0, .freq = 800.0, .gain = gain, .q = 1.0});
         },
         true},
        {"low shelf",
         [](ValidGeneratorInput slope) {
             return std::make_shared<RBJLowShelf::Audio>(
                 RBJLowShelf::Parameters{.input = 1.0, .freq = 300.0, .gain = 3.0, .slope = slope});
         },
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GeneratorHarness h;
        knob = 0.5;
        // Expected counts for a row that follows the knob are 0, 1, 2, 3 and 6; for the fixed row
        // they are 0, 1, 1, 2 and 2.
        const std::shared_ptr<Generator> g = row.make(varying);
        const int change = row.followsTheInput ? 1 : 0;
        // Building the filter designs nothing; the first compute does.
        EXPECT_EQ(cachedDesignsOf(*g), 0);
        render(h, g, 4);
        EXPECT_EQ(cachedDesignsOf(*g), 1);
        knob = 0.75;
        render(h, g, 3);
        EXPECT_EQ(cachedDesignsOf(*g), 1 + change);
        // Changes the rate under a live filter. The parameters stay the same, so the rate has to
        // be part of what the cache compares.
        h.engine().setSampleRate(44100.0);
        render(h, g, 3);
        EXPECT_EQ(cachedDesignsOf(*g), 2 + change);
        knob = nan;  // never equal to itself: designs every compute
        render(h, g, 3);
        // Three computes with NaN add three designs to the three already counted. The fixed row
        // never sees the knob and stays at 2.
        EXPECT_EQ(cachedDesignsOf(*g), 2 + 4 * change);
    }
}

TEST(RBJBiquadTest, SampleRateChangeRedesignsForTheNewRate) {
    GeneratorHarness h;
    // The impulse falls on the first sample after two blocks of 512, which is the first one
    // filtered at the new rate.
    auto lp = std::make_shared<RBJLowPass::Audio>(
        RBJLowPass::Parameters{.input = TestSource::impulse({.position = 1024}), .freq = 3000.0, .q = 2.0});
    // These silent blocks fill the cache with the design for the old rate, which must not be
    // reused afterwards.
    render(h, lp, 2);
    h.engine().setSampleRate(44100.0);
    const std::vector<double> ir = render(h, lp, 40);
    const BiquadCoeffs k = RBJLowPass::design(3000.0, 2.0, 44100.0);
    // The filter memory is still all zeros at the impulse, so the first output is exactly the new
    // set's nb0.
    EXPECT_EQ(ir[0], k.nb0);
    EXPECT_LT(std::abs(spectrumAt(ir, 3000.0, 44100.0) - response(k, 3000.0, 44100.0)), 1e-9);
}

// ---- Modulated path ------------------------------------------------------------

/// A parameter source whose channel holds `first` at sample 0, `last` at the
/// last sample of the pull and `middle(i)` in between.
std::shared_ptr<TestSource> ends(double first, double last, std::function<double(std::int64_t)> middle,
                                 int count = 512) {
    // The index begins again with each pull, so the ends recur in every block. The count must
    // equal the pull length, or the sample meant as the last is never read as such.
    return std::make_shared<TestSource>(1, [=](int, std::int64_t i) {
        if (i == 0) return first;
        if (i == count - 1) return last;
        return middle(i);
    });
}

TEST(RBJBiquadTest, ModulatedPathReadsOnlyTheEndsOfEachParameterBlock) {
    auto ramp = [](double a, double b) { return [a, b](std::int64_t i) { return a + (b - a) * i / 511.0; }; };
    // NaN, a huge negative number and infinity in turn; reading any one of them would change the
    // output or silence it.
    auto garbage = [](std::int64_t i) { return i % 3 == 0 ? nan : (i % 3 == 1 ? -1e9 : inf); };
    auto in = TestSource::sine({.frequency = 700.0});
    GeneratorHarness h;
    auto clean = std::make_shared<RBJPeakingEQ::Audio>(RBJPeakingEQ::Parameters{
        .input = in,
        .freq = ends(300.0, 2000.0, ramp(300.0, 2000.0)),
        .gain = ends(-6.0, 9.0, ramp(-6.0, 9.0)),
        .q = 1.0});
    auto noisy = std::make_shared<RBJPeakingEQ::Audio>(RBJPeakingEQ::Parameters{
        .input = in, .freq = ends(300.0, 2000.0, garbage), .gain = ends(-6.0, 9.0, garbage), .q = 1.0});
    EXPECT_TRUE(clean->isModulated());
    // Both filters are pulled inside one segment so that they share a block of the sine, and a new
    // segment is opened for each further block.
    h.beginSegment({.length = 512});
    for (int block = 0; block < 3; ++block) {
        const std::vector<double> a = h.pullAgain(clean).channel(0);
        const std::vector<double> b = h.pullAgain(noisy).channel(0);
        // Compares bits rather than values, so even the sign of a zero would count.
        ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(double)), 0) << "block " << block;
        h.beginSegment({.length = 512});
    }
    // The counter belongs to the cached path; the modulated path designs its sets without touching
    // it.
    EXPECT_EQ(clean->cachedDesigns(), 0);
}

TEST(RBJBiquadTest, ModulatedCoefficientsMoveLinearlyFromTheStartToTheEndSet) {
    // From a fresh state, an impulse at sample k comes out as that sample's nb0.
    const double fs = 48000.0;
    const BiquadCoeffs start = RBJLowPass::design(400.0, 0.7, fs);
    const BiquadCoeffs end = RBJLowPass::design(5000.0, 3.0, fs);
    // Covers both ends, their neighbours and an inner point. The step is a 511th of the
    // difference, not a 512th, so that sample 511 lands on the end set.
    for (const int k : {0, 1, 200, 510, 511}) {
        SCOPED_TRACE(testing::Message() << "impulse at " << k);
        GeneratorHarness h;
        // The values between the ends, -1 Hz and a Q of 100, would give quite different
        // coefficients if they were read.
        auto lp = std::make_shared<RBJLowPass::Audio>(RBJLowPass::Parameters{
            .input = TestSource::impulse({.position = k}),
            .freq = ends(400.0, 5000.0, [](std::int64_t) { return -1.0; }),
            .q = ends(0.7, 3.0, [](std::int64_t) { return 100.0; })});
        const std::vector<double> out = render(h, lp, 1);
        // For k = 200 this is the start value plus 200/511, about 39 percent, of the way to the
        // end value.
        const double expected = start.nb0 + (end.nb0 - start.nb0) * k / 511.0;
        // No step has been added yet at sample 0, so it must be exact; later samples carry
        // rounding from the ramp.
        if (k == 0)
            EXPECT_EQ(out[k], start.nb0);
        else
            EXPECT_NEAR(out[k], expected, 1e-13);
        for (int i = 0; i < k; ++i) ASSERT_EQ(out[i], 0.0);
    }
}

TEST(RBJBiquadTest, ModulatedPathRampsFromAndToTheZeroSet) {
    // Frequency 1000 Hz at the start and 0 at the end: the coefficients fade
    // to zero over the block, so the block's last sample is silent.
    GeneratorHarness h;
    auto freq = ends(1000.0, 0.0, [](std::int64_t) { return 1000.0; });
    auto lp = std::make_shared<RBJLowPass::Audio>(
        RBJLowPass::Parameters{.input = TestSource::impulse({.position = 511}), .freq = freq, .q = 0.7});
    // The ramp reaches zero by arithmetic on fractions, so a rounding remainder is allowed.
    EXPECT_NEAR(render(h, lp, 1)[511], 0.0, 1e-15);

    GeneratorHarness h2;
    // The opposite direction: -5 Hz lies outside the window, so the block begins at the zero set
    // and opens up towards 1000 Hz.
    auto rising = ends(-5.0, 1000.0, [](std::int64_t) { return 0.0; });
    auto hp = std::make_shared<RBJHighPass::Audio>(
        RBJHighPass::Parameters{.input = TestSource::impulse(), .freq = rising, .q = 0.7, .add = 0.125});
    const std::vector<double> out = render(h2, hp, 1);
    // The impulse meets coefficients of 0 at the first sample, leaving only the add.
    EXPECT_EQ(out[0], 0.125);
}

TEST(RBJBiquadTest, OneSampleBlocksUseTheStartSetAndEmptyParameterBlocksReadZero) {
    const double fs = 48000.0;
    {
        // In one-sample segments there is no step between the sets.
        GeneratorHarness h;
        // The first sample is 2000 Hz. With a length of 1 the ramp's divisor, length - 1, would be
        // 0, so the start set has to be used as it is.
        auto freq = TestSource::line({2000.0}, 1000.0);
        auto lp = std::make_shared<RBJLowPass::Audio>(
            RBJLowPass::Parameters{.input = TestSource::impulse(), .freq = freq, .q = 0.7});
        EXPECT_EQ(render(h, lp, 1, 1)[0], RBJLowPass::design(2000.0, 0.7, fs).nb0);
    }
    {
        // A frequency block of no samples reads 0, not the source's scalar:
        // silence; a Q block of no samples reads 0, which acts as 1e-6.
        GeneratorHarness h;
        auto freq = TestSource::constant(1000.0);
        freq->returnsAtMost = 0;
        // A usable frequency on purpose: falling back to it would make the filter sound and the
        // silence check fail.
        freq->scalar = 1000.0;
        auto q = TestSource::constant(0.7);
        q->returnsAtMost = 0;
        auto silent = std::make_shared<RBJLowPass::Audio>(
            RBJLowPass::Parameters{.input = TestSource::impulse(), .freq = freq, .q = 0.7});
        for (const double v : render(h, silent, 1)) ASSERT_EQ(v, 0.0);
        auto sharp = std::make_shared<RBJBandPass::Audio>(
            RBJBandPass::QParameters{.input = TestSource::impulse({.position = 1024}), .freq = 1000.0, .q = q});
        render(h, sharp, 2);
        // The first sample of the third block meets the impulse with empty memory. A Q of 1e-6
        // makes the band extremely wide, so nb0 is close to 1 and cannot be mistaken for the zero
        // set.
        EXPECT_EQ(render(h, sharp, 1)[0],
                  RBJBandPass::design(1000.0, 1e-6, RBJBandPass::WidthMode::q, fs).nb0);
    }
    {
        // A parameter generator without a channel is read as its scalar.
        GeneratorHarness h;
        // The samples would be 0 Hz, which is silence, so only reading the scalar of 1500 can give
        // the expected first output.
        auto freq = TestSource::constant(0.0);
        freq->returns = TestSource::Returns::noChannel;
        freq->scalar = 1500.0;
        auto lp = std::make_shared<RBJLowPass::Audio>(
            RBJLowPass::Parameters{.input = TestSource::impulse(), .freq = freq, .q = 0.7});
        EXPECT_EQ(render(h, lp, 1)[0], RBJLowPass::design(1500.0, 0.7, fs).nb0);
    }
}

TEST(RBJBiquadTest, AShortParameterBlockEndsAtItsLastHeldSample) {
    // A parameter block shorter than the request ends at its last held
    // sample, not at the request's last index (the source did compute
    // 500 Hz there, but handed back only 100 samples).
    GeneratorHarness h;
    auto held = std::make_shared<TestSource>(1, [](int, std::int64_t i) {
        return i < 99 ? 1000.0 : (i == 99 ? 3000.0 : 500.0);
    });
    held->returnsAtMost = 100;
    auto in = TestSource::sine({.frequency = 700.0});
    auto shortFreq = std::make_shared<RBJLowPass::Audio>(
        RBJLowPass::Parameters{.input = in, .freq = held, .q = 0.7});
    // Equal bits also show that the ramp is spread over the full 512 samples requested: only its
    // end value comes from the short block, not its length.
    auto wholeFreq = std::make_shared<RBJLowPass::Audio>(RBJLowPass::Parameters{
        .input = in, .freq = ends(1000.0, 3000.0, [](std::int64_t) { return 1000.0; }), .q = 0.7});
    h.beginSegment({.length = 512});
    const std::vector<double> a = h.pullAgain(shortFreq).channel(0);
    const std::vector<double> b = h.pullAgain(wholeFreq).channel(0);
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(double)), 0);
}

TEST(RBJBiquadTest, KnobNodeRunsTheModulatedPathAndLandsOnItsValue) {
    GeneratorHarness h;
    auto knob = std::make_shared<UIParamNode>(1000.0);
    // The impulse sits on the last sample of the second block, where the ramp that follows the
    // knob has just ended.
    auto lp = std::make_shared<RBJLowPass::Audio>(
        RBJLowPass::Parameters{.input = TestSource::impulse({.position = 1023}), .freq = knob, .q = 0.7});
    // A knob counts as a generator even when nobody turns it, so this filter never uses the cached
    // path.
    EXPECT_TRUE(lp->isModulated());
    render(h, lp, 1);
    // Changed between two pulls, so the second block must end on the new value.
    knob->update(3000.0);
    const std::vector<double> out = render(h, lp, 1);
    EXPECT_NEAR(out[511], RBJLowPass::design(3000.0, 0.7, 48000.0).nb0, 1e-13);
    EXPECT_EQ(lp->cachedDesigns(), 0);
}

// ---- Input, state and segments ---------------------------------------------------

TEST(RBJBiquadTest, MissingInputSamplesAreFilteredAsZeros) {
    for (const Member& m : members()) {
        SCOPED_TRACE(m.name);
        GeneratorHarness h;
        auto tone = [](std::int64_t i) { return std::sin(0.1 * static_cast<double>(i)) + 0.3; };
        auto shortIn = std::make_shared<TestSource>(1, [tone](int, std::int64_t i) { return tone(i); });
        shortIn->returnsAtMost = 100;
        // The same samples cut to silence after the first 100.
        auto cut = std::make_shared<TestSource>(
            1, [tone](int compute, int, std::int64_t i) { return compute == 1 && i < 100 ? tone(i) : 0.0; });
        auto a = m.make(shortIn);
        auto b = m.make(cut);
        h.beginSegment({.length = 512});
        EXPECT_EQ(h.pullAgain(a).channel(0), h.pullAgain(b).channel(0));

        // Without a channel the filter runs on as for silence.
        shortIn->returns = TestSource::Returns::noChannel;
        h.beginSegment({.length = 512});
        // Silence in does not mean silence out: the memory left by the first block still rings,
        // and both filters must ring alike.
        EXPECT_EQ(h.pullAgain(a).channel(0), h.pullAgain(b).channel(0));
    }
}

TEST(RBJBiquadTest, OutputMemoryIsFlushedOncePerBlockAndInputMemoryNever) {
    GeneratorHarness h;
    auto lp = std::make_shared<RBJLowPass::Audio>(
        RBJLowPass::Parameters{.input = TestSource::impulse(), .freq = 1000.0, .q = 0.707});
    // Guards against an empty proof: unless some block really ends on a tiny nonzero value, the
    // flush would never have been exercised.
    bool sawTinyTail = false;
    for (int block = 0; block < 6; ++block) {
        const std::vector<double> out = render(h, lp, 1);
        const BiquadState& s = lp->state();
        // Models the flush on the test's side: magnitudes below 1e-30 become 0 and all others are
        // kept unchanged.
        const auto carried = [](double y) { return std::fabs(y) < 1e-30 ? 0.0 : y; };
        // mul and add are left at their defaults, so the output samples are the recurrence's own
        // values: y1 is the last one and y2 the one before it.
        EXPECT_EQ(s.y1, carried(out[511])) << "block " << block;
        EXPECT_EQ(s.y2, carried(out[510])) << "block " << block;
        // Within the block the recurrence ran on below the floor.
        sawTinyTail = sawTinyTail || (out[511] != 0.0 && std::fabs(out[511]) < 1e-30);
    }
    EXPECT_TRUE(sawTinyTail);
    EXPECT_EQ(render(h, lp, 1), std::vector<double>(512, 0.0));

    // A constant below the flush floor. Both remembered inputs must come back unchanged, because
    // flushing them would alter the next block's output.
    auto faint = std::make_shared<RBJHighPass::Audio>(RBJHighPass::Parameters{.input = 3e-31, .freq = 100.0, .q = 0.7});
    render(h, faint, 1);
    EXPECT_EQ(faint->state().x1, 3e-31);
    EXPECT_EQ(faint->state().x2, 3e-31);
}

TEST(RBJBiquadTest, SplitBlocksGiveTheSameBitsAsWholeBlocks) {
    // Builds a fresh filter and source for each run, so the whole and the split version differ
    // only in where the blocks are cut.
    auto run = [](const Make& make, bool heldGenerator, const std::vector<GeneratorHarness::Segment>& segments) {
        GeneratorHarness h;
        auto in = TestSource::sine({.frequency = 1234.0, .amplitude = 0.8});
        // The sine must run on through the pieces; restarted at each one, it would give the split
        // run a different input.
        in->running = true;
        // A generator frequency that holds still: the ramp has no slope.
        const std::shared_ptr<Generator> g =
            heldGenerator ? std::make_shared<RBJLowPass::Audio>(RBJLowPass::Parameters{
                                .input = in, .freq = TestSource::constant(2000.0), .q = 0.7, .mul = 0.5})
                          : make(in);
        std::vector<double> out;
        for (int block = 0; block < 4; ++block)
            for (const GeneratorHarness::Pulled& p : h.pull(g, segments))
                out.insert(out.end(), p.channel(0).begin(), p.channel(0).end());
        return out;
    };
    std::vector<Member> rows = members();
    // The modulated path joins with a frequency that does not move. A moving one would be ramped
    // between other end points in each piece, and the bits could then differ.
    rows.push_back({"held generator frequency", nullptr, nullptr});
    for (const Member& m : rows) {
        SCOPED_TRACE(m.name);
        const bool held = !m.make;
        const std::vector<double> whole = run(m.make, held, GeneratorHarness::splitBlock(512));
        // The first piece is a single sample, which also takes the filter through the case without
        // a ramp.
        const std::vector<double> split = run(m.make, held, GeneratorHarness::splitBlock(512, {1, 300}));
        ASSERT_EQ(whole.size(), 2048u);
        ASSERT_EQ(split.size(), whole.size());
        // The sizes were checked just before, so the comparison cannot read beyond either buffer.
        EXPECT_EQ(std::memcmp(whole.data(), split.data(), whole.size() * sizeof(double)), 0);
    }
}

TEST(RBJBiquadTest, PullsAllocateNothing) {
    GeneratorHarness h;
    auto in = TestSource::sine({.frequency = 330.0});
    auto sweep = TestSource::sine({.frequency = 2.0, .amplitude = 300.0, .phase = 1.0});
    auto knob = std::make_shared<UIParamNode>(2000.0);
    auto gainKnob = std::make_shared<UIParamNode>(3.0);
    // All members on constant parameters come first, followed by three filters whose parameters
    // are knobs or a slow sine, so both paths are measured.
    std::vector<std::shared_ptr<Generator>> generators;
    for (const Member& m : members()) generators.push_back(m.make(in));
    generators.push_back(
        std::make_shared<RBJLowPass::Audio>(RBJLowPass::Parameters{.input = in, .freq = knob, .q = 0.7}));
    generators.push_back(std::make_shared<RBJBandPassSkirt::Audio>(
        RBJBandPassSkirt::BandwidthParameters{.input = in, .freq = 1000.0, .bandwidth = sweep, .mul = sweep}));
    generators.push_back(std::make_shared<RBJLowShelf::Audio>(
        RBJLowShelf::Parameters{.input = in, .freq = sweep, .gain = gainKnob, .slope = 1.0, .add = 0.1}));
    // Built before the guard is set up, because filling the list of segments allocates by itself.
    const auto segments = GeneratorHarness::variedSegments();
    {
        // This is the first time these filters are pulled, so buffers created on first use would
        // be caught as well.
        AllocationGuard guard;
        h.pullRoots(generators, segments);
    }
    // The knobs are turned outside the guard; the second round then measures pulls that have new
    // values to ramp towards.
    knob->update(500.0);
    gainKnob->update(-6.0);
    {
        AllocationGuard guard;
        h.pullRoots(generators, segments);
    }
}

}  // namespace
}  // namespace fuzzmoor::test

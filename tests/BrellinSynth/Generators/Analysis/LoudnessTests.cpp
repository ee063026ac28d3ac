// Loudness: the bin map's band edges, the core's level limit, silence, the
// real-time release and the quick estimate on synthetic frames, the ramp, and
// a calibrated 1 kHz tone through an analysis chain in each model.
#include "BrellinSynth/Generators/Analysis/Loudness.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralChain.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SignalRender.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

std::shared_ptr<SpectralChain::Audio> analysisOf(const ValidGeneratorInput& input, int n, int hop) {
    return std::make_shared<SpectralChain::Audio>(
        SpectralChain::Parameters{.input = input, .fftSize = n, .hopSize = hop, .analyzeOnly = true});
}

FUZZMOOR_CONFORMANCE_ROW(LoudnessControl) {
    ConformanceRow row;
    row.name = "Loudness.Control";
    row.make = [](GeneratorHarness&) {
        // The factor and offset differ from 1 and 0, so the catalogue's checks also run through
        // the mul and add stage.
        return std::make_shared<Loudness::Control>(
            Loudness::Parameters{.analysis = analysisOf(runningNoise(), 1024, 256), .mul = 2.0, .add = 0.5});
    };
    row.rateClass = RateClass::blockRateControl;
    return row;
}

TEST(LoudnessBandCoreTest, BinMapAtFortyEightKilohertz) {
    // The arguments are the transform size, the number of bins (1024 / 2 + 1), the sample rate and
    // the dB offset added to each band's level. Bin k lies at k x 46.875 Hz.
    const LoudnessBandCore core(1024, 513, 48000.0, 0.0);
    EXPECT_EQ(core.binBand[0], -1) << "DC lies below 22.27 Hz";
    EXPECT_EQ(core.binBand[1], 3) << "46.875 Hz, in the 50 Hz band";
    EXPECT_EQ(core.binBand[299], 27) << "14 015.6 Hz, in the 12.5 kHz band";
    for (int k = 300; k < 513; ++k) ASSERT_EQ(core.binBand[std::size_t(k)], -1) << "bin " << k;
    // 1 kHz, 21.33 bins, in the 1 kHz band: bins 20 to 23 (937.5 ... 1078.1 Hz).
    for (int k = 20; k <= 23; ++k) EXPECT_EQ(core.binBand[std::size_t(k)], 16) << "bin " << k;
}

TEST(LoudnessBandCoreTest, BandEdges) {
    // Bin 1 of 8 points lies at exactly sampleRate / 8, so choosing the rate
    // puts a bin on an edge to the last bit.
    const double k = std::pow(2.0, loudnessBandEdgeExponent);
    struct Case {
        std::string what;
        double frequency;
        int band;
    };
    // Lower edges belong to their band and upper edges do not; nextafter gives the closest double
    // below an edge, to prove that the comparison is exact. In an overlap the lower band keeps the
    // bin.
    const std::vector<Case> cases = {
        {"the lowest band's lower edge", 25.0 / k, 0},
        {"just below it", std::nextafter(25.0 / k, 0.0), -1},
        {"the 31.5 Hz band's lower edge, in the gap above 25 Hz", 31.5 / k, 1},
        {"the 25 Hz band's upper edge, in that gap", 25.0 * k, -1},
        {"the 1 kHz band's lower edge, inside the 800 Hz band: the lower wins", 1000.0 / k, 15},
        {"the highest band's upper edge", 12500.0 * k, -1},
        {"just below it", std::nextafter(12500.0 * k, 0.0), 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Multiplying by 8 changes only the exponent, so dividing by the transform size gives back
        // c.frequency without rounding.
        const LoudnessBandCore core(8, 5, 8.0 * c.frequency, 0.0);
        EXPECT_EQ(core.binBand[1], c.band);
    }
}

TEST(LoudnessBandCoreTest, EachMappedBinCountsOnceInItsBandNyquistIncluded) {
    // At 22 050 Hz and N = 64 the Nyquist bin (11 025 Hz) lies in the 10 kHz band.
    SpectralBuffer frame(64);
    // DC is set to a large value although no band covers 0 Hz: if it were counted, it would add 9
    // to some band. The Nyquist value is negative to show that only its square, 0.5625, matters.
    frame.setDcValue(-3.0f);
    frame.setNyquistValue(-0.75f);
    for (int k = 1; k < 32; ++k) frame.magnitudes()[k] = 0.1f * float(k);
    LoudnessBandCore core(64, 33, 22050.0, 0.0);
    ASSERT_EQ(core.binBand[32], 26);
    core.analyze(frame);
    std::array<double, loudnessThirdOctaveBands> expected{};
    for (int k = 0; k < 33; ++k)
        if (const int b = core.binBand[std::size_t(k)]; b >= 0)
            expected[std::size_t(b)] += double(frame.magnitude(k)) * double(frame.magnitude(k));
    // Compared exactly, so the core has to add the squares in double precision and in ascending
    // bin order; another order could round differently.
    EXPECT_EQ(core.bandPower, expected);
}

/// N = 1024 at 48 kHz, one bin of each `bins` at magnitude `magnitude`, the rest 0.
SpectralBuffer& frameWith(SpectralBuffer& frame, std::initializer_list<int> bins, float magnitude) {
    // Clears what an earlier call set, so one frame can serve several levels. DC and Nyquist are
    // stored apart and are left as they are.
    for (int k = 1; k < frame.halfSize(); ++k) frame.magnitudes()[k] = 0.0f;
    for (int k : bins) frame.magnitudes()[k] = magnitude;
    return frame;
}

TEST(LoudnessBandCoreTest, LevelsAboveTheLimitCountAsTheLimitInBothZwickerModels) {
    // Bin 1 (50 Hz band) and bin 21 (1 kHz band) at 130 and at 140 dB.
    SpectralBuffer frame(1024);
    LoudnessBandCore core(1024, 513, 48000.0, 130.0);
    // Magnitude 1 is 0 dB plus the offset of 130; the later sqrt(10) multiplies the power by ten
    // and gives 140. Both have to come out as 120.
    core.analyze(frameWith(frame, {1, 21}, 1.0f));
    EXPECT_EQ(core.bandLevel[3], 120.0);
    EXPECT_EQ(core.bandLevel[16], 120.0);
    const double iso = core.iso532bLoudness(LoudnessField::free);
    // The low-frequency correction takes the last row at the limit: -4 dB at 50 Hz.
    EXPECT_NEAR(core.ti[3], std::pow(10.0, 11.6), 1e-6 * std::pow(10.0, 11.6));
    // A release of 1e-9 s over a step of 1 s decays the hold to nothing, so the second call
    // returns its own frame's loudness and not the first frame's held value.
    const double realtime = core.realtimeLoudness(0.25, 1e-9, 1.0);
    const double bark = core.barkEstimate();
    core.analyze(frameWith(frame, {1, 21}, std::sqrt(10.0f)));
    EXPECT_GT(iso, 50.0);
    EXPECT_EQ(core.iso532bLoudness(LoudnessField::free), iso);
    EXPECT_EQ(core.realtimeLoudness(0.25, 1e-9, 1.0), realtime);
    // The estimate follows intensity to the power 0.3, so 10 dB more multiplies it by 10^0.3,
    // about 2.
    EXPECT_NEAR(core.barkEstimate(), bark * std::pow(10.0, 0.3), 1e-6 * bark) << "the estimate has no limit";
}

TEST(LoudnessBandCoreTest, ALowBandAtTheLimitTakesTheLastCorrectionRow) {
    // 25 Hz needs a finer bin: N = 8192 at 48 kHz, bin 4 = 23.4 Hz.
    SpectralBuffer frame(8192);
    // The bins are 5.86 Hz apart at this size. At 1024 points bin 0 lies below the 25 Hz band and
    // bin 1 (46.9 Hz) above it, so the band would stay empty.
    frame.magnitudes()[4] = 1.0f;
    LoudnessBandCore core(8192, 4097, 48000.0, 130.0);
    ASSERT_EQ(core.binBand[4], 0);
    core.analyze(frame);
    core.criticalBandLevels(true, LoudnessField::free);
    EXPECT_NEAR(core.ti[0], std::pow(10.0, 10.5), 1e-6 * std::pow(10.0, 10.5)) << "120 dB - 15 dB";
    // The same analysed frame with the correction off: the level is still cut from 130 to 120 dB,
    // which is 10^12.
    core.criticalBandLevels(false, LoudnessField::free);
    EXPECT_NEAR(core.ti[0], 1e12, 1e6) << "uncorrected";
}

TEST(LoudnessBandCoreTest, SilenceIsZeroSoneAndTheEstimateOfOneFortyDecibelBandIsOneSone) {
    SpectralBuffer frame(1024);
    LoudnessBandCore core(1024, 513, 48000.0, loudnessReferenceLevelDB);
    core.analyze(frame);
    // Zero power is floored at -300 dB before the offset, so the logarithm stays finite. The fresh
    // frame is analysed as it stands, so the test relies on new buffers holding zeros.
    EXPECT_NEAR(core.bandLevel[16], -300.0 + loudnessReferenceLevelDB, 1e-9);
    EXPECT_EQ(core.iso532bLoudness(LoudnessField::free), 0.0);
    EXPECT_EQ(core.iso532bLoudness(LoudnessField::diffuse), 0.0);
    EXPECT_EQ(core.barkEstimate(), 0.0);
    EXPECT_EQ(core.realtimeLoudness(0.25, 0.5, 0.01), 0.0);

    LoudnessBandCore fortyDecibels(1024, 513, 48000.0, 40.0);
    fortyDecibels.analyze(frameWith(frame, {21}, 1.0f));
    EXPECT_NEAR(fortyDecibels.bandLevel[16], 40.0, 1e-12);
    // 40 dB is an intensity of 10^4, and to the power 0.3 that is 10^1.2 = 15.85; times 0.0631 it
    // is 1.
    EXPECT_NEAR(fortyDecibels.barkEstimate(), 1.000, 5e-4) << "0.0631 x 10^1.2";
}

TEST(LoudnessBandCoreTest, TheRealtimeHoldReleasesUntilTheLoudnessRisesAgain) {
    SpectralBuffer frame(1024);
    LoudnessBandCore core(1024, 513, 48000.0, 60.0);
    const double dt = 512.0 / 48000.0;
    // One step of 10.67 ms against the 0.5 s release keeps a factor of about 0.979; the 20 steps
    // below bring the hold down to about 0.65 of the loud value.
    const double decay = std::exp(-dt / 0.5);
    core.analyze(frameWith(frame, {21}, 1.0f));
    const double loud = core.realtimeLoudness(0.25, 0.5, dt);
    ASSERT_GT(loud, 1.0);
    // A tenth of the magnitude is 20 dB less. The 40 dB frame has to stay below the hold for all
    // 20 steps, otherwise the current loudness would take over and the pure decay could not be
    // checked.
    core.analyze(frameWith(frame, {21}, 0.1f));
    const double quiet = core.realtimeLoudness(0.25, 0.5, 0.0);  // no time passed: the hold stays
    EXPECT_EQ(quiet, loud);
    double expected = loud;
    for (int i = 0; i < 20; ++i) {
        expected *= decay;
        ASSERT_NEAR(core.realtimeLoudness(0.25, 0.5, dt), expected, 1e-12 * loud) << "compute " << i;
    }
    core.analyze(frameWith(frame, {21}, 1.0f));
    EXPECT_EQ(core.realtimeLoudness(0.25, 0.5, dt), loud) << "louder than the hold: the current loudness";
}

TEST(LoudnessControlTest, RampsFromZeroThenMulAndAddAndKeepsTheRampOverAnEmptyBlock) {
    GeneratorHarness h;
    auto frame = std::make_shared<SpectralBuffer>(1024);
    frameWith(*frame, {21}, 1.0f);
    auto sone = std::make_shared<Loudness::Control>(Loudness::Parameters{
        .model = LoudnessModel::barkEstimate(), .frame = frame, .calibrationDB = 40.0, .mul = 2.0, .add = 1.0});
    const auto first = h.pull(sone, GeneratorHarness::Segment{.length = 4}).channel(0);
    const double one = sone->core().barkEstimate();
    ASSERT_NEAR(one, 1.0, 5e-4);
    // The raw value ramps linearly and reaches its target at the block's last sample; mul and add
    // come after the ramp. With one sone the output is about 1.5, 2, 2.5, 3.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(first[std::size_t(i)], 2.0 * one * (i + 1) / 4.0 + 1.0, 1e-12) << i;
    // An empty block after the frame went silent writes nothing; the next
    // block still ramps from the value last output.
    frameWith(*frame, {}, 0.0f);
    (void)h.pull(sone, GeneratorHarness::Segment{.length = 0});
    EXPECT_EQ(sone->floatValue(h.graph()), first.back());
    const auto second = h.pull(sone, GeneratorHarness::Segment{.length = 2}).channel(0);
    // Halfway from one sone to zero, times 2, plus 1. Had the empty block moved the ramp's start
    // to the silent target, this would be 1.0 instead of about 2.
    EXPECT_NEAR(second[0], one + 1.0, 1e-12);
    EXPECT_EQ(second[1], 1.0);
}

TEST(LoudnessControlTest, ACalibratedOneKilohertzToneInEachModel) {
    // A = 0.1 at N = 4096: the 1 kHz band's power is (A N)^2 / 2 at the
    // chain's scale, so its level is 20 log10(A N) - 3.01 dB + calibration.
    constexpr double calibration = -9.237;
    GeneratorHarness h;
    // All four controls read this one chain, so they see identical frames and differ only in model
    // and offset.
    auto chain = analysisOf(TestSource::sine({.frequency = 1000.0, .amplitude = 0.1}), 4096, 1024);
    struct Case {
        std::string what;
        LoudnessModel model;
        double calibrationDB, sone, tolerance;
    };
    const std::vector<Case> cases = {
        {"iso532b free, 40 dB", LoudnessModel::iso532b(LoudnessField::free), calibration, 0.927, 0.005},
        {"iso532b diffuse, 40 dB", LoudnessModel::iso532b(LoudnessField::diffuse), calibration, 1.160, 0.006},
        {"realtime 0.25 / 0.5 s, 40 dB", LoudnessModel::realtimeZwicker(0.25, 0.5), calibration, 1.035, 0.005},
        {"iso532b free, 60 dB", LoudnessModel::iso532b(LoudnessField::free), calibration + 20.0, 3.49, 0.035},
    };
    std::vector<std::shared_ptr<Loudness::Control>> controls;
    std::vector<std::shared_ptr<Generator>> roots;
    for (const Case& c : cases) {
        controls.push_back(std::make_shared<Loudness::Control>(
            Loudness::Parameters{.model = c.model, .analysis = chain, .calibrationDB = c.calibrationDB}));
        roots.push_back(controls.back());
    }
    // Gives the 4096-point window time to fill (8 blocks) and the held loudness time to settle
    // before anything is compared.
    for (int block = 0; block < 94; ++block) h.pullRoots(roots, GeneratorHarness::Segment{.length = 512});  // 1 s
    // Checks the level before the loudness, so an error in scale shows up here and not as four odd
    // sone values.
    EXPECT_NEAR(controls[0]->core().bandLevel[16], 40.0, 0.05);
    for (int block = 0; block < 47; ++block) {  // steady for another 0.5 s
        h.pullRoots(roots, GeneratorHarness::Segment{.length = 512});
        for (std::size_t i = 0; i < cases.size(); ++i)
            ASSERT_NEAR(controls[i]->floatValue(h.graph()), cases[i].sone, cases[i].tolerance)
                << cases[i].what << ", block " << block;
    }
}

TEST(LoudnessControlDeathTest, ExactlyOneSpectrumSource) {
    // Neither source is set here, and both are set in the next case. The parentheses of the
    // constructor call keep the commas between the fields from splitting the macro's arguments.
    EXPECT_DEATH((void)Loudness::Control({}), "exactly one");
    EXPECT_DEATH((void)Loudness::Control({.analysis = analysisOf(0.0, 1024, 256),
                                          .frame = std::make_shared<SpectralBuffer>(1024)}),
                 "exactly one");
}

}  // namespace
}  // namespace fuzzmoor::test

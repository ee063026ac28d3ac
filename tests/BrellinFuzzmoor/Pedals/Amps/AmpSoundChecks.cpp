// The checks every amp model's sound goes through; the names and voicing rows
// live with their families' tests.
#include "tests/BrellinFuzzmoor/Pedals/Amps/AmpSoundChecks.h"

#include "tests/BrellinFuzzmoor/Pedals/Amps/AmpKindTable.h"
#include "tests/BrellinFuzzmoor/Pedals/Amps/AmpRender.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {

namespace {

constexpr double fs = 48000.0;

std::string lettersAndDigits(const std::string& text) {
    std::string name;
    for (char c : text)
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    return name;
}

}  // namespace

std::string ampSoundTestName(const ::testing::TestParamInfo<std::string>& info) {
    return lettersAndDigits(info.param);
}

std::string ampVoicingTestName(const ::testing::TestParamInfo<AmpVoicingRow>& info) {
    return lettersAndDigits(info.param.name + info.param.label);
}

std::string ampMasterTestName(const ::testing::TestParamInfo<AmpMasterRow>& info) {
    return lettersAndDigits(info.param.name) + "Master" +
           (info.param.master ? std::to_string(static_cast<int>(std::lround(*info.param.master * 100))) : "Initial");
}

double biquadMagnitude(const BiquadCoeffs& c, double frequency, double sampleRate) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * frequency / sampleRate);
    const std::complex<double> z2 = z1 * z1;
    return std::abs((c.nb0 + c.nb1 * z1 + c.nb2 * z2) / (1.0 + c.na1 * z1 + c.na2 * z2));
}

TEST_P(AmpSoundTest, ItsBiasedStagesMakeASecondHarmonicFromASymmetricSine) {
    // Each second half-period is the first's exact negation: no even
    // harmonic goes in, so any that comes out is the amp's.
    constexpr std::size_t period = 400;  // 120 Hz
    const double amplitude = decibelsToGain(-12.0);
    const Signal symmetric = [amplitude](std::int64_t n) {
        const auto m = static_cast<std::size_t>(n) % period;
        const std::size_t half = period / 2;
        const double phase = 2.0 * std::numbers::pi * static_cast<double>(m % half) / static_cast<double>(period);
        return m < half ? amplitude * std::sin(phase) : -amplitude * std::sin(phase);
    };
    auto amp = makeAmp(GetParam());
    ASSERT_NE(amp, nullptr);
    const std::vector<double> wet = renderWet(*amp, symmetric, 24);
    const std::size_t from = 8000, length = 10 * period;
    const double fundamental = std::abs(binAt(wet, from, length, 120.0));
    const double second = std::abs(binAt(wet, from, length, 240.0));
    EXPECT_GT(dB(second / fundamental), -60.0);
}

TEST_P(AmpSoundTest, ALoudInputStaysWithinFullScaleAtTheDefaultsAndAtEveryCorner) {
    const Signal loud = [](std::int64_t n) {
        return 1.5 * std::sin(2.0 * std::numbers::pi * 82.0 * static_cast<double>(n) / fs) +
               0.5 * std::sin(2.0 * std::numbers::pi * 5300.0 * static_cast<double>(n) / fs);
    };
    enum class Corner { defaults, minimum, maximum };
    for (const Corner corner : {Corner::defaults, Corner::minimum, Corner::maximum})
        for (const double cab : {1.0, 8.0}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(corner)) + " cab " + std::to_string(cab));
            auto amp = makeAmp(GetParam());
            ASSERT_NE(amp, nullptr);
            amp->cab.set(cab);
            if (corner != Corner::defaults) {
                const bool high = corner == Corner::maximum;
                for (const auto& knob : amp->effectKnobs()) knob.node->update(high ? knob.range.upper : knob.range.lower);
                for (const auto& knob : amp->advancedKnobs()) knob.node->update(high ? knob.range.upper : knob.range.lower);
                for (const auto& slider : amp->effectSliders())
                    slider.node->update(high ? slider.range.upper : slider.range.lower);
                // Every switch on, a channel switch at its hottest channel included.
                for (const auto& control : amp->effectSwitches()) control.node->update(control.options.back().value);
            }
            const std::vector<double> wet = renderWet(*amp, loud, 12);
            double loudest = 0.0;
            for (double v : wet) {
                ASSERT_TRUE(std::isfinite(v));
                loudest = std::max(loudest, std::abs(v));
            }
            EXPECT_LE(loudest, 1.0);
            // Every tone control, band and Master at its bottom is meant to be
            // quiet (about -30 dBFS through the mesa stack), not silent.
            EXPECT_GT(loudest, corner == Corner::minimum ? 0.01 : 0.1) << "the amp sounds";
        }
}

TEST_P(AmpVoicingTest, TheControlAddsItsDesignAndNothingElse) {
    // At -50 dBFS with Gain at 1 every stage is linear, so the ratio of the
    // two outputs is what the control changed. Tones on a 10 Hz grid fill
    // 4800 samples with whole periods.
    const AmpVoicingRow& row = GetParam();
    const std::vector<double> tones = {40, 130, 410, 650, 1270, 3530, 7070, 11030, 16010};
    const Signal sweep = sines(tones, decibelsToGain(-50.0));
    const auto render = [&](double value) {
        auto amp = makeAmp(row.name);
        amp->cab.set(8.0);
        amp->gain.set(1.0);
        setControl(*amp, row.label, value);
        return renderWet(*amp, sweep, 24);
    };
    const std::vector<double> from = render(row.from), to = render(row.to);
    for (const double f : tones) {
        SCOPED_TRACE(f);
        const double measured = std::abs(binAt(to, 7200, 4800, f)) / std::abs(binAt(from, 7200, 4800, f));
        const double designed = biquadMagnitude(row.toDesign, f, fs) / biquadMagnitude(row.fromDesign, f, fs);
        EXPECT_NEAR(dB(measured), dB(designed), 0.2);
    }
}

TEST_P(AmpChannelTest, CleanIgnoresDriveAndLeadAddsASecondTriodeThatDriveSets) {
    // Clean: Drive changes not one sample, even where the preamp clips.
    const Signal driven = sine(196.0, 0.3);
    const auto cleanAt = [&](double drive) {
        auto amp = makeAmp(GetParam());
        setControl(*amp, "Drive", drive);
        return renderWet(*amp, driven, 8);
    };
    EXPECT_EQ(cleanAt(1.0), cleanAt(11.0));

    // Lead asks for a new graph, and that graph has the second triode: at
    // -90 dBFS every stage is linear, so it multiplies the level by its
    // small-signal gain, drive x sech^2(0.15), with Drive's 1...11 onto 1...30.
    auto amp = makeAmp(GetParam());
    const std::vector<double> clean = amp->rebuildTopologyValues();
    setControl(*amp, "Channel", 1.0);
    EXPECT_NE(amp->rebuildTopologyValues(), clean);

    const Signal quiet = sine(1000.0, decibelsToGain(-90.0));
    const auto level = [&](double channel, double drive) {
        auto model = makeAmp(GetParam());
        model->cab.set(8.0);
        setControl(*model, "Channel", channel);
        setControl(*model, "Drive", drive);
        const std::vector<double> wet = renderWet(*model, quiet, 16);
        return std::abs(binAt(wet, 4800, 2400, 1000.0));
    };
    const double slope = 1.0 / std::pow(std::cosh(0.15), 2.0);
    const double reference = level(0.0, 6.0);
    for (const auto& [drive, gain] : {std::pair{1.0, 1.0}, std::pair{11.0, 30.0}}) {
        SCOPED_TRACE(drive);
        EXPECT_NEAR(dB(level(1.0, drive) / reference), dB(gain * slope), 0.05);
    }
}

TEST_P(AmpMasterTest, MasterSetsThePowerAmpDrive) {
    const AmpMasterRow& row = GetParam();
    auto amp = makeAmp(row.name);
    ASSERT_NE(amp, nullptr);
    if (row.master) setControl(*amp, "Master", *row.master);
    const std::vector<double> drive = renderHook(
        *amp, [](AmpVoicePedal& p, const ValidGeneratorInput&) { return p.powerAmpDriveInput(); },
        [](std::int64_t) { return 0.0; }, 1);
    ASSERT_FALSE(drive.empty());
    for (double d : drive) ASSERT_NEAR(d, row.drive, 1e-9);
}

}  // namespace fuzzmoor::test

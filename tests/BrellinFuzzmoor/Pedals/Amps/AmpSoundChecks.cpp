// The checks every amp model's sound goes through; the names and voicing rows
// live with their families' tests.
#include "tests/BrellinFuzzmoor/Pedals/Amps/AmpSoundChecks.h"

#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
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

// Renders amp models made by name and measures the samples against cookbook filter responses,
// worked-out gains or fixed bounds. A typical check makes a fresh amp, sets its controls, builds
// one hook or the whole wet graph through renderHook or renderWet, and reads levels with binAt.
// Controls have to be set before the render, because renderHook settles them first and then builds
// the graph. Windows and tones are chosen together so that a window holds whole periods and one
// tone does not leak into another's bin. The parameterised suites at the end take names or rows
// from the families and either forward them to these helpers or run their own renders.
constexpr double fs = 48000.0;

// GoogleTest takes only letters, digits and underscores in a parameter's test name, so "Boutique
// Lead" becomes "BoutiqueLead". Names that differ only in spaces or punctuation come out the same,
// and duplicate test names are rejected.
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

// The label is part of the name because one model can have several voicing rows. Two rows with the
// same model and label would clash even if their from and to values differ.
std::string ampVoicingTestName(const ::testing::TestParamInfo<AmpVoicingRow>& info) {
    return lettersAndDigits(info.param.name + info.param.label);
}

// Master is named in rounded hundredths: 0.29 * 100 falls just under 29 in floating point, so a
// plain cast would give 28. Rows of one model need settings that differ after this rounding.
std::string ampMasterTestName(const ::testing::TestParamInfo<AmpMasterRow>& info) {
    return lettersAndDigits(info.param.name) + "Master" +
           (info.param.master ? std::to_string(static_cast<int>(std::lround(*info.param.master * 100))) : "Initial");
}

// Evaluates the transfer function on the unit circle, where z1 is z^-1. The leading denominator
// coefficient is taken as 1, so the design must already be normalised by it. At 0 Hz this reduces
// to (nb0 + nb1 + nb2) / (1 + na1 + na2).
double biquadMagnitude(const BiquadCoeffs& c, double frequency, double sampleRate) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * frequency / sampleRate);
    const std::complex<double> z2 = z1 * z1;
    return std::abs((c.nb0 + c.nb1 * z1 + c.nb2 * z2) / (1.0 + c.na1 * z1 + c.na2 * z2));
}

std::vector<double> hookResponseDb(AmpVoicePedal& pedal, const Hook& hook, const std::vector<double>& tones) {
    const Signal sweep = sines(tones, 0.05);
    // The reference goes through the same harness with a hook that returns its input, so the level
    // of the tones and binAt's missing normalisation cancel in the ratio.
    const std::vector<double> in = renderHook(
        pedal, [](AmpVoicePedal&, const ValidGeneratorInput& x) { return x; }, sweep, 24);
    const std::vector<double> out = renderHook(pedal, hook, sweep, 24);
    std::vector<double> response;
    // The window runs from sample 7200 to 12000 and binAt does not check bounds, so 24 blocks must
    // hold at least 12000 samples. Its bins are 48000 / 4800 = 10 Hz apart; a tone off that grid
    // would leak into the others.
    for (double f : tones)
        response.push_back(dB(std::abs(binAt(out, 7200, 4800, f)) / std::abs(binAt(in, 7200, 4800, f))));
    return response;
}

void expectSwitchedInputShelf(const std::string& model, const std::string& label, double freqHz, double gainDb,
                              double slope) {
    SCOPED_TRACE(model + " " + label);
    const std::vector<double> tones = {40, 130, 410, 1270, 2500, 3530, 7070, 11030, 16010};
    const Hook shaping = [](AmpVoicePedal& p, const ValidGeneratorInput& x) { return p.inputShaping(x); };
    auto on = makeAmp(model);
    setControl(*on, label, 1.0);
    const std::vector<double> shaped = hookResponseDb(*on, shaping, tones);
    const BiquadCoeffs shelf = RBJHighShelf::design(freqHz, gainDb, slope, 48000.0);
    for (std::size_t t = 0; t < tones.size(); ++t)
        EXPECT_NEAR(shaped[t], dB(biquadMagnitude(shelf, tones[t])), 0.05) << tones[t];

    // With the switch off the comparison is sample by sample, which also catches a delay or phase
    // shift that a magnitude response would miss.
    auto off = makeAmp(model);
    setControl(*off, label, 0.0);
    const Signal signal = sines(tones, 0.05);
    const std::vector<double> in = renderHook(
        *off, [](AmpVoicePedal&, const ValidGeneratorInput& x) { return x; }, signal, 8);
    const std::vector<double> out = renderHook(*off, shaping, signal, 8);
    for (std::size_t n = 0; n < in.size(); ++n) ASSERT_NEAR(out[n], in[n], 1e-12) << n;
}

std::vector<double> tremoloGain(const std::string& model, const std::vector<std::pair<std::string, double>>& controls,
                                int blocks) {
    auto amp = makeAmp(model);
    for (const auto& [label, value] : controls) setControl(*amp, label, value);
    const std::vector<double> out = renderHook(
        *amp, [](AmpVoicePedal& p, const ValidGeneratorInput& x) { return p.onboardEffects(x); },
        [](std::int64_t) { return 0.5; }, blocks);
    // The input is constant, so dividing by it leaves the gain alone: an output of 0.35 is a gain
    // of 0.7. Anything else the onboard effects do to the level shows up here too.
    std::vector<double> gain;
    for (double v : out) gain.push_back(v / 0.5);
    return gain;
}

void expectTremoloSwing(const std::vector<double>& gain, double speedHz, double intensity, double lowest) {
    // Stops here on a short render, since the bins below read 48000 samples unchecked.
    ASSERT_GE(gain.size(), 48000u);
    const auto [low, high] = std::minmax_element(gain.begin(), gain.end());
    EXPECT_NEAR(*low, lowest, 1e-3);
    EXPECT_NEAR(*high, 1.0, 1e-3);
    // Without a swing the tolerance above is not enough: the gain must be exactly 1 at each
    // sample.
    if (lowest == 1.0) {
        for (std::size_t n = 0; n < gain.size(); ++n) ASSERT_EQ(gain[n], 1.0) << n;
        return;
    }
    // One second: the swing is a sine of amplitude intensity / 2 at Speed Hz.
    EXPECT_NEAR(std::abs(binAt(gain, 0, 48000, speedHz)) / 48000.0, intensity / 4.0, 1e-3);
    // A one-second window has bins 1 Hz apart, so a whole-number speed leaves the next bin empty.
    // For the line above, binAt sums a sine of amplitude A over N samples to A * N / 2: intensity
    // 0.6 swings by 0.3 and reads 0.15.
    EXPECT_LT(std::abs(binAt(gain, 0, 48000, speedHz + 1.0)) / 48000.0, 1e-3);
}

void expectVoicingRatio(const std::string& model, const std::string& label, double from, double to,
                        const BiquadCoeffs& before, const BiquadCoeffs& after) {
    SCOPED_TRACE(model + " " + label);
    // Tones on a 10 Hz grid fill 4800 samples with whole periods.
    const std::vector<double> tones = {40, 130, 410, 650, 1270, 2500, 3530, 7070, 11030, 16010};
    const Signal sweep = sines(tones, decibelsToGain(-50.0));
    // Each value gets its own amp, so no state carries over from one render to the other. Cabinet
    // position 8 means none.
    const auto render = [&](double value) {
        auto amp = makeAmp(model);
        amp->cab.set(8.0);
        amp->gain.set(1.0);
        setControl(*amp, label, value);
        return renderWet(*amp, sweep, 24);
    };
    const std::vector<double> first = render(from), second = render(to);
    for (const double f : tones) {
        // What both renders share, such as the tone stack and fixed gains, divides out. If the
        // design goes from magnitude 1 to 2 at a tone, about 6.02 dB is expected there.
        const double measured = std::abs(binAt(second, 7200, 4800, f)) / std::abs(binAt(first, 7200, 4800, f));
        EXPECT_NEAR(dB(measured), dB(biquadMagnitude(after, f) / biquadMagnitude(before, f)), 0.2) << f;
    }
}

void expectACabinetsPartitionOfLatencyAndNoneWithout(const std::string& model) {
    constexpr std::ptrdiff_t leadIn = 16;
    const Signal pulse = [](std::int64_t n) { return n == 0 ? 0.5 : 0.0; };
    for (const bool direct : {false, true}) {
        SCOPED_TRACE(model + (direct ? " direct" : " cabinet"));
        auto amp = makeAmp(model);
        // Without this, a model that starts at 8 would run the direct case twice and the cabinet
        // case would expect a delay that is not there.
        ASSERT_LT(amp->cab.value(), 8.0) << "the model starts with a cabinet";
        if (direct) amp->cab.set(8.0);
        const std::ptrdiff_t zeros = direct ? 0 : AmpVoicePedal::cabinetPartitionSize;
        const std::vector<double> wet = renderWet(*amp, pulse, 2);
        // The search is for exact non-zero values, so even a tiny leak before the partition ends
        // counts as output. A silent render gives the length of the whole render.
        const auto first = std::find_if(wet.begin(), wet.end(), [](double v) { return v != 0.0; }) - wet.begin();
        EXPECT_GE(first, zeros);
        EXPECT_LT(first, zeros + leadIn);
    }
}

void expectASecondHarmonicFromASymmetricWave(const std::string& model) {
    SCOPED_TRACE(model);
    constexpr std::size_t period = 400;
    const double amplitude = decibelsToGain(-12.0);
    const Signal symmetric = [amplitude](std::int64_t n) {
        const auto m = static_cast<std::size_t>(n) % period;
        const std::size_t half = period / 2;
        // Both halves compute the phase from m % half, so the second repeats the first's values
        // exactly, negated. For m = 250 the phase is that of m = 50, a quarter of pi. Rounding
        // therefore adds no even harmonic of its own.
        const double phase = 2.0 * std::numbers::pi * static_cast<double>(m % half) / static_cast<double>(period);
        return m < half ? amplitude * std::sin(phase) : -amplitude * std::sin(phase);
    };
    auto amp = makeAmp(model);
    ASSERT_NE(amp, nullptr);
    const std::vector<double> wet = renderWet(*amp, symmetric, 24);
    // Sample 8000 is 20 whole periods in, and the ten periods read give bins 12 Hz apart, with 120
    // and 240 Hz both on the grid. The 24 blocks must reach sample 12000.
    const double fundamental = std::abs(binAt(wet, 8000, 10 * period, 120.0));
    const double second = std::abs(binAt(wet, 8000, 10 * period, 240.0));
    EXPECT_GT(fundamental, 0.0);
    EXPECT_GT(dB(second / fundamental), -60.0);
}

void expectBoundedAtEveryCorner(const std::string& model, const CornerOptions& options) {
    // The two tones can add up to 2.0, twice full scale.
    const Signal loud = [](std::int64_t n) {
        const double t = static_cast<double>(n) / 48000.0;
        return 1.5 * std::sin(2.0 * std::numbers::pi * 82.0 * t) + 0.5 * std::sin(2.0 * std::numbers::pi * 5300.0 * t);
    };
    for (const int corner : {0, 1, 2})
        for (const bool direct : {false, true}) {
            SCOPED_TRACE(model + " corner " + std::to_string(corner) + (direct ? " direct" : " cabinet"));
            auto amp = makeAmp(model);
            ASSERT_NE(amp, nullptr);
            if (options.cabinet) amp->cab.set(*options.cabinet);
            if (corner != 0) {
                const bool high = corner == 2;
                for (const auto& knob : amp->effectKnobs()) knob.node->update(high ? knob.range.upper : knob.range.lower);
                for (const auto& knob : amp->advancedKnobs()) knob.node->update(high ? knob.range.upper : knob.range.lower);
                for (const auto& slider : amp->effectSliders())
                    slider.node->update(high ? slider.range.upper : slider.range.lower);
                // Every switch on, a channel switch at its hottest channel included.
                for (const auto& control : amp->effectSwitches()) control.node->update(control.options.back().value);
            }
            // Comes after the chosen cabinet is set, because both write the same control and the
            // last one counts.
            if (direct) amp->cab.set(8.0);
            const std::vector<double> wet = renderWet(*amp, loud, 12);
            double loudest = 0.0;
            for (double v : wet) {
                // Has to come before the maximum: std::max(loudest, NaN) keeps loudest, so a NaN
                // would otherwise pass unnoticed.
                ASSERT_TRUE(std::isfinite(v));
                loudest = std::max(loudest, std::abs(v));
            }
            EXPECT_LE(loudest, 1.0);
            // Only the lower corner uses the caller's floor; the defaults and the upper corner
            // must exceed 0.1.
            EXPECT_GT(loudest, corner == 1 ? options.softestAtMinimum : 0.1) << "the amp sounds";
        }
}

TEST_P(AmpSoundTest, ItsBiasedStagesMakeASecondHarmonicFromASymmetricSine) {
    expectASecondHarmonicFromASymmetricWave(GetParam());
}

// The floor of 0.01 is -40 dBFS, which leaves about 10 dB below the quietest level named here.
TEST_P(AmpSoundTest, ALoudInputStaysWithinFullScaleAtTheDefaultsAndAtEveryCorner) {
    // Every tone control, band and Master at its bottom is meant to be quiet
    // (about -30 dBFS through the mesa stack), not silent.
    expectBoundedAtEveryCorner(GetParam(), {.cabinet = 1.0, .softestAtMinimum = 0.01});
}

TEST_P(AmpVoicingTest, TheControlAddsItsDesignAndNothingElse) {
    const AmpVoicingRow& row = GetParam();
    expectVoicingRatio(row.name, row.label, row.from, row.to, row.fromDesign, row.toDesign);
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
    // Taken while the switch is still at its initial position, so the comparison only holds for a
    // model that starts on Clean.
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
        // Reads 50 periods of 1000 Hz, from sample 4800 to 7200, which the 16 blocks must cover.
        return std::abs(binAt(wet, 4800, 2400, 1000.0));
    };
    // sech^2(0.15) is the slope of tanh at the bias, about 0.978 or -0.19 dB. That exceeds the
    // 0.05 dB tolerance, so it cannot be dropped: Drive 11 should read about 29.54 - 0.19 = 29.35
    // dB over Clean.
    const double slope = 1.0 / std::pow(std::cosh(0.15), 2.0);
    // Any Drive would serve as the reference, since Clean was shown above to ignore it.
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
    // The hook drops its input and returns the drive signal itself, so the samples are drive
    // values and not audio.
    const std::vector<double> drive = renderHook(
        *amp, [](AmpVoicePedal& p, const ValidGeneratorInput&) { return p.powerAmpDriveInput(); },
        [](std::int64_t) { return 0.0; }, 1);
    // An empty render would pass the loop below without checking anything.
    ASSERT_FALSE(drive.empty());
    for (double d : drive) ASSERT_NEAR(d, row.drive, 1e-9);
}

}  // namespace fuzzmoor::test

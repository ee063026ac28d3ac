// The amps that stand alone: their kinds' tables, and what they do by their
// numbers: harmonics, latency, what each voicing control does to a low-level
// signal, bounds at the corners of the controls, and each model's own effect
// (Anaheim's limiter, Magna Vibrato's swept delay, Sixties Combo's tremolo and
// pushed power amp). "Jazz Clean" has its own file; its rows in the shared
// tables (harmonics, latency, voicing, bounds) are here.
#include "BrellinFuzzmoor/Pedals/Amps/SingleVoiceAmpPedals.h"

#include "BrellinFuzzmoor/Pedals/Amps/JazzCleanAmpPedal.h"
#include "BrellinSynth/Generators/Delays/DelayLine.h"
#include "BrellinSynth/Generators/Dynamics/LookAheadLimiter.h"
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "BrellinSynth/Generators/Filters/TriodeStage.h"
#include "tests/BrellinFuzzmoor/Pedals/Amps/AmpKindTable.h"
#include "tests/BrellinFuzzmoor/Pedals/Amps/AmpRender.h"
#include "tests/BrellinFuzzmoor/Pedals/Amps/AmpSoundChecks.h"
#include "tests/BrellinFuzzmoor/Support/PedalCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {

FUZZMOOR_PEDAL_ROW(Anaheim) {
    PedalRow row;
    row.type = "Anaheim";
    return row;
}
FUZZMOOR_PEDAL_ROW(California) {
    PedalRow row;
    row.type = "California";
    return row;
}
FUZZMOOR_PEDAL_ROW(Citrus) {
    PedalRow row;
    row.type = "Citrus";
    return row;
}
FUZZMOOR_PEDAL_ROW(JazzClean) {
    PedalRow row;
    row.type = "Jazz Clean";
    return row;
}
FUZZMOOR_PEDAL_ROW(MagnaVibrato) {
    PedalRow row;
    row.type = "Magna Vibrato";
    return row;
}
FUZZMOOR_PEDAL_ROW(SixtiesCombo) {
    PedalRow row;
    row.type = "Sixties Combo";
    return row;
}

namespace {

constexpr double fs = 48000.0;
constexpr std::size_t period120 = 400;  // 120 Hz at 48 kHz

// ---- Kinds and controls --------------------------------------------------------------

/// The shared stage's eight with the model's Gain and Cab, then its own.
std::vector<std::pair<std::string, double>> initialValues(double gain, double cab,
                                                          std::vector<std::pair<std::string, double>> own) {
    std::vector<std::pair<std::string, double>> values = {{"gain", gain}, {"bass", 0.5}, {"mid", 0.5},
                                                          {"treble", 0.6}, {"cab", cab},  {"sag", 0.0},
                                                          {"bias", 0.5},  {"biasX", 0.0}};
    values.insert(values.end(), own.begin(), own.end());
    return values;
}

const AmpKindRow singleVoiceKinds[] = {
    {.name = "Anaheim",
     .summary = "American hybrid combo — solid-state-flavoured clean, huge headroom, Bright / Deep / Limiter.",
     .toneStack = ToneStackModel::fender,
     .signatureKnobs = {},
     .switches = {{"Bright", offOn, false}, {"Deep", offOn, false}, {"Limiter", offOn, false}},
     .sliders = {},
     .powerAmpOversample = 2,
     .initial = initialValues(4.23, 0.0, {{"bright", 0.0}, {"deep", 0.0}, {"limiter", 1.0}})},
    {.name = "California",
     .summary = "American clean — scooped mids, glassy top, with a Bright sparkle shelf.",
     .toneStack = ToneStackModel::fender,
     .signatureKnobs = {{"Bright", {0.0, 1.0}}},
     .switches = {},
     .sliders = {},
     .powerAmpOversample = 2,
     .initial = initialValues(5.08, 0.0, {{"bright", 0.3}})},
    {.name = "Citrus",
     .summary = "British mid-forward crunch with a single Shape control (dark ↔ bright top end).",
     .toneStack = ToneStackModel::marshall,
     .signatureKnobs = {{"Shape", {0.0, 1.0}}},
     .switches = {},
     .sliders = {},
     .powerAmpOversample = 2,
     .initial = initialValues(6.27, 1.0, {{"shape", 0.5}})},
    {.name = "Jazz Clean",
     .summary = "Solid-state clean — lush stereo chorus, spring reverb, a Bright switch, and a Distortion channel.",
     .toneStack = ToneStackModel::fender,
     // Depth is a fraction of the chorus's centre delay, over the range as saved rigs hold it.
     .signatureKnobs = {{"Reverb", {0.0, 1.0}}, {"Rate", {0.1, 5.0}}, {"Depth", {0.0005, 0.015}}, {"Drive", {1.0, 11.0}}},
     .switches = {{"Bright", offOn, false}, {"Chorus", offOn, false}, {"Channel", {{"Clean", 0.0}, {"Dist", 1.0}}, true}},
     .sliders = {},
     .powerAmpOversample = 2,
     .initial = initialValues(4.23, 6.0,
                              {{"reverb", 0.2}, {"chorusRate", 0.8}, {"chorusDepth", 0.005}, {"bright", 0.0},
                               {"chorusEnabled", 1.0}, {"drive", 7.11}, {"channel", 0.0}}),
     .channelKind = PedalChannelKind::widener},
    {.name = "Magna Vibrato",
     .summary = "American clean combo with true pitch vibrato (a swept delay, not tremolo).",
     .toneStack = ToneStackModel::fender,
     .signatureKnobs = {{"Speed", {0.5, 12.0}}, {"Depth", {0.0, 1.0}}},
     .switches = {{"Vibrato", offOn, false}},
     .sliders = {},
     .powerAmpOversample = 2,
     .initial = initialValues(5.08, 0.0, {{"speed", 5.0}, {"depth", 0.3}, {"vibratoEnabled", 1.0}})},
    {.name = "Sixties Combo",
     .summary = "American '60s grit combo — early-breakup with onboard tremolo.",
     .toneStack = ToneStackModel::fender,
     .signatureKnobs = {{"Speed", {0.5, 12.0}}, {"Intensity", {0.0, 1.0}}},
     .switches = {{"Tremolo", offOn, false}},
     .sliders = {},
     .powerAmpOversample = 4,
     .initial = initialValues(6.72, 2.0, {{"speed", 5.0}, {"intensity", 0.0}, {"tremoloEnabled", 1.0}})},
};

INSTANTIATE_TEST_SUITE_P(SingleVoice, AmpKindTest, ::testing::ValuesIn(singleVoiceKinds), ampKindTestName);

const std::vector<std::string> models = {"Anaheim",    "California",    "Citrus",
                                         "Jazz Clean", "Magna Vibrato", "Sixties Combo"};

// ---- Rendering -------------------------------------------------------------------------

/// The wet graph's sides over `signal`: effect()'s one side, or the widener's two.
std::vector<std::vector<double>> renderSides(AmpVoicePedal& amp, const Signal& signal, int blocks) {
    GeneratorHarness h;
    settleControls(h, amp);
    const ValidGeneratorInput in = sourceOf(signal, blocks, h.blockSize());
    std::vector<ValidGeneratorInput> sides;
    if (amp.channelKind() == PedalChannelKind::widener) {
        const StereoSignal wide = amp.wideEffect(in);
        sides = {wide.left, wide.right};
    } else {
        sides = {amp.effect(in)};
    }
    std::vector<std::vector<double>> out(sides.size());
    for (int b = 0; b < blocks; ++b)
        for (std::size_t s = 0; s < sides.size(); ++s) {
            // Both sides within one segment, as the pedal's two writers pull them.
            const auto pulled = s == 0 ? h.pull(sides[s], GeneratorHarness::Segment{.length = h.blockSize()})
                                       : h.pullAgain(sides[s]);
            out[s].insert(out[s].end(), pulled.channel(0).begin(), pulled.channel(0).end());
        }
    return out;
}

/// A sine whose every second half-period is the exact negation of the first:
/// no even harmonic goes in.
Signal symmetricSine(double amplitude) {
    return [amplitude](std::int64_t n) {
        const auto m = static_cast<std::size_t>(n) % period120;
        const std::size_t half = period120 / 2;
        const double phase = 2.0 * std::numbers::pi * static_cast<double>(m % half) / static_cast<double>(period120);
        return m < half ? amplitude * std::sin(phase) : -amplitude * std::sin(phase);
    };
}

// ---- Harmonics -----------------------------------------------------------------------------

TEST(SingleVoiceAmpTest, EveryBiasedModelMakesASecondHarmonicAndAnaheimNoEvenOne) {
    for (const std::string& name : models) {
        SCOPED_TRACE(name);
        auto amp = makeAmp(name);
        const auto sides = renderSides(*amp, symmetricSine(decibelsToGain(-12.0)), 24);
        for (std::size_t s = 0; s < sides.size(); ++s) {
            SCOPED_TRACE(s);
            const std::size_t from = 8000, length = 10 * period120;
            const double fundamental = std::abs(binAt(sides[s], from, length, 120.0));
            ASSERT_GT(fundamental, 0.0);
            if (name != "Anaheim") {
                EXPECT_GT(dB(std::abs(binAt(sides[s], from, length, 240.0)) / fundamental), -60.0);
                continue;
            }
            // Biased at 0 in every stage, the chain stays odd-symmetric.
            for (int k = 2; k <= 40; k += 2)
                EXPECT_LT(dB(std::abs(binAt(sides[s], from, length, 120.0 * k)) / fundamental), -100.0) << k;
        }
    }
}

// ---- Latency -------------------------------------------------------------------------------

TEST(SingleVoiceAmpTest, TheWetGraphStartsAfterTheCabinetsPartitionPlusAnaheimsLookAheadOrMagnasLine) {
    // A cabinet's partition is exact zeros; after it the transform's 32-bit
    // rounding leaves a trace (some 1e-7 of the peak) before the pulse
    // arrives, so the start is where the output first rises above a
    // thousandth of its peak. The oversampled stages' half-band filters (some
    // 25 samples to that level) and the cabinet's own rise take a few dozen
    // samples of their own: far fewer than the 240 being told apart.
    constexpr std::ptrdiff_t leadIn = 48;
    const Signal pulse = [](std::int64_t n) { return n == 0 ? 0.5 : 0.0; };
    for (const std::string& name : models)
        for (const bool withCabinet : {true, false}) {
            SCOPED_TRACE(name + (withCabinet ? " with its cabinet" : " direct"));
            auto amp = makeAmp(name);
            if (!withCabinet) amp->cab.set(8.0);
            // The line's sweep would move the pulse by a few samples of its own.
            if (name == "Magna Vibrato") setControl(*amp, "Depth", 0.0);
            const std::ptrdiff_t own = name == "Anaheim" || name == "Magna Vibrato" ? 240 : 0;
            const std::ptrdiff_t partition = withCabinet ? 256 : 0;
            for (const auto& side : renderSides(*amp, pulse, 3)) {
                const auto firstNonZero =
                    std::find_if(side.begin(), side.end(), [](double v) { return v != 0.0; }) - side.begin();
                EXPECT_GE(firstNonZero, std::max(partition, own));
                if (!withCabinet) {
                    EXPECT_LT(firstNonZero, own + 16);
                }
                double peak = 0.0;
                for (double v : side) peak = std::max(peak, std::abs(v));
                const auto start =
                    std::find_if(side.begin(), side.end(), [&](double v) { return std::abs(v) > 1e-3 * peak; }) -
                    side.begin();
                EXPECT_GE(start, own + partition);
                EXPECT_LT(start, own + partition + leadIn);
            }
        }
}

// ---- Voicing --------------------------------------------------------------------------------

struct VoicingCase {
    std::string model;
    std::string control;
    double from, to;
    /// The cookbook design of the control's filter at a setting.
    std::function<BiquadCoeffs(double setting)> design;
};

TEST(SingleVoiceAmpTest, EachVoicingControlChangesTheOutputByItsCookbookFilter) {
    const std::vector<VoicingCase> cases = {
        {"Anaheim", "Bright", 0.0, 1.0, [](double on) { return RBJHighShelf::design(3200.0, 6.0 * on, 1.0, fs); }},
        {"Anaheim", "Deep", 0.0, 1.0, [](double on) { return RBJLowShelf::design(100.0, 6.0 * on, 0.7, fs); }},
        {"California", "Bright", 0.0, 1.0, [](double knob) { return RBJHighShelf::design(3200.0, 6.0 * knob, 1.0, fs); }},
        {"California", "Bright", 0.3, 1.0, [](double knob) { return RBJHighShelf::design(3200.0, 6.0 * knob, 1.0, fs); }},
        {"Citrus", "Shape", 0.0, 1.0,
         [](double knob) { return RBJHighShelf::design(2600.0, -6.0 + 12.0 * knob, 0.8, fs); }},
        {"Citrus", "Shape", 0.5, 1.0,
         [](double knob) { return RBJHighShelf::design(2600.0, -6.0 + 12.0 * knob, 0.8, fs); }},
        {"Jazz Clean", "Bright", 0.0, 1.0, [](double on) { return RBJHighShelf::design(3000.0, 5.0 * on, 0.9, fs); }},
    };
    // At -50 dBFS and Gain 1 every stage is linear, so the ratio of the two
    // outputs is what the control changed. Tones on a 10 Hz grid fill 4800
    // samples with whole periods.
    const std::vector<double> tones = {40, 130, 410, 1270, 2590, 3530, 7070, 11030, 16010};
    const Signal sweep = sines(tones, decibelsToGain(-50.0));
    for (const VoicingCase& c : cases) {
        SCOPED_TRACE(c.model + " " + c.control + " " + std::to_string(c.from) + " -> " + std::to_string(c.to));
        const auto render = [&](double setting) {
            auto amp = makeAmp(c.model);
            amp->cab.set(8.0);
            amp->gain.set(1.0);
            if (c.model == "Jazz Clean") {
                // The chorus varies in time and the spring is still filling:
                // neither would leave a ratio per tone.
                setControl(*amp, "Chorus", 0.0);
                setControl(*amp, "Reverb", 0.0);
            }
            setControl(*amp, c.control, setting);
            return renderSides(*amp, sweep, 24).front();
        };
        const std::vector<double> from = render(c.from), to = render(c.to);
        const BiquadCoeffs before = c.design(c.from), after = c.design(c.to);
        for (const double f : tones) {
            SCOPED_TRACE(f);
            const double measured = std::abs(binAt(to, 7200, 4800, f)) / std::abs(binAt(from, 7200, 4800, f));
            EXPECT_NEAR(dB(measured), dB(biquadMagnitude(after, f) / biquadMagnitude(before, f)), 0.2);
        }
    }
}

TEST(SingleVoiceAmpTest, CitrusBumpsItsMidsByThreeDecibelsAtEveryShape) {
    // Its shapeVoice alone, against the tone at 800 Hz's neighbours far off.
    for (const double shape : {0.0, 0.5, 1.0}) {
        SCOPED_TRACE(shape);
        auto citrus = makeAmp("Citrus");
        setControl(*citrus, "Shape", shape);
        const std::vector<double> tones = {30, 800};
        const std::vector<double> out = renderHook(
            *citrus, [](AmpVoicePedal& p, const ValidGeneratorInput& in) { return p.shapeVoice(in); },
            sines(tones, 0.1), 16);
        const BiquadCoeffs bump = RBJPeakingEQ::design(800.0, 3.0, 0.8, fs);
        const BiquadCoeffs top = RBJHighShelf::design(2600.0, -6.0 + 12.0 * shape, 0.8, fs);
        for (const double f : tones) {
            SCOPED_TRACE(f);
            const double measured = std::abs(binAt(out, 4800, 2400, f)) / (0.1 * 2400 / 2);
            EXPECT_NEAR(dB(measured), dB(biquadMagnitude(bump, f) * biquadMagnitude(top, f)), 0.05);
        }
    }
}

// ---- Bounds --------------------------------------------------------------------------------

TEST(SingleVoiceAmpTest, ALoudInputStaysWithinFullScaleAtTheDefaultsAndAtEveryCorner) {
    const Signal loud = [](std::int64_t n) {
        return 1.5 * std::sin(2.0 * std::numbers::pi * 82.0 * static_cast<double>(n) / fs) +
               0.5 * std::sin(2.0 * std::numbers::pi * 5300.0 * static_cast<double>(n) / fs);
    };
    enum class Corner { defaults, minimum, maximum };
    for (const std::string& name : models)
        for (const Corner corner : {Corner::defaults, Corner::minimum, Corner::maximum})
            for (const bool direct : {false, true}) {
                SCOPED_TRACE(name + " corner " + std::to_string(static_cast<int>(corner)) + (direct ? " direct" : ""));
                auto amp = makeAmp(name);
                if (direct) amp->cab.set(8.0);
                if (corner != Corner::defaults) {
                    const bool high = corner == Corner::maximum;
                    for (const auto& knob : amp->effectKnobs()) knob.node->update(high ? knob.range.upper : knob.range.lower);
                    for (const auto& knob : amp->advancedKnobs())
                        knob.node->update(high ? knob.range.upper : knob.range.lower);
                    for (const auto& control : amp->effectSwitches()) control.node->update(control.options.back().value);
                }
                for (const auto& side : renderSides(*amp, loud, 12)) {
                    double loudest = 0.0;
                    for (double v : side) {
                        ASSERT_TRUE(std::isfinite(v));
                        loudest = std::max(loudest, std::abs(v));
                    }
                    EXPECT_LE(loudest, 1.0);
                    EXPECT_GT(loudest, 0.1) << "the amp sounds";
                }
            }
}

// ---- Anaheim's limiter ----------------------------------------------------------------------

ValidGeneratorInput onboard(AmpVoicePedal& p, const ValidGeneratorInput& in) { return p.onboardEffects(in); }

TEST(AnaheimTest, WithTheLimiterOffItsLookAheadDelaysTheSignalByExactly240Samples) {
    auto anaheim = makeAmp("Anaheim");
    setControl(*anaheim, "Limiter", 0.0);
    const Signal loud = sine(441.0, 3.0);  // loud, but below the open ceiling of 10
    const std::vector<double> out = renderHook(*anaheim, onboard, loud, 8);
    for (std::size_t n = 0; n < out.size(); ++n)
        ASSERT_EQ(out[n], n < 240 ? 0.0 : loud(static_cast<std::int64_t>(n) - 240)) << n;
}

TEST(AnaheimTest, WithTheLimiterOnNoSampleExceedsHalfAndTheGainRecoversWithA50msRelease) {
    auto anaheim = makeAmp("Anaheim");
    ASSERT_EQ(anaheim->effectSwitches()[2].node->value(), 1.0) << "on at start";
    // A loud burst, then a steady quiet level the limiter leaves alone once
    // it has recovered.
    constexpr std::int64_t burst = 4800;
    constexpr double quiet = 0.1;
    const Signal signal = [](std::int64_t n) {
        return n < burst ? 2.0 * std::sin(2.0 * std::numbers::pi * static_cast<double>(n) / 100.0) : quiet;
    };
    const std::vector<double> out = renderHook(*anaheim, onboard, signal, 48);
    double loudest = 0.0;
    for (double v : out) loudest = std::max(loudest, std::abs(v));
    EXPECT_LE(loudest, 0.5 + 1e-12);
    EXPECT_GT(loudest, 0.49);

    // Once the burst has left the look-ahead window, 1 - gain decays by e
    // every 0.05 s (2400 samples).
    const auto gainAt = [&](std::size_t n) { return out[n] / quiet; };
    const std::size_t settled = burst + 240 + 600;
    const double first = 1.0 - gainAt(settled), second = 1.0 - gainAt(settled + 2400);
    ASSERT_GT(first, 0.1);
    EXPECT_NEAR(second / first, std::exp(-1.0), 1e-3);
    EXPECT_NEAR(gainAt(out.size() - 1), 1.0, 1e-3);
}

TEST(AnaheimTest, ItsLimiterLooksAheadByItsOwn5msWhateverTheSettings) {
    // The look-ahead is fixed when the graph is built; a swapped release
    // would make it 50 ms.
    auto anaheim = makeAmp("Anaheim");
    const auto limiter = std::dynamic_pointer_cast<LookAheadLimiter>(
        anaheim->onboardEffects(ValidGeneratorInput(0.0)).generator());
    ASSERT_NE(limiter, nullptr);
    EXPECT_EQ(limiter->lookAheadSamples(), 240);
}

// ---- Magna Vibrato's swept delay -------------------------------------------------------------

TEST(MagnaVibratoTest, ItsLineHolds10msAndWithoutSweepDelaysBy5ms) {
    const Signal signal = noise(0.5, 7);
    for (const auto& [vibrato, depth] : {std::pair{0.0, 0.3}, std::pair{1.0, 0.0}, std::pair{0.0, 1.0}}) {
        SCOPED_TRACE("vibrato " + std::to_string(vibrato) + " depth " + std::to_string(depth));
        auto magna = makeAmp("Magna Vibrato");
        setControl(*magna, "Vibrato", vibrato);
        setControl(*magna, "Depth", depth);
        const std::vector<double> out = renderHook(*magna, onboard, signal, 8);
        for (std::size_t n = 0; n < out.size(); ++n)
            ASSERT_NEAR(out[n], n < 240 ? 0.0 : signal(static_cast<std::int64_t>(n) - 240), 1e-12) << n;
    }
    auto magna = makeAmp("Magna Vibrato");
    const auto line = std::dynamic_pointer_cast<DelayLine>(magna->onboardEffects(ValidGeneratorInput(0.0)).generator());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->maxDelaySamples(), 480);
}

/// The lag in `lo`...`hi` samples at which y[from, from + length) best matches
/// x, refined between whole lags by a parabola through the peak.
double lagAt(const std::vector<double>& x, const std::vector<double>& y, std::size_t from, std::size_t length,
             int lo, int hi) {
    const auto correlation = [&](int lag) {
        double sum = 0.0;
        for (std::size_t n = from; n < from + length; ++n) sum += y[n] * x[n - static_cast<std::size_t>(lag)];
        return sum;
    };
    int best = lo;
    double bestValue = correlation(lo);
    for (int lag = lo + 1; lag <= hi; ++lag)
        if (const double value = correlation(lag); value > bestValue) best = lag, bestValue = value;
    const double before = correlation(best - 1), after = correlation(best + 1);
    const double curve = before - 2.0 * bestValue + after;
    return curve < 0.0 ? best + 0.5 * (before - after) / curve : best;
}

TEST(MagnaVibratoTest, AtFullDepthTheDelaySwingsBetween3And7msAtSpeedHz) {
    // Slow enough that the delay moves by ~3 samples within one window: a
    // faster sweep smears the correlation's peak over more lags than a short
    // window of noise can hold above its side lobes.
    constexpr double speed = 1.0;
    constexpr int blocks = 100;
    auto magna = makeAmp("Magna Vibrato");
    setControl(*magna, "Speed", speed);
    setControl(*magna, "Depth", 1.0);
    std::vector<double> x(blocks * 512);
    const Signal signal = noise(0.5, 11);
    for (std::size_t n = 0; n < x.size(); ++n) x[n] = signal(static_cast<std::int64_t>(n));
    const std::vector<double> y = renderHook(*magna, onboard, signal, blocks);

    // Each window's lag is the mean delay over it.
    constexpr std::size_t window = 256;
    double shortest = 1e9, longest = 0.0;
    for (std::size_t from = 512; from + window < y.size(); from += window) {
        const double lag = lagAt(x, y, from, window, 120, 360);
        const double centre = static_cast<double>(from) + window / 2.0;
        const double expected = 240.0 + 96.0 * std::sin(2.0 * std::numbers::pi * speed * centre / fs);
        ASSERT_NEAR(lag, expected, 2.0) << from;
        shortest = std::min(shortest, lag);
        longest = std::max(longest, lag);
    }
    EXPECT_NEAR(shortest, 144.0, 2.0);  // 3 ms
    EXPECT_NEAR(longest, 336.0, 2.0);   // 7 ms
}

// ---- Sixties Combo -------------------------------------------------------------------------

TEST(SixtiesComboTest, ItsTremoloSwingsASteadyLevelBetweenZeroAndFullAtSpeedHz) {
    constexpr double speed = 4.0;
    auto combo = makeAmp("Sixties Combo");
    setControl(*combo, "Speed", speed);
    setControl(*combo, "Intensity", 1.0);
    const std::vector<double> out = renderHook(*combo, onboard, [](std::int64_t) { return 1.0; }, 48);
    for (std::size_t n = 0; n < out.size(); ++n)
        ASSERT_NEAR(out[n], 0.5 + 0.5 * std::sin(2.0 * std::numbers::pi * speed * static_cast<double>(n) / fs), 1e-6)
            << n;
    EXPECT_NEAR(*std::min_element(out.begin(), out.end()), 0.0, 1e-6);
    EXPECT_NEAR(*std::max_element(out.begin(), out.end()), 1.0, 1e-6);
}

TEST(SixtiesComboTest, WithTheTremoloOffOrIntensityZeroTheSignalIsUnmodulated) {
    const Signal signal = noise(0.5, 3);
    for (const auto& [tremolo, intensity] : {std::pair{0.0, 1.0}, std::pair{1.0, 0.0}}) {
        SCOPED_TRACE("tremolo " + std::to_string(tremolo) + " intensity " + std::to_string(intensity));
        auto combo = makeAmp("Sixties Combo");
        setControl(*combo, "Tremolo", tremolo);
        setControl(*combo, "Intensity", intensity);
        const std::vector<double> out = renderHook(*combo, onboard, signal, 8);
        for (std::size_t n = 0; n < out.size(); ++n)
            ASSERT_EQ(out[n], signal(static_cast<std::int64_t>(n))) << n;
    }
}

TEST(SixtiesComboTest, BothPowerAmpHalvesRunAtTheFixedDrive24FourTimesOversampled) {
    // With Bias X at 0 the pair is one half: a triode at drive 2.4, bias 0, 4x.
    auto combo = makeAmp("Sixties Combo");
    const Signal signal = sine(196.0, 0.8);
    const std::vector<double> pair = renderHook(
        *combo, [](AmpVoicePedal& p, const ValidGeneratorInput& in) { return p.powerAmpStage(in); }, signal, 8);
    const std::vector<double> half = renderHook(
        *combo,
        [](AmpVoicePedal&, const ValidGeneratorInput& in) -> ValidGeneratorInput {
            return std::make_shared<TriodeStage>(
                TriodeStage::Parameters{.input = in, .drive = 2.4, .bias = 0.0, .oversample = 4});
        },
        signal, 8);
    EXPECT_EQ(pair, half);
}

}  // namespace
}  // namespace fuzzmoor::test

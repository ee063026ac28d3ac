// The whammy, the harmonizer and the poly octave: their wet graphs on the
// generator harness, read at the nodes inside them (the ratio each shifter
// gets, the swell gain), and their lines measured where no time dispersion
// blurs them.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/Pedals/Pitch/HarmonizerPedal.h"
#include "BrellinFuzzmoor/Pedals/Pitch/PolyOctavePedal.h"
#include "BrellinFuzzmoor/Pedals/Pitch/WhammyPedal.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "tests/BrellinFuzzmoor/Pedals/Pitch/PitchTestSignals.h"
#include "tests/BrellinFuzzmoor/Support/WetGraphWalk.h"
#include "tests/BrellinFuzzmoor/Support/PedalGraphChecks.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SpectrumPeaks.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace pitchtest;

constexpr double sampleRate = 48000.0;
constexpr int block = 512;
constexpr double minus12dBFS = 0.25118864315095801;

std::shared_ptr<TestSource> sine(double frequency, double amplitude = minus12dBFS) {
    return TestSource::sine({.frequency = frequency, .amplitude = amplitude});
}

// ---- Whammy ----------------------------------------------------------------------

/// The whammy's wet graph on `input` with the mode and pedal position set flat.
brellin::ValidGeneratorInput whammyGraph(WhammyPedal& whammy, double mode, double position,
                                         const brellin::ValidGeneratorInput& input) {
    setFlat(whammy.mode, mode);
    setFlat(whammy.position, position);
    return whammy.effect(input);
}

// A stored value picks the nearest entry, limited to the table; NaN the first.
// The graph built is the entry's own, sample for sample.
TEST(WhammyPedalTest, AModeValuePicksTheNearestEntryWithinTheTable) {
    struct Case {
        double value;
        std::size_t entry;
    };
    for (const Case c : {Case{2.5, 3}, Case{-1.0, 0}, Case{17.0, 16}, Case{std::numeric_limits<double>::quiet_NaN(), 0},
                         Case{3.49, 3}, Case{15.5, 16}, Case{-0.5, 0}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.value);
        EXPECT_EQ(WhammyPedal::modeIndex(c.value), c.entry);
        auto play = [](double mode) {
            GeneratorHarness h;
            WhammyPedal whammy(0, 0);
            auto input = sine(196.0);
            return record(h, whammyGraph(whammy, mode, 1.0, input), {}, 12 * block).wet;
        };
        EXPECT_EQ(play(c.value), play(static_cast<double>(c.entry)));
    }
    // Each entry its own: the toe's shift of the neighbours differs.
    GeneratorHarness h;
    WhammyPedal whammy(0, 0);
    const auto ratios = generatorsOf<brellin::Exp::Audio>(whammyGraph(whammy, 2.5, 1.0, sine(196.0)));
    ASSERT_EQ(ratios.size(), 1u);
    h.beginSegment({.length = block});
    EXPECT_NEAR(h.pullAgain(ratios[0]).channel(0)[0], 0.25, 1e-12) << "\"2 Oct Down\" at the toe";
}

TEST(WhammyPedalTest, DropTuneShiftsTwoSemitonesDownWhereverThePedalStands) {
    for (const double position : {0.0, 0.5, 1.0}) {
        SCOPED_TRACE(testing::Message() << "pedal " << position);
        GeneratorHarness h;
        WhammyPedal whammy(0, 0);
        const auto wet = whammyGraph(whammy, 5.0, position, sine(196.0));
        const auto ratios = generatorsOf<brellin::Exp::Audio>(wet);
        ASSERT_EQ(ratios.size(), 1u);
        ASSERT_EQ(generatorsOf<brellin::PitchShift::Audio>(wet).size(), 1u);
        const Recording r = record(h, wet, {ratios[0]}, 4 * block);
        for (const double ratio : r.probes[0]) ASSERT_NEAR(ratio, 0.8908987, 5e-8);
    }
}

// "Oct Up/Dn" at mid-travel: ratio 1, and the wet signal is half the dry
// input plus half the shifted voice.
TEST(WhammyPedalTest, OctUpDownAtMidTravelIsTheUnshiftedNoteHalfAndHalfWithTheDry) {
    GeneratorHarness h;
    WhammyPedal whammy(0, 0);
    auto input = sine(196.0);
    const auto wet = whammyGraph(whammy, 6.0, 0.5, input);
    const auto ratios = generatorsOf<brellin::Exp::Audio>(wet);
    const auto shifters = generatorsOf<brellin::PitchShift::Audio>(wet);
    ASSERT_EQ(ratios.size(), 1u);
    ASSERT_EQ(shifters.size(), 1u);
    const Recording r = record(h, wet, {ratios[0], shifters[0], input}, 16 * block);
    for (std::size_t n = 0; n < r.wet.size(); ++n) {
        ASSERT_EQ(r.probes[0][n], 1.0) << n;
        ASSERT_EQ(r.wet[n], r.probes[2][n] * 0.5 + r.probes[1][n] * 0.5) << n;
    }
}

// Three octaves down at the toe: two shifters in series, each given
// 2^(-1.5), together 1/8.
TEST(WhammyPedalTest, DiveBombAtTheToeSplitsThreeOctavesOverTwoShiftersInSeries) {
    GeneratorHarness h;
    WhammyPedal whammy(0, 0);
    auto input = sine(196.0);
    const auto wet = whammyGraph(whammy, 4.0, 1.0, input);
    const auto shifters = generatorsOf<brellin::PitchShift::Audio>(wet);
    ASSERT_EQ(shifters.size(), 2u);
    EXPECT_EQ(brellin::ValidGeneratorInput(shifters[0]).generator(), wet.generator()) << "the second stage is the output";
    EXPECT_EQ(shifters[0]->input().generator(), brellin::ValidGeneratorInput(shifters[1]).generator());
    EXPECT_EQ(shifters[1]->input().generator(), brellin::ValidGeneratorInput(input).generator());
    const Recording r = record(h, wet, {shifters[0]->pitchRatio(), shifters[1]->pitchRatio()}, 2 * block);
    for (std::size_t n = 0; n < r.wet.size(); ++n) {
        ASSERT_NEAR(r.probes[0][n], std::pow(2.0, -1.5), 1e-12);
        ASSERT_NEAR(r.probes[1][n], std::pow(2.0, -1.5), 1e-12);
        ASSERT_NEAR(r.probes[0][n] * r.probes[1][n], 0.125, 1e-12);
    }
}

// The pedal moves the running graph's ratio; only the mode asks for a new graph.
TEST(WhammyPedalTest, MovingThePedalChangesTheRatioLiveAndOnlyTheModeRebuilds) {
    GeneratorHarness h;
    WhammyPedal whammy(0, 0);
    const auto wet = whammyGraph(whammy, 1.0, 0.0, sine(196.0));
    const auto ratio = generatorsOf<brellin::Exp::Audio>(wet).at(0);
    const std::vector<double> before = whammy.rebuildTopologyValues();
    EXPECT_EQ(record(h, wet, {ratio}, block).probes[0].back(), 1.0);
    whammy.position.node()->update(1.0);
    EXPECT_EQ(whammy.rebuildTopologyValues(), before);
    EXPECT_NEAR(record(h, wet, {ratio}, 2 * block).probes[0].back(), 2.0, 1e-12);
    whammy.mode.node()->update(2.0);
    EXPECT_NE(whammy.rebuildTopologyValues(), before);
    EXPECT_EQ(whammy.effectSelectors().at(0).rebuildsOnChange, true);
}

// ---- Harmonizer ----------------------------------------------------------------------

// Both voices at "Uni" and every level at 1: the note and two shifters at
// ratio 1, each the input two samples late once a frame has passed.
TEST(HarmonizerPedalTest, TwoUnisonVoicesAtFullLevelAreTheInputPlusTwiceItTwoSamplesLate) {
    GeneratorHarness h;
    HarmonizerPedal harmonizer(0, 0);
    for (const auto* param : {&harmonizer.voice1, &harmonizer.voice2}) setFlat(*param, 0.0);
    for (const auto* param : {&harmonizer.voice1Level, &harmonizer.voice2Level, &harmonizer.direct}) setFlat(*param, 1.0);
    auto input = TestSource::sine({.frequency = 330.0, .amplitude = 0.5});
    const std::vector<double> wet = record(h, harmonizer.effect(input), {}, 20 * block).wet;
    for (std::size_t n = 4800; n < wet.size(); ++n) {
        const auto i = static_cast<std::int64_t>(n);
        ASSERT_NEAR(wet[n], input->at(0, i) + 2.0 * input->at(0, i - 2), 1e-9) << n;
    }
}

// Voice 1 from a major third to a fifth while it plays: its line moves to
// the fifth's, in the graph that was already running.
TEST(HarmonizerPedalTest, ChangingAVoicesIntervalMovesItsLineWithoutANewGraph) {
    constexpr int measured = 1 << 16;
    GeneratorHarness h;
    HarmonizerPedal harmonizer(0, 0);
    setFlat(harmonizer.voice1, 4.0);
    setFlat(harmonizer.voice1Level, 1.0);
    setFlat(harmonizer.voice2Level, 0.0);
    setFlat(harmonizer.direct, 0.0);
    EXPECT_FALSE(harmonizer.effectSelectors().at(0).rebuildsOnChange);
    const auto wet = harmonizer.effect(sine(220.0));
    const std::vector<double> third = record(h, wet, {}, 9600 + measured).wet;
    EXPECT_NEAR(dominantFrequency(third, {.start = 9600, .points = measured}),
                restartLaw(220.0, std::pow(2.0, 4.0 / 12.0), 0.025), 0.5);
    harmonizer.voice1.node()->update(7.0);
    const std::vector<double> fifth = record(h, wet, {}, 9600 + measured).wet;
    EXPECT_NEAR(dominantFrequency(fifth, {.start = 9600, .points = measured}),
                restartLaw(220.0, std::pow(2.0, 7.0 / 12.0), 0.025), 0.5);
}

// ---- Poly Octave ----------------------------------------------------------------------

TEST(PolyOctavePedalTest, WithEveryVoiceAtZeroItIsTheInputTimesDryBitForBit) {
    GeneratorHarness h;
    PolyOctavePedal poly(0, 0);
    for (const auto* param : {&poly.subTwo, &poly.subOne, &poly.upOne, &poly.upTwo}) setFlat(*param, 0.0);
    setFlat(poly.dry, 0.7);
    auto input = pluck(196.0, 0.8, 300, 0.3);
    const Recording r = record(h, poly.effect(input), {input}, 30 * block);
    for (std::size_t n = 0; n < r.wet.size(); ++n) ASSERT_EQ(r.wet[n], r.probes[0][n] * 0.7) << n;
}

/// The poly octave's swell gain and wet signal, Attack set, on `input`.
Recording swell(double attack, double dry, const brellin::ValidGeneratorInput& input, int samples) {
    GeneratorHarness h;
    PolyOctavePedal poly(0, 0);
    setFlat(poly.attack, attack);
    setFlat(poly.dry, dry);
    const auto wet = poly.effect(input);
    const auto gains = generatorsOf<brellin::Clip::Audio>(wet);
    EXPECT_EQ(gains.size(), 1u);
    return record(h, wet, {gains.at(0)}, samples);
}

TEST(PolyOctavePedalTest, AtAttackZeroTheSwellGainStaysNearOneWhileTheNoteSounds) {
    constexpr std::int64_t onset = 4800;
    constexpr double decay = 0.4;
    const Recording r = swell(0.0, 1.0, pluck(196.0, 0.5, onset, decay), 96'000);
    // From a millisecond after the onset until the note falls to -40 dBFS.
    const auto end = onset + static_cast<std::int64_t>(decay * std::log(0.5 / 0.01) * sampleRate);
    for (std::int64_t n = onset + 48; n < end; ++n) {
        const double gain = r.probes[0][static_cast<std::size_t>(n)];
        ASSERT_GE(gain, 0.99) << n;
        ASSERT_LE(gain, 1.0) << n;
    }
}

TEST(PolyOctavePedalTest, AtAttackOneANotesOctavesFadeInAndReachNearlyFullLevel) {
    // The first 50 ms of a pluck after the shifters have run a while: the
    // octave voices alone (Dry 0), at Attack 1 against Attack 0.
    constexpr std::int64_t onset = 9600;
    auto rms = [](const std::vector<double>& x, std::size_t from, std::size_t length) {
        double e = 0.0;
        for (std::size_t n = from; n < from + length; ++n) e += x[n] * x[n];
        return std::sqrt(e / static_cast<double>(length));
    };
    const Recording slow = swell(1.0, 0.0, pluck(196.0, 0.5, onset, 0.5), 12'000 + 2400);
    const Recording quick = swell(0.0, 0.0, pluck(196.0, 0.5, onset, 0.5), 12'000 + 2400);
    const double fadedDb = 20.0 * std::log10(rms(slow.wet, onset, 2400) / rms(quick.wet, onset, 2400));
    EXPECT_LE(fadedDb, -10.0);

    // On a steady sine the slow follower catches up: above 0.9 within 5 s.
    const Recording steady = swell(1.0, 0.0, sine(110.0), 5 * 48'000);
    const auto above = std::find_if(steady.probes[0].begin(), steady.probes[0].end(), [](double g) { return g > 0.9; });
    ASSERT_NE(above, steady.probes[0].end()) << "the gain never passed 0.9; it reached "
                                             << *std::max_element(steady.probes[0].begin(), steady.probes[0].end());
    EXPECT_GT(std::distance(steady.probes[0].begin(), above), 48'000) << "a swell, not a jump";
}

// ---- Every kind: split and allocation ------------------------------------------------------

TEST(PitchShiftingPedalTest, EachWetGraphSplitsAnywhereAndPullsWithoutAllocating) {
    for (const char* type : {"Whammy", "Harmonizer", "Poly Octave", "Bass Octaver"}) {
        SCOPED_TRACE(type);
        expectWetGraphSplitsAnywhereAndPullsWithoutAllocating(
            [type](GeneratorHarness& h) {
                std::shared_ptr<Pedal> pedal = PedalRegistry::makePedal(type);
                for (const PedalKnob& knob : pedal->effectKnobs()) knob.node->update(0.5 * (knob.range.lower + knob.range.upper));
                settleControls(h, *pedal);
                auto dry = pluck(110.0, 0.7, 100, 0.2);
                const brellin::ValidGeneratorInput wet = pedal->effect(dry);
                return std::pair{pedal, wet};
            },
            block);
    }
}

}  // namespace
}  // namespace fuzzmoor::test

// The British models: their kinds' tables; what each one adds (the Dual's
// channel, the Master's cascade, the Master volumes, the Bluesbreaker's
// tremolo, "British"'s Presence) and the harmonics and bounds of each; and
// how "British Plexi" sounds, by its numbers: harmonics, latency, what the
// cabinet, the Gain dial and the Bright switch each do to a low-level signal,
// its bounds at the corners of its controls, and a board that plays it while
// its controls move and its Cab changes.
#include "BrellinFuzzmoor/Pedals/Amps/BritishComboAmpPedal.h"

#include "BrellinFuzzmoor/Pedals/Amps/BoutiqueAmpPedal.h"

#include "BrellinFuzzmoor/Board/FeedPassThrough.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Cabinet/CabinetIRFactory.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/AudioFiles/WavFileReader.h"
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Buses/BusAllocator.h"
#include "BrellinSynth/Engine/Nodes/NodePosition.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Parameters/ParameterMember.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "tests/BrellinFuzzmoor/Pedals/Amps/AmpKindTable.h"
#include "tests/BrellinFuzzmoor/Pedals/Amps/AmpRender.h"
#include "tests/BrellinFuzzmoor/Pedals/Amps/AmpSoundChecks.h"
#include "tests/BrellinFuzzmoor/Support/BoardFixtures.h"
#include "tests/BrellinFuzzmoor/Support/BoardRig.h"
#include "tests/BrellinFuzzmoor/Support/PedalCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {

// Enters the seven British models in the catalogue, runs them through the shared amp suites by
// table, and then tests what sets single models apart. Hook tests render one stage on its own,
// while level tests render the wet graph of a fresh amp and read one frequency bin. British Plexi
// is followed further, onto boards with other pedals, through a rebuild while its controls move,
// and finally into rendered files. Two orders matter throughout: controls that choose the graph's
// shape, such as Cab, are set before the graph is built, and measurements start after the opening
// transient.
FUZZMOOR_PEDAL_ROW(British) {
    PedalRow row;
    row.type = "British";
    return row;
}

FUZZMOOR_PEDAL_ROW(BritishBluesbreaker) {
    PedalRow row;
    row.type = "British Bluesbreaker";
    return row;
}

FUZZMOOR_PEDAL_ROW(BritishDual) {
    PedalRow row;
    row.type = "British Dual";
    return row;
}

FUZZMOOR_PEDAL_ROW(BritishJTM) {
    PedalRow row;
    row.type = "British JTM";
    return row;
}

FUZZMOOR_PEDAL_ROW(BritishMaster) {
    PedalRow row;
    row.type = "British Master";
    return row;
}

FUZZMOOR_PEDAL_ROW(BritishPlexi) {
    PedalRow row;
    row.type = "British Plexi";
    return row;
}

FUZZMOOR_PEDAL_ROW(Command) {
    PedalRow row;
    row.type = "Command";
    return row;
}

namespace {

constexpr double fs = 48000.0;
constexpr std::size_t period120 = 400;  // 120 Hz at 48 kHz

// ---- Kinds and controls --------------------------------------------------------------

const AmpKindRow britishKinds[] = {
    {.name = "British",
     .summary = "British crunch — forward mids and bite, with Presence and a Master volume.",
     .toneStack = ToneStackModel::marshall,
     .signatureKnobs = {{"Presence", {0.0, 1.0}}, {"Master", {0.0, 1.0}}},
     .switches = {},
     .sliders = {},
     .powerAmpOversample = 4,
     .initial = {{"gain", 7.77}, {"bass", 0.5}, {"mid", 0.5}, {"treble", 0.6}, {"cab", 1.0}, {"sag", 0.0},
                 {"bias", 0.5}, {"biasX", 0.0}, {"presence", 0.4}, {"master", 0.22}}},
    {.name = "British Bluesbreaker",
     .summary = "British 2×12 combo — bluesbreaker crunch with tremolo, Presence, and a Bright switch.",
     .toneStack = ToneStackModel::marshall,
     .signatureKnobs = {{"Presence", {0.0, 1.0}}, {"Speed", {0.5, 12.0}}, {"Intensity", {0.0, 1.0}}},
     .switches = {{"Bright", offOn, false}, {"Tremolo", offOn, false}},
     .sliders = {},
     .powerAmpOversample = 2,
     .initial = {{"gain", 6.27}, {"bass", 0.5}, {"mid", 0.5}, {"treble", 0.6}, {"cab", 1.0}, {"sag", 0.0},
                 {"bias", 0.5}, {"biasX", 0.0}, {"presence", 0.4}, {"bright", 0.0}, {"speed", 4.0},
                 {"intensity", 0.0}, {"tremoloEnabled", 1.0}}},
    {.name = "British Dual",
     .summary = "British dual-channel master-volume — Clean/Lead switching, reverb, Presence, and Bright.",
     .toneStack = ToneStackModel::marshall,
     .signatureKnobs = {{"Presence", {0.0, 1.0}}, {"Master", {0.0, 1.0}}, {"Drive", {1.0, 11.0}}, {"Reverb", {0.0, 1.0}}},
     .switches = {{"Bright", offOn, false}, {"Channel", {{"Clean", 0.0}, {"Lead", 1.0}}, true}},
     .sliders = {},
     .powerAmpOversample = 4,
     .initial = {{"gain", 5.73}, {"bass", 0.5}, {"mid", 0.5}, {"treble", 0.6}, {"cab", 1.0}, {"sag", 0.0},
                 {"bias", 0.5}, {"biasX", 0.0}, {"presence", 0.4}, {"bright", 0.0}, {"master", 0.5},
                 {"drive", 7.11}, {"reverb", 0.2}, {"channel", 0.0}}},
    {.name = "British JTM",
     .summary = "British non-master combo — warm, lower-gain JTM crunch with Presence and Bright.",
     .toneStack = ToneStackModel::marshall,
     .signatureKnobs = {{"Presence", {0.0, 1.0}}},
     .switches = {{"Bright", offOn, false}},
     .sliders = {},
     .powerAmpOversample = 2,
     .initial = {{"gain", 5.73}, {"bass", 0.5}, {"mid", 0.5}, {"treble", 0.5}, {"cab", 1.0}, {"sag", 0.0},
                 {"bias", 0.5}, {"biasX", 0.0}, {"presence", 0.4}, {"bright", 0.0}}},
    {.name = "British Master",
     .summary = "British master-volume lead — cascaded 800-series gain with Presence, Master, and Bright.",
     .toneStack = ToneStackModel::marshall,
     .signatureKnobs = {{"Presence", {0.0, 1.0}}, {"Master", {0.0, 1.0}}},
     .switches = {{"Bright", offOn, false}},
     .sliders = {},
     .powerAmpOversample = 4,
     .initial = {{"gain", 5.73}, {"bass", 0.5}, {"mid", 0.5}, {"treble", 0.6}, {"cab", 1.0}, {"sag", 0.0},
                 {"bias", 0.5}, {"biasX", 0.0}, {"presence", 0.4}, {"bright", 0.0}, {"master", 0.5}}},
    {.name = "British Plexi",
     .summary = "British non-master stack — plexi roar with Presence and a Bright switch.",
     .toneStack = ToneStackModel::marshall,
     .signatureKnobs = {{"Presence", {0.0, 1.0}}},
     .switches = {{"Bright", offOn, false}},
     .sliders = {},
     .powerAmpOversample = 2,
     .initial = {{"gain", 6.72}, {"bass", 0.5}, {"mid", 0.5}, {"treble", 0.6}, {"cab", 1.0}, {"sag", 0.0},
                 {"bias", 0.5}, {"biasX", 0.0}, {"presence", 0.4}, {"bright", 0.0}}},
    {.name = "Command",
     .summary = "British hi-fi clean — loud, tight, high-headroom, with Presence and a Bright switch.",
     .toneStack = ToneStackModel::marshall,
     .signatureKnobs = {{"Presence", {0.0, 1.0}}},
     .switches = {{"Bright", offOn, false}},
     .sliders = {},
     .powerAmpOversample = 2,
     .initial = {{"gain", 5.08}, {"bass", 0.5}, {"mid", 0.5}, {"treble", 0.55}, {"cab", 1.0}, {"sag", 0.0},
                 {"bias", 0.5}, {"biasX", 0.0}, {"presence", 0.4}, {"bright", 0.0}}},
};

// In this table the models with a Master knob expect a power amp oversampled four times, and those
// without one expect two.
INSTANTIATE_TEST_SUITE_P(British, AmpKindTest, ::testing::ValuesIn(britishKinds), ampKindTestName);

TEST(AmpKindsTest, NoRegisteredKindIsABareBase) {
    // The bases name a model's chain; only the models are kinds.
    for (const std::string& name : PedalRegistry::builtIn().names()) {
        SCOPED_TRACE(name);
        const auto pedal = PedalRegistry::makePedal(name);
        // This has to stop the test, since the next line dereferences the pointer.
        ASSERT_NE(pedal, nullptr);
        // Through a reference to a polymorphic object typeid gives the type of the object itself.
        // Applied to the pointer it would give the declared type and the checks below would prove
        // nothing.
        const Pedal& made = *pedal;
        // typeid compares exact types, so a model derived from a base passes. A dynamic_cast would
        // match the derived models too and reject them wrongly.
        EXPECT_NE(typeid(made), typeid(AmpVoicePedal));
        EXPECT_NE(typeid(made), typeid(BritishComboAmpPedal));
        EXPECT_NE(typeid(made), typeid(BoutiqueAmpPedal));
    }
}

// ---- What each model adds --------------------------------------------------------------

// "British Plexi" has its own harmonics and bounds below, with its latency.
INSTANTIATE_TEST_SUITE_P(British, AmpSoundTest,
                         ::testing::Values("British", "British Bluesbreaker", "British Dual", "British JTM",
                                           "British Master", "Command"),
                         ampSoundTestName);

// British Dual is the one model in the table above with a Channel switch, so it is the one this
// suite can drive.
INSTANTIATE_TEST_SUITE_P(British, AmpChannelTest, ::testing::Values("British Dual"), ampSoundTestName);

// An empty master leaves the knob where the model starts. British starts at 0.22, so 0.5 + 0.22 x
// 4.5 = 1.49, while Dual and Master start at 0.5 and reach 2.75.
const AmpMasterRow britishMasters[] = {
    {.name = "British", .master = std::nullopt, .drive = 1.49},
    {.name = "British", .master = 0.0, .drive = 0.5},
    {.name = "British", .master = 1.0, .drive = 5.0},
    {.name = "British Dual", .master = std::nullopt, .drive = 2.75},
    {.name = "British Dual", .master = 1.0, .drive = 5.0},
    {.name = "British Master", .master = std::nullopt, .drive = 2.75},
    {.name = "British Master", .master = 0.0, .drive = 0.5},
    // Without a Master the family's power amp stays at its fixed drive.
    {.name = "British Plexi", .master = std::nullopt, .drive = 1.5},
};

INSTANTIATE_TEST_SUITE_P(British, AmpMasterTest, ::testing::ValuesIn(britishMasters), ampMasterTestName);

// Each row starts from a shelf of 0 dB, which is flat, and ends at the full lift: 8 dB above 4500
// Hz for Presence and 6 dB above 3500 Hz for Bright. British has no Bright switch and so appears
// with Presence alone. British Plexi's Bright has a test of its own further down with the same two
// designs.
const AmpVoicingRow britishVoicings[] = {
    {.name = "British",
     .label = "Presence",
     .from = 0.0,
     .to = 1.0,
     .fromDesign = RBJHighShelf::design(4500.0, 0.0, 0.7, fs),
     .toDesign = RBJHighShelf::design(4500.0, 8.0, 0.7, fs)},
    {.name = "British Master",
     .label = "Presence",
     .from = 0.0,
     .to = 1.0,
     .fromDesign = RBJHighShelf::design(4500.0, 0.0, 0.7, fs),
     .toDesign = RBJHighShelf::design(4500.0, 8.0, 0.7, fs)},
    {.name = "British Bluesbreaker",
     .label = "Bright",
     .from = 0.0,
     .to = 1.0,
     .fromDesign = RBJHighShelf::design(3500.0, 0.0, 0.7, fs),
     .toDesign = RBJHighShelf::design(3500.0, 6.0, 0.7, fs)},
    {.name = "British Dual",
     .label = "Bright",
     .from = 0.0,
     .to = 1.0,
     .fromDesign = RBJHighShelf::design(3500.0, 0.0, 0.7, fs),
     .toDesign = RBJHighShelf::design(3500.0, 6.0, 0.7, fs)},
    {.name = "British JTM",
     .label = "Bright",
     .from = 0.0,
     .to = 1.0,
     .fromDesign = RBJHighShelf::design(3500.0, 0.0, 0.7, fs),
     .toDesign = RBJHighShelf::design(3500.0, 6.0, 0.7, fs)},
    {.name = "British Master",
     .label = "Bright",
     .from = 0.0,
     .to = 1.0,
     .fromDesign = RBJHighShelf::design(3500.0, 0.0, 0.7, fs),
     .toDesign = RBJHighShelf::design(3500.0, 6.0, 0.7, fs)},
    {.name = "Command",
     .label = "Bright",
     .from = 0.0,
     .to = 1.0,
     .fromDesign = RBJHighShelf::design(3500.0, 0.0, 0.7, fs),
     .toDesign = RBJHighShelf::design(3500.0, 6.0, 0.7, fs)},
};

INSTANTIATE_TEST_SUITE_P(British, AmpVoicingTest, ::testing::ValuesIn(britishVoicings), ampVoicingTestName);

TEST(BritishAmpTest, EveryModelsCabinetDelaysItByOnePartitionAndNoneDoesNot) {
    // British Plexi is left out of this list because its own test below also pins the Cab value it
    // starts from.
    for (const std::string model : {"British", "British Bluesbreaker", "British Dual", "British JTM", "British Master",
                                    "Command"})
        expectACabinetsPartitionOfLatencyAndNoneWithout(model);
}

TEST(BritishComboAmpTest, BrightIsASixDecibelShelfAtThirtyFiveHundredHertzAndOffLeavesTheInputFlat) {
    // These are the six models with a Bright switch, and the numbers passed are those of their
    // Bright rows in the voicing table.
    for (const std::string model : {"British Bluesbreaker", "British Dual", "British JTM", "British Master",
                                    "British Plexi", "Command"})
        expectSwitchedInputShelf(model, "Bright", 3500.0, 6.0, 0.7);
}

TEST(BritishMasterTest, BothOfItsTriodesFollowGain) {
    // At -100 dBFS every stage is linear and each triode multiplies the level
    // by its drive: Gain 1 to 11 is 30 times per stage, 900 times through two.
    const Signal quiet = sine(1000.0, decibelsToGain(-100.0));
    // Measures the 1 kHz level that comes out at one Gain setting. A new amp for each call keeps
    // the filters' state and the controls of one measurement out of the other.
    const auto level = [&](double gain) {
        auto amp = makeAmp("British Master");
        // Stop 8 is no cabinet, so the level depends on the amp stages and not on a speaker
        // response or its delay. It is set before the graph is rendered.
        amp->cab.set(8.0);
        amp->gain.set(gain);
        const std::vector<double> wet = renderWet(*amp, quiet, 16);
        // Reading starts at sample 4800, a tenth of a second in, when the start has died away. The
        // window of 2400 samples holds exactly 50 periods of 1 kHz, so nothing leaks out of the
        // bin.
        return std::abs(binAt(wet, 4800, 2400, 1000.0));
    };
    // A factor of 900 is about 59.1 dB. If just one of the two triodes followed Gain, the
    // difference would be about 29.5 dB, far outside the tolerance.
    EXPECT_NEAR(dB(level(11.0) / level(1.0)), dB(900.0), 0.1);
}

TEST(BritishDualTest, ItsSpringTankIsAlwaysThereAndReverbZeroIsDry) {
    const Hook effects = [](AmpVoicePedal& p, const ValidGeneratorInput& in) { return p.onboardEffects(in); };
    const Hook identity = [](AmpVoicePedal&, const ValidGeneratorInput& in) { return in; };
    const Signal pulse = [](std::int64_t n) { return n == 0 ? 1.0 : 0.0; };

    // At its initial Reverb the tank answers a pulse after its 5 ms
    // pre-delay and its 50 ms loop less one sample, and not before.
    auto wet = makeAmp("British Dual");
    const std::vector<double> tail = renderHook(*wet, effects, pulse, 8);
    // The pre-delay of 0.005 s is 240 samples and the loop less one sample is 2399, so the tank
    // first sounds at sample 2639.
    constexpr std::ptrdiff_t answer = 240 + 2399;
    // The search starts at the second sample because Reverb begins at 0.2 here, not fully wet, so
    // the dry pulse itself still comes through at sample 0.
    EXPECT_TRUE(std::all_of(tail.begin() + 1, tail.begin() + answer, [](double v) { return v == 0.0; }));
    EXPECT_NE(tail[static_cast<std::size_t>(answer)], 0.0);

    auto dry = makeAmp("British Dual");
    setControl(*dry, "Reverb", 0.0);
    const Signal played = sine(196.0, 0.5);
    // The tank stays in the graph when Reverb is 0, so this exact comparison shows that the mix
    // alone removes it and leaves the dry path unrounded.
    EXPECT_EQ(renderHook(*dry, effects, played, 4), renderHook(*dry, identity, played, 4));
}

TEST(BritishBluesbreakerTest, TremoloSwingsTheGainAtSpeedOnlyWhenOnAndIntense) {
    // A steady input shows the tremolo's gain itself: 1 - swing + swing x
    // sin(2 pi Speed t), swing = Intensity x On / 2.
    struct Case {
        double speed, intensity, enabled;
    };
    // The four cases are a full swing, a half swing at another speed, the switch off at full
    // Intensity, and the switch on with no Intensity. The last two must both give a steady output.
    for (const Case c : {Case{4.0, 1.0, 1.0}, Case{2.0, 0.5, 1.0}, Case{4.0, 1.0, 0.0}, Case{4.0, 0.0, 1.0}}) {
        SCOPED_TRACE(std::to_string(c.speed) + " Hz, intensity " + std::to_string(c.intensity) + ", on " +
                     std::to_string(c.enabled));
        auto amp = makeAmp("British Bluesbreaker");
        setControl(*amp, "Speed", c.speed);
        setControl(*amp, "Intensity", c.intensity);
        setControl(*amp, "Tremolo", c.enabled);
        const std::vector<double> out = renderHook(
            *amp, [](AmpVoicePedal& p, const ValidGeneratorInput& in) { return p.onboardEffects(in); },
            [](std::int64_t) { return 0.5; }, 48);
        // For the second case this is 0.5 x 1 x 0.5 = 0.25, so the gain moves between 0.5 and 1
        // and the output between 0.25 and 0.5.
        const double swing = c.intensity * c.enabled * 0.5;
        double lowest = 1.0, highest = 0.0;
        for (std::size_t n = 0; n < out.size(); ++n) {
            // Time counts from the first rendered sample, so the check also demands that the
            // tremolo's phase starts at zero. At 2 Hz and half Intensity the output begins at
            // 0.375 and first reaches 0.5 at sample 6000.
            const double t = static_cast<double>(n) / fs;
            ASSERT_NEAR(out[n], 0.5 * (1.0 - swing + swing * std::sin(2.0 * std::numbers::pi * c.speed * t)), 1e-3)
                << n;
            lowest = std::min(lowest, out[n]);
            highest = std::max(highest, out[n]);
        }
        if (swing == 0.0) {
            // The tolerance above would let a faint ripple through. Equal extremes rule out even
            // that when the swing is zero.
            EXPECT_EQ(lowest, highest) << "unmodulated";
        }
    }
}

// ---- British Plexi by its numbers ------------------------------------------------------

TEST(BritishPlexiTest, ItsBiasedPreampMakesASecondHarmonicFromASymmetricSine) {
    expectASecondHarmonicFromASymmetricWave("British Plexi");
}

TEST(BritishPlexiTest, ItsCabinetDelaysTheWetSignalByOnePartitionAndNoneDoesNot) {
    // Its own cabinet is the first, at Cab 1.
    EXPECT_EQ(makeAmp("British Plexi")->cab.value(), 1.0);
    // The check before this one matters, since the helper speaks for the amp's own cabinet just as
    // long as the amp starts with one.
    expectACabinetsPartitionOfLatencyAndNoneWithout("British Plexi");
}

TEST(BritishPlexiTest, CabActsOnlyThroughANewGraphWhileGainActsLive) {
    const Signal signal = sine(196.0, 0.3);
    // Builds the graph once and then pulls eight blocks from it, calling back before each. A
    // control moved in the callback therefore meets a graph that already exists, and another call
    // on the same amp builds a new one from the values it holds by then.
    const auto render = [&](AmpVoicePedal& amp, const std::function<void(int)>& beforeBlock) {
        GeneratorHarness h;
        settleControls(h, amp);
        const ValidGeneratorInput wet = amp.effect(sourceOf(signal, 8));
        std::vector<double> out;
        for (int b = 0; b < 8; ++b) {
            beforeBlock(b);
            const auto pulled = h.pull(wet, GeneratorHarness::Segment{.length = 512});
            out.insert(out.end(), pulled.channel(0).begin(), pulled.channel(0).end());
        }
        return out;
    };
    auto still = makeAmp("British Plexi");
    const std::vector<double> untouched = render(*still, [](int) {});

    auto moved = makeAmp("British Plexi");
    // Cab changes before the fourth block, yet the whole render must equal the untouched one bit
    // for bit, because the running graph keeps the cabinet it was built with.
    EXPECT_EQ(render(*moved, [&](int b) { if (b == 3) moved->cab.set(8.0); }), untouched);
    // This relies on the line above having left Cab at 8 on the same amp. Nothing moves during
    // this render, so the difference can come just from the new graph.
    EXPECT_NE(render(*moved, [](int) {}), untouched) << "a new graph has no cabinet";

    auto turned = makeAmp("British Plexi");
    // Gain turns at the same block as Cab did, but this time the running graph has to follow.
    const std::vector<double> live = render(*turned, [&](int b) { if (b == 3) turned->gain.set(11.0); });
    const auto split = static_cast<std::ptrdiff_t>(3 * 512);
    // The first three blocks, 1536 samples, were pulled before the dial moved and must match
    // exactly. The next line needs a difference somewhere after them.
    EXPECT_TRUE(std::equal(untouched.begin(), untouched.begin() + split, live.begin()));
    EXPECT_FALSE(std::equal(untouched.begin() + split, untouched.end(), live.begin() + split));
}

TEST(BritishPlexiTest, GainElevenIsThirtyTimesGainOneOnAQuietSine) {
    // The input is quiet enough for the triodes to act almost as plain multipliers. The
    // measurement fails as a ratio if they saturate, and the wider 0.3 dB tolerance leaves room
    // for what curvature remains at this level.
    const Signal quiet = sine(1000.0, decibelsToGain(-60.0));
    const auto level = [&](double gain) {
        auto plexi = makeAmp("British Plexi");
        plexi->cab.set(8.0);
        plexi->gain.set(gain);
        const std::vector<double> wet = renderWet(*plexi, quiet, 16);
        return std::abs(binAt(wet, 4800, 2400, 1000.0));
    };
    // 29.54 dB is a factor of 30, one stage's full Gain range. British Master, where two stages
    // follow the dial, gives twice as many decibels.
    EXPECT_NEAR(dB(level(11.0) / level(1.0)), 29.54, 0.3);
}

TEST(BritishPlexiTest, BrightAddsItsShelfAndNothingElse) {
    // The helper is given the designs for off and on, so what Bright changes is compared with the
    // ratio of the two and the rest of the amp's response cancels out.
    expectVoicingRatio("British Plexi", "Bright", 0.0, 1.0, RBJHighShelf::design(3500.0, 0.0, 0.7, fs),
                       RBJHighShelf::design(3500.0, 6.0, 0.7, fs));
}

TEST(BritishPlexiTest, ALoudInputStaysWithinFullScaleAtTheDefaultsAndAtEveryCorner) {
    expectBoundedAtEveryCorner("British Plexi", {.cabinet = 1.0});
}

// ---- On a board ---------------------------------------------------------------------------

/// The steady level of each tone on the amp's own output bus, Cab at `cab`,
/// on a board at `sampleRate`.
std::vector<double> cabinetLevels(double sampleRate, double cab, const std::vector<double>& tones) {
    BoardRig rig([sampleRate](SynthesisEngineConfig& config) { config.sampleRate = sampleRate; });
    auto plexi = makeAmp("British Plexi");
    // Gain 1 is a drive of one, and with each tone at -50 dBFS the stages stay close to linear.
    // Otherwise the tones would mix and put products into each other's bins.
    plexi->gain.set(1.0);
    // Cab is set before the pedal joins the board, because the cabinet is chosen when the graph is
    // built.
    plexi->cab.set(cab);
    rig.board().add(plexi);
    EXPECT_EQ(plexi->sampleRate(), sampleRate) << "the board sets the pedal's rate";
    rig.setInput(sines(tones, decibelsToGain(-50.0), sampleRate));
    const auto heard = rig.render(32, {plexi->outputBus()});
    // A tenth of a second holds a whole number of periods for any multiple of 10 Hz, such as 11
    // for 110 Hz, at either rate: 4800 samples at 48 kHz and 4410 at 44.1 kHz. New tones have to
    // keep to that grid.
    const auto window = static_cast<std::size_t>(sampleRate / 10.0);  // whole periods of every 10 Hz tone
    std::vector<double> levels;
    // The window starts at sample 8192, which leaves the start-up and the cabinet's delay behind
    // before the level is read.
    for (double f : tones) levels.push_back(std::abs(binAt(heard[0], 8192, window, f, sampleRate)));
    return levels;
}

TEST(BritishPlexiTest, ACabinetShapesTheAmpByItsResponseMadeAtTheEnginesRate) {
    const std::vector<double> tones = {110, 370, 1130, 3170, 7930};
    // Two rates are tried because a response made for one and played at the other would shift in
    // frequency, and the tones would then miss their expected levels.
    for (const double rate : {48000.0, 44100.0}) {
        // The same board without a cabinet is the reference. Dividing by its levels cancels the
        // preamp, tone stack and power amp and leaves the cabinet alone.
        const std::vector<double> direct = cabinetLevels(rate, 8.0, tones);
        for (const CabinetVoice voice : {CabinetVoice::britishStack, CabinetVoice::brightCombo}) {
            SCOPED_TRACE(std::string(voice.displayName()) + " at " + std::to_string(rate));
            // A voice's index is also its Cab value, so the enum can be turned straight into the
            // knob's number.
            const std::vector<double> shaped = cabinetLevels(rate, static_cast<double>(voice.index()), tones);
            const auto ir = CabinetIRFactory::makeIR(voice, MicVoice::off, rate, CabinetIRFactory::defaultFrames);
            std::vector<double> response(CabinetIRFactory::defaultFrames);
            for (std::int64_t i = 0; i < CabinetIRFactory::defaultFrames; ++i)
                response[static_cast<std::size_t>(i)] = (*ir)(i, 0);
            for (std::size_t t = 0; t < tones.size(); ++t) {
                SCOPED_TRACE(tones[t]);
                // Taken over the full length of the impulse response, the bin's magnitude is the
                // cabinet's gain at that tone. The tone need not fit the window here, because the
                // response is finite and is summed whole.
                const double expected = std::abs(binAt(response, 0, response.size(), tones[t], rate));
                EXPECT_NEAR(dB(shaped[t] / direct[t]), dB(expected), 0.2);
            }
        }
    }
}

TEST(BritishPlexiTest, ABoardPlaysItWhileEveryControlMovesAndACabChangeRebuildsItWithoutAllocating) {
    BoardRig rig;
    auto overdrive = PedalRegistry::makePedal("Overdrive");
    auto plexi = makeAmp("British Plexi");
    auto cabinet = PedalRegistry::makePedal("Cabinet");
    // The board starts with no cabinet in the amp, so that the later change to 3 adds one and
    // alters the shape of the graph as well as its contents.
    plexi->cab.set(8.0);
    setControl(*cabinet, "Mic", 1.0);    // Dynamic
    setControl(*cabinet, "Mic B", 2.0);  // Ribbon
    // Adds the same three pedal objects each time it runs. The rebuild uses it again, so the
    // pedals keep their control values and the nodes collected below stay the right ones.
    const auto build = [&](PedalBoard& board) {
        board.add(overdrive);
        board.add(plexi);
        board.add(cabinet);
    };
    build(rig.board());
    rig.setInput([](std::int64_t n) {
        // A pluck lasts 24000 samples, exactly 55 periods of 110 Hz, so each new one starts where
        // the sine crosses zero. By then the envelope has fallen to about 0.05 of its start.
        const double t = static_cast<double>(n % 24000) / fs;  // a pluck every half second
        return 0.8 * std::exp(-6.0 * t) * std::sin(2.0 * std::numbers::pi * 110.0 * t);
    });

    // Every live knob, slider and switch of the three moves, one a block,
    // through its range.
    std::vector<std::shared_ptr<UIParamNode>> live;
    // Runs parallel to the list of nodes: entry k is the range of node k. The two must be filled
    // together, as each push in the loop does.
    std::vector<PedalRange> ranges;
    for (const Pedal* pedal : {overdrive.get(), static_cast<Pedal*>(plexi.get()), cabinet.get()}) {
        for (const auto& knob : pedal->effectKnobs()) live.push_back(knob.node), ranges.push_back(knob.range);
        for (const auto& slider : pedal->effectSliders()) live.push_back(slider.node), ranges.push_back(slider.range);
        for (const auto& knob : pedal->advancedKnobs()) live.push_back(knob.node), ranges.push_back(knob.range);
        // Switches that rebuild on change are passed over, because moving one has no effect on a
        // running graph. The others sweep from their first option's value to their last and also
        // take values in between.
        for (const auto& control : pedal->effectSwitches())
            if (!control.rebuildsOnChange)
                live.push_back(control.node),
                    ranges.push_back({control.options.front().value, control.options.back().value});
    }
    // Moves one control a block in turn, so a full round takes as many blocks as there are
    // controls. The sine keeps the position between 0 and 1: block 0 puts the first control at the
    // middle of its range, and later blocks reach other places since 0.37 radians doesn't divide
    // the circle evenly.
    const auto move = [&](int b) {
        const std::size_t k = static_cast<std::size_t>(b) % live.size();
        const double position = 0.5 + 0.5 * std::sin(0.37 * b);
        live[k]->update(ranges[k].lower + position * (ranges[k].upper - ranges[k].lower));
    };

    auto heard = rig.renderGuarded(500, {0}, move);
    // The values are read before Cab moves so that the change can be seen. The assertion two lines
    // on must hold first, or the rebuild below would not be one that Cab called for.
    const std::vector<double> before = plexi->rebuildTopologyValues();
    plexi->cab.set(3.0);
    ASSERT_NE(plexi->rebuildTopologyValues(), before);
    // The rebuild comes after the new Cab value is set, since the new graph takes its cabinet from
    // the value it finds.
    rig.rebuild(build);
    const auto after = rig.renderGuarded(500, {0}, move);
    // Both renders are joined so that the bound and the finiteness check cover the sound before
    // and after the rebuild as one run.
    heard[0].insert(heard[0].end(), after[0].begin(), after[0].end());

    double loudest = 0.0, lastSecond = 0.0;
    for (std::size_t i = 0; i < heard[0].size(); ++i) {
        const double v = heard[0][i];
        // This must come before the maxima, because std::max keeps the old value when it is
        // compared with a NaN and would hide it.
        ASSERT_TRUE(std::isfinite(v)) << i;
        loudest = std::max(loudest, std::abs(v));
        // The sum stands on the left because the size is unsigned, and subtracting 48000 from a
        // shorter buffer would wrap round. The last second lies in the render made after the
        // rebuild.
        if (i + 48000 >= heard[0].size()) lastSecond = std::max(lastSecond, std::abs(v));
    }
    EXPECT_LE(loudest, 1.0 + 1e-6);
    EXPECT_GT(lastSecond, 0.01) << "the rebuilt board sounds";
}

// ---- End to end ----------------------------------------------------------------------------

/// The seed board's road: "Overdrive", then "British Plexi" straight out, then
/// "Cabinet" with a dynamic and a ribbon microphone, each made by its name.
void buildRoad(PedalBoard& board) {
    // New pedals are made on each call, so the offline and the live board share no state.
    board.add(PedalRegistry::makePedal("Overdrive"));
    auto plexi = PedalRegistry::makePedal("British Plexi");
    // Cab is set before the pedal is added, so the board never builds the amp with its own
    // cabinet. The separate Cabinet pedal after it is then the one speaker in the road.
    setControl(*plexi, "Cab", 8.0);
    board.add(plexi);
    auto cabinet = PedalRegistry::makePedal("Cabinet");
    setControl(*cabinet, "Mic", 1.0);
    setControl(*cabinet, "Mic B", 2.0);
    board.add(cabinet);
}

TEST(BritishPlexiTest, TheRoadBoardRendersThePluckedStringOfflineAndTheTestLoopLive) {
    constexpr std::int64_t frames = 72'100;  // not a whole number of blocks
    // The folder outlives each file and reader below, which all work inside it.
    TempFolder folder;
    const std::filesystem::path plucks = renderPluckedString(folder, {.frames = frames, .chain = {}});
    const std::filesystem::path road = folder / "road.wav";
    // No length is given here, and the check below still expects the same number of frames as the
    // input file, so the odd tail has to survive the render.
    renderBoardOffline({.input = plucks, .output = road, .build = buildRoad, .frames = std::nullopt});

    std::vector<float> samples;
    // The reader asserts inside a helper, which on its own would return just from the helper. This
    // wrapper stops the test too, before the samples are used.
    ASSERT_NO_FATAL_FAILURE(readRenderedFloatFile(road, frames, samples));
    {
        SCOPED_TRACE("from the file");
        // The signal is looked for on the first channel of the two, where the amp's and the
        // Cabinet's output are expected.
        expectPlucksEachThird(samples, 2, {.heardChannels = {0}, .peak = 1.0f});
    }

    // The test loop itself as the board's source.
    std::shared_ptr<PedalBoard> board;
    // The board is held by a variable outside the callback. Were it a local of the callback, the
    // last reference would go when the callback returned, before the loop had been rendered.
    const std::filesystem::path live = renderPluckedString(
        folder, {.frames = frames,
                 .fileName = "road-live.wav",
                 .chain = [&](const std::shared_ptr<SynthesisEngine>& engine, int loopBus) {
                     board = std::make_shared<PedalBoard>(engine, nullptr);
                     auto feed = std::make_shared<FeedPassThrough>(FeedPassThrough::Parameters{
                         .inputBusIndex = loopBus, .outputBusIndex = static_cast<int>(board->headBus().index)});
                     // The feed copies the loop's bus onto the board's head bus, so it has to be
                     // in the engine before the board is told about it and before the pedals that
                     // listen to it are added.
                     engine->add(feed, NodePosition::tail(engine->mainGroup()));
                     board->setHeadInputNode(feed);
                     buildRoad(*board);
                     // The bus returned is the one the recording takes, so the file holds the
                     // board's output and not the bare loop.
                     return static_cast<int>(board->outputBus().index);
                 }});
    WavFileReader liveReader(live);
    // The frame count is asserted before that many frames are read. Since 72100 is not a multiple
    // of the block size, a render rounded to whole blocks would fail here.
    ASSERT_EQ(liveReader.frameCount(), frames);
    SCOPED_TRACE("from the test loop");
    expectPlucksEachThird(liveReader.read(frames), liveReader.channels(), {.heardChannels = {0}, .peak = 1.0f});
}

}  // namespace
}  // namespace fuzzmoor::test

// The Fullerton models: their kinds' tables and the older kind name, their
// fixed power-amp drives, the Bright shelves, the spring and the tremolo the
// "Vibrato" switch gates, Fullerton Drive's channels, and the whole chain's
// harmonics and bounds, by their numbers.
#include "BrellinFuzzmoor/Pedals/Amps/FullertonReverbAmpPedal.h"

#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "BrellinSynth/Generators/Filters/TriodeStage.h"
#include "tests/BrellinFuzzmoor/Pedals/Amps/AmpKindTable.h"
#include "tests/BrellinFuzzmoor/Pedals/Amps/AmpRender.h"
#include "tests/BrellinFuzzmoor/Pedals/Amps/AmpSoundChecks.h"
#include "tests/BrellinFuzzmoor/Support/PedalCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {

// As with the other pedal rows, only the type is set and the remaining fields keep their defaults.
// These names have to match the ones in fullertonKinds and fullertonModels.
FUZZMOOR_PEDAL_ROW(FullertonReverb) {
    PedalRow row;
    row.type = "Fullerton Reverb";
    return row;
}

FUZZMOOR_PEDAL_ROW(FullertonDeluxe) {
    PedalRow row;
    row.type = "Fullerton Deluxe";
    return row;
}

// The row carries the current name. The older one, "Fullerton Princeton", has no row here and is
// checked through the registry below.
FUZZMOOR_PEDAL_ROW(FullertonIvyLeague) {
    PedalRow row;
    row.type = "Fullerton Ivy League";
    return row;
}

FUZZMOOR_PEDAL_ROW(FullertonDrive) {
    PedalRow row;
    row.type = "Fullerton Drive";
    return row;
}

namespace {

// Used by the whole-chain loops at the end, apart from the kinds table, so a new model needs an
// entry in both.
const std::vector<std::string> fullertonModels = {"Fullerton Reverb", "Fullerton Deluxe", "Fullerton Ivy League",
                                                  "Fullerton Drive"};

// ---- Kinds and controls --------------------------------------------------------------

/// The shared stage's live parameters with a model's values, then its own.
std::vector<std::pair<std::string, double>> initialValues(double gain, double bass, double treble, double cab,
                                                          std::vector<std::pair<std::string, double>> own) {
    // The eight shared values come first and the model's own after them, which makes fourteen
    // entries for the three reverb models and twelve for Fullerton Drive.
    std::vector<std::pair<std::string, double>> values = {{"gain", gain}, {"bass", bass},   {"mid", 0.5},
                                                          {"treble", treble}, {"cab", cab}, {"sag", 0.0},
                                                          {"bias", 0.5},  {"biasX", 0.0}};
    values.insert(values.end(), own.begin(), own.end());
    return values;
}

// Shared by the Reverb, Deluxe and Ivy League rows. These three vectors must stay above
// fullertonKinds: objects in one file that are built at start-up are built in the order of their
// definitions, and the rows would otherwise read vectors that do not exist yet.
const std::vector<KnobRow> reverbFamilyKnobs = {{"Reverb", {0.0, 1.0}}, {"Speed", {0.5, 12.0}}, {"Intensity", {0.0, 1.0}}};
const std::vector<SwitchRow> reverbFamilySwitches = {
    {"Bright", offOn, false}, {"Reverb FX", offOn, false}, {"Vibrato", offOn, false}};
// At these values the spring is already audible, since reverb starts at 0.25 and is enabled, while
// the tremolo is enabled but still, since its intensity is 0.
const std::vector<std::pair<std::string, double>> reverbFamilyOwn = {
    {"reverb", 0.25}, {"speed", 4.0}, {"intensity", 0.0}, {"bright", 0.0}, {"reverbEnabled", 1.0}, {"vibratoEnabled", 1.0}};

// Fullerton Drive shares only Reverb and Bright with the others: it has no Speed, Intensity,
// Reverb FX or Vibrato, so a test that sets those controls has to leave it out. Its Channel is the
// one switch here whose last field is true, and the channel test below shows that it takes effect
// only through a new graph.
const AmpKindRow fullertonKinds[] = {
    {.name = "Fullerton Reverb",
     .summary = "American blackface clean — spring reverb, tremolo, and a Bright switch.",
     .toneStack = ToneStackModel::fender,
     .signatureKnobs = reverbFamilyKnobs,
     .switches = reverbFamilySwitches,
     .sliders = {},
     .powerAmpOversample = 2,
     .initial = initialValues(5.08, 0.5, 0.6, 0.0, reverbFamilyOwn)},
    {.name = "Fullerton Deluxe",
     .summary = "American combo — earlier-breakup blackface tone with reverb, tremolo, and Bright.",
     .toneStack = ToneStackModel::fender,
     .signatureKnobs = reverbFamilyKnobs,
     .switches = reverbFamilySwitches,
     .sliders = {},
     .powerAmpOversample = 4,
     .initial = initialValues(5.42, 0.45, 0.6, 0.0, reverbFamilyOwn)},
    {.name = "Fullerton Ivy League",
     .summary = "American 1×10 combo — small, dark, early-breakup blackface with reverb, tremolo, and Bright.",
     .toneStack = ToneStackModel::fender,
     .signatureKnobs = reverbFamilyKnobs,
     .switches = reverbFamilySwitches,
     .sliders = {},
     .powerAmpOversample = 4,
     .initial = initialValues(5.73, 0.4, 0.55, 2.0, reverbFamilyOwn)},
    {.name = "Fullerton Drive",
     .summary = "American two-channel combo — blackface clean plus an overdrive channel, with reverb and Bright.",
     .toneStack = ToneStackModel::fender,
     .signatureKnobs = {{"Reverb", {0.0, 1.0}}, {"Drive", {1.0, 11.0}}},
     .switches = {{"Bright", offOn, false}, {"Channel", {{"Clean", 0.0}, {"Drive", 1.0}}, true}},
     .sliders = {},
     .powerAmpOversample = 2,
     .initial = initialValues(5.08, 0.5, 0.6, 0.0, {{"reverb", 0.25}, {"drive", 7.11}, {"bright", 0.0}, {"channel", 0.0}})},
};

INSTANTIATE_TEST_SUITE_P(Fullerton, AmpKindTest, ::testing::ValuesIn(fullertonKinds), ampKindTestName);

TEST(FullertonAmpTest, TheOlderKindNameMakesTheIvyLeague) {
    // The older name still makes a pedal, but the pedal reports the new display name, while its
    // class keeps the older word. All three parts are pinned, so renaming one of them shows up
    // here.
    const auto pedal = PedalRegistry::makePedal("Fullerton Princeton");
    // Stops the test on null, because the next line dereferences the pedal.
    ASSERT_NE(pedal, nullptr);
    EXPECT_EQ(pedal->displayName(), "Fullerton Ivy League");
    EXPECT_NE(dynamic_cast<FullertonPrincetonAmpPedal*>(pedal.get()), nullptr);
}

// ---- The power amp ---------------------------------------------------------------------

TEST(FullertonAmpTest, EachModelDrivesItsPowerAmpWithItsOwnFixedValue) {
    const struct {
        const char* model;
        // As with the oversampling in the kinds table, the models split in two: those driven at
        // 1.5 run at 2x, and the hotter 2.2 and 2.6 run at 4x.
        double drive;
    } rows[] = {{"Fullerton Reverb", 1.5}, {"Fullerton Deluxe", 2.2}, {"Fullerton Ivy League", 2.6}, {"Fullerton Drive", 1.5}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.model);
        auto amp = makeAmp(row.model);
        const ValidGeneratorInput drive = amp->powerAmpDriveInput();
        // A real kind means the drive is a constant that no control can move, and the value has to
        // match exactly.
        EXPECT_EQ(drive.kind(), ValidGeneratorInput::Kind::real);
        EXPECT_EQ(drive.constantValue(), row.drive);
    }
}

// ---- Voicing ------------------------------------------------------------------------------

TEST(FullertonAmpTest, BrightIsASixDecibelShelfOfTheModelsCornerAndSlopeAndOffLeavesTheInputFlat) {
    // The reverb models tested here share a 2500 Hz corner with slope 0.8, while Fullerton Drive's
    // shelf starts higher, at 3200 Hz, and is steeper, with slope 1.0.
    expectSwitchedInputShelf("Fullerton Reverb", "Bright", 2500.0, 6.0, 0.8);
    expectSwitchedInputShelf("Fullerton Ivy League", "Bright", 2500.0, 6.0, 0.8);
    expectSwitchedInputShelf("Fullerton Drive", "Bright", 3200.0, 6.0, 1.0);
}

TEST(FullertonAmpTest, BrightChangesTheWholeAmpByItsCookbookShelf) {
    // The 0 dB design is a flat filter and stands for Bright off, so the expected change between
    // the two settings is the 6 dB shelf itself.
    expectVoicingRatio("Fullerton Reverb", "Bright", 0.0, 1.0, RBJHighShelf::design(2500.0, 0.0, 0.8, 48000.0),
                       RBJHighShelf::design(2500.0, 6.0, 0.8, 48000.0));
    expectVoicingRatio("Fullerton Drive", "Bright", 0.0, 1.0, RBJHighShelf::design(3200.0, 0.0, 1.0, 48000.0),
                       RBJHighShelf::design(3200.0, 6.0, 1.0, 48000.0));
}

// ---- Spring and tremolo ----------------------------------------------------------------------

/// A tenth of a second of 440 Hz, then silence.
const Signal burst = [](std::int64_t n) {
    // The 4800 samples hold exactly 44 cycles of 440 Hz, so the burst ends at a zero crossing and
    // adds no click of its own to the tail.
    return n < 4800 ? 0.3 * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(n) / 48000.0) : 0.0;
};

// Renders the onboardEffects hook alone on a fresh amp, with the burst as its input, so the preamp
// and power amp cannot add to what is heard after it stops. Controls that are not listed keep the
// model's initial values, such as reverb at 0.25.
std::vector<double> onboard(const std::string& model, const std::vector<std::pair<std::string, double>>& controls,
                            int blocks = 40) {
    auto amp = makeAmp(model);
    for (const auto& [label, value] : controls) setControl(*amp, label, value);
    return renderHook(
        *amp, [](AmpVoicePedal& p, const ValidGeneratorInput& x) { return p.onboardEffects(x); }, burst, blocks);
}

// Sample 4800 is the first silent one of the burst, so any level from there on was made by the
// effects. An output of 4800 samples or fewer would return 0 and look dry, so a render has to
// outlast the burst.
double peakAfterTheBurst(const std::vector<double>& out) {
    double peak = 0.0;
    for (std::size_t n = 4800; n < out.size(); ++n) peak = std::max(peak, std::abs(out[n]));
    return peak;
}

TEST(FullertonAmpTest, TheSpringRingsOnOnlyWithReverbUpAndReverbFxOn) {
    const struct {
        const char* model;
        // For the Fullerton Drive rows the enabled value appears only in the trace, because that
        // model has no Reverb FX switch.
        double reverb, enabled;
        bool rings;
    } rows[] = {
        {"Fullerton Reverb", 0.5, 1.0, true},  {"Fullerton Reverb", 0.0, 1.0, false},
        {"Fullerton Reverb", 1.0, 0.0, false}, {"Fullerton Deluxe", 0.25, 1.0, true},
        {"Fullerton Drive", 0.5, 1.0, true},   {"Fullerton Drive", 0.0, 1.0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.model) + " reverb " + std::to_string(row.reverb) + " fx " +
                     std::to_string(row.enabled));
        std::vector<std::pair<std::string, double>> controls = {{"Reverb", row.reverb}};
        // Fullerton Drive has no control with this label, so it is set only on the other models.
        if (std::string(row.model) != "Fullerton Drive") controls.emplace_back("Reverb FX", row.enabled);
        const std::vector<double> out = onboard(row.model, controls);
        // A ringing spring only has to pass a small threshold, but a dry one has to give exact
        // zeros: even a very quiet leftover tail fails the row.
        if (row.rings)
            EXPECT_GT(peakAfterTheBurst(out), 1e-3);
        else
            EXPECT_EQ(peakAfterTheBurst(out), 0.0) << "dry: nothing after the input stops";
    }
}

TEST(FullertonAmpTest, ReverbFxOffSoundsBitForBitAsReverbZero) {
    // Through the whole chain, at a tremolo that moves.
    for (const std::string model : {"Fullerton Reverb", "Fullerton Ivy League"}) {
        SCOPED_TRACE(model);
        // Builds a fresh amp for each render, so no spring tail or tremolo phase carries over from
        // one setting to the next.
        const auto render = [&](double reverb, double enabled) {
            auto amp = makeAmp(model);
            setControl(*amp, "Reverb", reverb);
            setControl(*amp, "Reverb FX", enabled);
            // Intensity starts at 0, which would hold the tremolo still. Raising it shows that
            // switching the reverb off leaves the moving tremolo untouched as well.
            setControl(*amp, "Intensity", 0.6);
            return renderWet(*amp, burst, 24);
        };
        // The knob is at full with the switch off, so the result can match the reverb-zero render
        // only if the switch removes the spring entirely.
        const std::vector<double> off = render(1.0, 0.0);
        EXPECT_EQ(off, render(0.0, 1.0));
        // Guards the comparison above: if the spring were never audible, the two dry renders would
        // agree without proving anything.
        EXPECT_NE(off, render(1.0, 1.0));
    }
}

TEST(FullertonAmpTest, VibratoGatesATremoloThatSwingsTheGainAtSpeed) {
    // Reverb 0: the spring is dry and the gain is the tremolo's alone.
    const struct {
        const char* model;
        double speed, intensity, enabled;
        // The lowest gain is 1 - intensity with Vibrato on and 1 with it off, so intensity 0.5
        // gives 0.5.
        double lowest;
    } rows[] = {
        {"Fullerton Reverb", 4.0, 1.0, 1.0, 0.0}, {"Fullerton Reverb", 6.0, 0.5, 1.0, 0.5},
        {"Fullerton Reverb", 4.0, 1.0, 0.0, 1.0}, {"Fullerton Reverb", 4.0, 0.0, 1.0, 1.0},
        {"Fullerton Deluxe", 5.0, 1.0, 1.0, 0.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.model) + " speed " + std::to_string(row.speed) + " intensity " +
                     std::to_string(row.intensity) + " vibrato " + std::to_string(row.enabled));
        // Reverb has to be set to 0 explicitly, because the models start at 0.25 and the spring's
        // output would then be mixed into the measured gain.
        const std::vector<double> gain = tremoloGain(
            row.model,
            {{"Reverb", 0.0}, {"Speed", row.speed}, {"Intensity", row.intensity}, {"Vibrato", row.enabled}}, 94);
        expectTremoloSwing(gain, row.speed, row.intensity, row.lowest);
    }
}

TEST(FullertonAmpTest, TheTremoloActsOnTheSpringsOutputTailIncluded) {
    // With the tremolo after the spring, each sample of the ringing tail is
    // the unmodulated one times the tremolo's gain at that sample.
    const std::vector<std::pair<std::string, double>> spring = {{"Reverb", 0.6}, {"Speed", 4.0}, {"Intensity", 1.0}};
    // Copies the shared settings on each call and adds its own Vibrato value, so the two renders
    // differ in that switch alone.
    auto with = [&](double vibrato) {
        auto controls = spring;
        controls.emplace_back("Vibrato", vibrato);
        return onboard("Fullerton Reverb", controls);
    };
    // With Vibrato off the tremolo's gain is one throughout, so steady is the plain spring output
    // that swung is compared with.
    const std::vector<double> steady = with(0.0), swung = with(1.0);
    // The 40 blocks match the default length of onboard, so sample n of the gain belongs to sample
    // n of both renders. Reverb is 0 here so that only the tremolo is captured.
    const std::vector<double> gain = tremoloGain(
        "Fullerton Reverb", {{"Reverb", 0.0}, {"Speed", 4.0}, {"Intensity", 1.0}, {"Vibrato", 1.0}}, 40);
    // A silent tail would pass the product check trivially, as zero times any gain is zero.
    ASSERT_GT(peakAfterTheBurst(steady), 1e-3) << "the spring rings";
    ASSERT_EQ(swung.size(), gain.size());
    // Were the tremolo ahead of the spring, the tail would be made of echoes scaled by the gain of
    // earlier moments and would not follow the gain at sample n.
    for (std::size_t n = 0; n < swung.size(); ++n) ASSERT_NEAR(swung[n], steady[n] * gain[n], 1e-12) << n;
}

// ---- Fullerton Drive's channels ---------------------------------------------------------------

TEST(FullertonDriveTest, CleanKeepsOneTriodeAndIgnoresDriveWhileDriveCascadesASecondBiasedOneQuarter) {
    const Signal signal = sine(220.0, 0.2);
    // This call goes through the model's own override of preampStage, unlike oneTriode below.
    const Hook preamp = [](AmpVoicePedal& p, const ValidGeneratorInput& x) { return p.preampStage(x); };
    // The channel is set before the hook builds its graph, because a graph keeps the channel it
    // was built with.
    const auto render = [&](double channel, double drive, const Hook& hook) {
        auto amp = makeAmp("Fullerton Drive");
        setControl(*amp, "Channel", channel);
        setControl(*amp, "Drive", drive);
        return renderHook(*amp, hook, signal, 8);
    };
    // Naming the base class in the call skips the virtual override, so this is the shared preamp
    // stage without any channel logic.
    const Hook oneTriode = [](AmpVoicePedal& p, const ValidGeneratorInput& x) { return p.AmpVoicePedal::preampStage(x); };
    // Rebuilds the Drive channel by hand: the shared stage feeds a second triode whose drive comes
    // from the Drive knob through the amp's own taper. The bias and oversampling here must follow
    // any change to the pedal's second stage.
    const Hook twoTriodes = [](AmpVoicePedal& p, const ValidGeneratorInput& x) {
        return ValidGeneratorInput(std::make_shared<TriodeStage>(TriodeStage::Parameters{
            .input = p.AmpVoicePedal::preampStage(x),
            .drive = p.taperedDrive(controlNode(p, "Drive")),
            .bias = 0.25,
            .oversample = 4,
        }));
    };

    const std::vector<double> clean = render(0.0, 1.0, preamp);
    // Moving Drive across its whole range leaves the clean channel the same to the last bit, and
    // the next check shows that this channel is just the shared stage.
    EXPECT_EQ(clean, render(0.0, 11.0, preamp));
    EXPECT_EQ(clean, render(0.0, 11.0, oneTriode));

    // Covers both ends of the Drive knob and its initial value, 7.11.
    for (const double drive : {1.0, 7.11, 11.0}) {
        SCOPED_TRACE(drive);
        const std::vector<double> driven = render(1.0, drive, preamp);
        const std::vector<double> reference = render(1.0, drive, twoTriodes);
        ASSERT_EQ(driven.size(), reference.size());
        for (std::size_t n = 0; n < driven.size(); ++n) ASSERT_NEAR(driven[n], reference[n], 1e-12) << n;
    }
    // The reference reads the same knob, so this separate check makes sure that Drive is heard at
    // all.
    EXPECT_NE(render(1.0, 1.0, preamp), render(1.0, 11.0, preamp));
}

TEST(FullertonDriveTest, ChannelActsOnlyThroughANewGraph) {
    const Signal signal = sine(196.0, 0.3);
    // Renders eight blocks and switches to the Drive channel just before block flipAt. A value of
    // -1 matches no block, so the channel stays as it was.
    const auto render = [&](AmpVoicePedal& amp, int flipAt) {
        GeneratorHarness h;
        settleControls(h, amp);
        // The graph is built once, before the loop, and every block is pulled from it. That is
        // what lets the test tell a change to the control from a change to the graph.
        const ValidGeneratorInput wet = amp.effect(sourceOf(signal, 8));
        std::vector<double> out;
        for (int b = 0; b < 8; ++b) {
            // With flipAt 3 the switch moves at sample 1536, after three blocks of 512, and the
            // remaining five blocks would show any effect on the running graph.
            if (b == flipAt) setControl(amp, "Channel", 1.0);
            const auto pulled = h.pull(wet, GeneratorHarness::Segment{.length = 512});
            out.insert(out.end(), pulled.channel(0).begin(), pulled.channel(0).end());
        }
        return out;
    };
    auto still = makeAmp("Fullerton Drive");
    const std::vector<double> clean = render(*still, -1);
    auto flipped = makeAmp("Fullerton Drive");
    // Has to be read before the render, which leaves the amp with Channel at 1.
    const std::vector<double> before = flipped->rebuildTopologyValues();
    // These three checks depend on their order. The running graph ignores the flip and matches the
    // clean render, then the topology values show that a rebuild is due, and the last render
    // builds a new graph on the same amp, with Channel still at 1, and so sounds different.
    EXPECT_EQ(render(*flipped, 3), clean);
    EXPECT_NE(flipped->rebuildTopologyValues(), before) << "the board is asked to rebuild";
    EXPECT_NE(render(*flipped, -1), clean) << "the new graph drives";
}

// ---- The whole chain --------------------------------------------------------------------

TEST(FullertonAmpTest, EveryModelMakesASecondHarmonicFromASymmetricWave) {
    // Fullerton Drive starts with Channel at 0, so its second harmonic at the initial settings has
    // to come without the second triode.
    for (const std::string& model : fullertonModels) expectASecondHarmonicFromASymmetricWave(model);
}

TEST(FullertonAmpTest, EveryModelsCabinetDelaysItByOnePartitionAndNoneDoesNot) {
    for (const std::string& model : fullertonModels) expectACabinetsPartitionOfLatencyAndNoneWithout(model);
}

TEST(FullertonAmpTest, EveryModelStaysWithinFullScaleAtItsDefaultsAndAtEveryCorner) {
    // The corners reach far beyond the initial settings, for example Fullerton Drive's Drive knob
    // at 11 instead of 7.11.
    for (const std::string& model : fullertonModels) expectBoundedAtEveryCorner(model);
}

}  // namespace
}  // namespace fuzzmoor::test

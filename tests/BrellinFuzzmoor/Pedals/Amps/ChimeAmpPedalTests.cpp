// The chime models: their kinds' tables, their fixed power-amp drives, the
// Cut low-pass, Chime Top Boost's Brilliant shelf and tremolo, and the whole
// chain's harmonics and bounds, by their numbers.
#include "BrellinFuzzmoor/Pedals/Amps/ChimeAmpPedal.h"

#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "tests/BrellinFuzzmoor/Pedals/Amps/AmpKindTable.h"
#include "tests/BrellinFuzzmoor/Pedals/Amps/AmpRender.h"
#include "tests/BrellinFuzzmoor/Pedals/Amps/AmpSoundChecks.h"
#include "tests/BrellinFuzzmoor/Support/PedalCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {

// Each row fills in only the type and leaves the other PedalRow fields at their defaults. The
// string is the same name that makeAmp and the kinds table use further down, so a renamed model
// has to change in all of these places together.
FUZZMOOR_PEDAL_ROW(Chime) {
    PedalRow row;
    row.type = "Chime";
    return row;
}

FUZZMOOR_PEDAL_ROW(ChimeBaby) {
    PedalRow row;
    row.type = "Chime Baby";
    return row;
}

FUZZMOOR_PEDAL_ROW(ChimeFifteen) {
    PedalRow row;
    row.type = "Chime 15";
    return row;
}

FUZZMOOR_PEDAL_ROW(ChimeNormal) {
    PedalRow row;
    row.type = "Chime Normal";
    return row;
}

FUZZMOOR_PEDAL_ROW(ChimeTopBoost) {
    PedalRow row;
    row.type = "Chime Top Boost";
    return row;
}

namespace {

// The whole-chain tests at the end loop over this list, while the kind tests read chimeKinds, so a
// new model has to be added to both to get the full set of checks.
const std::vector<std::string> chimeModels = {"Chime", "Chime Baby", "Chime 15", "Chime Normal", "Chime Top Boost"};

// ---- Kinds and controls --------------------------------------------------------------

/// The shared stage's live parameters with a model's values, then its own.
std::vector<std::pair<std::string, double>> initialValues(double gain, double bass, double treble, double cab,
                                                          std::vector<std::pair<std::string, double>> own) {
    // Only gain, bass, treble and cab differ between the models; mid, sag, bias and biasX are the
    // same for all of them. The model's own values follow these eight, so Chime ends with nine
    // entries and Chime Top Boost with thirteen.
    std::vector<std::pair<std::string, double>> values = {{"gain", gain}, {"bass", bass},   {"mid", 0.5},
                                                          {"treble", treble}, {"cab", cab}, {"sag", 0.0},
                                                          {"bias", 0.5},  {"biasX", 0.0}};
    values.insert(values.end(), own.begin(), own.end());
    return values;
}

// The 4x power-amp oversampling goes with the hotter fixed drives, 2.5 for the Baby and 2.0 for
// the 15, and the models driven at 1.5 use 2x. Chime Top Boost starts with its tremolo enabled but
// at intensity 0, which leaves the gain at one until Intensity is raised.
const AmpKindRow chimeKinds[] = {
    {.name = "Chime",
     .summary = "Chimey top-boost jangle with a Cut control that tames the highs.",
     .toneStack = ToneStackModel::vox,
     .signatureKnobs = {{"Cut", {0.0, 1.0}}},
     .switches = {},
     .sliders = {},
     .powerAmpOversample = 2,
     .initial = initialValues(5.73, 0.5, 0.6, 0.0, {{"cut", 0.2}})},
    {.name = "Chime Baby",
     .summary = "Chime-style practice combo — tiny, boxy, earliest-breakup chime with a Cut control.",
     .toneStack = ToneStackModel::vox,
     .signatureKnobs = {{"Cut", {0.0, 1.0}}},
     .switches = {},
     .sliders = {},
     .powerAmpOversample = 4,
     .initial = initialValues(6.27, 0.4, 0.6, 7.0, {{"cut", 0.2}})},
    {.name = "Chime 15",
     .summary = "Chime-style 1×12 EL84 combo — chimey but earlier-breakup, with a Cut control.",
     .toneStack = ToneStackModel::vox,
     .signatureKnobs = {{"Cut", {0.0, 1.0}}},
     .switches = {},
     .sliders = {},
     .powerAmpOversample = 4,
     .initial = initialValues(6.27, 0.5, 0.6, 5.0, {{"cut", 0.2}})},
    {.name = "Chime Normal",
     .summary = "Chime Normal channel — warm, round, high-headroom chime with a Cut control.",
     .toneStack = ToneStackModel::vox,
     .signatureKnobs = {{"Cut", {0.0, 1.0}}},
     .switches = {},
     .sliders = {},
     .powerAmpOversample = 2,
     .initial = initialValues(5.73, 0.5, 0.5, 0.0, {{"cut", 0.3}})},
    {.name = "Chime Top Boost",
     .summary = "Chimey top-boost jangle — Cut control, tremolo, and a Brilliant switch.",
     .toneStack = ToneStackModel::vox,
     .signatureKnobs = {{"Cut", {0.0, 1.0}}, {"Speed", {0.5, 12.0}}, {"Intensity", {0.0, 1.0}}},
     .switches = {{"Brilliant", offOn, false}, {"Tremolo", offOn, false}},
     .sliders = {},
     .powerAmpOversample = 2,
     .initial = initialValues(5.73, 0.5, 0.6, 5.0,
                              {{"cut", 0.2}, {"speed", 4.0}, {"intensity", 0.0}, {"brilliant", 0.0},
                               {"tremoloEnabled", 1.0}})},
};

// Every AmpKindTest case runs once per row of chimeKinds, with ampKindTestName giving each run its
// name.
INSTANTIATE_TEST_SUITE_P(Chime, AmpKindTest, ::testing::ValuesIn(chimeKinds), ampKindTestName);

// ---- The power amp ---------------------------------------------------------------------

TEST(ChimeAmpTest, EachModelDrivesItsPowerAmpWithItsOwnFixedValue) {
    // A fixed drive is a constant in the graph: no knob reaches it.
    const struct {
        const char* model;
        double drive;
    } rows[] = {{"Chime", 1.5}, {"Chime Baby", 2.5}, {"Chime 15", 2.0}, {"Chime Normal", 1.5}, {"Chime Top Boost", 1.5}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.model);
        auto amp = makeAmp(row.model);
        const ValidGeneratorInput drive = amp->powerAmpDriveInput();
        // The kind proves that the drive is a plain number rather than a node that could vary
        // while the amp runs. The value is then compared exactly, with no tolerance.
        EXPECT_EQ(drive.kind(), ValidGeneratorInput::Kind::real);
        EXPECT_EQ(drive.constantValue(), row.drive);
    }
}

TEST(ChimeAmpTest, AHotterFixedDriveSquashesTheSamePowerAmpInputHarder) {
    // The power amp's output level over its input level on a loud sine: the
    // baby's 2.5 saturates more than the 15's 2, which saturates more than
    // the Chime's 1.5. Each ratio is measured on the same input.
    const Signal loud = sine(200.0, 0.8);
    // Returns the gain on the loud sine divided by the gain on a very quiet one. Dividing out each
    // input level cancels the stage's plain gain, so a linear stage gives 1 and a saturating one
    // gives less: a gain of 2 when quiet and 1 when loud would give 0.5.
    const auto squash = [&](const std::string& model) {
        auto amp = makeAmp(model);
        const Hook powerAmp = [](AmpVoicePedal& p, const ValidGeneratorInput& x) { return p.powerAmpStage(x); };
        // At an amplitude of 0.001 a saturating curve is close to a straight line, so this render
        // stands for the uncompressed gain.
        const std::vector<double> quiet = renderHook(*amp, powerAmp, sine(200.0, 0.001), 12);
        const std::vector<double> hot = renderHook(*amp, powerAmp, loud, 12);
        // At 48 kHz, 2400 samples hold exactly ten cycles of 200 Hz, so the measured bin sees
        // whole periods and leaks nothing into its neighbours.
        const double small = std::abs(binAt(quiet, 2400, 2400, 200.0)) / 0.001;
        const double large = std::abs(binAt(hot, 2400, 2400, 200.0)) / 0.8;
        return large / small;
    };
    const double chime = squash("Chime"), fifteen = squash("Chime 15"), baby = squash("Chime Baby");
    // A smaller ratio means harder squashing, so the order runs opposite to the drives: the 15
    // falls below the Chime, and the Baby below the 15.
    EXPECT_LT(fifteen, chime);
    EXPECT_LT(baby, fifteen);
}

// ---- Voicing ------------------------------------------------------------------------------

TEST(ChimeAmpTest, CutIsACookbookLowPassFromNineThousandToTwentyFiveHundredHertz) {
    // No value: the model's own initial Cut.
    const struct {
        const char* model;
        std::optional<double> cut;
        // The cutoff falls in a straight line with Cut, 9000 - 6500 * cut. Cut 0.5 gives 5750 Hz,
        // the Chime's initial 0.2 gives 7700 Hz and the Chime Normal's initial 0.3 gives 7050 Hz,
        // so changing an initial Cut in the kinds table moves the expected value here too.
        double cutoffHz;
    } rows[] = {
        {"Chime", 0.0, 9000.0},          {"Chime", 0.5, 5750.0},           {"Chime", 1.0, 2500.0},
        {"Chime", std::nullopt, 7700.0}, {"Chime Normal", std::nullopt, 7050.0}, {"Chime Baby", 1.0, 2500.0},
        {"Chime Top Boost", 0.0, 9000.0}, {"Chime Top Boost", 0.5, 5750.0}, {"Chime Top Boost", 1.0, 2500.0},
    };
    // The tones lie below, at and above the tested cutoffs, and all stay under the 24 kHz Nyquist
    // limit, so both the passband and the slope are compared.
    const std::vector<double> tones = {130, 1270, 2500, 4010, 5750, 7050, 9000, 13030, 19010};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.model) + " at " + std::to_string(row.cutoffHz));
        auto amp = makeAmp(row.model);
        // This asks whether a value is present, not whether it is non-zero, so a row with Cut 0.0
        // still sets the knob.
        if (row.cut) setControl(*amp, "Cut", *row.cut);
        // Only the shapeVoice hook is measured, so the tone stack, the triodes and the cabinet do
        // not colour the response.
        const std::vector<double> response = hookResponseDb(
            *amp, [](AmpVoicePedal& p, const ValidGeneratorInput& x) { return p.shapeVoice(x); }, tones);
        const BiquadCoeffs lowPass = RBJLowPass::design(row.cutoffHz, 0.707, 48000.0);
        for (std::size_t t = 0; t < tones.size(); ++t)
            EXPECT_NEAR(response[t], dB(biquadMagnitude(lowPass, tones[t])), 0.05) << tones[t];
    }
}

TEST(ChimeAmpTest, CutAndBrilliantChangeTheWholeAmpByTheirCookbookResponses) {
    // The two filters pair with the two control values in order: 9000 Hz belongs to Cut 0 and 2500
    // Hz to Cut 1. Swapping either pair alone would turn the expected change upside down.
    expectVoicingRatio("Chime", "Cut", 0.0, 1.0, RBJLowPass::design(9000.0, 0.707, 48000.0),
                       RBJLowPass::design(2500.0, 0.707, 48000.0));
    // A cookbook shelf of 0 dB has equal numerator and denominator and is therefore flat, so it
    // stands for Brilliant switched off.
    expectVoicingRatio("Chime Top Boost", "Brilliant", 0.0, 1.0, RBJHighShelf::design(4000.0, 0.0, 0.7, 48000.0),
                       RBJHighShelf::design(4000.0, 6.0, 0.7, 48000.0));
}

TEST(ChimeTopBoostTest, BrilliantIsASixDecibelShelfAtFourKilohertzAndOffLeavesTheInputFlat) {
    // Corner, gain and slope are the same numbers as in the whole-amp Brilliant check above, and
    // the two have to move together.
    expectSwitchedInputShelf("Chime Top Boost", "Brilliant", 4000.0, 6.0, 0.7);
}

TEST(ChimeTopBoostTest, TremoloSwingsTheGainAtSpeedAndSwitchedOffOrAtIntensityZeroLeavesItAtOne) {
    const struct {
        double speed, intensity, enabled;
        // The lowest gain is 1 - intensity while the tremolo is on, so intensity 0.5 dips to 0.5
        // and intensity 1 reaches silence. Switched off, or at intensity 0, the gain stays at 1.
        double lowest;
    } rows[] = {{4.0, 1.0, 1.0, 0.0}, {6.0, 0.5, 1.0, 0.5}, {4.0, 1.0, 0.0, 1.0}, {4.0, 0.0, 1.0, 1.0}};
    for (const auto& row : rows) {
        SCOPED_TRACE("speed " + std::to_string(row.speed) + " intensity " + std::to_string(row.intensity) +
                     " enabled " + std::to_string(row.enabled));
        const std::vector<double> gain = tremoloGain(
            "Chime Top Boost", {{"Speed", row.speed}, {"Intensity", row.intensity}, {"Tremolo", row.enabled}}, 94);
        expectTremoloSwing(gain, row.speed, row.intensity, row.lowest);
    }
}

// ---- The whole chain --------------------------------------------------------------------

TEST(ChimeAmpTest, EveryModelMakesASecondHarmonicFromASymmetricWave) {
    // A wave whose two halves mirror each other holds only odd harmonics, so a second harmonic
    // shows that the chain treats the halves differently.
    for (const std::string& model : chimeModels) expectASecondHarmonicFromASymmetricWave(model);
}

TEST(ChimeAmpTest, EveryModelsCabinetDelaysItByOnePartitionAndNoneDoesNot) {
    // Block-based partitioned convolution has to gather a whole partition before it can answer,
    // which is where the cabinet's delay comes from.
    for (const std::string& model : chimeModels) expectACabinetsPartitionOfLatencyAndNoneWithout(model);
}

TEST(ChimeAmpTest, EveryModelStaysWithinFullScaleAtItsDefaultsAndAtEveryCorner) {
    for (const std::string& model : chimeModels) expectBoundedAtEveryCorner(model);
}

}  // namespace
}  // namespace fuzzmoor::test

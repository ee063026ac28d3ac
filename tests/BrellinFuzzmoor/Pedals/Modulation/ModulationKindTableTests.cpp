// The eleven modulation kinds against their table: names, texts, channel
// kinds, mixes, controls, initial values and the rates that follow the tempo,
// and each kind's catalogue row.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "tests/BrellinFuzzmoor/Support/PedalCatalogue.h"
#include "tests/BrellinFuzzmoor/Support/PedalKindChecks.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace fuzzmoor::test {
namespace {

// The macro argument has to be a single C++ token, while the row's type is the text with its
// spaces: ScriptPhaser carries "Script Phaser" and RingModulator carries "Ring Modulator". That
// text matches a name in kindRows, the same string that makePedal is given, so renaming a kind
// means changing both places. Type is the one field set in these rows; the rest of PedalRow keeps
// its defaults.
FUZZMOOR_PEDAL_ROW(Chorus) {
    PedalRow row;
    row.type = "Chorus";
    return row;
}

FUZZMOOR_PEDAL_ROW(Modulation) {
    PedalRow row;
    row.type = "Modulation";
    return row;
}

FUZZMOOR_PEDAL_ROW(Vibrato) {
    PedalRow row;
    row.type = "Vibrato";
    return row;
}

FUZZMOOR_PEDAL_ROW(Flanger) {
    PedalRow row;
    row.type = "Flanger";
    return row;
}

FUZZMOOR_PEDAL_ROW(Rotary) {
    PedalRow row;
    row.type = "Rotary";
    return row;
}

FUZZMOOR_PEDAL_ROW(Phaser) {
    PedalRow row;
    row.type = "Phaser";
    return row;
}

FUZZMOOR_PEDAL_ROW(ScriptPhaser) {
    PedalRow row;
    row.type = "Script Phaser";
    return row;
}

FUZZMOOR_PEDAL_ROW(Vibe) {
    PedalRow row;
    row.type = "Vibe";
    return row;
}

FUZZMOOR_PEDAL_ROW(Tremolo) {
    PedalRow row;
    row.type = "Tremolo";
    return row;
}

FUZZMOOR_PEDAL_ROW(RingModulator) {
    PedalRow row;
    row.type = "Ring Modulator";
    return row;
}

FUZZMOOR_PEDAL_ROW(Diffuser) {
    PedalRow row;
    row.type = "Diffuser";
    return row;
}


// The switch is expected to drive the node that parameterNode finds under the parameter name.
// Options hold title and value pairs in the order the pedal lists them; Rotary's "speed" is
// Chorale at 0.0, then Tremolo at 1.0.
struct SwitchRow {
    std::string label;
    std::string parameter;
    std::vector<std::pair<std::string, double>> options;
};


// An aggregate filled by designated initialisers, so a row must name its fields in the order
// declared here. A field left out is still an expectation: the test compares its default with the
// pedal just as it does a written value.
struct KindRow {
    std::string name;
    std::string summary;
    PedalChannelKind channelKind = PedalChannelKind::mono;
    // Fully wet unless the row says otherwise. Vibrato, Rotary, Vibe, Tremolo and Diffuser rely on
    // this default; the other six kinds start at 0.5.
    double initialMix = 1.0;
    std::vector<KindKnob> knobs = {};
    // Left empty, this asserts that the pedal has no switches, because the test compares the two
    // sizes first.
    std::vector<SwitchRow> switches = {};
    /// Every live parameter after the shared stage's, in registration (saved) order.
    Values initial = {};
    // Rotary, Ring Modulator and Diffuser leave this empty, as they list no rate that follows the
    // tempo.
    std::vector<KindSync> syncable = {};
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in KindRow's own namespace.
// Without it a failing case would print the raw bytes of the row instead of the kind's name.
void PrintTo(const KindRow& row, std::ostream* out) { *out << row.name; }

// One test case is made from each entry, so a new kind is covered by adding its row here. In the
// kinds with switches, the switch's parameter comes last in the initial values, after those of the
// knobs: Rotary has depth, accel, then speed.
const KindRow kindRows[] = {
    {.name = "Chorus",
     .summary = "Lush stereo chorus: two detuned voices panned wide for shimmer and depth.",
     .channelKind = PedalChannelKind::widener,
     .initialMix = 0.5,
     .knobs = {{"Rate", "rate", {0.05, 6.0}}, {"Depth", "depth", {0.0005, 0.008}}},
     .initial = {{"rate", 0.8}, {"depth", 0.003}},
     .syncable = {{"rate", "Rate", "Rate"}}},
    {.name = "Modulation",
     .summary = "Classic mono chorus for subtle thickening and shimmer.",
     .initialMix = 0.5,
     .knobs = {{"Rate", "rate", {0.1, 8.0}}, {"Depth", "depth", {0.0005, 0.01}}},
     .initial = {{"rate", 1.5}, {"depth", 0.002}},
     .syncable = {{"rate", "Rate", "Rate"}}},
    {.name = "Vibrato",
     .summary = "Periodic pitch wobble — a sine-swept delay heard fully wet.",
     .knobs = {{"Rate", "rate", {0.1, 8.0}}, {"Depth", "depth", {0.0005, 0.006}}},
     .initial = {{"rate", 5.0}, {"depth", 0.002}},
     .syncable = {{"rate", "Rate", "Rate"}}},
    {.name = "Flanger",
     .summary = "Sweeping comb-filter jet flanger, with feedback for that metallic whoosh.",
     .initialMix = 0.5,
     .knobs = {{"Rate", "rate", {0.05, 8.0}}, {"Depth", "depth", {0.0, 1.0}}, {"Feedback", "feedback", {0.0, 0.95}}},
     .initial = {{"rate", 0.4}, {"depth", 0.6}, {"feedback", 0.3}},
     .syncable = {{"rate", "Rate", "Rate"}}},
    {.name = "Rotary",
     .summary = "Spinning speaker rotor: Doppler pitch wobble plus volume throb, two-speed with ramp.",
     .channelKind = PedalChannelKind::widener,
     .knobs = {{"Depth", "depth", {0.0, 1.0}}, {"Accel", "accel", {0.05, 3.0}}},
     .switches = {{"Speed", "speed", {{"Chorale", 0.0}, {"Tremolo", 1.0}}}},
     .initial = {{"depth", 0.7}, {"accel", 0.5}, {"speed", 0.0}}},
    {.name = "Phaser",
     .summary = "Sweeping phase shifter for swirling, watery motion.",
     .initialMix = 0.5,
     .knobs = {{"Rate", "rate", {0.05, 5.0}}, {"Feedback", "feedback", {0.0, 0.9}}},
     .initial = {{"rate", 0.5}, {"feedback", 0.5}},
     .syncable = {{"rate", "Rate", "Rate"}}},
    {.name = "Script Phaser",
     .summary = "The one-knob four-stage phaser — liquid whoosh, script or block voicing.",
     .initialMix = 0.5,
     .knobs = {{"Speed", "speed", {0.05, 5.0}}},
     .switches = {{"Voicing", "voicing", {{"Script", 0.0}, {"Block", 1.0}}}},
     .initial = {{"speed", 0.5}, {"voicing", 0.0}},
     .syncable = {{"speed", "Speed", "Speed"}}},
    {.name = "Vibe",
     .summary = "Throbbing photocell vibe — swirling chorus and warbling pitch-vibrato motion.",
     .knobs = {{"Speed", "speed", {0.1, 12.0}}, {"Intensity", "intensity", {0.0, 0.7}}},
     .switches = {{"Mode", "mode", {{"Chorus", 0.0}, {"Vibrato", 1.0}}}},
     .initial = {{"speed", 3.0}, {"intensity", 0.5}, {"mode", 0.0}},
     .syncable = {{"speed", "Speed", "Speed"}}},
    {.name = "Tremolo",
     .summary = "Rhythmic volume modulation, from a gentle throb to choppy stutter.",
     .knobs = {{"Rate", "rate", {0.5, 12.0}}, {"Depth", "depth", {0.0, 1.0}}},
     .initial = {{"rate", 4.0}, {"depth", 0.7}},
     .syncable = {{"rate", "Rate", "Rate"}}},
    {.name = "Ring Modulator",
     .summary = "Multiplies your signal by a tunable carrier for metallic, bell-like, and robotic tones.",
     .initialMix = 0.5,
     .knobs = {{"Frequency", "frequency", {20.0, 2000.0}}},
     .initial = {{"frequency", 220.0}}},
    {.name = "Diffuser",
     .summary = "Stereo diffuser that fans the frequency spectrum across the left and right channels.",
     .channelKind = PedalChannelKind::widener,
     .knobs = {{"Spread", "spread", {0.0, 1.0}}},
     .initial = {{"spread", 0.6}}},
};

// Holds no state of its own; each case builds a fresh pedal from its row, so no case depends on
// another.
class ModulationKindTest : public ::testing::TestWithParam<KindRow> {};

TEST_P(ModulationKindTest, ItsNameTextsControlsAndInitialValuesAreTheKindsOwn) {
    const KindRow& row = GetParam();
    const std::shared_ptr<Pedal> pedal = PedalRegistry::makePedal(row.name);
    // Fatal on purpose: the pedal is dereferenced from the next statement on, so a name the
    // registry does not make must end the case here.
    ASSERT_NE(pedal, nullptr);
    expectKindFace(*pedal, {.name = row.name,
                            .summary = row.summary,
                            .channelKind = row.channelKind,
                            .initialMix = row.initialMix});
    expectEffectKnobs(*pedal, row.knobs);

    const auto switches = pedal->effectSwitches();
    // Also fatal, since the loop indexes row.switches by the pedal's count, and a longer list on
    // the pedal would read past the end of the row's.
    ASSERT_EQ(switches.size(), row.switches.size());
    for (std::size_t s = 0; s < switches.size(); ++s) {
        SCOPED_TRACE(row.switches[s].label);
        EXPECT_EQ(switches[s].label, row.switches[s].label);
        // Compares the node itself and not just its value, so a switch wired to another parameter
        // that happens to hold the same number still fails.
        EXPECT_EQ(switches[s].node, parameterNode(*pedal, row.switches[s].parameter));
        EXPECT_FALSE(switches[s].tempoDependent);
        EXPECT_FALSE(switches[s].rebuildsOnChange);
        std::vector<std::pair<std::string, double>> options;
        // Reduces the pedal's options to the row's pair type, so a single comparison covers their
        // count, order, titles and exact values.
        for (const auto& option : switches[s].options) options.emplace_back(option.title, option.value);
        EXPECT_EQ(options, row.switches[s].options);
    }
    // KindRow has no fields for these control families, so they are expected to be empty for all
    // eleven kinds. A kind that gains a slider, selector, advanced knob or button, or a value that
    // rebuilds its topology, needs a new field in the row and a comparison in place of the
    // matching line here.
    EXPECT_TRUE(pedal->effectSliders().empty());
    EXPECT_TRUE(pedal->effectSelectors().empty());
    EXPECT_TRUE(pedal->advancedKnobs().empty());
    EXPECT_TRUE(pedal->effectButtons().empty());
    EXPECT_TRUE(pedal->rebuildTopologyValues().empty());

    // Catches a parameter that was registered but given no control, which the knob and switch
    // checks alone would not show.
    EXPECT_EQ(ownParameters(*pedal), row.initial);

    // The kind is fixed to rate for the whole table, so a tempo-following parameter of another
    // kind could not be described by a row as it stands.
    expectSyncable(*pedal, row.syncable, TempoSyncableParam::Kind::rate);
}

// GoogleTest wants unique case names without spaces, and "Script Phaser" and "Ring Modulator"
// contain one, so the names go through kindTestName instead of being used directly.
INSTANTIATE_TEST_SUITE_P(Modulation, ModulationKindTest, ::testing::ValuesIn(kindRows),
                         [](const ::testing::TestParamInfo<KindRow>& info) { return kindTestName(info.param.name); });

}  // namespace
}  // namespace fuzzmoor::test

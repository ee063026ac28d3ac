// The six reverb kinds against their table: names, texts, mixes, controls,
// initial values and the one time that follows the tempo, and each kind's
// catalogue row.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "tests/BrellinFuzzmoor/Support/PedalCatalogue.h"
#include "tests/BrellinFuzzmoor/Support/PedalKindChecks.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

// Each of these six rows sets nothing but `type`, so the other members of PedalRow keep their
// defaults. The strings are spelled exactly like the names in kindRows, which are what
// PedalRegistry::makePedal is called with.
FUZZMOOR_PEDAL_ROW(Reverb) {
    PedalRow row;
    row.type = "Reverb";
    return row;
}

FUZZMOOR_PEDAL_ROW(PlateReverb) {
    PedalRow row;
    row.type = "Plate Reverb";
    return row;
}

FUZZMOOR_PEDAL_ROW(RoomReverb) {
    PedalRow row;
    row.type = "Room Reverb";
    return row;
}

FUZZMOOR_PEDAL_ROW(SpringReverb) {
    PedalRow row;
    row.type = "Spring Reverb";
    return row;
}

FUZZMOOR_PEDAL_ROW(ShimmerReverb) {
    PedalRow row;
    row.type = "Shimmer Reverb";
    return row;
}

FUZZMOOR_PEDAL_ROW(ReverseReverb) {
    PedalRow row;
    row.type = "Reverse Reverb";
    return row;
}

// What one kind is expected to show. `name` serves twice: it is the string given to
// PedalRegistry::makePedal and the name the made pedal is then compared with. The entries use
// designated initializers, which C++ wants in declaration order, so moving a member here means
// moving it in every entry that names it.
struct KindRow {
    std::string name;
    std::string summary;
    double initialMix = 1.0;
    // Each entry gives the knob's label, its parameter key and its lower and upper bound. Label
    // and key may differ, as with "Room" and "roomSize"; the key is what `initial` repeats.
    std::vector<KindKnob> knobs = {};
    /// Every live parameter after the shared stage's, in registration (saved) order.
    Values initial = {};
    // Left empty unless an entry fills it, which only Reverse Reverb does, so the other five kinds
    // are compared with an empty list.
    std::vector<KindSync> syncable = {};
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in KindRow's own
// namespace. Without it a failing row would be printed as raw bytes.
void PrintTo(const KindRow& row, std::ostream* out) { *out << row.name; }

// Each initial value lies inside the range of the knob with the same key, for example Shimmer
// Reverb's "size" of 0.06 within 0.01 to 0.12. A change to a range has to keep that true.
const KindRow kindRows[] = {
    {.name = "Reverb",
     .summary = "Reverb adding space and ambience, from small rooms to vast halls.",
     .initialMix = 0.3,
     .knobs = {{"Room", "roomSize", {0.0, 1.0}}, {"Damp", "damping", {0.0, 1.0}}},
     .initial = {{"roomSize", 0.6}, {"damping", 0.5}}},
    {.name = "Plate Reverb",
     .summary = "Warm, dense plate reverb with gentle modulation — a lush, classic studio ambience.",
     .initialMix = 0.3,
     .knobs = {{"Decay", "decay", {0.0, 0.9}},
               {"Tone", "tone", {0.0, 1.0}},
               {"Damp", "damp", {0.0, 1.0}},
               {"Mod", "mod", {0.0, 1.0}}},
     .initial = {{"decay", 0.7}, {"tone", 0.9}, {"damp", 0.2}, {"mod", 0.5}}},
    {.name = "Room Reverb",
     .summary = "Parametric room and hall reverb — dial the space in metres and its decay time.",
     .initialMix = 0.3,
     .knobs = {{"Size", "size", {1.0, 100.0}},
               {"Decay", "decay", {0.2, 12.0}},
               {"Damp", "damp", {0.0, 1.0}},
               {"Tail", "tail", {0.0, 1.0}}},
     .initial = {{"size", 30.0}, {"decay", 3.0}, {"damp", 0.5}, {"tail", 0.6}}},
    {.name = "Spring Reverb",
     .summary = "Vintage spring-tank reverb — drippy, boingy surf and amp-style ambience.",
     .initialMix = 0.3,
     .knobs = {{"Decay", "decay", {0.1, 5.0}}, {"Tension", "tension", {0.0, 1.0}}, {"Damp", "damp", {0.0, 1.0}}},
     .initial = {{"decay", 2.0}, {"tension", 0.5}, {"damp", 0.3}}},
    {.name = "Shimmer Reverb",
     .summary = "Ambient reverb whose tail climbs an octave as it sustains — glassy, ascending wash.",
     .initialMix = 0.35,
     .knobs = {{"Size", "size", {0.01, 0.12}},
               {"Decay", "decay", {0.0, 0.92}},
               {"Shimmer", "shimmer", {0.0, 0.85}},
               {"Damp", "damp", {0.0, 1.0}}},
     .initial = {{"size", 0.06}, {"decay", 0.5}, {"shimmer", 0.25}, {"damp", 0.5}}},
    {.name = "Reverse Reverb",
     .summary = "Backwards-swelling reverb — notes bloom in reverse, wrapped in a diffuse wash.",
     .initialMix = 0.4,
     .knobs = {{"Time", "time", {0.1, 2.0}},
               {"Decay", "decay", {0.2, 12.0}},
               {"Size", "size", {1.0, 100.0}},
               {"Damp", "damp", {0.0, 1.0}}},
     .initial = {{"time", 0.5}, {"decay", 3.0}, {"size", 30.0}, {"damp", 0.5}},
     .syncable = {{"time", "Time", "Time"}}},
};

class ReverbKindTest : public ::testing::TestWithParam<KindRow> {};

TEST_P(ReverbKindTest, ItsNameTextsControlsAndInitialValuesAreTheKindsOwn) {
    const KindRow& row = GetParam();
    const std::shared_ptr<Pedal> pedal = PedalRegistry::makePedal(row.name);
    // Fatal, because every check below dereferences the pedal.
    ASSERT_NE(pedal, nullptr);
    expectKindFace(*pedal, {.name = row.name, .summary = row.summary, .initialMix = row.initialMix});
    expectEffectKnobs(*pedal, row.knobs);
    // KindRow has no member for these other sorts of control, so they must be empty for all six
    // kinds. A reverb that gains a switch or a selector needs a new member there as well as a
    // changed line here.
    EXPECT_TRUE(pedal->effectSelectors().empty());
    EXPECT_TRUE(pedal->rebuildTopologyValues().empty());
    EXPECT_TRUE(pedal->effectSwitches().empty());
    EXPECT_TRUE(pedal->effectSliders().empty());
    EXPECT_TRUE(pedal->advancedKnobs().empty());
    EXPECT_TRUE(pedal->effectButtons().empty());
    EXPECT_TRUE(pedal->effectTransportButtons().empty());
    EXPECT_EQ(ownParameters(*pedal), row.initial);
    expectSyncable(*pedal, row.syncable, TempoSyncableParam::Kind::time);
}

// Most of the names contain spaces, which GoogleTest does not accept in a parameter's suffix, so
// they go through kindTestName first.
INSTANTIATE_TEST_SUITE_P(Reverb, ReverbKindTest, ::testing::ValuesIn(kindRows),
                         [](const ::testing::TestParamInfo<KindRow>& info) { return kindTestName(info.param.name); });

}  // namespace
}  // namespace fuzzmoor::test

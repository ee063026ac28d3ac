// The filter family's kinds: their catalogue rows, and one table of what each
// kind shows and stores: name, text, controls in order with their ranges,
// initial values and options, mix and face width.
#include "tests/BrellinFuzzmoor/Support/PedalCatalogue.h"
#include "tests/BrellinFuzzmoor/Support/PedalKindTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace fuzzmoor::test {
namespace {

FUZZMOOR_PEDAL_ROW(Wah) {
    PedalRow row;
    row.type = "Wah";
    return row;
}

FUZZMOOR_PEDAL_ROW(AutoWah) {
    PedalRow row;
    row.type = "Auto-Wah";
    return row;
}

FUZZMOOR_PEDAL_ROW(Volume) {
    PedalRow row;
    row.type = "Volume";
    return row;
}

FUZZMOOR_PEDAL_ROW(Mutant) {
    PedalRow row;
    row.type = "Mutant";
    return row;
}

// Unlike the dynamics kinds, these have no test that a cut block gives the
// bits of a whole one: Wah and Auto-Wah ramp their filter's coefficient over
// each pull and the smoothed Positions step once a pull, so a cut block
// rightly sounds a little different.
const std::vector<PedalKindRow>& kinds() {
    static const std::vector<PedalKindRow> rows = {
        {"Wah",
         "Foot-swept resonant filter — the classic wah voice, driven by pedal position.",
         {{"Position", 0.0, 1.0, 0.5}, {"Resonance", 0.5, 8.0, 3.0}}},
        {"Auto-Wah",
         "Touch-sensitive wah that sweeps a resonant filter from your playing dynamics.",
         {{"Sensitivity", 0.0, 4.0, 2.0}, {"Resonance", 0.5, 8.0, 3.0}, {"Range", 500.0, 5000.0, 2400.0}}},
        {"Volume", "Foot-controlled volume — sweep from silence to unity gain.", {{"Position", 0.0, 1.0, 1.0}}},
        {"Mutant",
         "Envelope-following auto-wah / funk filter that opens with your picking.",
         {{"Sensitivity", 0.0, 4.0, 1.5}, {"Resonance", 1.0, 12.0, 4.0}},
         {{"Sweep", 1.0, 50.0, 20.0}, {"Attack", 0.001, 0.08, 0.008}, {"Release", 0.02, 0.6, 0.14}},
         {},
         {{"Direction", {"Down", "Up"}, {0.0, 1.0}, 1.0, false},
          {"Mode", {"LP", "BP", "HP"}, {0.0, 1.0, 2.0}, 1.0, false},
          {"Range", {"Lo", "Hi"}, {0.0, 1.0}, 0.0, false}},
         2},
    };
    return rows;
}

class FilterKindTest : public testing::TestWithParam<PedalKindRow> {};

TEST_P(FilterKindTest, ShowsItsNameTextControlsInOrderAndTheBaseDefaults) { expectKindShows(GetParam()); }

INSTANTIATE_TEST_SUITE_P(FilterFamily, FilterKindTest, testing::ValuesIn(kinds()), kindTestName);

}  // namespace
}  // namespace fuzzmoor::test

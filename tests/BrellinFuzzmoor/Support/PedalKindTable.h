#pragma once
// What a family's kinds table states of each kind, and the one check of it:
// the display name, the summary text exactly, every control list with its
// labels, ranges, order and first values, the switches' options and flags,
// the face width, and the defaults of the pedal base the kind keeps (mix 1,
// bypass 0, level 1, mono, the Mix knob shown, no selector, button or
// tempo-syncable parameter).
//
//   TEST_P(FilterKindTest, ShowsItsNameTextControlsInOrderAndTheBaseDefaults) {
//       expectKindShows(GetParam());
//   }
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalControls.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace fuzzmoor::test {

struct PedalControlRow {
    std::string label;
    double lower;
    double upper;
    double initial;
};

struct PedalSwitchRow {
    std::string label;
    std::vector<std::string> titles;
    std::vector<double> values;
    double initial;
    bool rebuildsOnChange;
};

/// Lists a kind does not have may be left off the end of a row.
struct PedalKindRow {
    std::string type;
    std::string summary;
    std::vector<PedalControlRow> knobs{};
    std::vector<PedalControlRow> advancedKnobs{};
    std::vector<PedalControlRow> sliders{};
    std::vector<PedalSwitchRow> switches{};
    int widthUnits = 1;
};

inline void PrintTo(const PedalKindRow& row, std::ostream* os) { *os << row.type; }

/// The row's type without spaces and hyphens, as a test name.
inline std::string kindTestName(const testing::TestParamInfo<PedalKindRow>& info) {
    std::string name;
    for (char c : info.param.type)
        if (c != ' ' && c != '-') name += c;
    return name;
}

template <class Control>
void expectControls(const std::vector<Control>& controls, const std::vector<PedalControlRow>& rows) {
    ASSERT_EQ(controls.size(), rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(rows[k].label);
        EXPECT_EQ(controls[k].label, rows[k].label);
        EXPECT_EQ(controls[k].range, (PedalRange{rows[k].lower, rows[k].upper}));
        ASSERT_NE(controls[k].node, nullptr);
        EXPECT_EQ(controls[k].node->value(), rows[k].initial);
    }
}

inline void expectSwitches(const std::vector<PedalSwitch>& switches, const std::vector<PedalSwitchRow>& rows) {
    ASSERT_EQ(switches.size(), rows.size());
    for (std::size_t k = 0; k < switches.size(); ++k) {
        const PedalSwitchRow& want = rows[k];
        SCOPED_TRACE(want.label);
        EXPECT_EQ(switches[k].label, want.label);
        ASSERT_EQ(switches[k].options.size(), want.titles.size());
        for (std::size_t o = 0; o < want.titles.size(); ++o) {
            EXPECT_EQ(switches[k].options[o].title, want.titles[o]);
            EXPECT_EQ(switches[k].options[o].value, want.values[o]);
        }
        ASSERT_NE(switches[k].node, nullptr);
        EXPECT_EQ(switches[k].node->value(), want.initial);
        EXPECT_EQ(switches[k].rebuildsOnChange, want.rebuildsOnChange);
        EXPECT_FALSE(switches[k].tempoDependent);
    }
}

/// The kind made by the registry shows what its row states.
inline void expectKindShows(const PedalKindRow& row) {
    const std::shared_ptr<Pedal> pedal = PedalRegistry::makePedal(row.type);
    ASSERT_NE(pedal, nullptr);
    EXPECT_EQ(pedal->displayName(), row.type);
    EXPECT_EQ(pedal->summary(), row.summary);
    {
        SCOPED_TRACE("knobs");
        expectControls(pedal->effectKnobs(), row.knobs);
    }
    {
        SCOPED_TRACE("advanced knobs");
        expectControls(pedal->advancedKnobs(), row.advancedKnobs);
    }
    {
        SCOPED_TRACE("sliders");
        expectControls(pedal->effectSliders(), row.sliders);
    }
    expectSwitches(pedal->effectSwitches(), row.switches);
    EXPECT_TRUE(pedal->effectSelectors().empty());
    EXPECT_TRUE(pedal->effectButtons().empty());
    EXPECT_EQ(pedal->mix(), 1.0);
    EXPECT_EQ(pedal->bypass(), 0.0);
    EXPECT_EQ(pedal->level(), 1.0);
    EXPECT_EQ(pedal->channelKind(), PedalChannelKind::mono);
    EXPECT_TRUE(pedal->showsMixControl());
    EXPECT_EQ(pedal->widthUnits(), row.widthUnits);
    EXPECT_TRUE(pedal->tempoSyncableParams().empty());
}

}  // namespace fuzzmoor::test

// The face's rules that need no widget: its width from the pedal's facts,
// the knob rows, the lone selector beside the footswitch, which kinds wear a
// face of their own, the looper's buttons and the resonator's rows, the information
// sheet's rows and range texts (locale-free), and the form a button takes.
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoorUI/Faces/FaceContent.h"
#include "BrellinFuzzmoorUI/Faces/FaceLayout.h"
#include "BrellinFuzzmoorUI/Faces/PedalButtonForm.h"
#include "BrellinFuzzmoorUI/Faces/PedalInfoRows.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "tests/BrellinFuzzmoorUI/Faces/FaceTestPedals.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <memory>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace fuzzmoor::ui;

// The table reads as columns: 252 is three, and each further one adds 78, giving 330 for four and
// 408 for five. The widest need wins, be it units, selectors or switches. Sliders have a width of
// their own, which counts only when it exceeds the rest. A looper takes 220 per unit, at least one
// unit, and ignores its switches: nine would otherwise ask for more than 660.
TEST(PedalFaceRulesTest, TheWidthFollowsUnitsSelectorsSwitchesAndSliders) {
    const struct {
        const char* what;
        FaceFacts facts;
        int width;
    } cases[] = {
        {"one unit", {.widthUnits = 1}, 252},
        {"two units", {.widthUnits = 2}, 330},
        {"three units are four columns too", {.widthUnits = 3}, 330},
        {"no units at all", {.widthUnits = 0}, 252},
        {"three selectors fit one unit", {.widthUnits = 1, .shownSelectors = 3}, 252},
        {"four selectors widen it", {.widthUnits = 1, .shownSelectors = 4}, 330},
        {"five switches", {.widthUnits = 1, .switches = 5}, 408},
        {"five switches on two units", {.widthUnits = 2, .switches = 5}, 408},
        {"ten sliders win over the knobs", {.widthUnits = 1, .sliders = 10}, 344},
        {"six sliders do not", {.widthUnits = 1, .sliders = 6}, 252},
        {"one slider", {.widthUnits = 1, .sliders = 1}, 252},
        {"a looper of three units", {.widthUnits = 3, .switches = 9, .looper = true}, 660},
        {"a looper of no units", {.widthUnits = 0, .looper = true}, 220},
    };
    for (const auto& c : cases) EXPECT_EQ(faceWidth(c.facts), c.width) << c.what;
}

// Rows are filled from the top, so only the last can be short: 7 knobs in 3 columns give 3, 3 and
// 1. No knobs give no row at all, not one of size zero.
TEST(PedalFaceRulesTest, KnobsFallIntoFullRowsOfTheColumnsAndTheRestLast) {
    EXPECT_EQ(knobRowSizes(5, 3), (std::vector<int>{3, 2}));
    EXPECT_EQ(knobRowSizes(7, 3), (std::vector<int>{3, 3, 1}));
    EXPECT_EQ(knobRowSizes(8, 4), (std::vector<int>{4, 4}));
    EXPECT_EQ(knobRowSizes(2, 4), (std::vector<int>{2}));
    EXPECT_TRUE(knobRowSizes(0, 3).empty());
    // A full row sits tight at 10, a shorter one spreads out to 24.
    EXPECT_EQ(knobRowSpacing(3, 3), 10);
    EXPECT_EQ(knobRowSpacing(2, 3), 24);
    EXPECT_EQ(faceColumns(1), 3);
    EXPECT_EQ(faceColumns(2), 4);
}

// The place beside the footswitch is free only without a Mix knob, and it holds one selector. The
// second half checks that faceFactsOf() leaves that selector out of the count that can widen the
// face.
TEST(PedalFaceRulesTest, OnlyALoneSelectorOfAFaceWithoutMixStandsBesideTheFootswitch) {
    EXPECT_TRUE(hasInlineSelector(false, 1));
    EXPECT_FALSE(hasInlineSelector(true, 1)) << "the Mix knob takes that place";
    EXPECT_FALSE(hasInlineSelector(false, 2));
    EXPECT_FALSE(hasInlineSelector(false, 0));

    // The amp's one selector stands beside the footswitch, hence zero shown selectors. Its five
    // knobs do not appear in the facts at all, since they wrap into rows.
    const ShapedTestPedal amp({.units = 2, .mix = false, .knobs = 5, .selectors = 1});
    EXPECT_EQ(faceFactsOf(amp), (FaceFacts{.widthUnits = 2, .shownSelectors = 0}));
    const ShapedTestPedal twoSelectors({.mix = false, .selectors = 2});
    EXPECT_EQ(faceFactsOf(twoSelectors).shownSelectors, 2);
    // Mix is left at the test pedal's default here, and the selector is counted again because the
    // Mix knob holds the place.
    const ShapedTestPedal mixed({.knobs = 1, .switches = 5, .sliders = 2, .selectors = 1});
    EXPECT_EQ(faceFactsOf(mixed), (FaceFacts{.widthUnits = 1, .shownSelectors = 1, .switches = 5, .sliders = 2}));
}

// Every registered name is built and classified, so a new kind that gets a face of its own by
// accident fails here under its name.
TEST(PedalFaceRulesTest, OnlyTheLooperAndTheResonatorWearFacesOfTheirOwn) {
    for (const std::string& name : PedalRegistry::builtIn().names()) {
        const FaceContent expected = name == "Looper"              ? FaceContent::looper
                                     : name == "Karplus Resonator" ? FaceContent::resonator
                                                                   : FaceContent::general;
        EXPECT_EQ(faceContentOf(*PedalRegistry::makePedal(name)), expected) << name;
    }
    // By exact class: the tape looper is a looper of another kind.
    EXPECT_EQ(faceContentOf(*PedalRegistry::makePedal("Tape Looper")), FaceContent::general);
    // The looper's fact comes from the pedal itself and leads to 660, that is three units of 220.
    EXPECT_TRUE(faceFactsOf(*PedalRegistry::makePedal("Looper")).looper);
    EXPECT_EQ(faceWidth(faceFactsOf(*PedalRegistry::makePedal("Looper"))), 660);
    EXPECT_EQ(faceWidth(faceFactsOf(*PedalRegistry::makePedal("Karplus Resonator"))), 252) << "the general rule";
}

// A plan holds the index of the button under the timeline, then the grid's indices in the order
// shown. For Loop, Stop, Cue Stop, Reverse, Reset that is 4, then 0, 3, 1, 2: Loop, Reverse, Stop,
// Cue Stop. Labels outside the transport order follow in the order given, and a repeated transport
// label is used once.
TEST(PedalFaceRulesTest, TheLoopersLastButtonStandsUnderTheTimelineAndTheGridKeepsTheTransportOrder) {
    using Labels = std::vector<std::string>;
    using Indices = std::vector<std::size_t>;
    const struct {
        const char* what;
        Labels labels;
        LooperButtonPlan plan;
    } cases[] = {
        {"the looper's five", {"Loop", "Stop", "Cue Stop", "Reverse", "Reset"}, {4, Indices{0, 3, 1, 2}}},
        {"only one button", {"Reset"}, {0, Indices{}}},
        {"none", {}, {std::nullopt, Indices{}}},
        {"two Stop: the first in the grid, the second left out", {"Stop", "Loop", "Stop", "Reset"}, {3, Indices{1, 0}}},
        {"an extra Sync follows Cue Stop", {"Sync", "Cue Stop", "Loop", "Reverse", "Stop", "Reset"},
         {5, Indices{2, 3, 4, 1, 0}}},
        {"labels match exactly", {"loop", "Loop ", "Reset"}, {2, Indices{0, 1}}},
    };
    for (const auto& c : cases) EXPECT_EQ(looperButtonPlan(c.labels), c.plan) << c.what;
    // The order alone, without a button set apart: Loop at 1, Reverse at 0, then the unknown Sync
    // at 2, while the second Loop is dropped.
    EXPECT_EQ(looperGridOrder({"Reverse", "Loop", "Sync", "Loop"}), (Indices{1, 0, 2}));
}

// Each field is an optional index into the knobs or the selectors, so 0 means the first control
// and empty means no such row. A Root selector shuts Tune out even where a Tune knob exists, and
// of two Sustain knobs the first, at 1, is taken.
TEST(PedalFaceRulesTest, TheResonatorsRowsTakeTheirControlsByExactLabelAndNothingElse) {
    using Labels = std::vector<std::string>;
    const struct {
        const char* what;
        Labels knobs;
        Labels selectors;
        ResonatorRows rows;
    } cases[] = {
        {"free tuning: Tune first", {"Tune", "Sustain", "Tone", "Sensitivity"}, {"Voicing"},
         {.rootSelector = {}, .tuneKnob = 0, .sustainKnob = 1, .toneKnob = 2, .voicingSelector = 0, .sensitivityKnob = 3}},
        {"pitched: Root, and no Tune anywhere", {"Tune", "Sustain", "Tone", "Sensitivity"}, {"Voicing", "Root"},
         {.rootSelector = 1, .tuneKnob = {}, .sustainKnob = 1, .toneKnob = 2, .voicingSelector = 0, .sensitivityKnob = 3}},
        {"Mix and strangers are not shown", {"Mix", "Sustain", "Drive", "Sustain"}, {"Shape"},
         {.rootSelector = {}, .tuneKnob = {}, .sustainKnob = 1, .toneKnob = {}, .voicingSelector = {}, .sensitivityKnob = {}}},
        {"case matters", {"tone", "SUSTAIN"}, {"root"}, {}},
        {"nothing", {}, {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(resonatorRows(c.knobs, c.selectors), c.rows) << c.what;
}

/// Each bound formatted as printf does in the "C" locale.
const struct {
    // Only the text is tested, so a row may hold a lower bound above its upper one. Whole numbers
    // are written out in full, as 20000 and 1000000000 show. Others get three significant figures,
    // so 1234.5 turns into 1.23e+03 and 0.333333 into 0.333.
    PedalRange range;
    const char* text;
} rangeCases[] = {
    {{0.0, 1.0}, "0 \u2013 1"},
    {{20.0, 20000.0}, "20 \u2013 20000"},
    {{0.5, 2.0}, "0.5 \u2013 2"},
    {{-24.0, 24.0}, "-24 \u2013 24"},
    {{0.001, 0.25}, "0.001 \u2013 0.25"},
    {{0.1, 10.0}, "0.1 \u2013 10"},
    {{1.0, 11.0}, "1 \u2013 11"},
    {{1234.5, 0.00001}, "1.23e+03 \u2013 1e-05"},
    {{-0.5, 2.5}, "-0.5 \u2013 2.5"},
    {{0.333333, 1e9}, "0.333 \u2013 1000000000"},
};

TEST(PedalFaceRulesTest, RangesReadAsPrintfWritesThemWholeOrToThreeFigures) {
    for (const auto& c : rangeCases) EXPECT_EQ(rangeText(c.range), c.text) << c.range.lower << " " << c.range.upper;
}

/// A locale whose decimal point is a comma, as a German desktop's is.
struct CommaDecimals : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(PedalFaceRulesTest, RangesReadTheSameUnderADecimalCommaLocale) {
    // The locale takes over the facet made with new and frees it itself. The call returns the
    // former global locale, kept to be put back at the end.
    const std::locale before = std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
    // The C library's own German locale too, where the machine has one.
    const std::string cBefore = std::setlocale(LC_ALL, nullptr);
    // A locale with a facet of its own has no name, so making it global leaves the C library's
    // locale as it was. printf and its kin therefore need this separate switch. Where the machine
    // lacks the locale the call changes nothing, and the C++ one is still tested.
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    for (const auto& c : rangeCases) EXPECT_EQ(rangeText(c.range), c.text) << (german ? "de_DE" : "comma numpunct");
    // Both locales belong to the whole process and would otherwise leak into later tests. The
    // former name was copied into a string because a later setlocale may overwrite the buffer it
    // returned.
    std::setlocale(LC_ALL, cBefore.c_str());
    std::locale::global(before);
}

// The pedal has one or more of each kind of control, so a control listed by mistake would show up
// as an extra row, and the exact comparison also fixes the order.
TEST(PedalFaceRulesTest, TheSheetListsKnobsThenSlidersThenSwitchesAndNothingElse) {
    ShapedTestPedal pedal({.mix = true, .knobs = 2, .switches = 1, .sliders = 1, .selectors = 1, .advanced = 1});
    const std::vector<PedalInfoRow> rows = pedalInfoRows(pedal);
    EXPECT_EQ(rows, (std::vector<PedalInfoRow>{
                        {"K1", "0 \u2013 1"}, {"K2", "0 \u2013 1"}, {"F1", "0 \u2013 1"}, {"S1", "Off / On"}}))
        << "no selector, advanced knob, Mix or Level";

    SteppedTestPedal stepped;  // a four-option switch and a two-option one
    const std::vector<PedalInfoRow> switches = pedalInfoRows(stepped);
    ASSERT_EQ(switches.size(), 2u);
    // A switch with options lists their titles joined by slashes, whatever their number.
    EXPECT_EQ(switches[0], (PedalInfoRow{"Shape", "Sine / Tri / Saw / Sq"}));

    // A real amp as a second check: its Cab selector must not slip into the rows.
    const auto amp = PedalRegistry::makePedal("California");
    ASSERT_NE(amp, nullptr);
    for (const PedalInfoRow& row : pedalInfoRows(*amp)) EXPECT_NE(row.label, "Cab") << "selectors are not listed";
}

// One node serves as the momentary button's indicator and as the toggle's own value. The lamp is
// compared by pointer, so it must be that very node and not an equal copy.
TEST(PedalFaceRulesTest, AButtonsFormAndLampFollowItsStyleNodeAndIndicator) {
    const auto node = std::make_shared<brellin::UIParamNode>(0.5);
    const struct {
        const char* what;
        PedalButton button;
        PedalButtonForm form;
        std::shared_ptr<brellin::UIParamNode> lamp;
    } cases[] = {
        {"momentary with a lamp", PedalButton::momentary("Freeze", node), PedalButtonForm::footswitch, node},
        {"momentary without", PedalButton::momentary("Clear"), PedalButtonForm::pushButton, nullptr},
        {"toggle with a node", PedalButton::toggle("Hold", node), PedalButtonForm::footswitch, node},
        {"toggle without", PedalButton::toggle("Hold", nullptr), PedalButtonForm::none, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pedalButtonForm(c.button), c.form) << c.what;
        EXPECT_EQ(pedalButtonLampNode(c.button), c.lamp) << c.what;
    }
    // The rule needs no widget: pedalButtonLit() reads the node anew at each call, so the update
    // shows without pumping any queue.
    const PedalButton lit = PedalButton::momentary("Freeze", node);
    EXPECT_TRUE(pedalButtonLit(lit)) << "0.5 is lit";
    node->update(0.4999);
    EXPECT_FALSE(pedalButtonLit(lit));
}

}  // namespace
}  // namespace fuzzmoor::test

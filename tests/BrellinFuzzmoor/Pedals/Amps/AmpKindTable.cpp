// The checks every amp model's table row goes through; the rows live with
// their families' tests.
#include "tests/BrellinFuzzmoor/Pedals/Amps/AmpKindTable.h"

#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Engine/Parameters/ParameterMember.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"
#include "tests/BrellinFuzzmoor/Pedals/Amps/AmpRender.h"

#include <cctype>

using namespace brellin;

namespace fuzzmoor::test {

// Title and value pairs in listed order; the switch check compares the whole list, so order counts
// as much as content.
const std::vector<std::pair<std::string, double>> offOn = {{"Off", 0.0}, {"On", 1.0}};

// Gives null for a name the registry does not make or that is not an amp. The failure is recorded
// with EXPECT because ASSERT needs a function returning void, so callers must check for null
// themselves before they use the pedal.
std::shared_ptr<AmpVoicePedal> makeAmp(const std::string& name) {
    auto pedal = std::dynamic_pointer_cast<AmpVoicePedal>(PedalRegistry::makePedal(name));
    EXPECT_NE(pedal, nullptr) << name;
    if (pedal) pedal->setSampleRate(48000.0);
    return pedal;
}

// GoogleTest accepts only letters, digits and underscores in these names, so everything else is
// dropped: "Amp 2 (Lead)" would become "Amp2Lead". Names must also be unique, so two models may
// not differ in punctuation or spaces alone.
std::string ampKindTestName(const ::testing::TestParamInfo<AmpKindRow>& info) {
    std::string name;
    for (char c : info.param.name)
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    return name;
}

TEST_P(AmpKindTest, ItsNameTextsControlsAndInitialValuesAreTheModelsOwn) {
    const AmpKindRow& row = GetParam();
    auto pedal = makeAmp(row.name);
    ASSERT_NE(pedal, nullptr);
    EXPECT_EQ(pedal->displayName(), row.name);
    EXPECT_EQ(pedal->summary(), row.summary);
    EXPECT_EQ(pedal->toneStackModel(), row.toneStack);
    EXPECT_FALSE(pedal->showsMixControl());
    EXPECT_EQ(pedal->widthUnits(), 2);
    EXPECT_EQ(pedal->channelKind(), row.channelKind);
    EXPECT_EQ(pedal->powerAmpOversample(), row.powerAmpOversample);
    EXPECT_EQ(pedal->mix(), 1.0);

    // The first four knobs are the same for every model, and the row adds only its own after them.
    // A row with two signature knobs thus expects six, in this order.
    std::vector<KnobRow> knobs = {{"Gain", {1.0, 11.0}}, {"Bass", {0.0, 1.0}}, {"Mid", {0.0, 1.0}}, {"Treble", {0.0, 1.0}}};
    knobs.insert(knobs.end(), row.signatureKnobs.begin(), row.signatureKnobs.end());
    const auto listedKnobs = pedal->effectKnobs();
    // A size mismatch ends the test here, since the loop indexes both lists. The switches, sliders
    // and stops below are guarded in the same way.
    ASSERT_EQ(listedKnobs.size(), knobs.size());
    for (std::size_t k = 0; k < knobs.size(); ++k) {
        EXPECT_EQ(listedKnobs[k].label, knobs[k].label);
        EXPECT_EQ(listedKnobs[k].range, knobs[k].range) << knobs[k].label;
    }

    const auto listedSwitches = pedal->effectSwitches();
    ASSERT_EQ(listedSwitches.size(), row.switches.size());
    for (std::size_t s = 0; s < row.switches.size(); ++s) {
        SCOPED_TRACE(row.switches[s].label);
        EXPECT_EQ(listedSwitches[s].label, row.switches[s].label);
        EXPECT_FALSE(listedSwitches[s].tempoDependent);
        EXPECT_EQ(listedSwitches[s].rebuildsOnChange, row.switches[s].rebuilds);
        // Flattened to title and value pairs so that the row's list can be compared in one step,
        // order and length included.
        std::vector<std::pair<std::string, double>> options;
        for (const auto& option : listedSwitches[s].options) options.emplace_back(option.title, option.value);
        EXPECT_EQ(options, row.switches[s].options);
    }

    const auto listedSliders = pedal->effectSliders();
    ASSERT_EQ(listedSliders.size(), row.sliders.size());
    for (std::size_t s = 0; s < row.sliders.size(); ++s) {
        EXPECT_EQ(listedSliders[s].label, row.sliders[s].label);
        EXPECT_EQ(listedSliders[s].range, row.sliders[s].range);
    }

    const auto selectors = pedal->effectSelectors();
    ASSERT_EQ(selectors.size(), 1u);
    EXPECT_EQ(selectors[0].label, "Cab");
    EXPECT_TRUE(selectors[0].rebuildsOnChange);
    // A stop's value is its position here, from 0 for "American 1×12" to 8 for "None (direct)". A
    // cab inserted in the middle would shift the value of each one after it.
    const std::vector<std::string> titles = {"American 1×12", "British 4×12",      "Vintage Dark",
                                             "Modern 4×12",   "Boutique 2×12",     "Bright 1×12",
                                             "Full-Range (FRFR)", "Lo-Fi 1×8",     "None (direct)"};
    ASSERT_EQ(selectors[0].stops.size(), titles.size());
    for (std::size_t i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(selectors[0].stops[i].title, titles[i]);
        EXPECT_EQ(selectors[0].stops[i].value, static_cast<double>(i));
    }

    std::vector<std::string> advanced;
    for (const auto& knob : pedal->advancedKnobs()) {
        advanced.push_back(knob.label);
        EXPECT_EQ(knob.range, (PedalRange{0.0, 1.0})) << knob.label;
    }
    EXPECT_EQ(advanced, (std::vector<std::string>{"Sag", "Bias", "Bias X"}));

    // Every live parameter after the shared stage's mix, bypass and level, in
    // its saved order, with the model's initial value.
    std::vector<std::pair<std::string, double>> initial;
    for (const ParameterMember* member : pedal->parameterMembers()) {
        const auto* param = dynamic_cast<const UIParam*>(member);
        ASSERT_NE(param, nullptr) << member->registeredName();
        initial.emplace_back(member->registeredName(), param->value());
    }
    // Keeps the iterators below from running past the end of a shorter list.
    ASSERT_GE(initial.size(), 3u);
    EXPECT_EQ((std::vector<std::pair<std::string, double>>(initial.begin(), initial.begin() + 3)),
              (std::vector<std::pair<std::string, double>>{{"mix", 1.0}, {"bypass", 0.0}, {"level", 1.0}}));
    // The three shared parameters are checked above and then cut off, so a row lists only what
    // follows them.
    initial.erase(initial.begin(), initial.begin() + 3);
    EXPECT_EQ(initial, row.initial);
}

TEST_P(AmpKindTest, OnlyCabAndAChannelSwitchAskForARebuild) {
    const AmpKindRow& row = GetParam();
    auto pedal = makeAmp(row.name);
    ASSERT_NE(pedal, nullptr);
    const std::vector<double> before = pedal->rebuildTopologyValues();
    ASSERT_FALSE(before.empty());
    // The cab comes first in the list; channel switches, where a model has them, may add to it.
    EXPECT_EQ(before.front(), pedal->cab.value());
    for (const auto& node : controlNodes(*pedal)) {
        if (node == pedal->cab.node()) continue;
        // Switches marked as rebuilding are skipped, because the list is allowed to change with
        // them.
        bool rebuilds = false;
        for (const auto& control : pedal->effectSwitches()) rebuilds |= control.node == node && control.rebuildsOnChange;
        if (rebuilds) continue;
        // Values are not put back, so the changes pile up and the list must stay equal with all
        // the controls so far moved.
        node->update(node->value() + 0.37);
        EXPECT_EQ(pedal->rebuildTopologyValues(), before);
    }
    // 8 is the last stop, "None (direct)", so this is a real change for any model that starts on
    // another cab.
    pedal->cab.set(8.0);
    EXPECT_NE(pedal->rebuildTopologyValues(), before);
}

}  // namespace fuzzmoor::test

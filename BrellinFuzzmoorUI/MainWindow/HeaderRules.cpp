/*
 * Turns plain state (the current rig's id, the engine's input channel count, a switch's on flag)
 * into the texts, symbols, colours and choices the header shows, with no widget and no stored
 * state. An input picker's round trip runs through three of the functions: one lists the items,
 * one finds the selection for the rig's source, and one says what a picked selection asks for.
 * They agree on one coding of a selection, testLoopSelection or a channel index from 0.
 */
#include "BrellinFuzzmoorUI/MainWindow/HeaderRules.h"

#include <algorithm>

namespace fuzzmoor::ui {

RigStatusLine rigStatusLine(const std::optional<platform::Uuid>& currentRigID, const std::vector<RigEntry>& entries,
                            bool isLoaded) {
    if (!currentRigID) return {"Unsaved rig", "guitars", 0.5, "This rig has not been saved to the library yet"};
    const auto entry =
        std::find_if(entries.begin(), entries.end(), [&](const RigEntry& e) { return e.id() == *currentRigID; });
    // A found entry wins even before the first load is done; isLoaded only decides what a missing
    // one is called.
    std::string label = entry != entries.end() ? entry->name() : isLoaded ? "Unknown rig" : "Loading…";
    // Built before the return moves label away; an entry named "Lead" gives the label "Lead" and
    // the help "Loaded rig: Lead".
    std::string help = "Loaded rig: " + label;
    return {std::move(label), "guitars.fill", 0.8, std::move(help)};
}

std::vector<InputPickerItem> inputPickerItems(int numInputChannels, bool hasEnabler) {
    std::vector<InputPickerItem> items{{"Test Loop", testLoopSelection}};
    for (int channel = 0; channel < numInputChannels; ++channel)
        items.push_back({"In " + std::to_string(channel), channel});
    // Carries selection 0 although the engine has no channel 0: inputChoice(0, 0) fails its range
    // test and so yields enableLiveInput. Without channels and without an enabler, the test loop
    // is the only item.
    if (numInputChannels <= 0 && hasEnabler) items.push_back({"Live Input", 0});
    return items;
}

int inputSelection(const InputSource& source) { return source.channel().value_or(testLoopSelection); }

InputChoice inputChoice(int selection, int numInputChannels) {
    if (selection == testLoopSelection) return InputChoice::testLoop;
    // With 2 channels, 0 and 1 are live and 2 falls through to enableLiveInput. A negative
    // selection other than testLoopSelection falls through as well.
    if (selection >= 0 && selection < numInputChannels) return InputChoice::liveInput;
    return InputChoice::enableLiveInput;
}

HeaderSwitchLook headerSwitchLook(HeaderSwitch which, bool on) {
    switch (which) {
    case HeaderSwitch::rigBypass:
        return {on ? "Rig Bypassed" : "Bypass Rig", "power", on ? SwitchTint::orange : SwitchTint::gray,
                "Bypass the entire rig — every board passes your dry input straight through"};
    case HeaderSwitch::rigMute:
        return {on ? "Rig Muted" : "Mute Rig", on ? "speaker.slash.fill" : "speaker.wave.2.fill",
                on ? SwitchTint::red : SwitchTint::gray, "Mute the entire rig output — silences all sound"};
    case HeaderSwitch::inputMute:
        return {on ? "Input Muted" : "Mute Input", on ? "mic.slash.fill" : "mic.fill",
                on ? SwitchTint::red : SwitchTint::gray,
                "Mute the input feeding the pedals — silences the incoming guitar / mic signal"};
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new HeaderSwitch has no case.
    return {};
}

}  // namespace fuzzmoor::ui

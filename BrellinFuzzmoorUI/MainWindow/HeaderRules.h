#pragma once
// The header strip's rules apart from Qt: what the rig status line says, the
// input pickers' items, which item stands for the rig's input source, what a
// chosen item asks for, and how the three switches look.
#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/RigLibrary/RigEntry.h"
#include "Platform/Uuid.h"

#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor::ui {

/// The status line under the title: its label, its symbol, the white's
/// opacity and the help text.
struct RigStatusLine {
    std::string label;
    std::string icon;
    double opacity = 0.0;
    std::string help;
    friend bool operator==(const RigStatusLine&, const RigStatusLine&) = default;
};

/// The line for the current rig `currentRigID` among the library's `entries`;
/// `isLoaded`: whether the library has finished its first load (before it,
/// an id no entry has yet is still loading, after it the rig is unknown).
RigStatusLine rigStatusLine(const std::optional<platform::Uuid>& currentRigID, const std::vector<RigEntry>& entries,
                            bool isLoaded);

/// One item of an input picker: its title and the selection it stands for
/// (-1 the test loop, c >= 0 the live input on channel c).
struct InputPickerItem {
    std::string title;
    int selection;
    friend bool operator==(const InputPickerItem&, const InputPickerItem&) = default;
};

inline constexpr int testLoopSelection = -1;

/// "Test Loop", then "In 0" ... for an engine with input channels, or the
/// single "Live Input" for one without them when something can enable it.
std::vector<InputPickerItem> inputPickerItems(int numInputChannels, bool hasEnabler);

/// The selection that shows `source`.
int inputSelection(const InputSource& source);

/// What choosing `selection` asks for on an engine with `numInputChannels`.
enum class InputChoice {
    testLoop,
    /// A live channel the engine has: after the microphone permission.
    liveInput,
    /// A channel the engine lacks ("Live Input" among them): the enabler, if any.
    enableLiveInput,
};
InputChoice inputChoice(int selection, int numInputChannels);

/// The three switches of the header, each in its own colour when on.
enum class HeaderSwitch { rigBypass, rigMute, inputMute };
enum class SwitchTint { gray, orange, red };
struct HeaderSwitchLook {
    /// Its accessible name; the button shows only the icon.
    std::string title;
    std::string icon;
    SwitchTint tint;
    std::string help;
    friend bool operator==(const HeaderSwitchLook&, const HeaderSwitchLook&) = default;
};
HeaderSwitchLook headerSwitchLook(HeaderSwitch which, bool on);

}  // namespace fuzzmoor::ui

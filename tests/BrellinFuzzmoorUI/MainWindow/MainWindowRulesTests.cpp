// The main window's rules apart from Qt: its state as made, and which
// character a physical key gives unshifted on fixed US and German keymaps.
#include "BrellinFuzzmoorUI/MainWindow/MainWindowRules.h"
#include "BrellinFuzzmoorUI/MainWindow/MainWindowState.h"
#include "BrellinFuzzmoorUI/MainWindow/PhysicalKey.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace fuzzmoor::test {
namespace {

using ui::keyTextOfKeyCode;
using ui::unshiftedKeyText;
using ui::XkbKeymap;

// Pins the default MainWindowState and the free functions that decide what keys, learn mode and
// the cloud check mean, without making a window. A key press is covered in two steps: a key code
// becomes its unshifted character, through a keymap or from the code alone, and digitShortcut then
// judges that character together with the modifiers. The tests share no state, and the larger ones
// run a table of literal inputs and expected results.
TEST(MainWindowStateTest, StartsWithNothingPresentedTheFirstBoardAndAThreeTenthsCrossfade) {
    const ui::MainWindowState state;
    EXPECT_EQ(state.selectedBoardIndex->get(), 0);
    EXPECT_EQ(state.crossfadeSeconds->get(), 0.3);
    // The list is kept by hand, so a new flag must be added here to be covered. A failure prints
    // the place counted from zero: 0 is transportTick, 17 is showSettingsSheet.
    const bool flags[] = {state.transportTick,     state.showMicDeniedAlert, state.showICloudUnavailableAlert,
                          state.didCheckICloudStatus, state.didRestoreInput, state.showBoardsSheet,
                          state.showClearDialog,   state.showEraseAllDialog, state.showSwitchSaveDialog,
                          state.showExporter,      state.showImporter,       state.showMIDISheet,
                          state.showHelpSheet,     state.showRigsSheet,      state.showPaletteSheet,
                          state.addToPreBoard,     state.addToPostBoard,     state.showSettingsSheet};
    for (size_t i = 0; i < std::size(flags); ++i) EXPECT_FALSE(flags[i]) << "flag " << i;
    EXPECT_FALSE(state.namePrompt.has_value());
    EXPECT_FALSE(state.pendingSwitchEntry.has_value());
    EXPECT_FALSE(state.actionError.has_value());
    EXPECT_FALSE(state.factoryOverwrite.has_value());
    EXPECT_TRUE(state.exportDocument.data.empty());
    EXPECT_FALSE(state.pedalFilter.has_value());
    EXPECT_EQ(state.keyMonitor, nullptr);
    // Two windows never share the edited board.
    const ui::MainWindowState other;
    // This compares the two holders, not their values, which are both 0.
    EXPECT_NE(other.selectedBoardIndex, state.selectedBoardIndex);
}

TEST(PhysicalKeyTest, TheUnshiftedCharacterFollowsTheKeyOnEachLayout) {
    const auto us = XkbKeymap::fromNames("us");
    const auto de = XkbKeymap::fromNames("de");
    // fromNames gives null for a layout it cannot find, as the end of this test shows, so both
    // keymaps must be there before the table is run.
    ASSERT_NE(us, nullptr);
    ASSERT_NE(de, nullptr);
    struct Case {
        std::uint32_t keyCode;  // X key code: the evdev code + 8
        std::optional<std::string> us;
        std::optional<std::string> de;
    };
    // The A key has evdev code 30, so its row says 38. Code 52 is one physical key that gives "z"
    // on the US layout and "y" on the German one. Keys that type no printable character give
    // nullopt.
    const Case cases[] = {
        {38, "a", "a"},
        {52, "z", "y"},                        // the bottom row's first letter
        {29, "y", "z"},
        {10, "1", "1"},                        // Shift gives "!" on both
        {19, "0", "0"},
        {61, "/", "-"},
        {47, ";", "ö"},
        {20, "-", "ß"},
        {65, " ", " "},
        {36, std::nullopt, std::nullopt},      // Return
        {23, std::nullopt, std::nullopt},      // Tab
        {9, std::nullopt, std::nullopt},       // Escape
        {67, std::nullopt, std::nullopt},      // F1
        {0, std::nullopt, std::nullopt},       // no native event
        {100000, std::nullopt, std::nullopt},  // past the keymap
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unshiftedKeyText(c.keyCode, us.get()), c.us) << c.keyCode;
        EXPECT_EQ(unshiftedKeyText(c.keyCode, de.get()), c.de) << c.keyCode;
    }
    // A null keymap gives no text at all. Naming a key by its code instead is the separate job of
    // keyTextOfKeyCode, tested next.
    EXPECT_EQ(unshiftedKeyText(38, nullptr), std::nullopt);
    EXPECT_EQ(XkbKeymap::fromNames("no-such-layout-here"), nullptr);
    EXPECT_EQ(XkbKeymap::fromX11Connection(nullptr), nullptr);
}

TEST(PhysicalKeyTest, WithoutAKeymapOnlyLettersAndDigitsAreNamedByTheirCode) {
    struct Case {
        int code;
        std::optional<std::string> text;
    };
    // '@' and '[' are the codes just before 'A' and just after 'Z', so they pin both ends of the
    // letter range. The letters are expected as capital codes and come back in lower case; a
    // lower-case 'a' is refused.
    const Case cases[] = {
        {'A', "a"}, {'Z', "z"}, {'0', "0"}, {'9', "9"}, {'!', std::nullopt}, {'@', std::nullopt},
        {'[', std::nullopt}, {'a', std::nullopt}, {0x01000030 /* F1 */, std::nullopt}, {0, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(keyTextOfKeyCode(c.code), c.text) << c.code;
}

TEST(MainWindowRulesTest, TheBannerSaysWhatLearnWaitsFor) {
    using Target = MIDIController::LearnTarget;
    // No target means no banner. The wording follows the kind of target and not its action:
    // RigMute asks for a footswitch as an action and for a key as a key.
    EXPECT_EQ(ui::learnBannerText(std::nullopt), std::nullopt);
    EXPECT_EQ(ui::learnBannerText(Target::cc(MIDIMap::RigVolume{})), "Learn — move an expression pedal to assign it");
    EXPECT_EQ(ui::learnBannerText(Target::action(MIDIMap::RigMute{})), "Learn — press a footswitch to assign it");
    EXPECT_EQ(ui::learnBannerText(Target::key(MIDIMap::RigMute{})), "Learn — press a key to assign it");
}

TEST(MainWindowRulesTest, DigitShortcutsFollowThePhysicalKeyWithCtrlAlone) {
    struct Case {
        LinuxKeyPress press;
        std::optional<ui::DigitShortcut> shortcut;
    };
    // The second value of a DigitShortcut is whether Shift was held. A text field does not stop
    // the shortcut, but a repeated key, Alt, Super or a missing Ctrl does, and the text must be
    // exactly one digit: "12" and "" give nothing.
    const Case cases[] = {
        {{.unshiftedText = "1", .ctrl = true}, ui::DigitShortcut{1, false}},
        {{.unshiftedText = "1", .shift = true, .ctrl = true}, ui::DigitShortcut{1, true}},  // Shift made it "!"
        {{.unshiftedText = "0", .shift = true, .ctrl = true}, ui::DigitShortcut{0, true}},
        {{.unshiftedText = "9", .ctrl = true, .inTextField = true}, ui::DigitShortcut{9, false}},
        {{.unshiftedText = "1"}, std::nullopt},
        {{.unshiftedText = "1", .shift = true}, std::nullopt},
        {{.unshiftedText = "1", .ctrl = true, .alt = true}, std::nullopt},
        {{.unshiftedText = "1", .ctrl = true, .super = true}, std::nullopt},
        {{.unshiftedText = "1", .ctrl = true, .autoRepeat = true}, std::nullopt},
        {{.unshiftedText = "a", .ctrl = true}, std::nullopt},
        {{.unshiftedText = "12", .ctrl = true}, std::nullopt},
        {{.unshiftedText = "", .ctrl = true}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::digitShortcut(c.press), c.shortcut) << c.press.unshiftedText << " shift " << c.press.shift;
}

TEST(MainWindowRulesTest, TheCloudCheckAlertsOnlyForALoadedLibraryThatCouldSyncAndDoesNot) {
    // The only combination here that alerts. Each line below flips one argument of it, so each
    // condition is shown to be enough on its own to keep the alert away.
    EXPECT_TRUE(ui::cloudCheckAlerts(true, true, false, false));
    EXPECT_FALSE(ui::cloudCheckAlerts(false, true, false, false)) << "not loaded yet";
    EXPECT_FALSE(ui::cloudCheckAlerts(true, false, false, false)) << "this computer's store";
    EXPECT_FALSE(ui::cloudCheckAlerts(true, true, true, false)) << "in the cloud";
    EXPECT_FALSE(ui::cloudCheckAlerts(true, true, false, true)) << "once";
}

}  // namespace
}  // namespace fuzzmoor::test

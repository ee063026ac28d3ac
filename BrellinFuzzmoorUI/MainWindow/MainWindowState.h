#pragma once
// Everything the main window shows beyond the rig: which sheet, alert or
// dialog is up, the board being edited, the crossfade of board switches, the
// pending name prompt and errors, and the key monitor. One copy, owned by the
// window's content view; every part of the window reads and writes this one.
// A presentation is up while its flag is set or its optional holds a value;
// closing it by any route resets the field.
//
// The edited board and the crossfade are shared properties: the board bar and
// the boards sheet bind to them as they stand here.
#include "BrellinFuzzmoor/Pedals/PedalCategory.h"
#include "BrellinFuzzmoor/RigLibrary/RigEntry.h"
#include "BrellinFuzzmoor/RigLibrary/RigFileDocument.h"
#include "BrellinFuzzmoorUI/Library/RigNamePrompt.h"
#include "Platform/Observation.h"
#include "Platform/Uuid.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace fuzzmoor::ui {

struct MainWindowState {
    /// What the action-error alert says; a fresh id for every error.
    struct ActionError {
        platform::Uuid id;
        std::string title;
        std::string message;
    };
    /// A save over a starter rig, waiting for the player's answer.
    struct FactoryOverwriteRequest {
        platform::Uuid id;
        RigEntry entry;
        std::function<void()> completion;
    };

    /// The board being edited in the board area and the boards sheet.
    std::shared_ptr<platform::ObservableProperty<int>> selectedBoardIndex =
        std::make_shared<platform::ObservableProperty<int>>(0);
    /// The crossfade of board switches, in seconds.
    std::shared_ptr<platform::ObservableProperty<double>> crossfadeSeconds =
        std::make_shared<platform::ObservableProperty<double>>(0.3);
    /// The content column's refresh token: each toggle rebuilds the column.
    bool transportTick = false;
    bool showMicDeniedAlert = false;
    /// The cloud alert ("Cloud Sync Unavailable" here).
    bool showICloudUnavailableAlert = false;
    /// The automatic cloud check has raised its alert once.
    bool didCheckICloudStatus = false;
    /// The start-up microphone check has run.
    bool didRestoreInput = false;
    bool showBoardsSheet = false;
    bool showClearDialog = false;
    std::optional<RigNamePrompt> namePrompt;
    bool showEraseAllDialog = false;
    std::optional<RigEntry> pendingSwitchEntry;
    bool showSwitchSaveDialog = false;
    std::optional<ActionError> actionError;
    std::optional<FactoryOverwriteRequest> factoryOverwrite;
    bool showExporter = false;
    /// What the library exporter writes.
    RigFileDocument exportDocument;
    bool showImporter = false;
    bool showMIDISheet = false;
    bool showHelpSheet = false;
    bool showRigsSheet = false;
    bool showPaletteSheet = false;
    bool addToPreBoard = false;
    bool addToPostBoard = false;
    bool showSettingsSheet = false;
    /// The "Add Pedal" sheet's category; none: every category.
    std::optional<PedalCategory> pedalFilter;
    /// The installed key monitor: dropping it removes the monitor. Empty
    /// while none is installed.
    std::shared_ptr<void> keyMonitor;
};

}  // namespace fuzzmoor::ui

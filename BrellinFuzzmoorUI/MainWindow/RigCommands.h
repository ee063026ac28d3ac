#pragma once
// The main window's rig commands: switching to a library rig, saving the live
// rig over its entry or as a new one, a new rig, clearing the boards,
// duplicating, renaming and deleting rigs, erasing the library, export,
// import and putting the starter rigs back, with the questions they ask
// first. No Qt here: the window shows the questions through `RigDialogs`
// and the name prompts and failure alerts from its `MainWindowState`.
//
// A failure is logged as before and also told in an alert: the player never
// reads the log. The live rig is never lost to a question: unsaved changes
// are asked about before a switch, a new rig or a duplicate replaces them.
// Main thread only.
#include "BrellinFuzzmoor/RigLibrary/RigEntry.h"
#include "BrellinFuzzmoor/State/FuzzmoorState.h"
#include "BrellinFuzzmoorUI/MainWindow/MainWindowState.h"
#include "Platform/Observation.h"
#include "Platform/Uuid.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Preferences;
class WallClock;
}  // namespace platform

namespace fuzzmoor {
class Fuzzmoor;
class RigLibraryStore;
class UndoCoordinator;
}  // namespace fuzzmoor

namespace fuzzmoor::ui {

// ---- The rules, apart from any rig -------------------------------------------------

/// "Rig N": N from the count of entries + 1 upwards, the first not taken by
/// a name exactly (case and spaces matter).
std::string nextDefaultRigName(const std::vector<RigEntry>& entries);
/// The name of the first entry with `id`; none without an id or such an entry.
std::optional<std::string> currentRigName(const std::vector<RigEntry>& entries, const std::optional<platform::Uuid>& id);
/// With a library entry of `id`: whether `live` differs from its state in
/// content. Without one: whether `live` holds anything an empty rig lacks
/// (a board, a router, a pre- or post-board pedal, a binding).
bool hasUnsavedChanges(const std::vector<RigEntry>& entries, const std::optional<platform::Uuid>& id,
                       const FuzzmoorState& live);
/// A set-list notification's slot as a position in the library, when it is
/// one: an integer 0 <= slot < count.
std::optional<std::size_t> setListPosition(const std::optional<std::int64_t>& slot, std::size_t count);

/// What the rig questions say.
namespace RigDialogTexts {
inline constexpr std::string_view starterRigTitle = "Starter rig";
inline constexpr std::string_view saveChangesTitle = "Save changes to the current rig?";
inline constexpr std::string_view clearTitle = "Clear all boards?";
inline constexpr std::string_view eraseAllTitle = "Erase all rigs?";
inline constexpr std::string_view clearMessage = "This removes every pedal and board. Save your current setup first?";
inline constexpr std::string_view deleteMessage = "This removes the rig from the library.";
inline constexpr std::string_view exportFileName = "Fuzzmoor Library.fuzzmoor";
/// Why a starter rig is not saved over.
std::string starterRigMessage(std::string_view name);
/// What the switch to `name` would discard.
std::string switchMessage(std::string_view name);
/// What a new rig, or loading a copy of `name`, would discard.
std::string newRigMessage();
std::string duplicateMessage(std::string_view name);
/// "…from the library" and where.
std::string eraseAllMessage(bool isICloud);
/// "Delete “name”?"
std::string deleteTitle(std::string_view name);
}  // namespace RigDialogTexts

// ---- What the window shows -----------------------------------------------------------

struct RigDialogButton {
    enum class Role { plain, destructive, cancel };
    std::string label;
    Role role = Role::plain;
    std::function<void()> action = {};
};

/// A question with its title always shown and its buttons in order.
struct RigDialog {
    std::string title;
    std::string message;
    std::vector<RigDialogButton> buttons;
};

/// How the commands ask; the window's is over its presenter, the tests' records.
class RigDialogs {
public:
    virtual ~RigDialogs() = default;
    /// Shows the question. Exactly one button's action runs once it closes;
    /// closing it any other way runs the cancelling button's.
    virtual void confirm(RigDialog dialog) = 0;
    /// Asks where to write the library, proposing `suggestedName`; none when cancelled.
    virtual void chooseExportFile(std::string suggestedName,
                                  std::function<void(std::optional<std::filesystem::path>)> done) = 0;
    /// Asks for one rig document (own type or JSON) to import; none when cancelled.
    virtual void chooseImportFile(std::function<void(std::optional<std::filesystem::path>)> done) = 0;
};

class RigCommands {
public:
    using StateChange = std::function<void(const std::function<void(MainWindowState&)>&)>;

    struct Parts {
        std::shared_ptr<Fuzzmoor> fuzzmoor;
        RigLibraryStore& library;
        /// May be absent: then nothing is recorded or cleared.
        std::shared_ptr<UndoCoordinator> undo;
        /// Where Restore Starter Rigs records the seed version; none: not recorded.
        platform::Preferences* preferences = nullptr;
        /// The window's state, read here and changed only through `changeState`.
        const MainWindowState& state;
        StateChange changeState;
        RigDialogs& dialogs;
        /// Dates saved rigs; the library's clock when none.
        std::shared_ptr<const platform::WallClock> clock = {};
    };

    /// Listens to the menu's Save, New Rig and set-list notifications while it lives.
    explicit RigCommands(Parts parts);
    ~RigCommands();
    RigCommands(const RigCommands&) = delete;
    RigCommands& operator=(const RigCommands&) = delete;

    bool hasUnsavedChanges() const;
    std::optional<std::string> currentRigName() const;
    std::string nextDefaultRigName() const;

    /// A click on a rig: nothing for the current one; the question first when
    /// the live rig has unsaved changes; else a load.
    void selectEntry(const RigEntry& entry);
    /// Loads the rig, the engine stopped around it. A failed load keeps the
    /// current rig's id only while the live rig is still the one it had.
    void loadEntry(const RigEntry& entry);

    /// Over the current library rig (a starter rig asks to save as new); a
    /// rig without an entry asks for a name. `then` runs after a saved rig only.
    void saveCurrentRig(std::function<void()> then = {});
    void promptSaveAs(std::function<void()> then = {});
    void saveAsNewRig(const std::string& name, std::function<void()> then = {});
    void commitSave(const RigEntry& entry, std::function<void()> then = {});

    /// Asks about unsaved changes, then for the new rig's name.
    void promptNewRig();
    /// Replaces the boards by one empty board and saves the rig as new.
    void createNewRig(const std::string& name);

    /// Asks about unsaved changes, then for the copy's name.
    void promptDuplicate(const RigEntry& entry);
    void duplicateEntry(const RigEntry& entry, const std::string& name);
    void promptRename(const RigEntry& entry);
    void renameEntry(const RigEntry& entry, const std::string& name);
    /// Asks first.
    void requestDelete(const RigEntry& entry);
    void deleteEntry(const RigEntry& entry);

    /// The board bar's clear: asks "Clear all boards?".
    void requestClear();
    /// One "Clear Board" step: no bindings and one empty board.
    void clearBoards();
    void requestEraseAll();
    void eraseAllRigs();

    /// The library's document, then the exporter.
    void exportLibrary();
    /// The importer, then `importArchive` of the chosen file.
    void requestImport();
    void importArchive(const std::filesystem::path& file);
    void restoreStarterRigs();

private:
    /// What goes on after the question about unsaved changes.
    void askToSaveFirst(std::string message, std::function<void()> goOn);
    /// A question's button: `close` takes the question out of the state, then
    /// `then` runs; nothing once the commands are gone.
    std::function<void()> answer(void (*close)(MainWindowState&), std::function<void()> then);
    void resetToFreshBoard();
    /// Every board removed, one empty "Board 1" with its output stage added; a
    /// failure there is logged after `failureLine` and the command goes on.
    void replaceBoardsByAFreshOne(std::string_view failureLine);
    void setNamePrompt(std::string title, std::string initialText, std::string confirmLabel,
                       std::function<void(std::string)> onCommit);
    /// The log line, and the same told to the player.
    void fail(std::string_view what, std::string title, const std::exception& error);
    void toggleTransportTick();
    bool stopEngine();
    void restartEngine(bool wasRunning);
    std::optional<RigEntry> libraryEntry(const platform::Uuid& id) const;

    std::shared_ptr<Fuzzmoor> _fuzzmoor;
    RigLibraryStore& _library;
    std::shared_ptr<UndoCoordinator> _undo;
    platform::Preferences* _preferences;
    const MainWindowState& _state;
    StateChange _changeState;
    RigDialogs& _dialogs;
    std::shared_ptr<const platform::WallClock> _clock;
    std::vector<platform::Subscription> _notifications;
    // Work posted to the main executor checks it first.
    std::shared_ptr<int> _lifetime = std::make_shared<int>(0);
};

}  // namespace fuzzmoor::ui

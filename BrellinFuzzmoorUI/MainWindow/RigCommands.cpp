/*
 * Carries out the player's rig commands, moving rigs between the live session and the library
 * store. Commands that would discard unsaved work ask first, and the rest of the command travels
 * along as a completion that runs once the answer, and a requested save, has gone through. Dialog
 * and prompt callbacks hold a weak handle on the object's lifetime and do nothing once it has
 * ended. The current rig id ties the live rig to its library entry, so it is set after a
 * successful load or save and dropped when that link no longer holds.
 */
#include "BrellinFuzzmoorUI/MainWindow/RigCommands.h"

#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/RigLibrary/Factory/FactoryRigLibrary.h"
#include "BrellinFuzzmoor/RigLibrary/RigFileDocument.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryBootstrap.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryStore.h"
#include "BrellinFuzzmoor/RigLibrary/RigNotificationNames.h"
#include "BrellinFuzzmoor/RigLibrary/RigStore.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoorUI/Board/BoardActions.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "Platform/Log.h"
#include "Platform/MainExecutor.h"
#include "Platform/NotificationCenter.h"
#include "Platform/WallClock.h"

#include <exception>
#include <set>
#include <utility>

namespace fuzzmoor::ui {

namespace {

constexpr std::string_view logPrefix = "[FuzzmoorBuilderView] ";

/// Whether the rig holds nothing a player built: no board, router,
/// pre- or post-board pedal or binding.
bool isEmptyRig(const FuzzmoorState& state) {
    // Works by comparison: a copy with the player-built parts removed is the same rig only if
    // those parts were absent to begin with. Whatever else the state holds is equal in both, so it
    // cannot make the rig count as built.
    FuzzmoorState empty = state;
    empty.boards.clear();
    empty.routers.reset();
    empty.preChain.reset();
    empty.postChain.reset();
    // A map whose last binding was cleared binds nothing either.
    const bool bindsNothing =
        !state.midiMap || (state.midiMap->switches.empty() && state.midiMap->ccs.empty() && state.midiMap->keys.empty());
    // Keeping the map on the copy makes both sides equal, so a map without bindings does not count
    // as content.
    if (bindsNothing) empty.midiMap = state.midiMap;
    else empty.midiMap.reset();
    return state.hasSameRigContent(empty);
}

}  // namespace

std::string nextDefaultRigName(const std::vector<RigEntry>& entries) {
    std::set<std::string> names;
    for (const RigEntry& entry : entries) names.insert(entry.name());
    // Counting starts past the number of entries, so gaps are not filled: with "Rig 1" and "Rig 3"
    // it starts at 3, finds that taken and gives "Rig 4".
    std::size_t n = entries.size() + 1;
    while (names.contains("Rig " + std::to_string(n))) ++n;
    return "Rig " + std::to_string(n);
}

std::optional<std::string> currentRigName(const std::vector<RigEntry>& entries, const std::optional<platform::Uuid>& id) {
    if (!id) return std::nullopt;
    for (const RigEntry& entry : entries)
        if (entry.id() == *id) return entry.name();
    return std::nullopt;
}

// The live rig is compared with its stored entry when the id finds one. Without an id, or when the
// entry is gone, there is nothing to compare with, so anything the player built counts as unsaved.
bool hasUnsavedChanges(const std::vector<RigEntry>& entries, const std::optional<platform::Uuid>& id,
                       const FuzzmoorState& live) {
    if (id)
        for (const RigEntry& entry : entries)
            if (entry.id() == *id) return !entry.state().hasSameRigContent(live);
    return !isEmptyRig(live);
}

// Slots count from zero: with three rigs, slot 2 gives position 2, while 3, -1 or an absent slot
// gives none. An empty library has no valid slot.
std::optional<std::size_t> setListPosition(const std::optional<std::int64_t>& slot, std::size_t count) {
    if (!slot || *slot < 0 || static_cast<std::uint64_t>(*slot) >= count) return std::nullopt;
    return static_cast<std::size_t>(*slot);
}

namespace RigDialogTexts {

std::string starterRigMessage(std::string_view name) {
    return "“" + std::string(name) +
           "” is a built-in starter rig and can't be changed in place. Save your changes as a new rig to keep them.";
}

std::string switchMessage(std::string_view name) {
    return "Switching to \"" + std::string(name) + "\" will discard unsaved changes to the current rig.";
}

std::string newRigMessage() { return "A new rig will discard unsaved changes to the current rig."; }

std::string duplicateMessage(std::string_view name) {
    return "Loading a copy of \"" + std::string(name) + "\" will discard unsaved changes to the current rig.";
}

std::string eraseAllMessage(bool isICloud) {
    return std::string("This permanently removes every saved rig from the library") +
           (isICloud ? " on all your devices." : ".");
}

std::string deleteTitle(std::string_view name) { return "Delete “" + std::string(name) + "”?"; }

}  // namespace RigDialogTexts

RigCommands::RigCommands(Parts parts)
    : _fuzzmoor(std::move(parts.fuzzmoor)), _library(parts.library), _undo(std::move(parts.undo)),
      _preferences(parts.preferences), _state(parts.state), _changeState(std::move(parts.changeState)),
      _dialogs(parts.dialogs),
      _clock(parts.clock ? std::move(parts.clock) : parts.library.clock()) {
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    _notifications.push_back(center.subscribe(NotificationName::saveRig, [this](const auto&) { saveCurrentRig(); }));
    _notifications.push_back(center.subscribe(NotificationName::newRig, [this](const auto&) { promptNewRig(); }));
    _notifications.push_back(center.subscribe(NotificationName::loadRigSlot, [this](const auto& slot) {
        const std::vector<RigEntry>& entries = _library.entries();
        if (const std::optional<std::size_t> position = setListPosition(slot, entries.size())) {
            const RigEntry entry = entries[*position];
            selectEntry(entry);
        }
    }));
}

RigCommands::~RigCommands() = default;

bool RigCommands::hasUnsavedChanges() const {
    return ui::hasUnsavedChanges(_library.entries(), _fuzzmoor->currentRigID.get(), _fuzzmoor->captureState());
}

std::optional<std::string> RigCommands::currentRigName() const {
    return ui::currentRigName(_library.entries(), _fuzzmoor->currentRigID.get());
}

std::string RigCommands::nextDefaultRigName() const { return ui::nextDefaultRigName(_library.entries()); }

std::optional<RigEntry> RigCommands::libraryEntry(const platform::Uuid& id) const {
    for (const RigEntry& entry : _library.entries())
        if (entry.id() == id) return entry;
    return std::nullopt;
}

// ---- Switching and loading ---------------------------------------------------------------

void RigCommands::selectEntry(const RigEntry& entry) {
    // Choosing the rig that is already current does nothing, even with unsaved edits, so it does
    // not revert them.
    if (_fuzzmoor->currentRigID.get() == entry.id()) return;
    if (!hasUnsavedChanges()) {
        loadEntry(entry);
        return;
    }
    _changeState([&](MainWindowState& s) { s.pendingSwitchEntry = entry; });
    askToSaveFirst(RigDialogTexts::switchMessage(entry.name()), [this, entry] { loadEntry(entry); });
}

// Asks the three-way question before something that would discard the live rig. After "Don't Save"
// goOn runs at once; after "Save" it is handed to saveCurrentRig and runs only if the save
// succeeds; "Cancel" drops it.
void RigCommands::askToSaveFirst(std::string message, std::function<void()> goOn) {
    _changeState([](MainWindowState& s) { s.showSwitchSaveDialog = true; });
    const auto closes = [](MainWindowState& s) {
        s.pendingSwitchEntry.reset();
        s.showSwitchSaveDialog = false;
    };
    _dialogs.confirm({std::string(RigDialogTexts::saveChangesTitle),
                      std::move(message),
                      {{"Save", RigDialogButton::Role::plain, answer(closes, [this, goOn] { saveCurrentRig(goOn); })},
                       {"Don't Save", RigDialogButton::Role::destructive, answer(closes, goOn)},
                       {"Cancel", RigDialogButton::Role::cancel, answer(closes, {})}}});
}

// Wraps a dialog answer so that the presentation is closed first and the action follows. The order
// matters because the action may put up the next prompt or question in the same state. An empty
// action, as for Cancel, just closes.
std::function<void()> RigCommands::answer(void (*close)(MainWindowState&), std::function<void()> then) {
    return [this, alive = std::weak_ptr<int>(_lifetime), close, then = std::move(then)] {
        if (!alive.lock()) return;
        _changeState(close);
        if (then) then();
    };
}

// Swaps the live rig for the entry's state with the engine stopped, and restarts it on success and
// failure alike if it was running. A failure that left the rig content unchanged keeps the current
// id and the undo history.
void RigCommands::loadEntry(const RigEntry& entry) {
    const bool wasRunning = stopEngine();
    // A failed load may leave a rig other than both: what it was is kept to tell.
    const FuzzmoorState before = _fuzzmoor->captureState();
    bool loaded = false;
    try {
        _fuzzmoor->loadRig(entry.state(), true);
        loaded = true;
    } catch (const std::exception& error) {
        fail("loadEntry failed: ", "Couldn’t Load Rig", error);
    }
    if (loaded) {
        // Only a load that went through takes the new id. The index returns to 0 because the new
        // rig may have fewer boards than the one being left, and the undo steps belonged to that
        // rig.
        _fuzzmoor->assignCurrentRigID(entry.id());
        _state.selectedBoardIndex->set(0);
        RigStore::save(*_fuzzmoor);
        if (_undo) _undo->clear();
    } else if (!_fuzzmoor->captureState().hasSameRigContent(before)) {
        // Half built: no save may put this over the library's rig, and the
        // history's steps no longer lead anywhere.
        _fuzzmoor->assignCurrentRigID(std::nullopt);
        if (_undo) _undo->clear();
    }
    restartEngine(wasRunning);
    toggleTransportTick();
}

// ---- Saving ----------------------------------------------------------------------------------

void RigCommands::saveCurrentRig(std::function<void()> then) {
    // Takes one of three routes. With no entry behind the live rig it prompts for a name; an
    // ordinary entry is captured under its own name and id; a starter rig leads to a question that
    // offers a new rig instead. The completion is passed along each route and runs only after a
    // save has succeeded.
    const std::optional<platform::Uuid> id = _fuzzmoor->currentRigID.get();
    const std::optional<RigEntry> entry = id ? libraryEntry(*id) : std::nullopt;
    if (!entry) {
        setNamePrompt("Save Rig As", nextDefaultRigName(), "Save",
                      [this, then](std::string name) { saveAsNewRig(name, then); });
        return;
    }
    if (!FactoryRigLibrary::isFactoryRigID(entry->id())) {
        commitSave(_fuzzmoor->captureEntry(entry->name(), entry->id(), *_clock), std::move(then));
        return;
    }
    // The id marks this request, so a late answer resets the field only if it still holds this
    // question and not a newer one.
    const platform::Uuid requestID = platform::Uuid::random();
    _changeState([&](MainWindowState& s) { s.factoryOverwrite = MainWindowState::FactoryOverwriteRequest{requestID, *entry, then}; });
    const auto alive = std::weak_ptr<int>(_lifetime);
    // Uses the object without a check of its own: callers must test alive first.
    const auto closed = [this, requestID] {
        if (_state.factoryOverwrite && _state.factoryOverwrite->id == requestID)
            _changeState([](MainWindowState& s) { s.factoryOverwrite.reset(); });
    };
    _dialogs.confirm({std::string(RigDialogTexts::starterRigTitle),
                      RigDialogTexts::starterRigMessage(entry->name()),
                      {{"Save as New Rig…", RigDialogButton::Role::plain,
                        [this, alive, closed, then] {
                            if (!alive.lock()) return;
                            closed();
                            // The prompt opens once the question has gone.
                            platform::MainExecutor::current().post([this, alive, then] {
                                // Checked again, because the object may end between the post and
                                // its run.
                                if (alive.lock()) promptSaveAs(then);
                            });
                        }},
                       {"Cancel", RigDialogButton::Role::cancel, [alive, closed] {
                            if (alive.lock()) closed();
                        }}}});
}

// For a starter rig the current name is suggested unchanged; the save still makes a separate
// entry, as saveAsNewRig gives it a random id.
void RigCommands::promptSaveAs(std::function<void()> then) {
    setNamePrompt("Save Rig As", currentRigName().value_or(nextDefaultRigName()), "Save",
                  [this, then = std::move(then)](std::string name) { saveAsNewRig(name, then); });
}

void RigCommands::saveAsNewRig(const std::string& name, std::function<void()> then) {
    commitSave(_fuzzmoor->captureEntry(name, platform::Uuid::random(), *_clock), std::move(then));
}

// The shared last step of both save routes. On failure it alerts and drops the completion, so a
// switch or clear waiting on the save does not go ahead and discard the rig.
void RigCommands::commitSave(const RigEntry& entry, std::function<void()> then) {
    try {
        _library.save(entry);
    } catch (const std::exception& error) {
        fail("save failed: ", "Couldn’t Save Rig", error);
        return;
    }
    // Comes before the completion, which may load another rig and assign that one's id; the other
    // way round, this line would put the saved id on the loaded rig.
    _fuzzmoor->assignCurrentRigID(entry.id());
    if (then) then();
}

// ---- New rig, clear ---------------------------------------------------------------------

void RigCommands::promptNewRig() {
    const auto prompt = [this] {
        setNamePrompt("New Rig", nextDefaultRigName(), "Create", [this](std::string name) { createNewRig(name); });
    };
    if (hasUnsavedChanges())
        askToSaveFirst(RigDialogTexts::newRigMessage(), prompt);
    else
        prompt();
}

// Removes the present boards and seeds one labelled "Board 1". A failure to build it is logged,
// with failureLine naming the caller's step, and is not passed on, so callers continue with their
// remaining steps.
void RigCommands::replaceBoardsByAFreshOne(std::string_view failureLine) {
    for (const std::shared_ptr<PedalBoard>& board : _fuzzmoor->boards.get()) _fuzzmoor->removeBoard(board);
    try {
        addFinalisedBoard(*_fuzzmoor, nullptr);
        _fuzzmoor->boards.get().back()->setLabel("Board 1");
    } catch (const std::exception& error) {
        platform::logLine(std::string(logPrefix) + std::string(failureLine) + error.what());
    }
}

// The fresh board is set up first and then captured, so the library gets the new rig rather than
// the old one. The id is assigned once the save has succeeded.
void RigCommands::createNewRig(const std::string& name) {
    const bool wasRunning = stopEngine();
    replaceBoardsByAFreshOne("createNewRig seed failed: ");
    // An index left from the old rig, say 2 for a third board, would point past the single new
    // one.
    _state.selectedBoardIndex->set(0);
    if (_undo) _undo->clear();
    restartEngine(wasRunning);
    toggleTransportTick();
    const RigEntry entry = _fuzzmoor->captureEntry(name, platform::Uuid::random(), *_clock);
    try {
        _library.save(entry);
        _fuzzmoor->assignCurrentRigID(entry.id());
    } catch (const std::exception& error) {
        fail("save failed: ", "Couldn’t Save Rig", error);
        // The live rig is no longer the one the old id names: a later save
        // must not put it there.
        _fuzzmoor->assignCurrentRigID(std::nullopt);
    }
}

// "Save & Clear" hands the clearing to saveCurrentRig as its completion, so a failed save leaves
// the boards in place.
void RigCommands::requestClear() {
    _changeState([](MainWindowState& s) { s.showClearDialog = true; });
    const auto closes = [](MainWindowState& s) { s.showClearDialog = false; };
    _dialogs.confirm({std::string(RigDialogTexts::clearTitle),
                      std::string(RigDialogTexts::clearMessage),
                      {{"Save & Clear", RigDialogButton::Role::plain,
                        answer(closes, [this] { saveCurrentRig([this] { clearBoards(); }); })},
                       {"Clear Without Saving", RigDialogButton::Role::destructive,
                        answer(closes, [this] { clearBoards(); })},
                       {"Cancel", RigDialogButton::Role::cancel, answer(closes, {})}}});
}

// Unlike a load or a new rig, this runs through the undo coordinator when there is one and does
// not clear the history. The current rig id also stays, so the cleared boards are compared with
// that rig's stored state.
void RigCommands::clearBoards() {
    const bool wasRunning = stopEngine();
    if (_undo)
        _undo->perform("Clear Board", [this] { resetToFreshBoard(); });
    else
        resetToFreshBoard();
    _state.selectedBoardIndex->set(0);
    restartEngine(wasRunning);
    RigStore::save(*_fuzzmoor);
    toggleTransportTick();
}

// Drops the MIDI bindings along with the boards; with a coordinator, both changes sit inside the
// one undo action that clearBoards performs.
void RigCommands::resetToFreshBoard() {
    _fuzzmoor->assignMidiMap(std::nullopt);
    replaceBoardsByAFreshOne("clear failed to seed a fresh board: ");
}

// ---- Duplicate, rename, delete, erase ----------------------------------------------------

void RigCommands::promptDuplicate(const RigEntry& entry) {
    const auto prompt = [this, entry] {
        // A save before may have changed the rig: the copy is of what the library holds now.
        const RigEntry source = libraryEntry(entry.id()).value_or(entry);
        setNamePrompt("Duplicate Rig", source.name() + " copy", "Duplicate",
                      [this, source](std::string name) { duplicateEntry(source, name); });
    };
    if (hasUnsavedChanges())
        askToSaveFirst(RigDialogTexts::duplicateMessage(entry.name()), prompt);
    else
        prompt();
}

// Loads the copy directly instead of through selectEntry, since promptDuplicate has already dealt
// with unsaved changes. A failed duplicate returns before the load, so the live rig is left alone.
void RigCommands::duplicateEntry(const RigEntry& entry, const std::string& name) {
    std::optional<RigEntry> copy;
    try {
        copy = _library.duplicate(entry, name);
    } catch (const std::exception& error) {
        fail("duplicate failed: ", "Couldn’t Duplicate Rig", error);
        return;
    }
    loadEntry(*copy);
}

void RigCommands::promptRename(const RigEntry& entry) {
    setNamePrompt("Rename Rig", entry.name(), "Rename", [this, entry](std::string name) { renameEntry(entry, name); });
}

void RigCommands::renameEntry(const RigEntry& entry, const std::string& name) {
    try {
        // The stored state stays: the library's own entry, not the one the prompt began with.
        _library.rename(libraryEntry(entry.id()).value_or(entry), name);
    } catch (const std::exception& error) {
        fail("rename failed: ", "Couldn’t Rename Rig", error);
    }
}

// No state flag is raised for this question, so Cancel has nothing to reset and carries no action.
void RigCommands::requestDelete(const RigEntry& entry) {
    const auto alive = std::weak_ptr<int>(_lifetime);
    _dialogs.confirm({RigDialogTexts::deleteTitle(entry.name()),
                      std::string(RigDialogTexts::deleteMessage),
                      {{"Delete", RigDialogButton::Role::destructive,
                        [this, alive, entry] {
                            if (alive.lock()) deleteEntry(entry);
                        }},
                       {"Cancel", RigDialogButton::Role::cancel, {}}}});
}

void RigCommands::deleteEntry(const RigEntry& entry) {
    try {
        _library.deleteRig(entry);
    } catch (const std::exception& error) {
        fail("delete failed: ", "Couldn’t Delete Rig", error);
        return;
    }
    // The live rig stays as it is but loses its link: the next save asks for a name instead of
    // looking for the deleted entry.
    if (_fuzzmoor->currentRigID.get() == entry.id()) _fuzzmoor->assignCurrentRigID(std::nullopt);
}

void RigCommands::requestEraseAll() {
    _changeState([](MainWindowState& s) { s.showEraseAllDialog = true; });
    const auto closes = [](MainWindowState& s) { s.showEraseAllDialog = false; };
    _dialogs.confirm({std::string(RigDialogTexts::eraseAllTitle),
                      RigDialogTexts::eraseAllMessage(_library.isICloud()),
                      {{"Erase All Rigs", RigDialogButton::Role::destructive, answer(closes, [this] { eraseAllRigs(); })},
                       {"Cancel", RigDialogButton::Role::cancel, answer(closes, {})}}});
}

void RigCommands::eraseAllRigs() {
    try {
        _library.eraseAll();
    } catch (const std::exception& error) {
        fail("eraseAll failed: ", "Couldn’t Erase All Rigs", error);
        return;
    }
    // After a successful erase the id would name an entry that is gone; the live rig itself stays
    // loaded.
    _fuzzmoor->assignCurrentRigID(std::nullopt);
}

// ---- Export, import, starter rigs -------------------------------------------------------

void RigCommands::exportLibrary() {
    // The library is serialised before the chooser opens, so the file holds it as it was at the
    // request, and a failure here shows the alert without opening a chooser.
    std::string data;
    try {
        data = _library.exportDocumentData();
    } catch (const std::exception& error) {
        fail("exportDocumentData failed: ", "Couldn’t Export Library", error);
        return;
    }
    _changeState([&](MainWindowState& s) {
        s.exportDocument = RigFileDocument{std::move(data)};
        s.showExporter = true;
    });
    _dialogs.chooseExportFile(std::string(RigDialogTexts::exportFileName),
                              [this, alive = std::weak_ptr<int>(_lifetime)](std::optional<std::filesystem::path> file) {
                                  if (!alive.lock()) return;
                                  const RigFileDocument document = _state.exportDocument;
                                  _changeState([](MainWindowState& s) { s.showExporter = false; });
                                  if (!file) return;
                                  try {
                                      document.write(*file);
                                  } catch (const std::exception& error) {
                                      fail("library export failed: ", "Couldn’t Export Library", error);
                                  }
                              });
}

void RigCommands::requestImport() {
    _changeState([](MainWindowState& s) { s.showImporter = true; });
    _dialogs.chooseImportFile([this, alive = std::weak_ptr<int>(_lifetime)](std::optional<std::filesystem::path> file) {
        if (!alive.lock()) return;
        _changeState([](MainWindowState& s) { s.showImporter = false; });
        if (file) importArchive(*file);
    });
}

void RigCommands::importArchive(const std::filesystem::path& file) {
    try {
        _library.importArchive(RigFileDocument::read(file).data, "Imported Rig");
    } catch (const std::exception& error) {
        fail("archive import failed: ", "Couldn’t Import Archive", error);
    }
}

// With preferences the bootstrap's restore is used; without them, its install in replaceExisting
// mode. A result of none is logged as 0.
void RigCommands::restoreStarterRigs() {
    const std::optional<std::int64_t> restored =
        _preferences != nullptr
            ? RigLibraryBootstrap::restoreStarterRigs(_library, *_preferences)
            : RigLibraryBootstrap::installFactoryRigs(_library, RigLibraryBootstrap::InstallMode::replaceExisting);
    platform::logLine(std::string(logPrefix) + "restored " + std::to_string(restored.value_or(0)) + " starter rig(s)");
}

// ---- Helpers ------------------------------------------------------------------------------

void RigCommands::setNamePrompt(std::string title, std::string initialText, std::string confirmLabel,
                                std::function<void(std::string)> onCommit) {
    // The lifetime guard sits here for the name prompts: the callbacks passed in capture the
    // object directly and rely on not being called after it has ended.
    RigNamePrompt prompt{platform::Uuid::random(), std::move(title), std::move(initialText), std::move(confirmLabel),
                         [alive = std::weak_ptr<int>(_lifetime), onCommit = std::move(onCommit)](std::string name) {
                             if (alive.lock()) onCommit(std::move(name));
                         }};
    _changeState([&](MainWindowState& s) { s.namePrompt = std::move(prompt); });
}

// Reports a failure twice: what starts the log line, title heads the alert, and the exception's
// text goes into both.
void RigCommands::fail(std::string_view what, std::string title, const std::exception& error) {
    platform::logLine(std::string(logPrefix) + std::string(what) + error.what());
    _changeState([&](MainWindowState& s) {
        s.actionError = MainWindowState::ActionError{platform::Uuid::random(), std::move(title), error.what()};
    });
}

void RigCommands::toggleTransportTick() {
    _changeState([](MainWindowState& s) { s.transportTick = !s.transportTick; });
}

// Pairs with restartEngine: the caller keeps the result and passes it on, so an engine that was
// already stopped stays stopped.
bool RigCommands::stopEngine() {
    const bool wasRunning = _fuzzmoor->engine()->isRunning();
    // Through the coordinator, so every pedal hears the stop.
    if (wasRunning) _fuzzmoor->stopEngine();
    return wasRunning;
}

// A failure to start is swallowed so that the caller's remaining steps, such as saving or the
// column refresh, still run.
void RigCommands::restartEngine(bool wasRunning) {
    if (!wasRunning) return;
    try {
        _fuzzmoor->engine()->start();
    } catch (const std::exception&) {
        // The engine's own state shows a failed restart.
    }
}

}  // namespace fuzzmoor::ui

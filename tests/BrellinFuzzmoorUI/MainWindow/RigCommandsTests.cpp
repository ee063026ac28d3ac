// The main window's rig commands without a window: a live session on the
// stepping driver, a real library on a folder of the test's own, the window
// state applied at once and a recording stand-in for the questions. What each
// command does to the engine, the current rig, the edited board, the undo
// history, the autosave and the column's refresh, the questions on the way,
// and what the player is told when something fails.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/State/BoardState.h"
#include "BrellinFuzzmoor/RigLibrary/Factory/FactoryRigLibrary.h"
#include "BrellinFuzzmoor/RigLibrary/FuzzmoorDocument.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryBootstrap.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryStore.h"
#include "BrellinFuzzmoor/RigLibrary/RigNotificationNames.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoorUI/Board/BoardActions.h"
#include "BrellinFuzzmoorUI/MainWindow/RigCommands.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinFuzzmoor/AppIdentity.h"
#include "Platform/AtomicFile.h"
#include "Platform/Json.h"
#include "Platform/JsonError.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Preferences.h"
#include "tests/BrellinFuzzmoor/RigLibrary/RigLibraryFixtures.h"
#include "tests/BrellinFuzzmoor/State/RecordSamples.h"
#include "tests/BrellinFuzzmoor/Support/AutosaveDataFolder.h"
#include "tests/BrellinFuzzmoor/Support/MIDIMapFixtures.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"
#include "tests/support/FileBytes.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using ui::MainWindowState;
using ui::RigCommands;
using ui::RigDialog;
using ui::RigDialogButton;

/// Records the questions and the file choosers; answers them when told.
class RecordingDialogs final : public ui::RigDialogs {
public:
    // The question is only stored. Nothing is answered before press(), so a test can look at the
    // window state while the question stands.
    void confirm(RigDialog dialog) override { open.push_back(std::move(dialog)); }
    void chooseExportFile(std::string suggestedName,
                          std::function<void(std::optional<std::filesystem::path>)> done) override {
        exportNames.push_back(std::move(suggestedName));
        // The test plays the chooser by calling this later with a path. A second request replaces
        // the callback of the first.
        exportDone = std::move(done);
    }
    void chooseImportFile(std::function<void(std::optional<std::filesystem::path>)> done) override {
        importDone = std::move(done);
    }

    /// Presses the button `label` of the newest open question, which closes it.
    void press(const std::string& label) {
        // A fatal check leaves only this helper; the calling test goes on, so its own checks after
        // a failed press may fail as well.
        ASSERT_FALSE(open.empty()) << "no question open for " << label;
        // The question is copied and removed before its action runs, because the action may open
        // the next one: "Save" on the switch question opens "Starter rig". Removing it afterwards
        // would take away the new question, and a reference into the vector could dangle.
        const RigDialog dialog = open.back();
        open.pop_back();
        for (const RigDialogButton& button : dialog.buttons)
            if (button.label == label) {
                // A button may have no action; pressing it then does no more than close the
                // question.
                if (button.action) button.action();
                return;
            }
        FAIL() << "no button " << label << " in " << dialog.title;
    }
    std::vector<std::string> titles() const {
        std::vector<std::string> all;
        for (const RigDialog& dialog : open) all.push_back(dialog.title);
        return all;
    }

    // Oldest first: press() works on the back, and titles() lists them in this order.
    std::vector<RigDialog> open;
    std::vector<std::string> exportNames;
    std::function<void(std::optional<std::filesystem::path>)> exportDone;
    std::function<void(std::optional<std::filesystem::path>)> importDone;
};

// Runs the real RigCommands on a live session and a library in a temporary folder. Only the
// questions, the clock and the encoder are under the test's control. Members are built in the
// order they are declared, which matters where one is made from another.
class RigCommandsTest : public ::testing::Test {
protected:
    RigCommandsTest() {
        RigLibraryStoreOptions options;
        // The store and the commands share one clock, so advancing it moves the time of both.
        options.clock = clock;
        // A fixed locale keeps the order of names the same on every machine.
        options.collationLocale = "en_US";
        // The encoder looks at refuseEncoding on every call, so a test can make writes fail from
        // any point and let them succeed again. Otherwise an entry is written as its plain JSON.
        options.encoder = [this](const RigEntry& entry) {
            if (refuseEncoding) throw platform::JsonError(platform::JsonError::Kind::notFinite, "state.bpm", "a number that cannot be written");
            return platform::serializeJson(entry.toJson());
        };
        store = std::make_unique<RigLibraryStore>(folder.path() / "Rigs", false, std::move(options));
        store->start();
        // The library is started and settled before the commands are made, so they begin with a
        // store at rest.
        settle(*store, rig.main());
        // changeState runs each change on the fixture's own state before it returns, which is why
        // the tests can read the state straight after a command.
        commands = std::make_unique<RigCommands>(RigCommands::Parts{
            .fuzzmoor = rig.fuzzmoor,
            .library = *store,
            .undo = undo,
            .preferences = &preferences,
            .state = state,
            .changeState = [this](const std::function<void(MainWindowState&)>& change) { change(state); },
            .dialogs = dialogs,
            .clock = clock});
    }
    ~RigCommandsTest() override {
        // The commands go first, as they work on the store, the state and the dialogs. The pending
        // writes and the main queue follow while the folder and the session still exist, since
        // members are destroyed only after this body.
        commands.reset();
        store->flushPendingWrites();
        rig.main().drain();
    }

    Fuzzmoor& live() { return *rig.fuzzmoor; }
    const std::vector<RigEntry>& entries() const { return store->entries(); }
    std::optional<platform::Uuid> current() { return live().currentRigID.get(); }

    /// A rig as the live session captures it: one board of one test pedal at
    /// `bpm`. The live rig is put back.
    FuzzmoorState capturedRig(double bpm) {
        // Capturing goes through the live session, so what it holds now is kept here and loaded
        // again at the end.
        const FuzzmoorState before = live().captureState();
        FuzzmoorState state;
        state.version = 1;
        state.bpm = bpm;
        state.tempoEnabled = true;
        // The board starts empty and gets its pedal from the live session below, so the pedal's
        // state is one the session wrote itself.
        state.boards.push_back(BoardState::fromPedals(sampleId(200), "Main", {}));
        live().loadRig(state, true);
        live().appendPedal(PedalType("Test Identity"), live().boards.get().at(0));
        // The state is taken back from the session and not used as built by hand, so that a later
        // capture of the loaded rig can be compared with it.
        state = live().captureState();
        live().loadRig(before, true);
        return state;
    }
    RigEntry rigEntry(std::string name, std::uint8_t n, std::optional<std::int64_t> sortIndex = std::nullopt) {
        // n sets both the id and the tempo: n = 1 gives sampleId(1) at 91 bpm, n = 2 gives
        // sampleId(2) at 92. Two rigs with different n therefore differ in content.
        return RigEntry(sampleId(n), std::move(name), dateAt(1700000000.0), capturedRig(90.0 + n), sortIndex);
    }
    /// Starter rig `index` of the catalogue, holding a small rig.
    RigEntry starter(std::size_t index) {
        // The index counts from zero: starter(3) is the fourth rig of the catalogue, with its id
        // and name, at 103 bpm.
        const FactoryRig& rig = FactoryRigLibrary::all().at(index);
        return RigEntry(rig.id, rig.name, dateAt(1700000000.0), capturedRig(100.0 + static_cast<double>(index)));
    }

    /// Saves the entries and loads the first, which becomes current.
    void libraryWith(const std::vector<RigEntry>& saved) {
        // Entries are added to whatever the library already holds; a test that needs only these
        // has to erase first.
        for (const RigEntry& entry : saved) store->save(entry);
        settle(*store, rig.main());
        // The first of the list given is loaded, wherever the library sorts it.
        if (!saved.empty()) commands->loadEntry(saved.front());
    }
    /// An edit of the live rig: one more board, one undo step.
    void edit() {
        // The edit goes through the undo coordinator, as the tests count its steps. The additional
        // board is what makes the rig differ from its saved entry.
        undo->perform("Add Board", [this] { ui::addFinalisedBoard(live(), nullptr); });
    }
    // Returns a copy of the first entry with exactly this name, so the result stays valid when the
    // library changes.
    std::optional<RigEntry> entryNamed(const std::string& name) const {
        for (const RigEntry& entry : entries())
            if (entry.name() == name) return entry;
        return std::nullopt;
    }
    /// The name prompt the state holds says this.
    void expectPrompt(const std::string& title, const std::string& initialText, const std::string& confirmLabel) {
        ASSERT_TRUE(state.namePrompt.has_value()) << "no prompt for " << title;
        EXPECT_EQ(state.namePrompt->title, title);
        EXPECT_EQ(state.namePrompt->initialText, initialText);
        EXPECT_EQ(state.namePrompt->confirmLabel, confirmLabel);
    }
    /// Answers the name prompt the state holds, as the window's prompt does.
    void answerPrompt(const std::optional<std::string>& name) {
        ASSERT_TRUE(state.namePrompt.has_value());
        const ui::RigNamePrompt prompt = *state.namePrompt;
        // The prompt is copied and cleared before the commit runs, so a prompt that the commit
        // itself sets would not be wiped. No name stands for a cancel: the prompt goes and nothing
        // is called.
        state.namePrompt.reset();
        if (name) prompt.onCommit(*name);
    }
    std::vector<std::string> logLinesWith(const std::string& text) const {
        std::vector<std::string> found;
        for (const std::string& line : log.lines())
            if (line.find(text) != std::string::npos) found.push_back(line);
        return found;
    }

    SessionRig rig;
    LogCapture log;
    AutosaveDataFolder autosave;
    TempFolder folder;
    // The time has a fraction on purpose: saved dates are expected in whole seconds.
    std::shared_ptr<platform::FixedWallClock> clock =
        std::make_shared<platform::FixedWallClock>(platform::WallTime{1800000000.4, 0});
    platform::Preferences preferences{folder.path() / "config" / "preferences.json"};
    // Read by the store's encoder; while it is true no entry can be encoded.
    bool refuseEncoding = false;
    std::unique_ptr<RigLibraryStore> store;
    // Built from rig.fuzzmoor, so it has to be declared after rig.
    std::shared_ptr<UndoCoordinator> undo = std::make_shared<UndoCoordinator>(rig.fuzzmoor);
    MainWindowState state;
    RecordingDialogs dialogs;
    std::unique_ptr<RigCommands> commands;
};

// ---- The rules -----------------------------------------------------------------------------

TEST(RigCommandRulesTest, TheDefaultNameCountsPastTheLibraryAndSkipsExactNamesOnly) {
    const auto named = [](std::vector<std::string> names) {
        // The entries get the ids 1, 2, 3 and so on, so only the names matter to the rule.
        std::vector<RigEntry> list;
        std::uint8_t n = 1;
        for (std::string& name : names) list.push_back(sampleEntry(std::move(name), n++));
        return list;
    };
    struct Case {
        std::vector<std::string> names;
        std::string expected;
    };
    // Counting starts at the number of entries plus one. "Rig 2", "Rig 4" and "Bass" are three, so
    // "Rig 4" is tried, found taken, and "Rig 5" is the answer. Another case or a trailing space
    // makes a different name, and a free lower number such as "Rig 1" is not gone back to.
    const Case cases[] = {
        {{}, "Rig 1"},
        {{"Rig 2", "Rig 4", "Bass"}, "Rig 5"},
        {{"Rig 2", "rig 4", "Bass"}, "Rig 4"},
        {{"Rig 2", "Rig 4 ", "Bass"}, "Rig 4"},
        {{"Rig 3", "Rig 4", "Rig 5"}, "Rig 6"},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::nextDefaultRigName(named(c.names)), c.expected) << c.expected;
}

TEST(RigCommandRulesTest, TheCurrentNameIsTheFirstEntryOfTheId) {
    // Two entries share id 2, so the last check shows that the earlier one wins.
    const std::vector<RigEntry> list = {sampleEntry("One", 1), sampleEntry("Two", 2),
                                        RigEntry(sampleId(2), "Two again", dateAt(1.0), smallRig(1.0))};
    EXPECT_EQ(ui::currentRigName(list, std::nullopt), std::nullopt);
    EXPECT_EQ(ui::currentRigName(list, sampleId(9)), std::nullopt);
    EXPECT_EQ(ui::currentRigName(list, sampleId(2)), "Two");
}

TEST(RigCommandRulesTest, ASetListSlotIsAnIntegerWithinTheLibrary) {
    struct Case {
        std::optional<std::int64_t> slot;
        std::size_t count;
        std::optional<std::size_t> expected;
    };
    // Slots count from zero: of three rigs, slot 2 is the last and slot 3 is already outside. An
    // empty library has no valid slot, not even 0.
    const Case cases[] = {{std::nullopt, 3, std::nullopt}, {-1, 3, std::nullopt}, {0, 3, 0u},
                          {2, 3, 2u},                      {3, 3, std::nullopt},  {9, 3, std::nullopt},
                          {0, 0, std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(ui::setListPosition(c.slot, c.count), c.expected) << c.slot.value_or(-99) << " of " << c.count;
}

TEST(RigCommandRulesTest, TheQuestionsSayWhatTheyDo) {
    namespace texts = ui::RigDialogTexts;
    EXPECT_EQ(texts::starterRigMessage("Clean Machine"),
              "“Clean Machine” is a built-in starter rig and can't be changed in place. Save your changes as a new "
              "rig to keep them.");
    // The quotation marks are part of what is pinned: straight ones in this message, curly ones in
    // the starter and delete texts.
    EXPECT_EQ(texts::switchMessage("Anthem"), "Switching to \"Anthem\" will discard unsaved changes to the current rig.");
    EXPECT_EQ(texts::clearMessage, "This removes every pedal and board. Save your current setup first?");
    EXPECT_EQ(texts::eraseAllMessage(false), "This permanently removes every saved rig from the library.");
    EXPECT_EQ(texts::eraseAllMessage(true), "This permanently removes every saved rig from the library on all your devices.");
    EXPECT_EQ(texts::deleteTitle("Anthem II copy"), "Delete “Anthem II copy”?");
}

/// A never-saved rig counts as unsaved exactly when it holds something; a
/// library rig when its content differs from the entry's.
TEST(RigCommandRulesTest, UnsavedChangesOfNeverSavedAndLibraryRigs) {
    // The base for the never-saved cases: a tempo but no boards, chains or bindings. Tempo alone
    // does not make a rig worth saving.
    FuzzmoorState empty;
    empty.version = 1;
    empty.bpm = 120.0;
    empty.tempoEnabled = true;
    const auto with = [&](const std::function<void(FuzzmoorState&)>& change) {
        FuzzmoorState state = empty;
        change(state);
        return state;
    };
    const RigEntry saved = sampleEntry("Saved", 1);
    struct Case {
        std::string name;
        std::optional<platform::Uuid> id;
        FuzzmoorState live;
        bool unsaved;
    };
    // An id the library lacks is judged like no id at all, by whether the rig holds anything. A
    // MIDI map that is present but has no bindings counts as nothing.
    const std::vector<Case> cases = {
        {"empty, never saved", std::nullopt, empty, false},
        {"empty map, never saved", std::nullopt, with([](FuzzmoorState& s) { s.midiMap = MIDIMap{}; }), false},
        {"the seed board", std::nullopt, with([](FuzzmoorState& s) { s.boards = smallRig(1.0).boards; }), true},
        {"only a post-board pedal", std::nullopt,
         with([](FuzzmoorState& s) { s.postChain = std::vector<PedalState>{samplePedal("Echo", 3, 0.2)}; }), true},
        {"only a pre-board pedal", std::nullopt,
         with([](FuzzmoorState& s) { s.preChain = std::vector<PedalState>{samplePedal("Echo", 3, 0.2)}; }), true},
        {"only a binding", std::nullopt, with([](FuzzmoorState& s) { s.midiMap = everyCaseMIDIMap(); }), true},
        {"an id the library lacks, empty", sampleId(7), empty, false},
        {"an id the library lacks, a board", sampleId(7), smallRig(1.0), true},
        {"as saved", saved.id(), saved.state(), false},
        {"as saved on another input and layout", saved.id(), [&] {
             // The input and the channel count are not part of the compared content, so playing
             // the same rig through another input asks for no save.
             FuzzmoorState state = saved.state();
             state.inputSource = InputSource::liveInput(0);
             state.numInputChannels = 4;
             return state;
         }(), false},
        {"another tempo", saved.id(), [&] {
             // The tempo does belong to the content, so this change alone makes the rig unsaved.
             FuzzmoorState state = saved.state();
             state.bpm = 77.0;
             return state;
         }(), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::hasUnsavedChanges({saved}, c.id, c.live), c.unsaved) << c.name;
}

// ---- What each command changes -------------------------------------------------------------

/// The engine, the current rig, the edited board, the undo history, the
/// autosave and the column's refresh, before and after one command.
TEST_F(RigCommandsTest, EachCommandChangesWhatItsLifecycleSays) {
    const RigEntry alpha = rigEntry("Alpha", 1);
    const RigEntry beta = rigEntry("Beta", 2);
    struct Effects {
        bool running;
        std::optional<std::string> currentName;  // "" for none
        int boardIndex;
        std::size_t undoSteps;
        bool autosaved;
        // transportTick is a flag that flips, so a refresh shows as a difference from before. Two
        // flips within one command would look like none.
        bool ticked;
    };
    struct Case {
        std::string name;
        std::function<void()> command;
        Effects expected;
    };
    // The values stand in the order of Effects. Each case starts from Alpha, board index 3, one
    // undo step and no autosave file, so 3, 1, false, false means untouched. A clear adds its own
    // step to the edit's, 1 + 1 = 2, while a load, a new rig or a duplicate empties the history.
    const std::vector<Case> cases = {
        {"load", [&] { commands->loadEntry(beta); }, {true, "Beta", 0, 0, true, true}},
        {"clear", [&] { commands->clearBoards(); }, {true, "Alpha", 0, 2, true, true}},
        {"new rig", [&] { commands->createNewRig("Fresh"); }, {true, "Fresh", 0, 0, false, true}},
        {"save", [&] { commands->saveCurrentRig(); }, {true, "Alpha", 3, 1, false, false}},
        {"save as new", [&] { commands->saveAsNewRig("Alpha too"); }, {true, "Alpha too", 3, 1, false, false}},
        {"duplicate", [&] { commands->duplicateEntry(alpha, "Alpha copy"); }, {true, "Alpha copy", 0, 0, true, true}},
        {"delete the current rig", [&] { commands->deleteEntry(alpha); }, {true, "", 3, 1, false, false}},
        {"delete another rig", [&] { commands->deleteEntry(beta); }, {true, "Alpha", 3, 1, false, false}},
        {"erase all", [&] { commands->eraseAllRigs(); }, {true, "", 3, 1, false, false}},
        {"rename", [&] { commands->renameEntry(alpha, "Alpha II"); }, {true, "Alpha II", 3, 1, false, false}},
        {"export", [&] { commands->exportLibrary(); }, {true, "Alpha", 3, 1, false, false}},
    };
    for (const bool running : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + (running ? ", running" : ", stopped"));
            // The cases share one fixture and rename, delete or add entries, so the library is
            // rebuilt before each.
            store->eraseAll();
            settle(*store, rig.main());
            libraryWith({alpha, beta});
            edit();
            // The edited rig has two boards; 3 is a mark that no command would set itself, so a
            // return to 0 is plain to see.
            state.selectedBoardIndex->set(3);
            // The engine stays as the previous case left it, so it is started or stopped only
            // where that differs from what is wanted.
            if (running && !rig.engine().isRunning()) rig.start();
            if (!running && rig.engine().isRunning()) live().stopEngine();
            // Loading and editing may already have written an autosave. With the file removed
            // here, finding one later means the command wrote it. Removing a missing file is no
            // error.
            std::filesystem::remove(autosave.autosave());
            const bool tick = state.transportTick;

            c.command();
            settle(*store, rig.main());

            Effects expected = c.expected;
            // The true in the table is only a filler: no command may start or stop the engine, so
            // the expected value is what the loop has set up.
            expected.running = running;
            const Effects seen{rig.engine().isRunning(), commands->currentRigName().value_or(""),
                               state.selectedBoardIndex->get(), undo->undoStack().size(),
                               std::filesystem::exists(autosave.autosave()), state.transportTick != tick};
            EXPECT_EQ(seen.running, expected.running);
            EXPECT_EQ(seen.currentName, expected.currentName);
            EXPECT_EQ(seen.boardIndex, expected.boardIndex);
            EXPECT_EQ(seen.undoSteps, expected.undoSteps);
            EXPECT_EQ(seen.autosaved, expected.autosaved);
            EXPECT_EQ(seen.ticked, expected.ticked);
            // These commands act at once. The questions come from the select, prompt and request
            // calls, and from saving over a starter rig, which Alpha is not.
            EXPECT_TRUE(dialogs.open.empty());
            EXPECT_FALSE(state.actionError.has_value()) << state.actionError->message;
        }
}

// ---- Switching --------------------------------------------------------------------------------

TEST_F(RigCommandsTest, TheCurrentRowDoesNothingAndAnUnchangedOrEmptyRigSwitchesAtOnce) {
    const RigEntry alpha = rigEntry("Alpha", 1);
    const RigEntry beta = rigEntry("Beta", 2);
    libraryWith({alpha, beta});
    edit();
    const FuzzmoorState edited = live().captureState();
    // Alpha is still current here, and selecting it must neither ask nor load it again, since a
    // load would throw the edit away.
    commands->selectEntry(alpha);
    EXPECT_TRUE(dialogs.open.empty()) << "the current rig's row, even with unsaved changes";
    EXPECT_TRUE(live().captureState().hasSameRigContent(edited));

    // No current rig and no boards: nothing to lose.
    live().assignCurrentRigID(std::nullopt);
    for (const auto& board : live().boards.get()) live().removeBoard(board);
    commands->selectEntry(beta);
    EXPECT_TRUE(dialogs.open.empty());
    EXPECT_EQ(current(), beta.id());

    // Nothing changed since the load: again at once.
    commands->selectEntry(alpha);
    EXPECT_TRUE(dialogs.open.empty());
    EXPECT_EQ(current(), alpha.id());
}

/// A starter rig turned, another one picked: Save, the starter question,
/// Save as New Rig…, the name, and only then the switch. A cancel at any
/// step leaves the rig, the current id and the library as they were.
TEST_F(RigCommandsTest, SavingAChangedStarterRigBeforeASwitchGoesThroughANewName) {
    // The changed rig and the target are both starter rigs with different tempos, 103 and 101 bpm,
    // so it can be told which one is loaded.
    const RigEntry four = starter(3);
    const RigEntry two = starter(1);
    struct Case {
        std::string name;
        int cancelAt;  // 0: the switch question, 1: the starter question, 2: the prompt, 3: never
    };
    for (const Case& c : {Case{"cancel the switch", 0}, Case{"cancel the starter question", 1},
                          Case{"cancel the name", 2}, Case{"save", 3}}) {
        SCOPED_TRACE(c.name);
        store->eraseAll();
        settle(*store, rig.main());
        libraryWith({four, two});
        edit();
        const FuzzmoorState edited = live().captureState();
        // Two entries at this point; a cancelled case must end with two and the saved one with
        // three.
        const std::size_t before = entries().size();

        commands->selectEntry(two);
        ASSERT_EQ(dialogs.titles(), std::vector<std::string>{"Save changes to the current rig?"});
        EXPECT_EQ(dialogs.open.back().message, ui::RigDialogTexts::switchMessage(two.name()));
        // The target waits in the window state while the question is open.
        EXPECT_EQ(state.pendingSwitchEntry->id(), two.id());
        EXPECT_TRUE(state.showSwitchSaveDialog);
        if (c.cancelAt == 0) {
            dialogs.press("Cancel");
        } else {
            dialogs.press("Save");
            // The pending entry is already cleared when the starter question opens, yet the switch
            // must still end at the second rig. The target therefore has to travel with what
            // follows the save.
            EXPECT_FALSE(state.pendingSwitchEntry.has_value());
            ASSERT_EQ(dialogs.titles(), std::vector<std::string>{"Starter rig"});
            EXPECT_EQ(dialogs.open.back().message, ui::RigDialogTexts::starterRigMessage(four.name()));
            ASSERT_TRUE(state.factoryOverwrite.has_value());
            if (c.cancelAt == 1) {
                dialogs.press("Cancel");
            } else {
                dialogs.press("Save as New Rig…");
                EXPECT_FALSE(state.factoryOverwrite.has_value());
                EXPECT_FALSE(state.namePrompt.has_value()) << "the prompt waits for the next turn";
                // Runs the queued turn in which the prompt appears; without it the state would
                // still hold none.
                rig.main().pump();
                expectPrompt("Save Rig As", four.name(), "Save");
                answerPrompt(c.cancelAt == 2 ? std::nullopt : std::optional<std::string>("My Anthem"));
            }
        }
        settle(*store, rig.main());
        EXPECT_TRUE(dialogs.open.empty());
        EXPECT_FALSE(state.showSwitchSaveDialog);
        // The three cancels share one outcome: the edit, the current rig and the number of entries
        // are all as before.
        if (c.cancelAt < 3) {
            EXPECT_TRUE(live().captureState().hasSameRigContent(edited));
            EXPECT_EQ(current(), four.id());
            EXPECT_EQ(entries().size(), before);
        } else {
            ASSERT_EQ(entries().size(), before + 1);
            const std::optional<RigEntry> anthem = entryNamed("My Anthem");
            ASSERT_TRUE(anthem.has_value());
            // The new entry must hold the edit and not the rig switched to, which shows that the
            // save came before the load.
            EXPECT_TRUE(anthem->state().hasSameRigContent(edited));
            EXPECT_EQ(entryNamed(four.name())->state(), four.state()) << "the starter rig stays as it was";
            EXPECT_EQ(current(), two.id());
            EXPECT_TRUE(live().captureState().hasSameRigContent(two.state()));
        }
    }
}

TEST_F(RigCommandsTest, DontSaveSwitchesAndASetListSlotSelectsByLibraryOrder) {
    const std::vector<RigEntry> rigs = {rigEntry("A", 1), rigEntry("B", 2), rigEntry("C", 3)};
    libraryWith(rigs);
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    // Slot 9 lies past the three rigs and the second post carries no slot at all. Both must be
    // ignored, so the first rig stays current.
    center.post(NotificationName::loadRigSlot, 9);
    center.post(NotificationName::loadRigSlot);
    EXPECT_EQ(current(), rigs[0].id());
    // The slot counts from zero, so 2 selects the third rig. Nothing has been edited yet, hence no
    // question.
    center.post(NotificationName::loadRigSlot, 2);
    EXPECT_EQ(current(), rigs[2].id());

    edit();
    // With an edit in place, a slot asks the same question as selecting a row does.
    center.post(NotificationName::loadRigSlot, 1);
    ASSERT_EQ(dialogs.titles(), std::vector<std::string>{"Save changes to the current rig?"});
    dialogs.press("Don't Save");
    EXPECT_EQ(current(), rigs[1].id());
    EXPECT_TRUE(live().captureState().hasSameRigContent(rigs[1].state()));
    // The edit was made on the third rig, so that is the entry a mistaken save would have changed.
    EXPECT_EQ(entries()[2].state(), rigs[2].state()) << "nothing saved";
}

// ---- Saving -----------------------------------------------------------------------------------

TEST_F(RigCommandsTest, SavingAPlayersRigKeepsItsNameAndPlaceAndADeletedEntryAsksForAName) {
    // Both entries get a fixed place, so the test can tell whether a save keeps it.
    libraryWith({rigEntry("First", 1, 0), rigEntry("Second", 2, 1)});
    commands->loadEntry(entries()[0]);
    edit();
    // The clock stood at 1800000000.4, so the save happens at 1800000061.4 and the entry is dated
    // 1800000061.0, the whole second.
    clock->advance(61.0);
    // Posted as a notification and not called directly, which also shows that the commands listen
    // for it.
    platform::NotificationCenter::defaultCenter().post(NotificationName::saveRig);
    EXPECT_FALSE(state.namePrompt.has_value());
    ASSERT_EQ(entries().size(), 2u);
    EXPECT_EQ(entries()[0].name(), "First");
    EXPECT_EQ(entries()[0].sortIndex(), 0);
    EXPECT_EQ(entries()[0].savedAt(), dateAt(1800000061.0));
    EXPECT_TRUE(entries()[0].state().hasSameRigContent(live().captureState()));
    EXPECT_FALSE(commands->hasUnsavedChanges());

    // Gone from the library (another window, say): a save is a new rig.
    store->deleteRig(entries()[0]);
    commands->saveCurrentRig();
    // One entry is left, so the suggested name starts counting at 2.
    expectPrompt("Save Rig As", "Rig 2", "Save");
    answerPrompt("Reborn");
    ASSERT_EQ(entries().size(), 2u);
    EXPECT_EQ(commands->currentRigName(), "Reborn");
    // The deleted entry's id must not be used again: the rig comes back as a new entry.
    EXPECT_NE(current(), sampleId(1));
}

/// A save that cannot be written tells the player and runs nothing after it.
TEST_F(RigCommandsTest, AFailedSaveIsToldAndItsCompletionNeverRuns) {
    libraryWith({rigEntry("First", 1)});
    edit();
    // From here on no write of an entry succeeds, which also makes the rename and the duplicate
    // below fail.
    refuseEncoding = true;
    bool completed = false;
    commands->saveCurrentRig([&] { completed = true; });
    EXPECT_FALSE(completed);
    ASSERT_TRUE(state.actionError.has_value());
    EXPECT_EQ(state.actionError->title, "Couldn’t Save Rig");
    EXPECT_EQ(logLinesWith("[FuzzmoorBuilderView] save failed: ").size(), 1u);
    // After the failure the rig is still the same library rig with the same unsaved edit, so the
    // player can try again.
    EXPECT_EQ(current(), sampleId(1));
    EXPECT_TRUE(commands->hasUnsavedChanges());

    struct Case {
        std::string title;
        std::string line;
        std::function<void()> command;
    };
    // Rename and duplicate fail in the encoder. The export fails because its folder does not
    // exist, and the import because its file does not.
    const std::vector<Case> cases = {
        {"Couldn’t Rename Rig", "rename failed: ", [&] { commands->renameEntry(entries()[0], "Other"); }},
        {"Couldn’t Duplicate Rig", "duplicate failed: ", [&] { commands->duplicateEntry(entries()[0], "Copy"); }},
        {"Couldn’t Export Library", "library export failed: ",
         [&] {
             commands->exportLibrary();
             dialogs.exportDone(folder.path() / "missing" / "Library.fuzzmoor");
         }},
        {"Couldn’t Import Archive", "archive import failed: ", [&] { commands->importArchive(folder.path() / "none"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Cleared for each case, so an error found afterwards belongs to this command and not to
        // the one before.
        state.actionError.reset();
        c.command();
        ASSERT_TRUE(state.actionError.has_value());
        EXPECT_EQ(state.actionError->title, c.title);
        EXPECT_FALSE(state.actionError->message.empty());
        EXPECT_EQ(logLinesWith("[FuzzmoorBuilderView] " + c.line).size(), 1u);
    }
    // A failed duplicate must leave no entry behind and must not become the current rig.
    EXPECT_EQ(entries().size(), 1u);
    EXPECT_EQ(current(), sampleId(1));
}

// ---- New rig and clear ------------------------------------------------------------------------

TEST_F(RigCommandsTest, ANewRigKeepsBindingsAndChainsWhileAClearDropsBindingsAsOneStep) {
    libraryWith({rigEntry("First", 1)});
    live().appendPostPedal(PedalType("Test Identity"));
    // The pedal and the bindings come after the load, so the saved entry has neither and the rig
    // counts as changed.
    live().assignMidiMap(everyCaseMIDIMap());
    const FuzzmoorState before = live().captureState();

    // Unsaved changes: asked first; Cancel stops, Don't Save goes on to the name.
    commands->promptNewRig();
    ASSERT_EQ(dialogs.titles(), std::vector<std::string>{"Save changes to the current rig?"});
    EXPECT_EQ(dialogs.open.back().message, ui::RigDialogTexts::newRigMessage());
    dialogs.press("Cancel");
    EXPECT_FALSE(state.namePrompt.has_value());
    // Cancel ended the first attempt completely, so the command is given again and asks again.
    commands->promptNewRig();
    dialogs.press("Don't Save");
    expectPrompt("New Rig", "Rig 2", "Create");
    answerPrompt("Blank");

    const FuzzmoorState fresh = live().captureState();
    ASSERT_EQ(fresh.boards.size(), 1u);
    EXPECT_EQ(fresh.boards[0].label, "Board 1");
    EXPECT_TRUE(live().boards.get()[0]->pedals().empty());
    // Only the boards are replaced: the bindings and the post-board pedals of the rig before carry
    // over into the new one.
    EXPECT_EQ(fresh.midiMap, before.midiMap);
    EXPECT_EQ(fresh.postChain, before.postChain);
    EXPECT_EQ(commands->currentRigName(), "Blank");
    // The new rig is stored at once, so its entry equals the live rig.
    EXPECT_EQ(entryNamed("Blank")->state(), fresh);

    // Clear: the board bar asks first.
    commands->loadEntry(entries()[0]);
    // "First" was stored before any bindings were made, so they are given again; otherwise the
    // clear would have none to drop.
    live().assignMidiMap(everyCaseMIDIMap());
    const FuzzmoorState loaded = live().captureState();
    commands->requestClear();
    EXPECT_TRUE(state.showClearDialog);
    ASSERT_EQ(dialogs.titles(), std::vector<std::string>{"Clear all boards?"});
    dialogs.press("Clear Without Saving");
    EXPECT_FALSE(state.showClearDialog);
    EXPECT_EQ(live().midiMap.get(), std::nullopt);
    ASSERT_EQ(live().boards.get().size(), 1u);
    EXPECT_TRUE(live().boards.get()[0]->pedals().empty());
    // The load before emptied the history, so the single step is the clear's own.
    ASSERT_EQ(undo->undoStack().size(), 1u);
    EXPECT_EQ(undo->undoStack().back().label(), "Clear Board");
    EXPECT_EQ(current(), sampleId(1)) << "the cleared rig is still the library's, now with unsaved changes";
    EXPECT_TRUE(commands->hasUnsavedChanges());
    undo->undo();
    // One undo brings back the boards and the bindings together, which is what makes the clear a
    // single step.
    EXPECT_EQ(live().captureState(), loaded);
}

TEST_F(RigCommandsTest, SaveAndClearClearsOnlyAfterTheSave) {
    libraryWith({rigEntry("First", 1)});
    edit();
    const FuzzmoorState edited = live().captureState();
    commands->requestClear();
    dialogs.press("Save & Clear");
    // The entry holds the edit. If the clear came first, the empty rig would be stored in its
    // place.
    EXPECT_EQ(entries()[0].state(), edited);
    // A clear leaves one empty board and not a rig without boards.
    EXPECT_EQ(live().boards.get().size(), 1u);
    EXPECT_TRUE(live().boards.get()[0]->pedals().empty());

    // Nothing saved, nothing cleared.
    live().assignCurrentRigID(std::nullopt);
    edit();
    const FuzzmoorState unsaved = live().captureState();
    commands->requestClear();
    dialogs.press("Save & Clear");
    // Cancelling the name means nothing was saved, so the clear that was to follow must not run.
    answerPrompt(std::nullopt);
    EXPECT_EQ(live().captureState(), unsaved);
}

/// A new rig whose save fails leaves no current rig: a later Save must not
/// put the empty rig over the one it came from.
TEST_F(RigCommandsTest, ANewRigThatCannotBeSavedLeavesNoCurrentRig) {
    const RigEntry first = rigEntry("First", 1);
    libraryWith({first});
    // The encoder refuses before the new rig is made, so the boards are replaced but no entry can
    // be written for them.
    refuseEncoding = true;
    commands->createNewRig("Blank");
    EXPECT_EQ(current(), std::nullopt);
    EXPECT_EQ(state.actionError->title, "Couldn’t Save Rig");
    refuseEncoding = false;
    // Encoding works again, so only the missing id keeps this save from writing; it asks for a
    // name and leaves the first entry alone.
    commands->saveCurrentRig();
    ASSERT_TRUE(state.namePrompt.has_value()) << "a name is asked for";
    EXPECT_EQ(entries()[0].state(), first.state());
}

// ---- Failed loads -------------------------------------------------------------------------

TEST_F(RigCommandsTest, ARigOfANewerFormatIsRefusedAndTheRigItsIdAndItsHistoryStay) {
    const RigEntry first = rigEntry("First", 1);
    FuzzmoorState newer = smallRig(140.0);
    // Only the version sets this rig apart. The library still keeps and lists the entry; it is the
    // load that refuses it.
    newer.version = 2;
    const RigEntry future(sampleId(2), "Future", dateAt(1.0), newer);
    libraryWith({first, future});
    edit();
    const FuzzmoorState edited = live().captureState();
    rig.start();
    const bool tick = state.transportTick;
    commands->selectEntry(future);
    // The switch question comes first because of the edit. Don't Save goes on to the load, which
    // then fails.
    dialogs.press("Don't Save");
    EXPECT_EQ(logLinesWith("[FuzzmoorBuilderView] loadEntry failed: ").size(), 1u);
    EXPECT_EQ(state.actionError->title, "Couldn’t Load Rig");
    // The unsaved edit is back exactly, although the player had agreed to give it up: a refused
    // load costs nothing.
    EXPECT_EQ(live().captureState(), edited);
    EXPECT_EQ(current(), first.id());
    EXPECT_EQ(undo->undoStack().size(), 1u) << "the rig is back: its history still applies";
    EXPECT_TRUE(rig.engine().isRunning());
    // The column is refreshed after a refused load too.
    EXPECT_NE(state.transportTick, tick);
}

TEST_F(RigCommandsTest, ALoadWhoseWayBackFailsLeavesNoCurrentRigSoSaveAsksForAName) {
    // Both rigs hold a kind that builds until armed: then neither builds again.
    const auto rigOf = [&](double level) {
        // Emptied first, so that the captured rig holds exactly one board with the one pedal.
        for (const auto& board : live().boards.get()) live().removeBoard(board);
        auto board = live().addBoard();
        live().finalizeBoard(board);
        // appendPedal returns the board to go on with, so the variable is taken over from it.
        board = live().appendPedal(PedalType(ArmedThrowingTestPedal::typeName), board);
        FuzzmoorState state = live().captureState();
        // The level is used as the tempo, which makes the two rigs differ: 100 and 110.
        state.bpm = level;
        return state;
    };
    const RigEntry first(sampleId(1), "First", dateAt(1.0), rigOf(100.0));
    const RigEntry second(sampleId(2), "Second", dateAt(1.0), rigOf(110.0));
    libraryWith({first, second});
    // The first rig must have loaded while the pedal still builds; otherwise the failure below
    // would prove nothing.
    ASSERT_EQ(current(), first.id());
    edit();
    // Armed, the pedal stops the second rig from building, and then also the rig the session would
    // go back to.
    ArmedThrowingTestPedal::arm(true);
    commands->loadEntry(second);
    // Disarmed straight after the load, as the switch belongs to the pedal type and not to this
    // test's session.
    ArmedThrowingTestPedal::arm(false);
    EXPECT_EQ(state.actionError->title, "Couldn’t Load Rig");
    EXPECT_EQ(current(), std::nullopt);
    // The steps belong to a rig that is no longer there, so the history has to go with it.
    EXPECT_TRUE(undo->undoStack().empty());
    commands->saveCurrentRig();
    ASSERT_TRUE(state.namePrompt.has_value());
    // Two entries are in the library, so the default name starts at 3. The prompt itself shows
    // that the save did not go over the first entry.
    EXPECT_EQ(state.namePrompt->initialText, "Rig 3");
    settle(*store, rig.main());
    EXPECT_EQ(entries()[0].state(), first.state()) << "the good entry is untouched";
}

// ---- Duplicate, rename, delete ------------------------------------------------------------

TEST_F(RigCommandsTest, DuplicateAsksAboutChangesThenLoadsTheCopyOfWhatWasSaved) {
    libraryWith({rigEntry("Anthem", 1)});
    edit();
    const FuzzmoorState edited = live().captureState();
    commands->promptDuplicate(entries()[0]);
    ASSERT_EQ(dialogs.titles(), std::vector<std::string>{"Save changes to the current rig?"});
    EXPECT_EQ(dialogs.open.back().message, ui::RigDialogTexts::duplicateMessage("Anthem"));
    dialogs.press("Save");
    // The suggested name is the entry's own with " copy" added.
    expectPrompt("Duplicate Rig", "Anthem copy", "Duplicate");
    answerPrompt("Anthem copy");
    EXPECT_EQ(commands->currentRigName(), "Anthem copy");
    // The entry was handed in before the save, so the copy has to be taken from what the library
    // holds after it; the state from before would lack the edit.
    EXPECT_EQ(live().captureState(), edited) << "the copy holds the saved edit";
    EXPECT_EQ(entries().size(), 2u);

    // A starter rig's copy is the player's own: saved in place later.
    libraryWith({starter(0)});
    commands->duplicateEntry(starter(0), "Mine now");
    // The copy gets an id outside the catalogue. That is why the save below goes through without
    // the starter question.
    EXPECT_FALSE(FactoryRigLibrary::isFactoryRigID(*current()));
    edit();
    commands->saveCurrentRig();
    EXPECT_TRUE(dialogs.open.empty());
    EXPECT_FALSE(commands->hasUnsavedChanges());
}

TEST_F(RigCommandsTest, RenameKeepsTheStoredStateAndDeleteAsksFirst) {
    const RigEntry anthem = rigEntry("Anthem", 1);
    libraryWith({anthem, rigEntry("Other", 2)});
    edit();
    const FuzzmoorState edited = live().captureState();
    commands->promptRename(entries()[0]);
    expectPrompt("Rename Rig", "Anthem", "Rename");
    answerPrompt("Anthem II");
    EXPECT_EQ(commands->currentRigName(), "Anthem II");
    // A rename writes the stored state under the new name and not the live one, so the edit stays
    // unsaved.
    EXPECT_EQ(entryNamed("Anthem II")->state(), anthem.state());
    EXPECT_TRUE(commands->hasUnsavedChanges());

    commands->requestDelete(*entryNamed("Anthem II"));
    ASSERT_EQ(dialogs.open.size(), 1u);
    EXPECT_EQ(dialogs.open[0].title, "Delete “Anthem II”?");
    EXPECT_EQ(dialogs.open[0].message, "This removes the rig from the library.");
    // The first button is the one that deletes, and it is marked as destructive.
    EXPECT_EQ(dialogs.open[0].buttons[0].role, RigDialogButton::Role::destructive);
    dialogs.press("Cancel");
    EXPECT_EQ(entries().size(), 2u);
    commands->requestDelete(*entryNamed("Anthem II"));
    dialogs.press("Delete");
    EXPECT_EQ(entries().size(), 1u);
    // Deleting the current rig takes away the id only; the live rig plays on as a rig that was
    // never saved.
    EXPECT_EQ(current(), std::nullopt);
    EXPECT_EQ(live().captureState(), edited) << "the sound stays";
}

// ---- The library as a whole ---------------------------------------------------------------

TEST_F(RigCommandsTest, ExportEraseImportAndRestoreTheStarterRigs) {
    // Two rigs of the player's with fixed places and one starter rig, so the way out and back
    // covers both kinds.
    const std::vector<RigEntry> rigs = {rigEntry("A", 1, 0), rigEntry("B", 2, 1), starter(4)};
    libraryWith(rigs);
    const std::vector<RigEntry> before = entries();

    commands->exportLibrary();
    EXPECT_TRUE(state.showExporter);
    EXPECT_EQ(dialogs.exportNames, std::vector<std::string>{"Fuzzmoor Library.fuzzmoor"});
    const std::filesystem::path file = folder.path() / "Library.fuzzmoor";
    // Plays the player's choice of a file; only now is anything written.
    dialogs.exportDone(file);
    EXPECT_FALSE(state.showExporter);
    EXPECT_EQ(readFileBytes(file), store->exportDocumentData());

    commands->requestEraseAll();
    EXPECT_TRUE(state.showEraseAllDialog);
    ASSERT_EQ(dialogs.titles(), std::vector<std::string>{"Erase all rigs?"});
    EXPECT_EQ(dialogs.open.back().message, "This permanently removes every saved rig from the library.");
    dialogs.press("Erase All Rigs");
    settle(*store, rig.main());
    EXPECT_FALSE(state.showEraseAllDialog);
    EXPECT_TRUE(entries().empty());
    // The files have to be gone from the folder as well, not just the entries in memory.
    EXPECT_TRUE(folderNames(store->directory()).empty());
    EXPECT_EQ(current(), std::nullopt);

    commands->requestImport();
    EXPECT_TRUE(state.showImporter);
    dialogs.importDone(file);
    EXPECT_FALSE(state.showImporter);
    ASSERT_EQ(entries().size(), before.size());
    // The library was empty, so the ids were free and each rig comes back under its own, in the
    // same order.
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(entries()[i].id(), before[i].id());
        EXPECT_EQ(entries()[i].name(), before[i].name());
        EXPECT_EQ(entries()[i].state(), before[i].state());
    }
    // Again: the ids are taken, so each comes in under a new one.
    commands->importArchive(file);
    // Three rigs and three copies of them make six.
    EXPECT_EQ(entries().size(), 2 * before.size());
    EXPECT_EQ(current(), std::nullopt) << "an import loads nothing";

    // A board document adds nothing and says nothing.
    const std::filesystem::path board = folder.path() / "Board.fuzzmoor";
    // The document holds a single board and no library, so there are no rigs in it to add.
    platform::writeFileAtomically(board, FuzzmoorDocument(BoardVersion(sampleId(5), "Board", dateAt(1.0), smallRig(1.0).boards.front())).data());
    // Cleared so that only lines written by this import can fail the check below.
    log.clear();
    commands->importArchive(board);
    EXPECT_EQ(entries().size(), 2 * before.size());
    EXPECT_TRUE(log.lines().empty());

    commands->eraseAllRigs();
    log.clear();
    commands->restoreStarterRigs();
    settle(*store, rig.main());
    // The library was erased just before, so the whole catalogue has to come back.
    EXPECT_EQ(entries().size(), FactoryRigLibrary::all().size());
    EXPECT_EQ(preferences.integer(factorySeedVersionKey), 4);
    // The number is written out, so a change in the size of the catalogue has to be made here too.
    EXPECT_EQ(logLinesWith("[FuzzmoorBuilderView] restored ").back(), "[FuzzmoorBuilderView] restored 18 starter rig(s)");
}

}  // namespace
}  // namespace fuzzmoor::test

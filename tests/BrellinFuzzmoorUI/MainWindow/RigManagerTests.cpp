// The main window as a rig manager, the whole application in process on the
// stepping device with an empty data folder: the starter rigs picked from
// the library column, a knob turned, the rig saved under the player's own
// name, found again after a restart, renamed, copied, deleted, exported,
// erased, imported and restored, the menu's keys, and a disk that refuses.
#include "BrellinFuzzmoor/RigLibrary/Factory/FactoryRigLibrary.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryStore.h"
#include "BrellinFuzzmoor/RigLibrary/RigStore.h"
#include "BrellinFuzzmoor/AppIdentity.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoorUI/Faces/PedalView.h"
#include "BrellinFuzzmoorUI/Library/RigLibrarySidebarView.h"
#include "BrellinFuzzmoorUI/MainWindow/HeaderRules.h"
#include "BrellinFuzzmoorUI/MainWindow/HeaderStrip.h"
#include "BrellinFuzzmoorUI/MainWindow/InputMuteButton.h"
#include "BrellinFuzzmoorUI/Toolbar/EngineConfigView.h"
#include "BrellinFuzzmoorUI/MainWindow/RigCommands.h"
#include "BrellinUI/ParameterKnob.h"
#include "BrellinUI/Foundation/SegmentedControl.h"
#include "Platform/Preferences.h"
#include "tests/BrellinFuzzmoor/RigLibrary/RefusingRigFiles.h"
#include "tests/BrellinFuzzmoorUI/Faces/FaceGestures.h"
#include "tests/BrellinFuzzmoorUI/MainWindow/WindowedApp.h"
#include "BrellinSynth/Drivers/CoreAudioDriver.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "Platform/Audio/AudioBackendChoice.h"
#include "tests/FuzzmoorBuilder/JackServerEnvironment.h"
#include "tests/FuzzmoorBuilder/ToneChecks.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/FileBytes.h"
#include "tests/support/GuardedAudioBackend.h"
#include "tests/support/JackTestClient.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVariantAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest/QTest>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using ui::RigTab;

/// The starter rig whose echoes fall a dotted eighth apart, and the second of the catalogue.
const FactoryRig& anthemStarter() {
    // Found by name, so the catalogue can be reordered without touching the tests. The name has to
    // match an entry exactly, since the search result is dereferenced as it comes.
    const auto& all = FactoryRigLibrary::all();
    return *std::find_if(all.begin(), all.end(), [](const FactoryRig& rig) { return rig.name == "Dotted-Eighth Anthem"; });
}
// `at` throws when the catalogue holds fewer than two rigs, so a shrunken catalogue fails loudly
// here.
const FactoryRig& secondStarter() { return FactoryRigLibrary::all().at(1); }

/// Every file of a folder by name, with its bytes.
std::map<std::string, std::string> folderBytes(const std::filesystem::path& folder) {
    // A map sorts by file name, so two snapshots compare equal whatever order the directory is
    // read in. Tests compare whole maps to show that no file was added, removed or rewritten, and
    // sizes where just the count matters.
    std::map<std::string, std::string> files;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        files[item.path().filename().string()] = readFileBytes(item.path());
    return files;
}

// Drives the application through its widgets and answers its questions through the fake presenter.
// The accessors look their object up on each call instead of keeping it, so they stay usable after
// `quit()` and `launch()` and after the column has been rebuilt.
class RigManagerTest : public WindowedAppTest {
protected:
    ui::FuzzmoorBuilderView& view() { return *delegate().mainView(); }
    ui::RigLibrarySidebarView& sidebar() { return *view().sidebar(); }
    /// The header of the column as it stands (the column is made again after a rig change).
    ui::HeaderStrip& header() { return *view().contentColumn()->headerStrip(); }
    // Label and opacity travel as one pair so that one expectation covers both: 0.5 goes with
    // "Unsaved rig", 0.8 with the name of a loaded rig.
    std::pair<std::string, double> statusLine() {
        return {header().statusLine().label, header().statusLine().opacity};
    }
    RigLibraryStore& library() { return delegate().library(); }
    std::optional<platform::Uuid> current() { return fuzzmoor()->currentRigID.get(); }
    std::filesystem::path libraryFolder() { return library().directory(); }

    /// The store's files written, posted work run, the column rebuilt and painted.
    void pump() {
        // Handling events can queue new work for the store or the main queue, and that work can
        // post events in turn, so the two alternate. Three rounds is a fixed count, not a wait for
        // idleness: a longer chain of follow-up work would need more.
        for (int round = 0; round < 3; ++round) {
            settle(library(), rig.main);
            processEvents();
        }
    }

    void showTab(RigTab tab) {
        // The tab buttons are told apart by position, the player's own rigs first and the starters
        // second. Reordering the segments breaks this helper without a compile error.
        auto* tabs = sidebar().findChild<brellin::ui::SegmentedControl*>();
        tabs->findChildren<QAbstractButton*>().at(tab == RigTab::mine ? 0 : 1)->click();
        processEvents();
    }

    /// The rig's row as it stands, scrolled into view.
    std::optional<ui::RigLibrarySidebarView::RowInfo> row(const platform::Uuid& id) {
        // Scrolls down from the top in steps of 40 and reads the rows afresh after each step. With
        // a maximum of 100 the bar stands at 0, 40, 80 and then 100, because the last step is
        // clamped; the search gives up after that one. A list that needs no scrolling has maximum
        // 0 and gets a single pass.
        QScrollBar* bar = sidebar().scrollArea()->verticalScrollBar();
        for (int value = 0;; value += 40) {
            bar->setValue(std::min(value, bar->maximum()));
            processEvents();
            for (const auto& info : sidebar().rows())
                if (info.id == id && info.widget->isVisible()) return info;
            if (value >= bar->maximum()) return std::nullopt;
        }
    }

    /// A click on the rig's row in the tab that lists it.
    void clickRow(const platform::Uuid& id) {
        // The id alone decides the tab, so callers can click a starter or an own rig without
        // knowing which tab is open.
        showTab(FactoryRigLibrary::isFactoryRigID(id) ? RigTab::starters : RigTab::mine);
        const auto info = row(id);
        // A fatal assertion leaves this helper, not the test that called it, so the calling test
        // carries on after the failure is recorded.
        ASSERT_TRUE(info.has_value()) << "no row for " << id.toString();
        QTest::mouseClick(info->widget, Qt::LeftButton, {}, info->widget->rect().center());
        // When this returns, either the rig has been switched or the question about unsaved
        // changes is open. Callers check for the one they expect.
        pump();
    }

    /// Runs the item `title` of the rig's row menu.
    void fromRowMenu(const platform::Uuid& id, const std::string& title) {
        // The menu is built as for a right click but never shown. The pointer is held until after
        // the pump, so the action's owner is still alive while the work it started runs.
        std::unique_ptr<QMenu> menu = sidebar().makeRowMenu(id);
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            if (action->text().toStdString() == title) {
                // Returning after the first match keeps the loop from reaching the failure below,
                // and from walking a menu whose rig the action may have changed.
                action->trigger();
                pump();
                return;
            }
        FAIL() << "no item " << title;
    }
    // Unlike a row's menu, this one belongs to the sidebar and is found by its object name, so
    // nothing is owned here.
    void fromArchiveMenu(const std::string& title) {
        for (QAction* action : sidebar().findChild<QMenu*>("archiveMenu")->actions())
            if (action->text().toStdString() == title) {
                action->trigger();
                pump();
                return;
            }
        FAIL() << "no item " << title;
    }

    // Returns a copy, so a test can hold the entry while the library changes or the application
    // restarts. With equal names the first in library order wins.
    std::optional<RigEntry> entryNamed(const std::string& name) {
        for (const RigEntry& entry : library().entries())
            if (entry.name() == name) return entry;
        return std::nullopt;
    }

    /// The oldest open alert's title, or "" without one.
    std::string alertTitle() const { return presenter.alerts().empty() ? "" : presenter.alerts().front().title; }

    /// A drag on the Delay's Mix knob in the flow editor.
    void turnTheDelaysMix() {
        // Makes the one unsaved edit the tests need. The pedal is found by display name, so its
        // place in the signal chain doesn't matter.
        for (ui::PedalView* face : flowEditorFaces())
            if (face->pedal()->displayName() == "Delay") {
                dragKnob(*face->mixKnob(), -30);
                pump();
                return;
            }
        FAIL() << "no Delay in the flow editor";
    }
    QAction* menuItem(const std::string& title) {
        for (QAction* item : menu().menuBar()->findChildren<QAction*>())
            if (item->text().toStdString() == title) return item;
        // This function returns a value, which rules out gtest's fatal assertions; the failure is
        // recorded and null handed back instead.
        ADD_FAILURE() << "no menu item " << title;
        return nullptr;
    }
    std::vector<ui::PedalView*> flowEditorFaces() { return view().contentColumn()->flowView()->faces(); }

    /// The first start's state, then starter rig "Dotted-Eighth Anthem" picked without saving the seed board.
    void pickTheAnthemStarter() {
        // Precondition: a fresh library holding the starters alone. The count catches a test that
        // calls this after saving a rig of its own.
        ASSERT_EQ(library().entries().size(), FactoryRigLibrary::all().size());
        clickRow(anthemStarter().id);
        ASSERT_EQ(alertTitle(), "Save changes to the current rig?") << "the seed board was never saved";
        // "Don't Save" drops the seed board and lets the interrupted switch continue. The final
        // assertion confirms that it reached the starter, which the callers build on.
        presenter.press("Don't Save");
        pump();
        ASSERT_EQ(current(), anthemStarter().id);
    }
};

// One continuous story in which each step starts from the state the last one left: the turned knob
// creates the unsaved edit, the switch away forces the save, and the restart has to bring that
// same edit back.
TEST_F(RigManagerTest, APlayersEveningFromTheFirstStartToARestart) {
    // The first start lists the starter rigs and nothing of the player's.
    showTab(RigTab::starters);
    EXPECT_EQ(current(), std::nullopt);
    EXPECT_EQ(statusLine(), std::make_pair(std::string("Unsaved rig"), 0.5));
    EXPECT_EQ(header().statusLine().icon, "guitars");
    pickTheAnthemStarter();
    EXPECT_EQ(statusLine(), std::make_pair(anthemStarter().name, 0.8));
    EXPECT_EQ(sidebar().tab(), RigTab::starters);
    EXPECT_TRUE(row(anthemStarter().id)->current);
    // A copy of the library's entry, against which the live rig is compared to show that the click
    // loaded the stored sound and not just the name.
    const RigEntry anthem = *entryNamed(anthemStarter().name);
    EXPECT_TRUE(fuzzmoor()->captureState().hasSameRigContent(anthem.state()));
    grab(view(), "starter-picked");

    // Start mutes the input, which breathes red until let through.
    header().engineConfigView()->transportButton()->click();
    pump();
    ASSERT_TRUE(delegate().engine()->isRunning());
    // This reference is good until the next rig change, which makes the column and its header
    // again. The checks on the button are therefore finished before another row is clicked.
    ui::InputMuteButton& inputMute = *header().inputMuteButton();
    EXPECT_TRUE(fuzzmoor()->inputMuted.get());
    EXPECT_EQ(inputMute.accessibleName(), "Input Muted");
    EXPECT_EQ(inputMute.glowAnimation()->state(), QAbstractAnimation::Running);
    QTest::mouseClick(&inputMute, Qt::LeftButton);
    pump();
    EXPECT_FALSE(fuzzmoor()->inputMuted.get());

    turnTheDelaysMix();
    // The whole drag counts as one undo step, however many values the knob passed through on the
    // way.
    EXPECT_EQ(delegate().undoCoordinator()->undoStack().size(), 1u);
    // State and file count are taken before the switch, since by the time the new rig is saved the
    // live rig is already the second starter.
    const FuzzmoorState turned = fuzzmoor()->captureState();
    const std::size_t files = folderBytes(libraryFolder()).size();

    clickRow(secondStarter().id);
    ASSERT_EQ(alertTitle(), "Save changes to the current rig?");
    presenter.press("Save");
    // No pump in between: the second question is expected as soon as the first is answered. A
    // starter can't simply take the edit, so "Save" leads on to saving under a new name.
    ASSERT_EQ(alertTitle(), "Starter rig");
    EXPECT_EQ(presenter.alerts().front().text, ui::RigDialogTexts::starterRigMessage(anthemStarter().name));
    presenter.press("Save as New Rig…");
    pump();
    ASSERT_EQ(presenter.prompts().size(), 1u);
    EXPECT_EQ(presenter.prompts()[0].title, "Save Rig As");
    EXPECT_EQ(presenter.prompts()[0].initialName, anthemStarter().name);
    presenter.answerPrompt("My Anthem");
    pump();
    // Exactly one more file: the edit went into a rig of its own.
    EXPECT_EQ(folderBytes(libraryFolder()).size(), files + 1);
    const std::optional<RigEntry> mine = entryNamed("My Anthem");
    ASSERT_TRUE(mine.has_value());
    // The saved rig must hold the edited sound captured before the click, not that of the starter
    // the switch then loaded.
    EXPECT_TRUE(mine->state().hasSameRigContent(turned));
    EXPECT_EQ(current(), secondStarter().id) << "the switch went on after the save";

    // Nothing changed since that load: no question.
    clickRow(mine->id());
    EXPECT_TRUE(presenter.alerts().empty());
    EXPECT_EQ(current(), mine->id());
    EXPECT_TRUE(row(mine->id())->current);

    // Closing the window autosaves; the next start comes back to it.
    quit();
    // `mine` and `turned` are values held by the test, so they outlast the first application and
    // can be compared with what the second one restores.
    launch();
    pump();
    EXPECT_EQ(current(), mine->id());
    EXPECT_EQ(sidebar().tab(), RigTab::mine);
    EXPECT_TRUE(row(mine->id())->current);
    EXPECT_TRUE(fuzzmoor()->captureState().hasSameRigContent(turned));
    EXPECT_EQ(statusLine(), std::make_pair(std::string("My Anthem"), 0.8));
    grab(view(), "my-anthem-after-restart");
}

/// Cancel anywhere on the way from a turned starter rig to a saved new rig
/// leaves the live rig, the current rig and the library as they were.
TEST_F(RigManagerTest, ACancelOnTheWayToSavingAChangedStarterChangesNothing) {
    pickTheAnthemStarter();
    turnTheDelaysMix();
    const FuzzmoorState turned = fuzzmoor()->captureState();
    const auto files = folderBytes(libraryFolder());
    // One way to back out: the buttons pressed in turn, then a cancel. `prompt` says whether that
    // cancel meets the name prompt or another question.
    struct Case {
        std::string name;
        std::vector<std::string> presses;  // then Cancel in the next question or the prompt
        bool prompt;
    };
    const Case cases[] = {
        {"the switch question", {}, false},
        {"the starter question", {"Save"}, false},
        {"the name", {"Save", "Save as New Rig…"}, true},
    };
    // The cases share one edited rig without a reset in between. Each begins by clicking the
    // second starter and needs the unsaved-changes question to appear, so a cancel that lost the
    // edit or moved to the other rig would also upset the case after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clickRow(secondStarter().id);
        for (const std::string& press : c.presses) {
            presenter.press(press);
            pump();
        }
        // A cancelled name prompt is answered with no value, whereas a question has a "Cancel"
        // button. In the third case the presses are "Save" and "Save as New Rig…", then the empty
        // answer.
        if (c.prompt)
            presenter.answerPrompt(std::nullopt);
        else
            presenter.press("Cancel");
        pump();
        EXPECT_TRUE(presenter.alerts().empty());
        EXPECT_TRUE(presenter.prompts().empty());
        // Full equality here, stricter than `hasSameRigContent`, because a cancel may not touch
        // the live state at all.
        EXPECT_EQ(fuzzmoor()->captureState(), turned);
        EXPECT_EQ(current(), anthemStarter().id);
        EXPECT_EQ(folderBytes(libraryFolder()), files);
        // The view keeps its own record of open questions apart from the presenter's list, and a
        // cancel has to clear both.
        EXPECT_FALSE(view().state().showSwitchSaveDialog);
        EXPECT_FALSE(view().state().factoryOverwrite.has_value());
    }
}

TEST_F(RigManagerTest, RenameDuplicateAndDeleteThroughTheRowMenus) {
    pickTheAnthemStarter();
    view().rigCommands().saveAsNewRig("My Anthem");
    pump();
    // The id, not the name, identifies the rig from here on: it stays the same through the rename
    // and is part of the file name.
    const platform::Uuid mine = *current();
    // Captured before the rename, the copy and the delete, so the comparison at the end covers all
    // three.
    const FuzzmoorState sound = fuzzmoor()->captureState();

    fromRowMenu(mine, "Rename\u2026");
    ASSERT_EQ(presenter.prompts().size(), 1u);
    EXPECT_EQ(presenter.prompts()[0].title, "Rename Rig");
    presenter.answerPrompt("Anthem II");
    pump();
    EXPECT_EQ(view().rigCommands().currentRigName(), "Anthem II");
    EXPECT_EQ(statusLine().first, "Anthem II") << "the status line follows";
    // Collects the files that carry the rig's id. Expecting a list of exactly one also proves that
    // the file under the old name is gone, which looking for the new one alone would miss.
    std::vector<std::string> filesOfTheRig;
    for (const auto& [file, bytes] : folderBytes(libraryFolder()))
        if (file.find(mine.toString()) != std::string::npos) filesOfTheRig.push_back(file);
    EXPECT_EQ(filesOfTheRig, std::vector<std::string>{RigLibraryStore::fileName(mine, "Anthem II")})
        << "one file, under the new name";

    fromRowMenu(mine, "Duplicate\u2026");
    ASSERT_EQ(presenter.prompts().size(), 1u);
    EXPECT_EQ(presenter.prompts()[0].initialName, "Anthem II copy");
    presenter.answerPrompt("Anthem II copy");
    pump();
    const std::optional<RigEntry> copy = entryNamed("Anthem II copy");
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(current(), copy->id()) << "loaded at once";

    // Counted with the copy already on disk: a cancelled delete must leave this number, a
    // confirmed one must lower it by one.
    const std::size_t files = folderBytes(libraryFolder()).size();
    fromRowMenu(copy->id(), "Delete");
    ASSERT_EQ(alertTitle(), "Delete “Anthem II copy”?");
    EXPECT_EQ(presenter.alerts().front().text, "This removes the rig from the library.");
    presenter.press("Cancel");
    pump();
    EXPECT_EQ(folderBytes(libraryFolder()).size(), files);
    fromRowMenu(copy->id(), "Delete");
    presenter.press("Delete");
    pump();
    EXPECT_EQ(folderBytes(libraryFolder()).size(), files - 1);
    // Deleting the current rig clears the current id but leaves the board playing, so the status
    // line falls back to "Unsaved rig" while the sound stays.
    EXPECT_EQ(current(), std::nullopt);
    EXPECT_EQ(statusLine().first, "Unsaved rig");
    EXPECT_EQ(fuzzmoor()->captureState(), sound) << "the sound is unchanged";
}

TEST_F(RigManagerTest, ExportEraseImportAndRestoreFromTheArchiveMenu) {
    pickTheAnthemStarter();
    view().rigCommands().saveAsNewRig("My Anthem");
    pump();
    // A copy of the list, since the erase below empties the library it came from.
    const std::vector<RigEntry> before = library().entries();

    fromArchiveMenu("Export Archive\u2026");
    ASSERT_EQ(presenter.choosers().size(), 1u);
    EXPECT_EQ(presenter.choosers()[0].suggestedName, "Fuzzmoor Library.fuzzmoor");
    // Placed outside the library folder: the erase check expects that folder to be empty, and the
    // import needs the archive to survive the erase.
    const std::filesystem::path file = folders.path() / "Library.fuzzmoor";
    presenter.answerChooser(file.string());
    // Compared byte for byte with the store's own export, so exporting an unchanged library twice
    // has to give identical data.
    EXPECT_EQ(readFileBytes(file), library().exportDocumentData());

    fromArchiveMenu("Erase All Rigs\u2026");
    ASSERT_EQ(alertTitle(), "Erase all rigs?");
    EXPECT_EQ(presenter.alerts().front().text, "This permanently removes every saved rig from the library.");
    presenter.press("Erase All Rigs");
    pump();
    EXPECT_TRUE(folderBytes(libraryFolder()).empty());
    EXPECT_EQ(current(), std::nullopt);

    fromArchiveMenu("Import Archive\u2026");
    ASSERT_EQ(presenter.choosers().size(), 1u);
    presenter.answerChooser(file.string());
    pump();
    // Names and states must come back in the same order, the starters as well as "My Anthem". Ids
    // are not compared.
    ASSERT_EQ(library().entries().size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(library().entries()[i].name(), before[i].name());
        EXPECT_EQ(library().entries()[i].state(), before[i].state());
    }

    // Erased again so that the restore starts from nothing. The count afterwards then shows that
    // the starters return and "My Anthem" does not.
    fromArchiveMenu("Erase All Rigs\u2026");
    presenter.press("Erase All Rigs");
    pump();
    fromArchiveMenu("Restore Starter Rigs");
    EXPECT_EQ(library().entries().size(), FactoryRigLibrary::all().size());
    EXPECT_EQ(delegate().preferences().integer(factorySeedVersionKey), 4);
}

// The menu items are triggered directly, so this covers what they do, not the key bindings
// themselves.
TEST_F(RigManagerTest, TheMenusSaveNewRigAndSetListKeysActAsTheLibraryColumn) {
    pickTheAnthemStarter();
    // Ctrl+S on a starter rig: the starter question.
    menuItem("Save Rig")->trigger();
    pump();
    EXPECT_EQ(alertTitle(), "Starter rig");
    // Cancelling leaves the starter loaded and unedited, which is why "New Rig" can go straight to
    // the name.
    presenter.press("Cancel");

    // Ctrl+N: nothing unsaved, so straight to the name.
    menuItem("New Rig")->trigger();
    pump();
    ASSERT_EQ(presenter.prompts().size(), 1u);
    EXPECT_EQ(presenter.prompts()[0].title, "New Rig");
    presenter.answerPrompt("Blank");
    pump();
    EXPECT_EQ(view().rigCommands().currentRigName(), "Blank");
    // A new rig starts with a single board, whatever the rig before it held.
    ASSERT_EQ(fuzzmoor()->boards.get().size(), 1u);

    // Ctrl+Shift+2: the library's second rig.
    menu().setListItems()[1]->trigger();
    // Index 1 in both lists: the set list follows library order, counted from zero. "Blank" was
    // saved under its name and not edited since, so the switch raises no question.
    pump();
    EXPECT_EQ(current(), library().entries().at(1).id());
}

/// A disk that refuses: the player is told, the file keeps its bytes, and
/// the live rig, its current id and the autosave keep the edit.
TEST_F(RigManagerTest, ASaveTheDiskRefusesIsToldAndCostsNothing) {
    // The fixture's application is closed first so that the next launch starts on the refusing
    // files. They let writes through until `refuse()` is called, which the first save of "Anthem
    // II" relies on.
    quit();
    auto refusing = std::make_shared<RefusingRigFiles>();
    libraryFiles = refusing;
    launch();
    pump();
    pickTheAnthemStarter();
    view().rigCommands().saveAsNewRig("Anthem II");
    pump();
    const platform::Uuid mine = *current();
    // Taken after the successful save and before the refused one, so equality later means that the
    // failed attempt left neither a damaged file nor a stray one.
    const auto files = folderBytes(libraryFolder());

    turnTheDelaysMix();
    const FuzzmoorState edited = fuzzmoor()->captureState();
    refusing->refuse();
    view().findChild<QToolButton*>("saveButton")->click();
    pump();
    ASSERT_EQ(alertTitle(), "Couldn’t Save Rig");
    EXPECT_NE(presenter.alerts().front().text.find("Anthem II"), std::string::npos) << presenter.alerts().front().text;
    presenter.press("OK");
    EXPECT_EQ(folderBytes(libraryFolder()), files) << "the file on disk keeps its bytes";
    EXPECT_EQ(current(), mine);
    EXPECT_EQ(fuzzmoor()->captureState(), edited);
    // The autosave is separate from the library's files and has to work while those still refuse.
    // Reading it back shows that the edit would survive a restart under the same rig id.
    RigStore::save(*fuzzmoor());
    const std::optional<AutosaveEnvelope> saved = RigStore::readForRestore();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->currentRigID, mine);
    EXPECT_TRUE(saved->state.hasSameRigContent(edited));
}

// ---- Heard through the audio server -------------------------------------------------------

using namespace std::chrono_literals;

// For amplitudes, hence the factor 20: ten times the level is 20 dB. A level of zero gives minus
// infinity.
double dB(double level) { return 20.0 * std::log10(level); }

/// One click every two seconds, looped.
std::vector<float> clickTrain(std::uint32_t sampleRate) {
    // The buffer is the whole two-second loop, 96000 samples at 48 kHz. The click is half a sine
    // over 48 samples, rising from 0 to its peak of 0.5 at sample 24, and the rest is silence for
    // the echoes.
    std::vector<float> train(2 * sampleRate, 0.0f);
    for (std::size_t i = 0; i < 48; ++i) train[i] = 0.5f * static_cast<float>(std::sin(3.14159265 * i / 48.0));
    return train;
}

/// Seconds between the output and itself where, past the click's own ring,
/// they agree best: the echoes' spacing. Averaged over 4 samples first.
double echoSpacing(std::span<const float> output, std::uint32_t sampleRate) {
    // Grouping by four cuts both the samples and the lags to a quarter, so the double loop does
    // about a sixteenth of the work. The groups are summed, not divided, as a common factor
    // doesn't move the peak.
    constexpr std::size_t step = 4;
    std::vector<double> coarse(output.size() / step);
    for (std::size_t i = 0; i < coarse.size(); ++i)
        for (std::size_t k = 0; k < step; ++k) coarse[i] += output[i * step + k];
    const double rate = static_cast<double>(sampleRate) / step;
    // The window starts at 0.2 s to skip the trivial match near lag zero and ends at 0.55 s, short
    // of the second echo at 0.75 s. At 48 kHz the coarse rate is 12000, so lags 2400 to about 6600
    // are tried and an echo at 0.375 s peaks at 4500.
    const auto first = static_cast<std::size_t>(0.2 * rate);
    const auto last = static_cast<std::size_t>(0.55 * rate);
    std::size_t best = first;
    double bestSum = -1e300;
    for (std::size_t lag = first; lag <= last; ++lag) {
        double sum = 0.0;
        for (std::size_t i = 0; i + lag < coarse.size(); ++i) sum += coarse[i] * coarse[i + lag];
        // Strictly greater, so the shortest lag wins a tie. Silence gives 0 at each lag and
        // returns the lower bound of 0.2 s, which fails the callers' check for 0.375 s.
        if (sum > bestSum) {
            bestSum = sum;
            best = lag;
        }
    }
    return static_cast<double>(best) / rate;
}

/// The application with its window over the test command's audio server.
class RigManagerJackTest : public UiTest {
protected:
    void launch() {
        std::shared_ptr<platform::AudioDeviceBackend> jack;
        // Only the candidate named "jack" is made. Without one the assertion stops the launch
        // before a delegate exists.
        for (const auto& candidate : platform::standardAudioBackendCandidates())
            if (candidate.name == "jack") jack = candidate.make();
        ASSERT_NE(jack, nullptr);
        delegate = std::make_unique<AppDelegate>(
            std::make_unique<brellin::CoreAudioDriver>(std::make_shared<GuardedAudioBackend>(jack)),
            AppDelegate::Options{.midiBackend = rig.midi,
                                 .folders = foldersUnder(folders.path()),
                                 .window = true,
                                 .presenter = &presenter});
        delegate->finishLaunching();
        for (int round = 0; round < 3; ++round) {
            processEvents();
            settle(delegate->library(), rig.main);
        }
    }
    void quit() {
        // The window is closed first, as a player would, then the application is terminated, and
        // only then destroyed. `launch()` can follow, since the data folder belongs to the
        // fixture.
        delegate->closeWindows();
        delegate->terminate();
        delegate.reset();
    }
    /// Started as the windowless start does, the click train into the input and
    /// the first output recorded: one whole period, past the first.
    std::vector<float> heard(JackTestClient& client) {
        // Not fatal, because this function returns a value. Failures end in an empty recording,
        // which the callers assert against.
        EXPECT_TRUE(delegate->start());
        // The device's own client, or the one MIDI shares with it.
        const auto ports = [&](bool outputs) {
            // The process id in the pattern keeps another running copy's ports out of the match.
            // The second pattern is tried when the first finds nothing.
            auto found = client.ports("^brellin-" + std::to_string(::getpid()) + "-", outputs);
            if (found.empty()) found = client.ports(outputs ? "^Fuzzmoor[^:]*:out_" : "^Fuzzmoor[^:]*:in_", outputs);
            return found;
        };
        const auto outputs = ports(true);
        const auto inputs = ports(false);
        EXPECT_FALSE(outputs.empty());
        EXPECT_FALSE(inputs.empty());
        if (outputs.empty() || inputs.empty()) return {};
        client.connect(client.playerPort(0), inputs[0]);
        client.connect(outputs[0], client.recorderPort(0));
        client.play({clickTrain(client.sampleRate())}, true);
        std::vector<float> recorded;
        // A retry repeats both recordings, so the settling pass is never skipped. An assertion
        // inside leaves just the lambda, and `recorded` then stays empty unless an earlier attempt
        // filled it.
        client.retryOnXrun([&] {
            client.startRecording(2 * client.sampleRate());  // the echoes of the click before settle
            ASSERT_TRUE(client.waitForRecording(30s));
            // Two seconds is exactly one loop of the click train, so the recording holds one full
            // period wherever in the loop it starts. That makes the levels of two separate runs
            // comparable.
            client.startRecording(2 * client.sampleRate());
            ASSERT_TRUE(client.waitForRecording(30s));
            recorded = client.recording(0);
        });
        client.stopPlaying();
        return recorded;
    }

    // Declared before the delegate and so destroyed after it: the application holds a pointer to
    // the presenter and works in this folder until it is gone.
    TempFolder folders;
    AppRig rig;
    FakePresenter presenter;
    std::unique_ptr<AppDelegate> delegate;
};

/// The starter rig's echoes a dotted eighth apart, and the player's own copy
/// of it sounding the same after a restart.
TEST_F(RigManagerJackTest, TheSavedRigSoundsTheSameAfterARestart) {
    const auto server = JackTestClient::serverFromEnvironment();
    if (!server) GTEST_SKIP() << JackTestClient::skipReason;
    // In place before the client and the application are created, and kept until the end of the
    // test.
    const JackServerEnvironment onServer(*server);
    JackTestClient client({.recorders = 1, .players = 1, .clientName = "fz-rig-listener"});
    launch();
    ASSERT_EQ(delegate->library().entries().size(), FactoryRigLibrary::all().size());
    const auto& entries = delegate->library().entries();
    // The iterator points into the library's own list, so it is used before the save below adds an
    // entry.
    const auto anthem = std::find_if(entries.begin(), entries.end(),
                                     [](const RigEntry& entry) { return entry.id() == anthemStarter().id; });
    ASSERT_NE(anthem, entries.end());
    delegate->mainView()->rigCommands().selectEntry(*anthem);
    presenter.press("Don't Save");
    rig.main.pump();
    ASSERT_EQ(delegate->fuzzmoor()->currentRigID.get(), anthemStarter().id);
    delegate->mainView()->rigCommands().saveAsNewRig("My Anthem");
    settle(delegate->library(), rig.main);

    AllocationGuard guard;  // the server's process thread renders under it
    // The test's own thread allocates freely, for its recordings and for the relaunch, so it is
    // exempted while the guard stays on for the rendering.
    const AllocationGuard::Pause testThread;
    const std::vector<float> a = heard(client);
    ASSERT_FALSE(a.empty());
    // 0.375 s is a dotted eighth at 120 beats a minute: a quarter lasts 0.5 s, an eighth 0.25 s,
    // and half as much again makes 0.375 s. The tolerance of 2 ms is far wider than one coarse
    // lag, about 0.08 ms at 48 kHz.
    EXPECT_NEAR(echoSpacing(a, client.sampleRate()), 0.375, 0.002);

    quit();
    launch();
    // A newly saved rig is last in the library, behind the starters, so `back()` is the player's
    // copy.
    EXPECT_EQ(delegate->fuzzmoor()->currentRigID.get(), delegate->library().entries().back().id());
    EXPECT_EQ(delegate->library().entries().back().name(), "My Anthem");
    const std::vector<float> b = heard(client);
    ASSERT_FALSE(b.empty());
    EXPECT_NEAR(echoSpacing(b, client.sampleRate()), 0.375, 0.002);
    // 0.1 dB allows a difference of about 1.2 percent in level between the two runs.
    EXPECT_NEAR(dB(rms(b)), dB(rms(a)), 0.1);
    // The delegate is a fixture member and would outlive this test's locals, so the application is
    // shut down here while the guard, the client and the server environment still exist.
    quit();
}

}  // namespace
}  // namespace fuzzmoor::test

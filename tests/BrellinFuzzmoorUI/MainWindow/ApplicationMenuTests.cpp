// The application with its main window, in process: the menu bar's structure
// and shortcuts, the set list, undo and redo from the keyboard, mute and
// bypass, export and import with their failures told, recording, help, and
// the autosave when the application loses the focus.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryStore.h"
#include "BrellinFuzzmoor/RigLibrary/RigNotificationNames.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoor/Version.h"
#include "BrellinFuzzmoorUI/Board/BoardFlowView.h"
#include "BrellinFuzzmoorUI/MainWindow/ContentColumn.h"
#include "BrellinFuzzmoorUI/MainWindow/FuzzmoorBuilderView.h"
#include "BrellinFuzzmoorUI/MainWindow/HelpView.h"
#include "BrellinUI/BrellinWindow.h"
#include "FuzzmoorBuilder/AppDelegate.h"
#include "FuzzmoorBuilder/ApplicationMenu.h"
#include "Platform/NotificationCenter.h"
#include "Platform/StandardFolders.h"
#include "tests/BrellinFuzzmoor/RigLibrary/RigLibraryFixtures.h"
#include "tests/BrellinFuzzmoorUI/MainWindow/WindowedApp.h"
#include "tests/FuzzmoorBuilder/AppRig.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ui/FakePresenter.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest/QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

namespace fs = std::filesystem;

// Drives the running application through its menu items, shortcuts and delegate commands, then
// checks the session, the library, the files on disk and the open windows. Dialogs go to a fake
// presenter instead of the screen: a test issues a command, inspects the chooser or alert that was
// recorded, and then answers it, which lets the command go on. Where a result depends on queued
// work, the test pumps rig.main, settles the library or processes Qt events before it reads the
// result. The fixture adds nothing to WindowedAppTest beyond a suite name.
class ApplicationMenuTest : public WindowedAppTest {};

/// The visible windows whose close may end the application: while one is
/// left, closing another does not quit.
int windowsKeepingTheApplication() {
    int count = 0;
    // Open menus and tooltips are top-level widgets too, so they are left out by type. A minimized
    // window still counts, since Qt reports it as visible. Each product of conditions is a bool
    // and adds 0 or 1.
    for (const QWidget* window : QApplication::topLevelWidgets())
        count += window->isVisible() && window->isWindow() && window->testAttribute(Qt::WA_QuitOnClose) &&
                 window->windowType() != Qt::Popup && window->windowType() != Qt::ToolTip;
    return count;
}

/// "-" for a separator, else the title, a tab and the shortcuts (", " between).
std::vector<std::string> describe(const QMenu& menu) {
    std::vector<std::string> rows;
    for (const QAction* item : menu.actions()) {
        if (item->isSeparator()) {
            rows.emplace_back("-");
            continue;
        }
        std::string row = item->text().toStdString();
        QStringList keys;
        // PortableText gives the same spelling on every platform, so the expected strings can be
        // written as "Ctrl+Z" even where the native form uses symbols.
        for (const QKeySequence& shortcut : item->shortcuts()) keys << shortcut.toString(QKeySequence::PortableText);
        if (!keys.isEmpty()) row += "\t" + keys.join(", ").toStdString();
        // Marks an item whose shortcut is limited to one window or widget. The expected rows carry
        // no such suffix, which proves that their shortcuts work from whichever window of the
        // application is active.
        if (item->shortcutContext() != Qt::ApplicationShortcut && !item->shortcuts().isEmpty()) row += " (window only)";
        rows.push_back(row);
    }
    return rows;
}

TEST_F(ApplicationMenuTest, TheMenuBarHoldsItsSevenMenusWithTheirItemsAndShortcuts) {
    std::vector<std::string> titles;
    std::vector<std::vector<std::string>> menus;
    // Every entry of the bar must own a submenu, because its menu pointer is dereferenced without
    // a check.
    for (QAction* top : menu().menuBar()->actions()) {
        titles.push_back(top->text().toStdString());
        menus.push_back(describe(*top->menu()));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Fuzzmoor Builder", "File", "Edit", "Board", "Rigs", "Record", "Help"}));
    // Stops here if a menu is absent, because the checks below index up to menus[6].
    ASSERT_EQ(menus.size(), 7u);
    EXPECT_EQ(menus[0], (std::vector<std::string>{"About Fuzzmoor Builder", "-", "Hide Fuzzmoor Builder\tCtrl+H", "-",
                                                  "Quit Fuzzmoor Builder\tCtrl+Q"}));
    EXPECT_EQ(menus[1], (std::vector<std::string>{"New Rig\tCtrl+N", "Save Rig\tCtrl+S", "-", "Export Archive…\tCtrl+E",
                                                  "Import Archive…\tCtrl+I"}));
    EXPECT_EQ(menus[2], (std::vector<std::string>{"Undo\tCtrl+Z", "Redo\tCtrl+Shift+Z"}));
    EXPECT_EQ(menus[3], (std::vector<std::string>{"Add Board\tCtrl+B", "-", "Mute Rig\tCtrl+M", "Bypass Rig"}));
    EXPECT_EQ(menus[4], std::vector<std::string>{"Set List"});
    // Described without emitting aboutToShow, the signal the set list test sends before it expects
    // rig names. The tenth slot takes the digit 0, as the last key of the row.
    EXPECT_EQ(describe(*menu().setListMenu()),
              (std::vector<std::string>{"1. —\tCtrl+Shift+1", "2. —\tCtrl+Shift+2", "3. —\tCtrl+Shift+3",
                                        "4. —\tCtrl+Shift+4", "5. —\tCtrl+Shift+5", "6. —\tCtrl+Shift+6",
                                        "7. —\tCtrl+Shift+7", "8. —\tCtrl+Shift+8", "9. —\tCtrl+Shift+9",
                                        "10. —\tCtrl+Shift+0"}));
    EXPECT_EQ(menus[5], (std::vector<std::string>{"Choose Recording Folder…", "-", "Start Recording\tCtrl+Shift+R"}));
    EXPECT_EQ(menus[6], std::vector<std::string>{"Fuzzmoor Help\tCtrl+?, F1"});
    for (const QAction* item : menu().menuBar()->actions()) EXPECT_TRUE(item->isEnabled());
}

TEST_F(ApplicationMenuTest, TheSetListNamesTheLibrarysRigsInOrderAndItsDigitKeysPostTheirSlot) {
    // The slot is zero-based and the printed number one-based: slot 1 of {"Glide", "Wall"} reads
    // "2. Wall". A slot past the end of the list gets a dash, so slot 9 of an empty list reads
    // "10. —".
    EXPECT_EQ(setListTitle(0, {"Glide", "Wall"}), "1. Glide");
    EXPECT_EQ(setListTitle(1, {"Glide", "Wall"}), "2. Wall");
    EXPECT_EQ(setListTitle(2, {"Glide", "Wall"}), "3. —");
    EXPECT_EQ(setListTitle(9, {}), "10. —");

    RigLibraryStore& library = delegate().library();
    library.save(sampleEntry("Zebra", 1));
    library.save(sampleEntry("Amber", 2));
    settle(library, rig.main);
    // Guards entries()[0] and entries()[1] below. The expected titles are read from the library
    // itself, so the test does not depend on where the two saved rigs land in its order.
    ASSERT_GE(library.entries().size(), 2u);
    // The menu is never popped up here, so the signal Qt sends before showing one is emitted by
    // hand to bring the titles up to date.
    Q_EMIT menu().setListMenu()->aboutToShow();
    const auto titleOf = [&](int slot) { return menu().setListItems()[static_cast<size_t>(slot)]->text().toStdString(); };
    EXPECT_EQ(titleOf(0), "1. " + library.entries()[0].name());
    EXPECT_EQ(titleOf(1), "2. " + library.entries()[1].name());

    std::vector<std::optional<std::int64_t>> posted;
    // Declared after the vector, so it is destroyed first, while the vector its callback writes to
    // still exists.
    const platform::Subscription listening = platform::NotificationCenter::defaultCenter().subscribe(
        NotificationName::loadRigSlot, [&](const platform::NotificationCenter::Object& slot) { posted.push_back(slot); });
    // Shift turns the digit row into punctuation; the physical key decides.
    flowEditor().setFocus();
    press(flowEditor(), Qt::Key_Exclam, "!", Qt::ControlModifier | Qt::ShiftModifier, 10);
    press(flowEditor(), Qt::Key_ParenRight, ")", Qt::ControlModifier | Qt::ShiftModifier, 19);
    // The posted value is the zero-based slot, one less than the number in the title. The key
    // typed as "!" posts 0 for "1. …", and the one typed as ")" posts 9 for "10. …".
    EXPECT_EQ(posted, (std::vector<std::optional<std::int64_t>>{0, 9}));
}

TEST_F(ApplicationMenuTest, UndoAndRedoFromTheKeyboardStepTheRigAndATextFieldsTypingGoesFirst) {
    ASSERT_EQ(fuzzmoor()->boards.get().size(), 1u);
    flowEditor().setFocus();
    // Undo depends on the focused widget, as the text field below shows, so the board editor must
    // really hold the focus before the keys are tried.
    ASSERT_EQ(QApplication::focusWidget(), &flowEditor());
    const auto history = delegate().undoCoordinator();
    QTest::keyClick(&flowEditor(), Qt::Key_B, Qt::ControlModifier);
    // Work queued by the key press is run before the boards are counted; the same is done after
    // each undo and redo key below.
    rig.main.pump();
    EXPECT_EQ(fuzzmoor()->boards.get().size(), 2u);
    // The step is recorded under the title of the command that made it, so this also shows that
    // the new board entered the history and can be undone.
    EXPECT_EQ(history->undoActionLabel.get(), std::optional<std::string>("Add Board"));
    QTest::keyClick(&flowEditor(), Qt::Key_Z, Qt::ControlModifier);
    rig.main.pump();
    EXPECT_EQ(fuzzmoor()->boards.get().size(), 1u);
    QTest::keyClick(&flowEditor(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    rig.main.pump();
    EXPECT_EQ(fuzzmoor()->boards.get().size(), 2u);
    // The same through the Edit menu's items.
    menu().undoItem()->trigger();
    EXPECT_EQ(fuzzmoor()->boards.get().size(), 1u);
    menu().redoItem()->trigger();
    EXPECT_EQ(fuzzmoor()->boards.get().size(), 2u);

    // The main view owns the field as its parent, so it is not deleted here. Being inside the main
    // window, it can take the focus from the board editor.
    auto* field = new QLineEdit(delegate().mainView());
    field->show();
    field->setFocus();
    QTest::keyClicks(field, "abc");
    // QLineEdit claims the standard undo key for itself while it has the focus, ahead of the
    // application's shortcut. Characters typed in a row form one undo step, so a single press
    // removes all of "abc".
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(fuzzmoor()->boards.get().size(), 2u) << "the typing went first";
    // The menu's own undo also takes the field's typing first.
    QTest::keyClicks(field, "d");
    // Triggering the item sends no key event, so the field has no chance to claim it. The command
    // itself has to find the focused field and undo there, leaving both boards in place.
    menu().undoItem()->trigger();
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(fuzzmoor()->boards.get().size(), 2u);
}

TEST_F(ApplicationMenuTest, MuteAndBypassRetitleAndCheckTheirItems) {
    QAction* mute = menu().muteItem();
    QTest::keyClick(&flowEditor(), Qt::Key_M, Qt::ControlModifier);
    // Read without pumping: the mute flag, the title and the check mark have all changed by the
    // time the key press returns.
    EXPECT_TRUE(fuzzmoor()->rigMuted.get());
    EXPECT_EQ(mute->text(), "Unmute Rig");
    EXPECT_TRUE(mute->isChecked());
    mute->trigger();
    EXPECT_FALSE(fuzzmoor()->rigMuted.get());
    EXPECT_EQ(mute->text(), "Mute Rig");
    EXPECT_FALSE(mute->isChecked());

    QAction* bypass = menu().bypassItem();
    bypass->trigger();
    EXPECT_TRUE(fuzzmoor()->rigBypassed.get());
    EXPECT_EQ(bypass->text(), "Re-engage Rig");
    EXPECT_TRUE(bypass->isChecked());
    // A change made elsewhere leaves the item as it was.
    fuzzmoor()->toggleRigBypassed();
    // Bypass was on and has just been switched off directly on the session. The item keeps its
    // title because only the menu's own command is expected to change it.
    EXPECT_EQ(bypass->text(), "Re-engage Rig");
}

TEST_F(ApplicationMenuTest, ExportWritesTheLibraryDocumentAndImportAddsAnArchivesRigsAtTheEnd) {
    RigLibraryStore& library = delegate().library();
    // Later counts are relative to this one, as the library may already hold rigs when the test
    // begins.
    const size_t starters = library.entries().size();
    const fs::path exported = folders / "out" / "Fuzzmoor Library.fuzzmoor";
    // The folder has to exist first, because export does not create it: the failure test below
    // exports into a folder that is not there and expects an alert.
    fs::create_directories(exported.parent_path());
    delegate().exportArchiveAction();
    ASSERT_EQ(presenter.choosers().size(), 1u);
    EXPECT_EQ(presenter.choosers()[0].mode, brellin::ui::FileChooserRequest::Mode::save);
    EXPECT_EQ(presenter.choosers()[0].suggestedName, "Fuzzmoor Library.fuzzmoor");
    EXPECT_EQ(presenter.choosers()[0].nameFilters, std::vector<std::string>{"Fuzzmoor rigs (*.fuzzmoor)"});
    presenter.answerChooser(exported.string());
    EXPECT_EQ(readFileBytes(exported), library.exportDocumentData());

    // An archive of two rigs: added at the end of the player's order.
    const std::vector<RigEntry> two{sampleEntry("Import One", 1), sampleEntry("Import Two", 2)};
    const fs::path archive = folders / "two.fuzzmoor";
    // Binary mode keeps the document's bytes as they are, with no newline translation. The
    // temporary stream is closed at the end of the statement, before the import reads the file.
    std::ofstream(archive, std::ios::binary) << FuzzmoorDocument(two).data();
    delegate().importArchiveAction();
    // Still one, not two: answering the export chooser removed it from the presenter's list, so
    // index 0 is now the import request.
    ASSERT_EQ(presenter.choosers().size(), 1u);
    EXPECT_EQ(presenter.choosers()[0].mode, brellin::ui::FileChooserRequest::Mode::open);
    EXPECT_EQ(presenter.choosers()[0].nameFilters,
              (std::vector<std::string>{"Fuzzmoor rigs (*.fuzzmoor)", "JSON files (*.json)"}));
    presenter.answerChooser(archive.string());
    settle(library, rig.main);
    EXPECT_EQ(library.entries().size(), starters + 2);
    EXPECT_TRUE(presenter.alerts().empty());

    // A cancelled chooser does nothing and says nothing.
    delegate().importArchiveAction();
    // An empty optional stands for the cancel button.
    presenter.answerChooser(std::nullopt);
    delegate().exportArchiveAction();
    presenter.answerChooser(std::nullopt);
    EXPECT_TRUE(presenter.alerts().empty());
}

TEST_F(ApplicationMenuTest, EachFailureOfTheMenusCommandsIsToldInAnAlertAndLogged) {
    const fs::path truncated = folders / "broken.fuzzmoor";
    // The text breaks off inside a string value, so it cannot be parsed as JSON.
    std::ofstream(truncated, std::ios::binary) << R"({"version": 1, "kind": "ri)";
    // One failing command per row. The answer is what the file chooser returns; it stays empty for
    // a command that fails before asking for anything, as recording without a folder does.
    struct Case {
        std::string why;
        std::function<void()> command;
        std::optional<std::string> answer;
        std::string title;
        std::string logPrefix;
    };
    const Case cases[] = {
        {"export into a folder that is not there", [&] { delegate().exportArchiveAction(); },
         (folders / "missing" / "x.fuzzmoor").string(), "Couldn’t Export Library", "[FuzzmoorBuilder] export library failed: "},
        {"import of a truncated file", [&] { delegate().importArchiveAction(); }, truncated.string(),
         "Couldn’t Import Archive", "[FuzzmoorBuilder] import library failed: "},
        {"import of a folder", [&] { delegate().importArchiveAction(); }, folders.path().string(),
         "Couldn’t Import Archive", "[FuzzmoorBuilder] import library failed: "},
        {"recording without a folder", [&] { delegate().toggleRecordingAction(); }, std::nullopt,
         "Couldn’t Start Recording", "[FuzzmoorBuilder] startRecording() failed: "},
    };
    const size_t before = delegate().library().entries().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        c.command();
        if (c.answer) presenter.answerChooser(*c.answer);
        // Exactly one alert in each pass, which relies on the "OK" press at the end of the
        // previous pass having removed the earlier one.
        ASSERT_EQ(presenter.alerts().size(), 1u);
        EXPECT_EQ(presenter.alerts()[0].title, c.title);
        EXPECT_FALSE(presenter.alerts()[0].text.empty()) << "the error's text";
        const std::vector<std::string> lines = rig.log.lines();
        ASSERT_FALSE(lines.empty());
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means the line begins with the prefix.
        EXPECT_EQ(lines.back().rfind(c.logPrefix, 0), 0u) << lines.back();
        // What follows the prefix must be the alert's own text, so the user and the log are told
        // the same thing.
        EXPECT_EQ(lines.back().substr(c.logPrefix.size()), presenter.alerts()[0].text);
        presenter.press("OK");
    }
    EXPECT_EQ(delegate().library().entries().size(), before) << "nothing imported";
    // The last row tried to record and failed, so the item must not have switched to "Stop
    // Recording".
    EXPECT_EQ(menu().recordItem()->text(), "Start Recording");
}

TEST_F(ApplicationMenuTest, RecordingIntoTheChosenFolderWritesTwoFilesAndTitlesTheItem) {
    delegate().chooseRecordingFolderAction();
    ASSERT_EQ(presenter.choosers().size(), 1u);
    EXPECT_EQ(presenter.choosers()[0].mode, brellin::ui::FileChooserRequest::Mode::folder);
    EXPECT_EQ(presenter.choosers()[0].title, "Select a folder for recording output");
    EXPECT_EQ(presenter.choosers()[0].acceptTitle, "Choose");
    // Only a path is chosen here; the test never creates the folder. It must exist by the time it
    // is listed below, since iterating over a missing directory throws.
    const fs::path takes = folders / "takes";
    presenter.answerChooser(takes.string());
    EXPECT_EQ(fuzzmoor()->recordingFolder.get(), std::optional<fs::path>(takes));

    // Starts the engine so that the blocks stepped below have something to process. It is paired
    // with the stop at the end of the test.
    ASSERT_TRUE(delegate().start());
    QTest::keyClick(&flowEditor(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(fuzzmoor()->isRecording.get());
    EXPECT_EQ(menu().recordItem()->text(), "Stop Recording");
    const std::vector<float> silence(512, 0.0f);
    // Feeds 8 blocks of 512 samples, 4096 in all, so that the take has content before it is
    // stopped.
    for (int block = 0; block < 8; ++block) rig.step(512, silence);
    menu().recordItem()->trigger();
    EXPECT_FALSE(fuzzmoor()->isRecording.get());
    EXPECT_EQ(menu().recordItem()->text(), "Start Recording");
    int waves = 0;
    // Adds 1 for each .wav file and 0 for anything else. The count is taken only after recording
    // has stopped.
    for (const auto& file : fs::directory_iterator(takes)) waves += file.path().extension() == ".wav";
    EXPECT_EQ(waves, 2);
    delegate().engine()->stop();
}

TEST_F(ApplicationMenuTest, HelpOpensOneWindowAndClosingItLeavesTheMainWindowOpen) {
    // The holder does not exist until help is first asked for. Once made it outlives its window:
    // after the window closes below, the holder is still there and its window() is null.
    EXPECT_EQ(delegate().helpWindow(), nullptr);
    QTest::keyClick(&flowEditor(), Qt::Key_F1);
    processEvents();
    ASSERT_NE(delegate().helpWindow(), nullptr);
    QWidget* help = delegate().helpWindow()->window();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->windowTitle(), "Fuzzmoor Help");
    EXPECT_EQ(help->size(), QSize(AppDelegate::helpWindowWidth, AppDelegate::helpWindowHeight));
    ASSERT_NE(help->findChild<ui::HelpView*>(), nullptr);
    grab(*help, "help-window");

    // Again from the help window itself: still one.
    help->activateWindow();
    // Makes the help window the active one, so that the second shortcut is tried from there and
    // not from the main window.
    QApplication::setActiveWindow(help);
    QTest::keyClick(help->findChild<ui::HelpView*>(), Qt::Key_Question, Qt::ControlModifier);
    processEvents();
    int helpWindows = 0;
    // Counts by title over all visible top-level windows, because a duplicate would not show up
    // through the delegate's single holder.
    for (const QWidget* window : QApplication::topLevelWidgets())
        helpWindows += window->isVisible() && window->windowTitle() == "Fuzzmoor Help";
    EXPECT_EQ(helpWindows, 1);

    QTest::mouseClick(delegate().helpWindow()->window()->findChild<ui::HelpView*>()->doneButton(), Qt::LeftButton);
    processEvents();
    EXPECT_EQ(delegate().helpWindow()->window(), nullptr);
    ASSERT_NE(delegate().window().window(), nullptr);
    EXPECT_TRUE(delegate().window().window()->isVisible());
}

TEST_F(ApplicationMenuTest, AboutHideAndQuitAndTheLastWindowClosedQuitsOnlyOnceBothAreGone) {
    delegate().aboutAction();
    ASSERT_EQ(presenter.alerts().size(), 1u);
    EXPECT_EQ(presenter.alerts()[0].title, "Fuzzmoor Builder");
    EXPECT_EQ(presenter.alerts()[0].text, "Fuzzmoor Builder " + std::string(applicationVersion()));
    presenter.press("OK");

    delegate().showHelpAction();
    processEvents();
    QWidget* main = delegate().window().window();
    QWidget* help = delegate().helpWindow()->window();
    ASSERT_NE(help, nullptr);
    // Hiding minimizes both windows, though only the main one receives the key.
    QTest::keyClick(&flowEditor(), Qt::Key_H, Qt::ControlModifier);
    processEvents();
    EXPECT_TRUE(main->isMinimized());
    EXPECT_TRUE(help->isMinimized());
    main->showNormal();
    help->showNormal();
    processEvents();

    // Closing the main window with the help window open quits nothing yet;
    // the application ends once the help window goes too (Qt quits when no
    // window that quits on close is left).
    main->close();
    processEvents();
    // The help window is the one left. The count stands in for the actual quit: Qt ends the
    // application only when it would reach 0.
    EXPECT_EQ(windowsKeepingTheApplication(), 1);
    help->close();
    processEvents();
    EXPECT_EQ(windowsKeepingTheApplication(), 0);
}

TEST_F(ApplicationMenuTest, QuitClosesEveryWindow) {
    delegate().showHelpAction();
    processEvents();
    // The main window and the help window, so the quit below has more than one window to close.
    EXPECT_EQ(windowsKeepingTheApplication(), 2);
    QTest::keyClick(&flowEditor(), Qt::Key_Q, Qt::ControlModifier);
    processEvents();
    EXPECT_EQ(delegate().window().window(), nullptr);
    EXPECT_EQ(delegate().helpWindow()->window(), nullptr);
    EXPECT_EQ(windowsKeepingTheApplication(), 0);
}

TEST_F(ApplicationMenuTest, TheRigIsAutosavedWhenTheApplicationLosesTheFocus) {
    // Without this check, a file left from before would let the test pass with no save at all.
    ASSERT_FALSE(fs::exists(rig.autosave.autosave()));
    // The state change is emitted by hand instead of moving the real focus. Nothing is pumped
    // afterwards, so the file must already be written when the emit returns.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_TRUE(fs::exists(rig.autosave.autosave()));
}

}  // namespace
}  // namespace fuzzmoor::test

// The board editor on a playing rig: a saved version brings the sound back
// when loaded, the versions survive "Load from Disk" and say when their files
// fail, a version from another board of the rig loads without taking that
// board's identity, and a shared version is a board document on disk.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Midi/MIDIController.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/RigLibrary/BoardVersionStore.h"
#include "BrellinFuzzmoor/RigLibrary/Factory/FactoryRigLibrary.h"
#include "BrellinFuzzmoor/RigLibrary/FuzzmoorDocument.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/State/BoardCapture.h"
#include "BrellinFuzzmoorUI/BoardComponents/BoardEditorRules.h"
#include "BrellinFuzzmoorUI/BoardComponents/BoardEditorView.h"
#include "BrellinFuzzmoorUI/Faces/PedalView.h"
#include "BrellinFuzzmoorUI/Library/ShareOffer.h"
#include "BrellinUI/ParameterKnob.h"
#include "Platform/OutsideFile.h"
#include "Platform/StandardFolders.h"
#include "Platform/WallClock.h"
#include "tests/BrellinFuzzmoor/Support/MIDIControllerRig.h"
#include "tests/BrellinFuzzmoor/Support/MIDIMapFixtures.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"
#include "tests/BrellinFuzzmoorUI/BoardComponents/HostedView.h"
#include "tests/BrellinFuzzmoorUI/Faces/FaceGestures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ui/FakePresenter.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <QAction>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace fuzzmoor::ui {
namespace {

namespace fs = std::filesystem;
using test::FakePresenter;
using test::SessionRig;

// A quiet tone computed from the sample number, so that separate rigs can be fed the same input.
double tone(std::int64_t n) {
    return 0.1 * std::sin(2.0 * std::numbers::pi * 220.0 * static_cast<double>(n) / SessionRig::sampleRate);
}

/// Builds starter rig `index` on the session, as its recipe builds it.
void buildStarterRig(Fuzzmoor& fuzzmoor, std::size_t index) {
    // A recipe comes in one of three forms: a whole rig state to load, a function that fills one
    // board, or a function that works on the session by itself. An index outside the library
    // throws.
    const auto& recipe = FactoryRigLibrary::all().at(index).build.recipe;
    if (const auto* state = std::get_if<FactoryRigBuild::State>(&recipe)) {
        fuzzmoor.loadRig(state->operation(), true);
    } else if (const auto* single = std::get_if<FactoryRigBuild::SingleBoard>(&recipe)) {
        // The board is added first, filled by the recipe and finalised last, as the recipe's
        // function needs an existing board to work on.
        const auto board = fuzzmoor.addBoard();
        single->operation(fuzzmoor, *board);
        fuzzmoor.finalizeBoard(board);
    } else {
        std::get<FactoryRigBuild::Session>(recipe).operation(fuzzmoor);
    }
}

/// Folders whose temporary folder is `temporary`.
platform::StandardFolders temporaryAt(const fs::path& temporary) {
    // Answers for the one variable TMPDIR and reports each other one as unset, so the machine's
    // real environment has no say. The path is captured by value because the lookup may run after
    // this function has returned.
    return platform::StandardFolders([temporary](std::string_view name) -> std::optional<std::string> {
        if (name == "TMPDIR") return temporary.string();
        return std::nullopt;
    });
}

// Stands in for the desktop: it notes the folders it is asked to open and reports success, so no
// file manager appears during a test.
class NoDesktop final : public DesktopServices {
public:
    bool openFolder(const fs::path& folder) override {
        opened.push_back(folder);
        return true;
    }
    std::vector<fs::path> opened;
};

/// The name a menu title shows.
std::string shownName(const QAction& action) {
    // Undoes the menu's title format: the part before the first tab is the name, and a doubled
    // ampersand is a single one. "Rock && Roll\tJan 15" gives "Rock & Roll".
    return action.text().section('\t', 0, 0).replace("&&", "&").toStdString();
}

/// The version names the menu lists, in order (its titles hold the date after a tab).
std::vector<std::string> listedNames(BoardEditorView& editor) {
    // Emits the signal a menu sends before it opens, so the entries are brought up to date without
    // a popup on the screen.
    editor.versionsMenu()->aboutToShow();
    std::vector<std::string> names;
    // Only the versions have submenus, which tells them apart from other entries.
    for (QAction* action : editor.versionsMenu()->actions())
        if (action->menu()) names.push_back(shownName(*action));
    return names;
}

/// The item `title` of version `name`'s submenu, as the menu shows it when opened.
QAction* versionItem(BoardEditorView& editor, const std::string& name, const QString& title) {
    // Refreshes the menu first, so an action kept from an earlier call may no longer be there;
    // take the item just before triggering it.
    editor.versionsMenu()->aboutToShow();
    for (QAction* action : editor.versionsMenu()->actions())
        if (action->menu() && shownName(*action) == name)
            for (QAction* item : action->menu()->actions())
                if (item->text() == title) return item;
    // Null when no version has the name or its submenu lacks the item; callers assert on it before
    // use.
    return nullptr;
}

class BoardEditorViewTest : public test::UiTest {
protected:
    // Opens an editor on the given board with its versions folder, share folder and desktop all
    // under the test's control. The hosted view owns the editor, so the returned pointer is good
    // until the next call or the end of the test.
    BoardEditorView* editor(int boardIndex, QSize size = {900, 640}) {
        BoardEditorPlaces places;
        places.versionsFolder = versions;
        places.shareFolders = temporaryAt(folder.path());
        places.desktop = desktop;
        hosted = std::make_unique<test::HostedView<BoardEditorView>>(
            size, [&] { return new BoardEditorView(rig.fuzzmoor, boardIndex, store, presenter, places); });
        return &**hosted;
    }
    /// Lets the rig's notices and the editor's next turn run.
    void settle() {
        // The order matters: the rig's notices may ask the editor to refresh, and that work waits
        // in the Qt event loop.
        rig.main().drain();
        processEvents();
    }
    // Saves as a player does, through the name field and the button, so the field's handling is
    // covered too.
    void saveNamed(BoardEditorView& view, const std::string& name) {
        view.nameField()->setText(QString::fromStdString(name));
        QTest::mouseClick(view.saveVersionButton(), Qt::LeftButton);
        settle();
    }
    std::vector<float> renderTone(SessionRig& on, int blocks) {
        on.setInput(tone);
        // Only the first output is returned; the comparisons in this file need no more.
        return on.renderGuarded(blocks).front();
    }

    SessionRig rig{{}, InputSource::liveInput(0)};
    test::TempFolder folder;
    fs::path versions = folder / "FuzzmoorVersions";
    // Time stands still until a test moves it, so saved dates depend on nothing but the test.
    std::shared_ptr<platform::FixedWallClock> clock =
        std::make_shared<platform::FixedWallClock>(platform::WallTime{.secondsSince1970 = 1'800'000'000});
    // Takes the clock declared above it, so the two must stay in this order.
    BoardVersionStore store{clock};
    FakePresenter presenter;
    std::shared_ptr<NoDesktop> desktop = std::make_shared<NoDesktop>();
    /// Goes before the rig and the store it shows.
    std::unique_ptr<test::HostedView<BoardEditorView>> hosted;
};

// The round trip by ear: save, turn a knob, load, and compare with a second rig built from the
// saved state. The middle render proves that the knob changes the sound, so the match at the end
// means something.
TEST_F(BoardEditorViewTest, ALoadedVersionSoundsAsTheBoardDidWhenItWasSaved) {
    constexpr std::size_t starter = 3;
    buildStarterRig(*rig.fuzzmoor, starter);
    rig.start();
    BoardEditorView* view = editor(0);
    ASSERT_EQ(view->faces().size(), rig.fuzzmoor->boards.get().front()->pedals().size());
    // The row checks below use the first three faces, so the starter rig must have at least that
    // many.
    ASSERT_GE(view->faces().size(), 3u);
    // The faces flow in rows 16 apart, 16 in from the panel's edges.
    const auto& faces = view->faces();
    EXPECT_EQ(faces[0]->pos(), QPoint(16, 16));
    EXPECT_EQ(faces[1]->pos(), QPoint(16 + faces[0]->width() + 16, 16));
    EXPECT_EQ(faces[2]->pos(), QPoint(16, 16 + std::max(faces[0]->height(), faces[1]->height()) + 16))
        << "the third face does not fit the 900 px window's row";

    saveNamed(*view, "Verse");
    EXPECT_EQ(listedNames(*view), std::vector<std::string>{"Verse"});
    // Saving clears the field, so the next save does not reuse the name by accident.
    EXPECT_TRUE(view->nameField()->text().isEmpty());
    // Taken from the store and not from the board, so the later comparisons are against what was
    // really kept.
    const BoardState saved = store.versions().front().state();
    grab(*view, "saved");

    constexpr int blocks = 40;
    const std::vector<float> before = renderTone(rig, blocks);
    brellin::ui::ParameterKnob* knob = view->faces().front()->knob(0);
    ASSERT_NE(knob, nullptr);
    test::dragKnob(*knob, 60);
    const std::vector<float> turned = renderTone(rig, blocks);
    EXPECT_NE(turned, before) << "the knob is heard";

    QAction* load = versionItem(*view, "Verse", "Load");
    ASSERT_NE(load, nullptr);
    load->trigger();
    settle();
    // Fetched again after the load, because the load puts a new board in place of the old one.
    const auto board = rig.fuzzmoor->boards.get().front();
    EXPECT_EQ(captureState(*board), saved);
    ASSERT_EQ(view->faces().size(), board->pedals().size());
    EXPECT_EQ(view->faces().front()->pedal(), board->pedals().front()) << "the faces show the new board";
    const std::vector<float> loaded = renderTone(rig, blocks);
    grab(*view, "loaded");

    // Two unnamed saves are numbered after the versions already listed.
    QTest::mouseClick(view->saveVersionButton(), Qt::LeftButton);
    QTest::mouseClick(view->saveVersionButton(), Qt::LeftButton);
    settle();
    // An unnamed save takes the number of listed versions plus one: one is listed, so the first
    // gets 2 and the next gets 3.
    EXPECT_EQ(listedNames(*view), (std::vector<std::string>{"Verse", "Version 2", "Version 3"}));

    // A fresh rig whose board was built from the saved version plays the same samples.
    std::vector<float> fresh;
    {
        // Never touched by the knob or the editor, so it tells whether the loaded board carries
        // anything over from before the load.
        SessionRig other({}, InputSource::liveInput(0));
        buildStarterRig(*other.fuzzmoor, starter);
        // Rebuilt before the start, so this rig plays nothing but the saved version.
        other.fuzzmoor->rebuildBoard(other.fuzzmoor->boards.get().front(), saved);
        other.start();
        fresh = renderTone(other, blocks);
    }
    // Compared sample for sample, with no tolerance.
    EXPECT_EQ(loaded, fresh);
}

// Follows the versions through the disk in three stages: a merge that keeps one not yet written, a
// folder that can be neither written nor read, and the deletion of a version that has no file.
TEST_F(BoardEditorViewTest, LoadFromDiskKeepsUnwrittenVersionsAndFailuresSaySo) {
    const auto board = rig.fuzzmoor->addBoard();
    rig.fuzzmoor->finalizeBoard(board);
    rig.fuzzmoor->appendPedal(PedalType(test::NegatingTestPedal::typeName), board);
    BoardEditorView* view = editor(0);
    for (const char* name : {"Intro", "Verse", "Bridge"}) {
        saveNamed(*view, name);
        // A minute between saves gives each version a date of its own.
        clock->advance(60);
    }
    QTest::mouseClick(view->saveToDiskButton(), Qt::LeftButton);
    // One file for each version.
    EXPECT_EQ(std::distance(fs::directory_iterator(versions), fs::directory_iterator()), 3);
    // Saved after the write, so it exists in the store alone; loading must add to the list and not
    // replace it.
    saveNamed(*view, "Chorus");

    QTest::mouseClick(view->loadFromDiskButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(listedNames(*view), (std::vector<std::string>{"Intro", "Verse", "Bridge", "Chorus"}));
    EXPECT_TRUE(presenter.alerts().empty());
    // What follows the first tab in the title is the date.
    EXPECT_EQ(view->versionsMenu()->actions().front()->text().section('\t', 1).toStdString(),
              versionDateText(store.versions().front().savedAt()))
        << "each title carries its date as the process's locale writes it";
    // Opened for real this time, since the row height checked below comes from the menu's laid-out
    // entries.
    view->versionsMenu()->popup(view->versionsButton()->mapToGlobal(QPoint(0, view->versionsButton()->height())));
    processEvents();
    grab(*view->versionsMenu(), "menu");
    // More than one and a half text lines means that the row holds two: at a line height of 16 it
    // must exceed 24.
    EXPECT_GT(view->versionsMenu()->actionGeometry(view->versionsMenu()->actions().front()).height(),
              3 * QFontMetrics(view->versionsMenu()->font()).height() / 2)
        << "a version's date sits under its name";
    view->versionsMenu()->hide();

    // The versions folder is a plain file now: both directions fail aloud.
    fs::remove_all(versions);
    std::ofstream(versions) << "not a folder";
    // Kept so that the test can show that two failed disk operations leave the list as it was.
    const std::vector<BoardVersion> listed = store.versions();
    // Starts here, so the two expected lines are the only ones that count.
    test::LogCapture log;
    QTest::mouseClick(view->saveToDiskButton(), Qt::LeftButton);
    QTest::mouseClick(view->loadFromDiskButton(), Qt::LeftButton);
    settle();
    ASSERT_EQ(presenter.alerts().size(), 2u);
    EXPECT_EQ(presenter.alerts()[0].title, "Couldn\u2019t Save Versions");
    // Nothing could be written, and the message says so with both numbers: none of the four
    // listed.
    EXPECT_NE(presenter.alerts()[0].text.find("0 versions of 4"), std::string::npos) << presenter.alerts()[0].text;
    EXPECT_EQ(presenter.alerts()[1].title, "Couldn\u2019t Load Versions");
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_TRUE(log.lines()[0].starts_with("[BoardEditorView] writeAllToDisk failed: ")) << log.lines()[0];
    EXPECT_TRUE(log.lines()[1].starts_with("[BoardEditorView] mergeFromDisk failed: ")) << log.lines()[1];
    for (std::size_t i = 0; i < 2; ++i) {
        // Cuts off everything up to and including "failed: ", which is 8 characters long, and
        // leaves the error text that the alert has to repeat.
        const std::string detail = log.lines()[i].substr(log.lines()[i].find("failed: ") + 8);
        EXPECT_NE(presenter.alerts()[i].text.find(detail), std::string::npos) << "the alert names the error";
    }
    EXPECT_EQ(store.versions(), listed);
    // Two alerts are waiting, one for each button, so each needs its own press.
    presenter.press("OK");
    presenter.press("OK");

    // A version never written is deleted without a word.
    fs::remove(versions);
    QAction* remove = versionItem(*view, "Chorus", "Delete");
    ASSERT_NE(remove, nullptr);
    remove->trigger();
    settle();
    // Only Chorus goes; the other three stay listed although their files were removed with the
    // folder.
    EXPECT_EQ(listedNames(*view), (std::vector<std::string>{"Intro", "Verse", "Bridge"}));
    EXPECT_TRUE(presenter.alerts().empty());
    grab(*view, "after-delete");
}

// The name holds a slash and spaces on purpose: it must reach the alert unchanged but become a
// usable file name on disk.
TEST_F(BoardEditorViewTest, AVersionIsSharedAsABoardDocument) {
    const auto board = rig.fuzzmoor->addBoard();
    rig.fuzzmoor->finalizeBoard(board);
    rig.fuzzmoor->appendPedal(PedalType(test::NegatingTestPedal::typeName), board);
    BoardEditorView* view = editor(0);
    saveNamed(*view, "Verse / 2");

    QAction* share = versionItem(*view, "Verse / 2", QString::fromUtf8("Share\u2026"));
    ASSERT_NE(share, nullptr);
    // The only version is the first entry, so its submenu is the one wanted here.
    QMenu* submenu = view->versionsMenu()->actions().front()->menu();
    submenu->popup(view->mapToGlobal(QPoint(40, 40)));
    processEvents();
    grab(*submenu, "version-menu");
    submenu->hide();
    share->trigger();
    ASSERT_EQ(presenter.alerts().size(), 1u);
    EXPECT_EQ(presenter.alerts()[0].title, "Verse / 2");

    // Sharing writes into a folder of its own under the temporary one, so the test looks for the
    // prefix and gathers the files inside.
    std::vector<fs::path> shared;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        if (entry.path().filename().string().starts_with("FuzzmoorShare-"))
            for (const auto& file : fs::directory_iterator(entry.path())) shared.push_back(file.path());
    ASSERT_EQ(shared.size(), 1u);
    // The space, the slash and the second space each turn into an underscore, hence three in a
    // row.
    EXPECT_EQ(shared[0].filename(), "Verse___2.fuzzmoor");
    // Read back through the document decoder with a limit of 1 << 20 bytes, so the file is held to
    // being a real board document and not just to being there.
    const FuzzmoorDocument document = FuzzmoorDocument::decoded(platform::readOutsideFile(shared[0], 1 << 20), "unused");
    EXPECT_EQ(document.version(), 1);
    EXPECT_EQ(document.kind(), FuzzmoorDocument::Kind::board);
    EXPECT_EQ(document.boardVersion(), store.versions().front());

    presenter.press("Show in Folder");
    // The folder is opened, not the file, and only after the button in the alert is pressed.
    EXPECT_EQ(desktop->opened, std::vector<fs::path>{shared[0].parent_path()});
}

TEST_F(BoardEditorViewTest, AnIndexOutsideTheBoardsShowsOnlyWhy) {
    // Makes boards 0 to 2, so index 3 is the first one outside.
    for (int i = 0; i < 3; ++i) rig.fuzzmoor->finalizeBoard(rig.fuzzmoor->addBoard());
    BoardEditorView* view = editor(3, {400, 120});
    EXPECT_TRUE(view->noBoardLabel()->isVisible());
    EXPECT_EQ(view->noBoardLabel()->text(), "No board at index 3.");
    EXPECT_FALSE(view->saveVersionButton()->isVisible());
    EXPECT_TRUE(view->faces().empty());
    const QImage picture = grab(*view, "no-board");
    // Counts a pixel as text when it is clearly lighter than the dark panel behind it.
    const auto text = [&](const QColor& c) { return c.lightness() > 60; };
    // The label must be found where the padding ends; the two checks after it then show that the
    // strips above and before it are empty.
    EXPECT_GT(test::countPixels(picture, QRect(16, 16, 200, 20), text), 0);
    EXPECT_EQ(test::countPixels(picture, QRect(0, 0, 400, 16), text), 0) << "16 of padding above";
    EXPECT_EQ(test::countPixels(picture, QRect(0, 0, 16, 120), text), 0) << "16 of padding before";
}

TEST_F(BoardEditorViewTest, AVersionThatCannotBeBuiltLeavesTheBoardAndSaysWhy) {
    const auto board = rig.fuzzmoor->addBoard();
    rig.fuzzmoor->finalizeBoard(board);
    // The board that appendPedal returns is the one the rig holds from then on, and the one the
    // load must leave in place.
    const auto shown = rig.fuzzmoor->appendPedal(PedalType(test::NegatingTestPedal::typeName), board);
    BoardEditorView* view = editor(0);
    // A second stereo split on a board the first one made stereo cannot be built.
    BoardState broken = captureState(*shown);
    broken.segments.push_back(StereoSplitState{});
    broken.segments.push_back(StereoSplitState{});
    // Put straight into the store, since saving a working board could not produce such a state.
    store.setVersions({BoardVersion(platform::Uuid::random(), "Broken", platform::JsonDate{}, broken)});
    settle();

    test::LogCapture log;
    QAction* load = versionItem(*view, "Broken", "Load");
    ASSERT_NE(load, nullptr);
    load->trigger();
    settle();
    // Compares the object and not its state: the old board must still be there itself, not an
    // equal one built again.
    EXPECT_EQ(rig.fuzzmoor->boards.get().front(), shown) << "the rig keeps the board it had";
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with("[BoardEditorView] rebuildBoard failed: ")) << log.lines()[0];
    // A board that cannot be built is reported in the log alone, unlike the disk failures above,
    // which also raise an alert.
    EXPECT_TRUE(presenter.alerts().empty());
}

TEST(BoardEditorRulesTest, TheVersionTitlesNameAndDateAreWrittenAsTheMenuShowsThem) {
    const platform::JsonDate date(std::chrono::duration<double>(1'800'000'000));
    // 2027-01-15 08:00 UTC.
    EXPECT_EQ(versionDateText(date, "en_US", "UTC"), "Jan 15, 2027, 8:00\u202FAM");
    EXPECT_EQ(versionDateText(date, "de_DE", "UTC"), "15. Jan. 2027, 08:00");
    // The number is the count of versions already there plus one.
    EXPECT_EQ(newVersionName("", 0), "Version 1");
    // Only a truly empty name is replaced; a name made of spaces is kept as typed.
    EXPECT_EQ(newVersionName("  ", 4), "  ");
    // In a Qt menu a single ampersand marks a shortcut and a tab starts the next column, so the
    // ampersand is doubled and the name's own tab becomes a space. The one tab left separates name
    // and date.
    EXPECT_EQ(versionMenuTitle("Rock & Roll\tTake 2", "Jan 15"), "Rock && Roll Take 2\tJan 15")
        << "the menu shows the name, with no shortcut and no third column";
}

// ---- A version saved from another board --------------------------------------------

class BoardEditorLoadTest : public test::UiTest {};

// Loads the second board's version into the first board. If the saved ids came along, the rig
// would hold them twice and a MIDI binding could no longer tell the two boards apart, so the test
// checks the ids and then sends the bound programs.
TEST_F(BoardEditorLoadTest, AnotherBoardsVersionLoadsWithoutTakingItsIdentity) {
    test::MIDIControllerRig rig;
    Fuzzmoor& fuzzmoor = rig.fuzzmoor();
    const auto first = rig.addBoard({std::make_shared<test::NegatingTestPedal>()});
    const auto second = rig.addBoard({std::make_shared<test::NegatingTestPedal>(), std::make_shared<test::NegatingTestPedal>()});
    BoardVersionStore store;
    store.capture(*second, "Second");
    const BoardState saved = store.versions().front().state();

    const auto secondPedal = second->pedals().front();
    // Both bindings point by id at the source board and its first pedal, the very ids that a
    // careless load would copy.
    fuzzmoor.assignMidiMap(test::mapOf({test::programBinding(1, MIDIMap::BoardBypass{second->id()}),
                                        test::programBinding(2, MIDIMap::PedalBypass{secondPedal->id()})}));
    FakePresenter presenter;
    const test::HostedView<BoardEditorView> view(
        {900, 500}, [&] { return new BoardEditorView(rig.session.fuzzmoor, 0, store, presenter); });
    // Loads directly and not through the menu, whose path is covered above.
    view->load(store.versions().front());
    rig.main().drain();
    processEvents();
    EXPECT_EQ(view->titleLabel()->text(), QString::fromStdString(first->label()));
    // The first board had one pedal; the saved version has two.
    EXPECT_EQ(view->faces().size(), 2u);
    grab(*view, "loaded");

    const auto boards = fuzzmoor.boards.get();
    ASSERT_EQ(boards.size(), 2u);
    EXPECT_EQ(boards[1], second) << "the source board stays as it was";
    const BoardState loaded = captureState(*boards[0]);
    // The place in the rig keeps its own id and label; only the contents come from the version.
    EXPECT_EQ(loaded.id, first->id());
    EXPECT_EQ(loaded.label, first->label());
    ASSERT_EQ(loaded.segments.size(), saved.segments.size());
    for (std::size_t i = 0; i < saved.segments.size(); ++i) {
        PedalState was = std::get<PedalState>(saved.segments[i]);
        PedalState is = std::get<PedalState>(loaded.segments[i]);
        EXPECT_NE(is.id, was.id);
        // The new id is copied over so that the comparison after it covers everything else in the
        // record.
        was.id = is.id;
        EXPECT_EQ(is, was) << "the board plays the saved pedals and values";
    }
    // Each id goes into the set and is counted as well, so a repeated one leaves the set smaller
    // than the count. Two boards and four pedals should give six.
    std::set<platform::Uuid> ids;
    std::size_t count = 0;
    for (const auto& board : boards) {
        ids.insert(board->id());
        ++count;
    }
    for (const auto& pedal : fuzzmoor.allPedals()) {
        ids.insert(pedal->id());
        ++count;
    }
    EXPECT_EQ(ids.size(), count) << "every board and pedal id of the rig is distinct";

    // Program 1 switches the bypass of the second board, program 2 that of its first pedal.
    rig.controller->dispatchProgramChange(1, 0);
    rig.controller->dispatchProgramChange(2, 0);
    rig.main().drain();
    EXPECT_TRUE(fuzzmoor.isBoardBypassed(second));
    // The loaded board and its first pedal must stay as they were, which shows that the bindings
    // still reach the source alone.
    EXPECT_FALSE(fuzzmoor.isBoardBypassed(boards[0]));
    // A bypass value of 0.5 or more is read as bypassed.
    EXPECT_GE(secondPedal->bypassNode()->value(), 0.5);
    EXPECT_LT(boards[0]->pedals().front()->bypassNode()->value(), 0.5);
}

}  // namespace
}  // namespace fuzzmoor::ui

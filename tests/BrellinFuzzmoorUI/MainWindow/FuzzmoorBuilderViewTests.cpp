// The main window's content on the delegate's rig: the library column beside
// the content column on the dark ground, every presentation opened through
// the state (the settings sheet among them) and reset however it closes, the
// start-up microphone and cloud checks, the input switch, the column rebuilt
// a turn after its refresh token turns, computer keys fed to the MIDI
// controller's bindings, and the learn banner.
#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/Board/MicrophonePermission.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Midi/MIDIController.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryStore.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoorUI/Board/BoardsSheetView.h"
#include "BrellinFuzzmoorUI/Library/RigLibrarySidebarView.h"
#include "BrellinFuzzmoorUI/MainWindow/ContentColumn.h"
#include "BrellinFuzzmoorUI/MainWindow/FuzzmoorBuilderView.h"
#include "BrellinFuzzmoorUI/MainWindow/HelpView.h"
#include "BrellinFuzzmoorUI/MainWindow/InputMuteButton.h"
#include "BrellinFuzzmoorUI/MainWindow/SettingsSheet.h"
#include "BrellinFuzzmoorUI/Mapping/MIDIMappingSheet.h"
#include "BrellinFuzzmoorUI/PlatformTexts.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "FuzzmoorBuilder/AppDelegate.h"
#include "Platform/StandardFolders.h"
#include "tests/BrellinFuzzmoor/RigLibrary/RigLibraryFixtures.h"
#include "tests/FuzzmoorBuilder/AppRig.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ui/FakePresenter.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using ui::FuzzmoorBuilderView;
using ui::MainWindowState;

/// A focusable widget that counts the presses it is given.
class KeySink final : public QWidget {
public:
    // A hidden widget cannot take the keyboard focus, so the sink shows itself at once.
    explicit KeySink(QWidget* parent) : QWidget(parent) {
        setFocusPolicy(Qt::StrongFocus);
        setGeometry(0, 0, 10, 10);
        show();
    }
    std::vector<QString> presses;

protected:
    // The base class is not called, so the event stays accepted and does not travel on to the
    // parent. A recorded press therefore means that the window let the key through.
    void keyPressEvent(QKeyEvent* event) override { presses.push_back(event->text()); }
};

/// The microphone's status as a platform would report it, for one test.
class MicrophoneStatus {
public:
    // The status set here holds for the whole process. The destructor withdraws it even when a
    // failed ASSERT leaves the test early, so it cannot leak into the next test.
    explicit MicrophoneStatus(MicrophonePermission::Status status) { MicrophonePermission::setStatusForTesting(status); }
    ~MicrophoneStatus() { MicrophonePermission::setStatusForTesting(std::nullopt); }
};

// Builds the window's content over a real delegate, with a presenter that records alerts and
// prompts for the test to answer. The view is declared last and so destroyed first, while the
// presenter and the rig it uses still exist.
class MainWindowTest : public UiTest {
protected:
    /// The delegate on the stepping device, its library and preferences in folders of the test's own.
    AppDelegate& makeDelegate() {
        return rig.makeDelegate({.folders = foldersUnder(folders.path())});
    }

    /// The window's content over the delegate, shown at the main window's size.
    FuzzmoorBuilderView& makeView(bool withMidi = true, RigLibraryStore* library = nullptr) {
        // A delegate the test has already made is kept, so a rig prepared beforehand is the one
        // the window shows.
        AppDelegate& delegate = rig.delegate ? *rig.delegate : makeDelegate();
        // The assignment destroys an earlier view only after the new one has been built. A test
        // that must not have two at once resets the view first.
        view = std::make_unique<FuzzmoorBuilderView>(
            delegate.fuzzmoor(), library != nullptr ? *library : delegate.library(), [] { return std::optional<double>(); },
            nullptr, withMidi ? delegate.midiController() : nullptr, delegate.undoCoordinator(), presenter);
        show(*view, {1400, 860});
        // Keys go to the active window's focus widget.
        view->activateWindow();
        QApplication::setActiveWindow(view.get());
        processEvents();
        return *view;
    }

    // Needs a delegate, so makeDelegate or makeView must have run before.
    std::shared_ptr<Fuzzmoor> fuzzmoor() const { return rig.delegate->fuzzmoor(); }
    std::shared_ptr<Pedal> overdrive() const { return fuzzmoor()->boards.get().at(0)->pedals().at(0); }

    /// A press sent to the widget with the focus, as the window system delivers it.
    static void press(QWidget& focus, Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers = {},
                      bool autoRepeat = false, quint32 nativeScanCode = 0) {
        // Built by hand because the tests choose the text, the auto-repeat mark and the native
        // scan code separately from the key.
        QKeyEvent event(QEvent::KeyPress, key, modifiers, nativeScanCode, 0, 0, text, autoRepeat);
        // sendEvent delivers before it returns, so the effect can be checked on the next line.
        QApplication::sendEvent(&focus, &event);
    }

    TempFolder folders;
    AppRig rig;
    FakePresenter presenter;
    std::unique_ptr<FuzzmoorBuilderView> view;
};

TEST_F(MainWindowTest, TheLibraryColumnTheDividerAndTheContentColumnStandOnTheDarkGround) {
    FuzzmoorBuilderView& window = makeView();
    // Places are compared in the window's coordinates, whatever parents lie between.
    const auto placed = [&](const QWidget* widget) { return QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size()); };
    EXPECT_EQ(placed(window.sidebar()).x(), 16);
    EXPECT_EQ(placed(window.sidebar()).y(), 16);
    EXPECT_EQ(placed(window.sidebar()).width(), ui::RigLibrarySidebarView::sidebarWidth);
    // The divider fills the single pixel column 230, between margins of 16 at the top and bottom
    // (860 - 32 = 828 high). The content column starts at 245, after a gap of 14.
    EXPECT_EQ(placed(window.divider()), QRect(230, 16, 1, 860 - 32));
    EXPECT_EQ(placed(window.contentColumn()).topLeft(), QPoint(245, 16));
    // QRect::right() is the last column inside the rectangle, one less than left plus width: 1400
    // - 16 - 1 = 1383.
    EXPECT_EQ(placed(window.contentColumn()).right(), 1400 - 16 - 1);

    const QImage picture = grab(window, "seed-rig");
    // The divider's expected colour follows from this one: red is 20 × 0.88 + 255 × 0.12 = 48.2,
    // green 46.4 and blue 43.8. The tolerance of 3 in its check takes up the rounding.
    const QColor ground(20, 18, 15);
    EXPECT_TRUE(pixelNear(picture, 1390, 850, ground)) << describe(picture.pixelColor(1390, 850));
    // White at 0.12 over the ground.
    EXPECT_TRUE(pixelNear(picture, 230, 700, QColor(48, 46, 43), 3)) << describe(picture.pixelColor(230, 700));
    // The pixel right beside the line is plain ground again, so the line is one pixel wide and has
    // no soft edge.
    EXPECT_TRUE(pixelNear(picture, 231, 700, ground)) << describe(picture.pixelColor(231, 700));

    // Asks for less than the minimum in both directions; the widget must stop at its minimum size.
    window.resize(500, 300);
    processEvents();
    EXPECT_EQ(window.size(), QSize(FuzzmoorBuilderView::minimumWidth, FuzzmoorBuilderView::minimumHeight));
}

TEST_F(MainWindowTest, EachAlertOpensThroughTheStateAndResetsItsFieldWhenAnswered) {
    FuzzmoorBuilderView& window = makeView();
    // `open` sets the field that presents the alert and `isOpen` reads it back, so one loop can
    // follow a flag and an optional alike.
    struct Case {
        std::function<void(MainWindowState&)> open;
        std::function<bool(const MainWindowState&)> isOpen;
        std::string title;
        std::string text;
    };
    const Case cases[] = {
        {[](MainWindowState& s) { s.showMicDeniedAlert = true; }, [](const MainWindowState& s) { return s.showMicDeniedAlert; },
         "Microphone Access Needed",
         "Live input needs access to the audio input. Check that your audio interface is connected and that Fuzzmoor "
         "Builder may use it, then select the input again."},
        {[](MainWindowState& s) { s.showICloudUnavailableAlert = true; },
         [](const MainWindowState& s) { return s.showICloudUnavailableAlert; }, "Cloud Sync Unavailable",
         "Your rigs are saved on this computer only."},
        {[](MainWindowState& s) { s.actionError = MainWindowState::ActionError{platform::Uuid::random(), "Oops", "It broke."}; },
         [](const MainWindowState& s) { return s.actionError.has_value(); }, "Oops", "It broke."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Alerts are counted from here, so that the second, empty change of state can be shown to
        // add none.
        const size_t before = presenter.alerts().size();
        window.changeState(c.open);
        window.changeState([](MainWindowState&) {});  // nothing new: no second alert
        ASSERT_EQ(presenter.alerts().size(), before + 1);
        // Read only before the press below, which takes the alert off the list.
        const brellin::ui::AlertRequest& alert = presenter.alerts().back();
        EXPECT_EQ(alert.title, c.title);
        EXPECT_EQ(alert.text, c.text);
        ASSERT_EQ(alert.buttons.size(), 1u);
        EXPECT_EQ(alert.buttons[0].title, "OK");
        EXPECT_EQ(alert.buttons[0].role, brellin::ui::AlertButton::Role::reject) << "what Escape does too";
        // The field stays set for as long as the alert is open; the answer resets it, not the
        // presenting.
        EXPECT_TRUE(c.isOpen(window.state()));
        presenter.press("OK");
        EXPECT_FALSE(c.isOpen(window.state()));
    }

    // The name prompt: a cancel and a confirmation both reset it.
    std::vector<std::string> named;
    // Each call makes a prompt with a new random id, so the second is a new request and not the
    // first one again.
    const auto ask = [&] {
        window.changeState([&](MainWindowState& s) {
            s.namePrompt = ui::RigNamePrompt{platform::Uuid::random(), "New Rig", "Untitled", "Create",
                                             [&](std::string name) { named.push_back(std::move(name)); }};
        });
    };
    ask();
    ASSERT_EQ(presenter.prompts().size(), 1u);
    EXPECT_EQ(presenter.prompts()[0].title, "New Rig");
    // No value stands for a cancel. The name callback must not run then, which the final check
    // proves by finding one name only.
    presenter.answerPrompt(std::nullopt);
    EXPECT_FALSE(window.state().namePrompt.has_value());
    ask();
    // The spaces around the answer are trimmed before the callback gets it: " Wall " arrives as
    // "Wall".
    presenter.answerPrompt(" Wall ");
    EXPECT_FALSE(window.state().namePrompt.has_value());
    EXPECT_EQ(named, std::vector<std::string>{"Wall"});
}

TEST_F(MainWindowTest, EachSheetOpensThroughTheStateAndResetsItsFlagWhenClosedByButtonOrEscape) {
    FuzzmoorBuilderView& window = makeView();
    // The pointer to member lets one loop set and read each sheet's flag. `sheet` asks the window
    // anew on each call, so it also shows when the window no longer has the dialog.
    struct Case {
        std::string name;
        bool MainWindowState::*flag;
        std::function<QDialog*()> sheet;
        std::function<void(QDialog&)> closeByButton;
    };
    // Returns straight after the click, because closing may delete the dialog together with the
    // buttons in this list.
    const auto clickDone = [](QDialog& dialog) {
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
            if (button->text() == "Done") return button->click();
        ADD_FAILURE() << "no Done button";
    };
    // The rigs sheet is closed directly through its dialog; the others are closed by their Done
    // button.
    const Case cases[] = {
        {"help", &MainWindowState::showHelpSheet, [&] { return window.helpSheet(); }, clickDone},
        {"boards", &MainWindowState::showBoardsSheet, [&]() -> QDialog* { return window.boardsSheet(); }, clickDone},
        {"midi", &MainWindowState::showMIDISheet, [&] { return window.midiSheetDialog(); }, clickDone},
        {"rigs", &MainWindowState::showRigsSheet, [&] { return window.rigsSheet(); }, [](QDialog& d) { d.close(); }},
        {"settings", &MainWindowState::showSettingsSheet, [&]() -> QDialog* { return window.settingsSheet(); }, clickDone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opening the same sheet again after the first way of closing also shows that nothing was
        // left behind.
        for (const bool byButton : {true, false}) {
            window.changeState([&](MainWindowState& s) { s.*c.flag = true; });
            processEvents();
            // A QPointer turns null when its object is deleted, which tells a destroyed sheet from
            // one that is merely hidden.
            QPointer<QDialog> sheet = c.sheet();
            ASSERT_NE(sheet, nullptr);
            EXPECT_TRUE(sheet->isVisible());
            EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
            // Taken in the first pass only, so each sheet is pictured once.
            if (byButton) grab(*sheet, c.name);
            if (byButton)
                c.closeByButton(*sheet);
            else
                QTest::keyClick(sheet, Qt::Key_Escape);
            // The closed dialog may be deleted only when events run, so the checks wait for them.
            processEvents();
            EXPECT_FALSE(window.state().*c.flag);
            EXPECT_EQ(c.sheet(), nullptr);
            EXPECT_TRUE(sheet.isNull()) << "gone once closed";
        }
        // The state closes what it no longer presents.
        window.changeState([&](MainWindowState& s) { s.*c.flag = true; });
        QPointer<QDialog> sheet = c.sheet();
        // The opposite direction: nobody touches the dialog, and clearing the flag alone must
        // close and delete it.
        window.changeState([&](MainWindowState& s) { s.*c.flag = false; });
        processEvents();
        EXPECT_TRUE(sheet.isNull());
        EXPECT_EQ(c.sheet(), nullptr);
    }

    // What the sheets hold: the help page, the mapping sheet, a second library column below 16 of padding.
    window.changeState([](MainWindowState& s) {
        s.showHelpSheet = true;
    });
    ASSERT_NE(window.helpSheet()->findChild<ui::HelpView*>(), nullptr);
    window.changeState([](MainWindowState& s) { s.showHelpSheet = false; });
    window.changeState([](MainWindowState& s) { s.showMIDISheet = true; });
    EXPECT_NE(window.midiSheet(), nullptr);
    window.changeState([](MainWindowState& s) { s.showMIDISheet = false; });
    window.changeState([](MainWindowState& s) { s.showRigsSheet = true; });
    processEvents();
    // The sheet has a library column of its own. Were the window's column moved into the sheet
    // instead, the comparison below would find the same object.
    const auto* second = window.rigsSheet()->findChild<ui::RigLibrarySidebarView*>();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, window.sidebar());
    EXPECT_EQ(second->y(), 16);
    window.changeState([](MainWindowState& s) { s.showRigsSheet = false; });
    processEvents();
}

TEST_F(MainWindowTest, WithoutAControllerTheMappingSheetIsEmptyAndThereIsNoBannerOrKeyHandling) {
    makeDelegate();
    // The delegate still has a controller; only the view is given none. What is missing below is
    // therefore due to the view.
    FuzzmoorBuilderView& window = makeView(false);
    window.changeState([](MainWindowState& s) { s.showMIDISheet = true; });
    // The dialog itself still opens, but without a mapping sheet or any other child. With no
    // button inside, Escape is used to close it.
    ASSERT_NE(window.midiSheetDialog(), nullptr);
    EXPECT_EQ(window.midiSheet(), nullptr);
    EXPECT_TRUE(window.midiSheetDialog()->findChildren<QWidget*>().empty());
    QTest::keyClick(window.midiSheetDialog(), Qt::Key_Escape);
    EXPECT_FALSE(window.state().showMIDISheet);

    MIDIMap map;
    map.keys.push_back({"b", {}, MIDIMap::PedalBypass{overdrive()->id()}, std::nullopt});
    fuzzmoor()->assignMidiMap(map);
    // Learning is armed on the delegate's own controller, which would bring up the banner in a
    // window that follows it.
    rig.delegate->midiController()->armKeyLearn(MIDIMap::RigMute{});
    rig.main.pump();
    EXPECT_FALSE(window.learnBanner()->isVisible());
    auto* sink = new KeySink(&window);
    sink->setFocus();
    press(*sink, Qt::Key_B, "b");
    // The key is bound in the rig's map, yet it reaches the sink and the pedal stays as it was,
    // since this view feeds no controller.
    EXPECT_EQ(sink->presses.size(), 1u) << "passed on";
    EXPECT_EQ(overdrive()->bypass(), 0.0);
}

TEST_F(MainWindowTest, ALiveInputRigWithoutMicrophoneAccessFallsBackToTheTestLoopOnceAndIsAutosaved) {
    AppDelegate& delegate = makeDelegate();
    // Checked first, because a rig already on the test loop would ask for no access and the
    // fallback could not be seen.
    ASSERT_FALSE(delegate.fuzzmoor()->inputSource.get().isTestLoop()) << "the seed board plays live input";
    {
        // The inner block ends this status before the loop below sets its own.
        const MicrophoneStatus denied(MicrophonePermission::Status::denied);
        FuzzmoorBuilderView& window = makeView();
        EXPECT_TRUE(presenter.alerts().empty()) << "the answer comes later";
        // The answer about access is delivered through the main queue, so neither the alert nor
        // the fallback can appear before this pump.
        rig.main.pump();
        ASSERT_EQ(presenter.alerts().size(), 1u);
        EXPECT_EQ(presenter.alerts()[0].title, "Microphone Access Needed");
        // The switch to the test loop does not wait for the alert: it has happened before OK is
        // pressed.
        EXPECT_TRUE(fuzzmoor()->inputSource.get().isTestLoop());
        EXPECT_EQ(fuzzmoor()->boards.get().size(), 1u);
        ASSERT_TRUE(std::filesystem::exists(rig.autosave.autosave()));
        // Looks inside the file, since its mere existence would not show that the new input was
        // saved.
        EXPECT_NE(readFileBytes(rig.autosave.autosave()).find("testLoop"), std::string::npos);
        presenter.press("OK");
        EXPECT_FALSE(window.state().showMicDeniedAlert);
        // Puts live input back while access is still denied and shows the same window again. Only
        // the memory of the check already made can keep a second alert away.
        window.hide();
        fuzzmoor()->setInputSource(InputSource::liveInput(0));
        window.show();
        rig.main.pump();
        EXPECT_TRUE(presenter.alerts().empty()) << "once per window";
    }
    for (const auto status : {MicrophonePermission::Status::authorized, MicrophonePermission::Status::denied}) {
        // Authorised: nothing; a test-loop rig asks nothing however access stands.
        const bool testLoop = status == MicrophonePermission::Status::denied;
        // Set before the window exists, because its start-up check looks at the rig's input.
        // Authorised goes with live input and denied with the test loop, so neither pair has a
        // reason for an alert.
        fuzzmoor()->setInputSource(testLoop ? InputSource::testLoop() : InputSource::liveInput(0));
        const MicrophoneStatus answer(status);
        // The check runs once per window, so each status needs a new one.
        view.reset();
        makeView();
        rig.main.pump();
        EXPECT_TRUE(presenter.alerts().empty());
        EXPECT_EQ(fuzzmoor()->inputSource.get().isTestLoop(), testLoop);
    }
}

TEST_F(MainWindowTest, TheCloudAlertComesOnceAfterTheLoadOfALibraryThatCouldSyncAndDoesNot) {
    makeDelegate();
    // The real store keeps its rigs on this computer: never an alert.
    makeView();
    rig.delegate->library().start();
    settle(rig.delegate->library(), rig.main);
    EXPECT_TRUE(presenter.alerts().empty());
    view.reset();

    TempFolder libraries;
    RigLibraryStoreOptions options;
    // Both stores made with these options could sync. They differ in the constructor's second
    // argument: true brings no alert, false brings one.
    options.cloudSupported = true;
    RigLibraryStore inCloud(libraries / "cloud", true, options);
    makeView(true, &inCloud);
    inCloud.start();
    settle(inCloud, rig.main);
    EXPECT_TRUE(presenter.alerts().empty());
    view.reset();

    RigLibraryStore local(libraries / "local", false, options);
    FuzzmoorBuilderView& window = makeView(true, &local);
    EXPECT_TRUE(presenter.alerts().empty()) << "not loaded yet";
    local.start();
    // The alert waits for the load to finish, so the library is settled before looking for it.
    settle(local, rig.main);
    ASSERT_EQ(presenter.alerts().size(), 1u);
    EXPECT_EQ(presenter.alerts()[0].title, "Cloud Sync Unavailable");
    // This field remembers that the check was made. Neither the reload nor the hide and show below
    // may repeat the alert.
    EXPECT_TRUE(window.state().didCheckICloudStatus);
    presenter.press("OK");
    local.reload();
    settle(local, rig.main);
    window.hide();
    window.show();
    EXPECT_TRUE(presenter.alerts().empty()) << "once";
    auto* cloud = window.sidebar()->findChild<QToolButton*>("cloudIndicator");
    ASSERT_NE(cloud, nullptr);
    // The once-only rule covers the automatic check; a click is the user asking and opens the
    // alert each time.
    cloud->click();
    ASSERT_EQ(presenter.alerts().size(), 1u) << "the sidebar's cloud button opens it again";
    EXPECT_EQ(presenter.alerts()[0].title, "Cloud Sync Unavailable");
}

TEST_F(MainWindowTest, AFailedInputSwitchIsLoggedAndLeavesTheRigAsItWas) {
    FuzzmoorBuilderView& window = makeView();
    rig.main.pump();
    const InputSource before = fuzzmoor()->inputSource.get();
    const auto board = fuzzmoor()->boards.get().at(0);
    // Kept as a QPointer so that the test can tell whether the window still shows this column and,
    // later, whether it has been deleted.
    const QPointer<ui::ContentColumn> column = window.contentColumn();
    // The test's device is expected to refuse this input, which makes the switch fail.
    window.setInputSource(InputSource::liveInput(5));
    const std::vector<std::string> lines = rig.log.lines();
    ASSERT_FALSE(lines.empty());
    // Only the start of the line is compared, as the reason that follows depends on the error.
    EXPECT_EQ(lines.back().rfind("[FuzzmoorBuilderView] setInputSource failed: ", 0), 0u) << lines.back();
    EXPECT_EQ(fuzzmoor()->inputSource.get(), before);
    EXPECT_EQ(fuzzmoor()->boards.get().size(), 1u);
    // The board is compared by its id, so a fresh board with the same content would not pass for
    // the old one.
    EXPECT_EQ(fuzzmoor()->boards.get().at(0)->id(), board->id());
    EXPECT_FALSE(std::filesystem::exists(rig.autosave.autosave())) << "nothing saved";
    EXPECT_EQ(window.contentColumn(), column) << "rebuilt on the next turn, not now";
    // The pump runs the queued rebuild, then the events let the replaced column be deleted.
    rig.main.pump();
    processEvents();
    EXPECT_NE(window.contentColumn(), column.data());
    EXPECT_TRUE(column.isNull());

    // A switch that works: the rig on the test loop, autosaved.
    window.setInputSource(InputSource::testLoop());
    // Checked without a pump: a switch that works takes effect, and is saved, before
    // setInputSource returns.
    EXPECT_TRUE(fuzzmoor()->inputSource.get().isTestLoop());
    EXPECT_TRUE(std::filesystem::exists(rig.autosave.autosave()));
}

TEST_F(MainWindowTest, ATickTurnedInsideAColumnButtonsHandlerRebuildsTheColumnOnceOnTheNextTurn) {
    FuzzmoorBuilderView& window = makeView();
    rig.main.pump();
    const QPointer<ui::ContentColumn> old = window.contentColumn();
    // This button belongs to the very column that will be replaced. A rebuild during the click
    // would delete the button while its own signal is still being delivered.
    QPushButton* mute = old->headerStrip()->inputMuteButton();
    bool handlerSawItsColumn = false;
    // The button is also the connection's context, so the handler goes away together with it.
    QObject::connect(mute, &QPushButton::clicked, mute, [&] {
        // The tick is turned twice and ends at its first value. A rebuild is still expected, so
        // each turn must count when it happens; comparing only the values at the start and the end
        // would miss both.
        window.changeState([](MainWindowState& s) { s.transportTick = !s.transportTick; });
        window.changeState([](MainWindowState& s) { s.transportTick = !s.transportTick; });
        handlerSawItsColumn = !old.isNull() && window.contentColumn() == old;
    });
    QTest::mouseClick(mute, Qt::LeftButton);
    EXPECT_TRUE(handlerSawItsColumn);
    rig.main.pump();
    processEvents();
    EXPECT_TRUE(old.isNull());
    // Two turns must give one column: a second rebuild, or an old column not removed, could leave
    // more than one in the window.
    EXPECT_EQ(window.findChildren<ui::ContentColumn*>().size(), 1u) << "one rebuild";
    EXPECT_EQ(window.contentColumn()->mapTo(&window, QPoint(0, 0)), QPoint(245, 16));
    grab(window, "rebuilt");
}

TEST_F(MainWindowTest, BoundKeysPlayTheRigOutsideTextFieldsAndAreSwallowed) {
    FuzzmoorBuilderView& window = makeView();
    MIDIMap map;
    // Binds the plain "b" key, without modifiers, to the bypass of the board's first pedal.
    map.keys.push_back({"b", {}, MIDIMap::PedalBypass{overdrive()->id()}, std::nullopt});
    fuzzmoor()->assignMidiMap(map);
    // Lets the controller take in the new map before keys are sent.
    rig.main.pump();
    auto* sink = new KeySink(&window);
    sink->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), sink);

    press(*sink, Qt::Key_B, "b");
    // The binding toggles: the first press takes the bypass from 0.0 to 1.0, and the last plain
    // press below takes it back to 0.0.
    EXPECT_EQ(overdrive()->bypass(), 1.0);
    EXPECT_TRUE(sink->presses.empty()) << "swallowed";
    // Marked as auto-repeat. It must not toggle again, and it is passed on rather than swallowed,
    // so the sink records its first press.
    press(*sink, Qt::Key_B, "b", {}, true);
    EXPECT_EQ(overdrive()->bypass(), 1.0) << "a held key acts once";
    EXPECT_EQ(sink->presses.size(), 1u);
    // With Ctrl held the text is the control character, not "b". The press goes through to the
    // sink as its second.
    press(*sink, Qt::Key_B, "\x02", Qt::ControlModifier);
    EXPECT_EQ(overdrive()->bypass(), 1.0) << "Ctrl belongs to the menu";
    press(*sink, Qt::Key_X, "x");
    // The repeat, the Ctrl press and the unbound key make three; the bound press before them is
    // missing because it was swallowed.
    EXPECT_EQ(sink->presses.size(), 3u) << "an unbound key goes on";
    press(*sink, Qt::Key_B, "b");
    EXPECT_EQ(overdrive()->bypass(), 0.0);

    // In a text field the key types.
    auto* field = new QLineEdit(&window);
    field->show();
    field->setFocus();
    // Sent to the field that has the focus. The letter must appear in it while the pedal keeps its
    // state, so typing a name cannot play the rig.
    QTest::keyClick(field, Qt::Key_B);
    EXPECT_EQ(field->text(), "b");
    EXPECT_EQ(overdrive()->bypass(), 0.0);

    // Through the keymap: the native code of the US "b" key, no key code.
    sink->setFocus();
    // Where the window has no keymap, a native code cannot be translated and this part is left
    // out.
    if (window.keymap() != nullptr) {
        press(*sink, Qt::Key_unknown, "b", {}, false, 56);
        // The bypass stood at 0.0 before this press, so 1.0 shows that the scan code alone led to
        // the binding.
        EXPECT_EQ(overdrive()->bypass(), 1.0);
    }
}

TEST_F(MainWindowTest, TheLearnBannerShowsWhileAKeyIsLearntAndTheLearntPressIsSwallowed) {
    FuzzmoorBuilderView& window = makeView();
    // Learning is armed straight on the controller here, and the banner must follow the
    // controller's state without any change to the window's.
    const std::shared_ptr<MIDIController> midi = rig.delegate->midiController();
    auto* sink = new KeySink(&window);
    sink->setFocus();
    EXPECT_FALSE(window.learnBanner()->isVisible());

    midi->armKeyLearn(MIDIMap::PedalBypass{overdrive()->id()});
    // The banner follows on the main queue, so each change of the learning state is pumped before
    // the banner is checked.
    rig.main.pump();
    ASSERT_TRUE(window.learnBanner()->isVisible());
    const QRect banner(window.learnBanner()->mapTo(&window, QPoint(0, 0)), window.learnBanner()->size());
    EXPECT_EQ(banner.top(), 6);
    // The window is 1400 wide, so its middle is 700. QRect::center rounds to whole pixels, which
    // can put a centred banner one pixel off.
    EXPECT_LE(std::abs(banner.center().x() - 700), 1);
    // Padding of 8 above and below and at least 10 for the text, 26 in all.
    EXPECT_GE(banner.height(), 8 + 8 + 10);
    const QImage picture = grab(window, "learning");
    // Samples a narrow strip near the left end, from 4 to 13 pixels in, which lies before the text
    // and so shows the capsule's own colour.
    EXPECT_GT(countPixels(picture, QRect(banner.left() + 4, banner.top() + 2, 10, banner.height() - 4),
                          near(brellin::ui::KitColors::orange(), 12)),
              20)
        << "the orange capsule at the top centre";
    // Taking 14 off each side and 8 off the top and bottom leaves the area of the text.
    EXPECT_GT(countPixels(picture, banner.adjusted(14, 8, -14, -8), near(Qt::black, 40)), 20) << "its black text";

    // Shift+k reaches the controller as "k" with Shift, is learnt and swallowed.
    press(*sink, Qt::Key_K, "K", Qt::ShiftModifier);
    EXPECT_TRUE(sink->presses.empty());
    // No map was assigned in this test, so learning must have created it. Fatal when it is empty,
    // because the next lines read through the optional.
    ASSERT_TRUE(fuzzmoor()->midiMap.get().has_value());
    ASSERT_EQ(fuzzmoor()->midiMap.get()->keys.size(), 1u);
    EXPECT_EQ(fuzzmoor()->midiMap.get()->keys[0].key, "k");
    // The key is stored in lower case with Shift kept beside it, so "K" is not learnt as a
    // different key.
    EXPECT_EQ(fuzzmoor()->midiMap.get()->keys[0].modifiers, KeyModifiers{KeyModifiers::shift});
    rig.main.pump();
    EXPECT_FALSE(window.learnBanner()->isVisible()) << "gone once learnt";

    // Learning a switch brings up the same banner, and cancelling hides it just as a learnt key
    // does.
    midi->armSwitchLearn(MIDIMap::RigMute{});
    rig.main.pump();
    EXPECT_TRUE(window.learnBanner()->isVisible());
    midi->cancelLearn();
    rig.main.pump();
    EXPECT_FALSE(window.learnBanner()->isVisible());
}

}  // namespace
}  // namespace fuzzmoor::test

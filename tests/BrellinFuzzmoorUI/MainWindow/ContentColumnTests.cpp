// The main window's content column on the delegate: the first board's faces
// following the rig, the tempo switch and the MIDI map, the palette and the
// board bar editing the rig one undo step at a time, the MIDI indicator
// opening the mapping sheet, and a drag on the Drive knob heard through the
// audio server.
#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalControls.h"
#include "BrellinFuzzmoor/Pedals/PedalLane.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoorUI/Board/BoardBarView.h"
#include "BrellinFuzzmoorUI/Board/BoardArea.h"
#include "BrellinFuzzmoorUI/Board/BoardFlowView.h"
#include "BrellinFuzzmoorUI/Board/FuzzmoorScopeView.h"
#include "BrellinFuzzmoorUI/Faces/PedalView.h"
#include "BrellinFuzzmoorUI/MainWindow/ContentColumn.h"
#include "BrellinFuzzmoorUI/MainWindow/FuzzmoorBuilderView.h"
#include "tests/support/ui/FakePresenter.h"
#include "BrellinFuzzmoorUI/Mapping/MIDIIndicatorView.h"
#include "BrellinFuzzmoorUI/Mapping/MIDIMappingSheet.h"
#include "BrellinFuzzmoorUI/Mapping/PedalMappingStrip.h"
#include "BrellinFuzzmoorUI/Palette/PedalPaletteView.h"
#include "BrellinSynth/Drivers/CoreAudioDriver.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Scope/ScopeCapture.h"
#include "BrellinUI/BrellinScopeView.h"
#include "BrellinUI/BrellinStatusView.h"
#include "BrellinUI/BrellinWindow.h"
#include "BrellinUI/CPULoad.h"
#include "BrellinUI/CPURow.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/ParameterKnob.h"
#include "FuzzmoorBuilder/AppDelegate.h"
#include "tests/support/TempFolder.h"
#include "Platform/StandardFolders.h"
#include "BrellinFuzzmoorUI/Toolbar/EngineConfigView.h"
#include "FuzzmoorBuilder/ApplicationMenu.h"
#include "Platform/Clock.h"
#include "Platform/Audio/AudioBackendChoice.h"
#include "tests/BrellinFuzzmoorUI/Faces/FaceGestures.h"
#include "tests/FuzzmoorBuilder/AppRig.h"
#include "tests/FuzzmoorBuilder/JackServerEnvironment.h"
#include "tests/FuzzmoorBuilder/ToneChecks.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/GuardedAudioBackend.h"
#include "tests/support/JackTestClient.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace std::chrono_literals;
using brellin::ui::ParameterKnob;

// Works the main window's content with clicks, keys and drags and compares the faces, board bar
// and undo label with the rig underneath. The first tests run on a stepping device, where a change
// to the rig reaches the views once rig.main is pumped. The later ones run on a JACK server:
// playToneThrough() wires a test client to the application's ports and heardLevel() measures one
// loop of what comes back. steppedLevel() renders the level the drag test expects. The engine has
// to be started before the ports are looked up, and where a fade may still be sounding the first
// recording is thrown away.
std::vector<std::string> displayNames(const std::vector<ui::PedalView*>& faces) {
    std::vector<std::string> all;
    for (const ui::PedalView* face : faces) all.push_back(face->pedal()->displayName());
    return all;
}

/// The palette's card of `kind`; null without one.
ui::PaletteCard* paletteCard(const ui::ContentColumn& view, const std::string& kind) {
    for (ui::PaletteCard* card : view.palette()->pedalCards())
        if (card->title() == kind) return card;
    return nullptr;
}

/// The delegate on the stepping device, its main executor the one in force,
/// and the main window's content over it at the main window's size.
class ContentColumnTest : public UiTest {
protected:
    // Each call replaces `window`: the new view is built, then the previous one is destroyed, and
    // references into that one are dead. Without `withMidi` the view gets a null controller, and
    // its header has no MIDI indicator.
    ui::ContentColumn& column(AppDelegate& delegate, bool withMidi = false) {
        window = std::make_unique<ui::FuzzmoorBuilderView>(
            delegate.fuzzmoor(), delegate.library(), [] { return std::optional<double>(); }, nullptr,
            withMidi ? delegate.midiController() : nullptr, delegate.undoCoordinator(), presenter);
        show(*window, {AppDelegate::windowWidth, AppDelegate::windowHeight});
        return *window->contentColumn();
    }

    // Members are destroyed in reverse order, so the window goes before the presenter and the rig.
    // Moved above them, it would still stand while they are torn down.
    AppRig rig;
    FakePresenter presenter;
    std::unique_ptr<ui::FuzzmoorBuilderView> window;
};

std::vector<ui::PedalView*> facesOf(const ui::ContentColumn& view) { return view.flowView()->faces(); }

TEST_F(ContentColumnTest, ShowsAFaceForEveryPedalOfTheFirstBoardAndFollowsTheRig) {
    AppDelegate& delegate = rig.makeDelegate();
    const auto fuzzmoor = delegate.fuzzmoor();
    ui::ContentColumn& view = column(delegate);

    const auto pedal = fuzzmoor->boards.get().at(0)->pedals().at(0);
    ASSERT_EQ(facesOf(view).size(), 1u);
    EXPECT_EQ(facesOf(view).front()->pedal(), pedal);
    EXPECT_EQ(facesOf(view).front()->knob(0)->label(), "Drive");
    EXPECT_EQ(facesOf(view).front()->knob(0)->range().upper, 20.0);
    EXPECT_TRUE(view.flowView()->missingLabel()->isHidden());
    grab(view, "seed-board");

    fuzzmoor->appendPedal(PedalType("Tremolo"), fuzzmoor->boards.get().front(), PedalLane::main());
    // The pump brings the rig's change to the view, and the Qt events after it lay the new faces
    // out; the checks on visible regions below need both.
    rig.main.pump();
    processEvents();
    EXPECT_EQ(displayNames(facesOf(view)), (std::vector<std::string>{"Overdrive", "Tremolo"}));
    // Read from the rig again, because adding a pedal rebuilds the board and the `pedal` fetched
    // earlier may no longer be the one it holds.
    EXPECT_EQ(facesOf(view).front()->pedal(), fuzzmoor->boards.get().at(0)->pedals().at(0)) << "the rebuilt board's pedal";
    grab(view, "two-faces");
    // visibleRegion() leaves out what a parent clips, so a face cut off at an edge gives a smaller
    // rectangle than its own rect().
    for (const ui::PedalView* face : facesOf(view))
        EXPECT_EQ(face->visibleRegion().boundingRect(), face->rect()) << "the whole face shows, new ones too";

    // The tempo switch and the map reach the faces without new ones.
    ui::PedalView* tremolo = facesOf(view).back();
    fuzzmoor->setTempoEnabled(false);
    MIDIMap map;
    // The binding names the Tremolo by its pedal id, and this one switch has to come out as one
    // row in that face's mapping strip.
    map.switches.push_back({1, std::nullopt, MIDIMap::PedalBypass{tremolo->pedal()->id()}, std::nullopt});
    fuzzmoor->assignMidiMap(map);
    rig.main.pump();
    EXPECT_EQ(facesOf(view).back(), tremolo);
    EXPECT_FALSE(tremolo->context().tempoEnabled);
    EXPECT_EQ(tremolo->mappingStrip()->rows().size(), 1u);
    // The new row makes the face taller. Layout follows through events, so without this the region
    // could be measured at the old height.
    processEvents();
    EXPECT_EQ(tremolo->visibleRegion().boundingRect(), tremolo->rect()) << "taller by its bindings, still whole";
    EXPECT_EQ(tremolo->context().undo, delegate.undoCoordinator());

    // The edited index stays at 0 when the only board goes, so the flow has to name that index
    // instead of keeping the removed board's faces.
    fuzzmoor->removeBoard(fuzzmoor->boards.get().front());
    rig.main.pump();
    EXPECT_TRUE(facesOf(view).empty());
    EXPECT_FALSE(view.flowView()->missingLabel()->isHidden());
    EXPECT_EQ(view.flowView()->missingLabel()->text(), "No board at index 0.");
    grab(view, "no-board");

    fuzzmoor->addBoard();
    rig.main.pump();
    // An empty board has no faces either; the hidden label is what tells it from a missing board.
    EXPECT_TRUE(view.flowView()->missingLabel()->isHidden());
    EXPECT_TRUE(facesOf(view).empty());
    EXPECT_TRUE(view.flowView()->dropZones().empty()) << "an empty board: IN, one connector, OUT";
}

TEST_F(ContentColumnTest, ThePaletteSitsOverTheFirstBoardsFlowAndAClickedCardAddsItsKindThereInOneStep) {
    AppDelegate& delegate = rig.makeDelegate();
    const auto fuzzmoor = delegate.fuzzmoor();
    ui::ContentColumn& view = column(delegate);
    // The palette is the widget of a scroll area, so its parent is the viewport. That is the part
    // on screen, while the palette itself may reach beyond it.
    const QRect palette(view.palette()->parentWidget()->mapTo(&view, QPoint(0, 0)), view.palette()->parentWidget()->size());
    const QRect flow(view.flowView()->mapTo(&view, QPoint(0, 0)), view.flowView()->size());
    EXPECT_LE(palette.bottom(), flow.top()) << "the palette over the flow";
    EXPECT_EQ(flow.height(), view.flowView()->row()->sizeHint().height()) << "the flow as tall as its row";
    // A count kept by hand: a pedal kind added to the palette or taken out of it means changing
    // this number.
    EXPECT_EQ(view.palette()->pedalCards().size(), 77u);

    ui::PaletteCard* tremolo = paletteCard(view, "Tremolo");
    ASSERT_NE(tremolo, nullptr);
    QTest::mouseClick(tremolo, Qt::LeftButton, {}, tremolo->rect().center());
    rig.main.pump();
    processEvents();
    EXPECT_EQ(displayNames(facesOf(view)), (std::vector<std::string>{"Overdrive", "Tremolo"}));
    EXPECT_EQ(delegate.undoCoordinator()->undoActionLabel.get(), std::optional<std::string>("Add Tremolo"));
    grab(view, "added");
    // A single undo must take the pedal away again, which shows that the click was recorded as one
    // step.
    delegate.undoCoordinator()->undo();
    rig.main.pump();
    EXPECT_EQ(displayNames(facesOf(view)), std::vector<std::string>{"Overdrive"});

    // Routing cards wait for the main window's board commands.
    QTest::mouseClick(view.palette()->routingCards().front(), Qt::LeftButton);
    rig.main.pump();
    EXPECT_EQ(displayNames(facesOf(view)), std::vector<std::string>{"Overdrive"});
}

TEST_F(ContentColumnTest, TheBoardBarPicksTheEditedBoardAddsBoardsAndTheIndicatorOpensTheMappingSheet) {
    AppDelegate& delegate = rig.makeDelegate();
    const auto fuzzmoor = delegate.fuzzmoor();
    ui::ContentColumn& view = column(delegate, true);
    const QRect bar(view.boardBar()->mapTo(&view, QPoint(0, 0)), view.boardBar()->size());
    const QRect palette(view.palette()->parentWidget()->mapTo(&view, QPoint(0, 0)), view.palette()->parentWidget()->size());
    EXPECT_LE(bar.bottom(), palette.top()) << "the bar over the palette";
    ASSERT_EQ(view.boardBar()->tabs().size(), 1u);

    QTest::mouseClick(view.boardBar()->addButton(), Qt::LeftButton);
    rig.main.pump();
    processEvents();
    ASSERT_EQ(fuzzmoor->boards.get().size(), 2u);
    EXPECT_NE(fuzzmoor->boards.get()[1]->outputStageNodes().masterGainNode, nullptr) << "finalised";
    EXPECT_EQ(delegate.undoCoordinator()->undoActionLabel.get(), std::optional<std::string>("Add Board"));
    ASSERT_EQ(view.boardBar()->tabs().size(), 2u);

    QTest::mouseClick(view.boardBar()->tabs()[1]->titleArea(), Qt::LeftButton);
    rig.main.pump();
    processEvents();
    EXPECT_EQ(window->state().selectedBoardIndex->get(), 1);
    EXPECT_TRUE(facesOf(view).empty()) << "the new board's flow";
    ui::PaletteCard* tremolo = paletteCard(view, "Tremolo");
    ASSERT_NE(tremolo, nullptr);
    QTest::mouseClick(tremolo, Qt::LeftButton, {}, tremolo->rect().center());
    rig.main.pump();
    processEvents();
    EXPECT_EQ(displayNames(facesOf(view)), std::vector<std::string>{"Tremolo"}) << "added to the edited board";
    // The first board still has just its own pedal, so the card followed the selected tab and not
    // index 0.
    EXPECT_EQ(fuzzmoor->boards.get()[0]->pedals().size(), 1u);
    const QImage picture = grab(view, "second-board");
    const QWidget* tab = view.boardBar()->tabs()[1];
    // The middle of the tab's top edge, one pixel down. The probe below spans two pixels to each
    // side and one up and down, so it covers rows 0 to 2 of the tab and finds the outline even if
    // it lies a pixel off.
    const QPoint edge = tab->mapTo(&view, QPoint(tab->width() / 2, 1));
    EXPECT_GT(countPixels(picture, QRect(edge - QPoint(2, 1), QSize(5, 3)), hueOf(brellin::ui::KitColors::orange(), 0.04)), 0)
        << "the editing tab's orange outline";

    ASSERT_NE(view.headerStrip()->midiIndicator(), nullptr);
    EXPECT_EQ(window->midiSheet(), nullptr);
    QTest::mouseClick(view.headerStrip()->midiIndicator(), Qt::LeftButton);
    processEvents();
    EXPECT_TRUE(window->state().showMIDISheet);
    ASSERT_NE(window->midiSheet(), nullptr);
    EXPECT_TRUE(window->midiSheet()->isVisible());
    EXPECT_EQ(window->midiSheet()->windowTitle(), "MIDI / Control Mapping");
    // The sheet is destroyed in the events that follow, so it is asked for anew through the window
    // each time and not kept in a variable.
    window->midiSheet()->doneButton()->click();
    processEvents();
    EXPECT_EQ(window->midiSheet(), nullptr) << "closed and gone";
    EXPECT_FALSE(window->state().showMIDISheet);

    // This call replaces the window, so `view` and whatever was taken from it must not be used
    // after this line.
    EXPECT_EQ(column(delegate).headerStrip()->midiIndicator(), nullptr) << "none without a controller";
}

/// The application's audio ports on the server: this process's device client.
std::vector<std::string> enginePorts(JackTestClient& client, bool outputs) {
    // The process id keeps other running copies out: for process 4242 the pattern is
    // "^brellin-4242-", and its last dash stops 42420 from matching.
    auto ports = client.ports("^brellin-" + std::to_string(::getpid()) + "-", outputs);
    // Used when no port has the first form. "[^:]*" stays within the client's name, so a numbered
    // client such as "Fuzzmoor-01" matches too, and the port's own name must then begin with out_
    // or in_.
    if (ports.empty()) ports = client.ports(outputs ? "^Fuzzmoor[^:]*:out_" : "^Fuzzmoor[^:]*:in_", outputs);
    return ports;
}

/// The application's input fed the looped guitar tone and its first output
/// recorded, on the client; false when its ports are not there.
bool playToneThrough(JackTestClient& client) {
    const auto outputs = enginePorts(client, true);
    const auto inputs = enginePorts(client, false);
    // EXPECT records a failure but goes on, and ASSERT cannot be used in a function that returns a
    // value. The return below therefore guards the indexing, and callers assert on the result.
    EXPECT_EQ(outputs.size(), 2u);
    EXPECT_EQ(inputs.size(), 1u);
    if (outputs.size() != 2 || inputs.size() != 1) return false;
    client.connect(client.playerPort(0), inputs[0]);
    client.connect(outputs[0], client.recorderPort(0));
    client.play({guitarTone(43200)}, true);
    return true;
}

/// The level of one whole loop of the tone as the application played it.
double heardLevel(JackTestClient& client) {
    double level = 0.0;
    // A dropout makes the client run the block again, and each run overwrites `level`, so the last
    // one counts. The ASSERT inside leaves just the lambda: after a timeout the failure is
    // recorded and `level` keeps what it had, 0 on the first run.
    client.retryOnXrun([&] {
        // As many frames as the looped tone is long, so a recording holds one full loop wherever
        // it begins and its level does not depend on the starting point.
        client.startRecording(43200);
        ASSERT_TRUE(client.waitForRecording(30s));
        level = rms(std::span<const float>(client.recording(0)));
    });
    return level;
}

/// The board's level for the tone at `drive`, rendered on the stepping device.
double steppedLevel(double drive) {
    // A rig of its own, separate from the fixture's, so that rendering the expected level leaves
    // the application under test alone.
    AppRig rig;
    AppDelegate& delegate = rig.makeDelegate();
    // Set before the engine starts, so the render does not begin at another drive setting.
    delegate.fuzzmoor()->boards.get().at(0)->pedals().at(0)->knobs().front().node->update(drive);
    EXPECT_TRUE(delegate.start());
    const std::vector<float> tone = guitarTone(43200);
    std::vector<float> heard;
    // The first two passes let the rig settle and the third is measured. Whole blocks alone are
    // played: 43200 / 512 gives 84 blocks, or 43008 samples, and the last 192 are left out of each
    // pass.
    for (int pass = 0; pass < 3; ++pass)
        for (std::size_t b = 0; b < tone.size() / 512; ++b) {
            const auto out = rig.step(512, std::span<const float>(tone).subspan(b * 512, 512));
            // Channel 0 is kept because playToneThrough() records the first output as well; the
            // two levels are then comparable.
            if (pass == 2) heard.insert(heard.end(), out[0].begin(), out[0].end());
        }
    delegate.terminate();
    return rms(heard);
}

// Relative to a level of 1, which is 0 dB: 0.1 gives -20 dB and 0.5 about -6 dB.
double dB(double level) { return 20.0 * std::log10(level); }

/// On the test command's audio server: run alone, beside nothing that could starve it.
class ContentColumnJackTest : public ContentColumnTest {
protected:
    /// The application with its window on the test command's audio server,
    /// launched, its files in `folders`; null when the server has no JACK backend.
    std::unique_ptr<AppDelegate> windowOnServer(const TempFolder& folders) {
        std::shared_ptr<platform::AudioDeviceBackend> jack;
        // `jack` stays null when no candidate has that name, and the caller then gets null instead
        // of an application on some other backend.
        for (const auto& candidate : platform::standardAudioBackendCandidates())
            if (candidate.name == "jack") jack = candidate.make();
        if (!jack) return nullptr;
        auto delegate = std::make_unique<AppDelegate>(
            std::make_unique<brellin::CoreAudioDriver>(std::make_shared<GuardedAudioBackend>(jack)),
            AppDelegate::Options{.midiBackend = rig.midi,
                                 .folders = foldersUnder(folders.path()),
                                 .window = true,
                                 .presenter = &presenter});
        // Launching makes the window. Events and queued main work are run before returning, so
        // that the caller finds its column in place.
        delegate->finishLaunching();
        processEvents();
        rig.main.pump();
        return delegate;
    }
};

TEST_F(ContentColumnJackTest, ADragOnTheDriveKnobIsHeardThroughTheAudioServer) {
    const auto server = JackTestClient::serverFromEnvironment();
    if (!server) GTEST_SKIP() << JackTestClient::skipReason;
    // The two ends of the drag made below: the knob starts at 5.75 and must finish at 15.25.
    const double expectedLow = steppedLevel(5.75);
    const double expectedHigh = steppedLevel(15.25);
    // Each recording may be 0.5 dB off its expected level. With more than 1 dB between the two,
    // the tolerances cannot overlap: for -20 and -18.9 dB they end at -19.5 and begin at -19.4, so
    // a drag without effect cannot pass.
    ASSERT_GT(std::abs(dB(expectedHigh) - dB(expectedLow)), 1.0) << "the two settings must sound apart";

    // Declared before the client and the delegate, so it is in force when they are made and until
    // both have been destroyed.
    const JackServerEnvironment onServer(*server);
    JackTestClient client({.recorders = 1, .players = 1, .clientName = "fz-kit-listener"});
    std::shared_ptr<platform::AudioDeviceBackend> jack;
    for (const auto& candidate : platform::standardAudioBackendCandidates())
        if (candidate.name == "jack") jack = candidate.make();
    ASSERT_NE(jack, nullptr);
    AppDelegate delegate(std::make_unique<brellin::CoreAudioDriver>(std::make_shared<GuardedAudioBackend>(jack)),
                         AppDelegate::Options{.midiBackend = rig.midi});
    ui::ContentColumn& view = column(delegate);
    ParameterKnob* drive = facesOf(view).front()->knob(0);
    drive->node()->update(5.75);

    AllocationGuard guard;  // the server's process thread renders under it
    // The guard is lifted for this thread, since the recordings and Qt allocate here; the audio
    // thread stays under it.
    const AllocationGuard::Pause testThread;
    ASSERT_TRUE(delegate.start());
    ASSERT_TRUE(playToneThrough(client));
    const auto heard = [&] { return heardLevel(client); };
    EXPECT_NEAR(dB(heard()), dB(expectedLow), 0.5);

    std::vector<std::pair<double, double>> edits;
    drive->onEditingEnded([&](double start, double end) { edits.emplace_back(start, end); });
    // The drag adds 9.5 and ends well below the knob's upper limit of 20, so clamping cannot hide
    // a wrong step.
    dragKnob(*drive, 100);
    EXPECT_DOUBLE_EQ(drive->node()->value(), 15.25);
    // One pair for the whole drag, from its first value to its last, and not one for each mouse
    // move.
    EXPECT_EQ(edits, (std::vector<std::pair<double, double>>{{5.75, 15.25}}));
    // The change has reached the render once a whole recording starts after it.
    EXPECT_NEAR(dB(heard()), dB(expectedHigh), 0.5);
    delegate.terminate();
}

TEST_F(ContentColumnJackTest, TheMenusMuteIsHeardThroughTheAudioServer) {
    const auto server = JackTestClient::serverFromEnvironment();
    if (!server) GTEST_SKIP() << JackTestClient::skipReason;
    const JackServerEnvironment onServer(*server);
    JackTestClient client({.recorders = 1, .players = 1, .clientName = "fz-mute-listener"});
    const TempFolder folders;
    const auto made = windowOnServer(folders);
    ASSERT_NE(made, nullptr);
    AppDelegate& delegate = *made;
    QWidget* main = delegate.window().window();
    ASSERT_NE(main, nullptr);
    // Qt matches a window's shortcuts while that window is active; without this Ctrl+M sent to the
    // flow might not reach the menu.
    main->activateWindow();
    QApplication::setActiveWindow(main);
    processEvents();
    QWidget* flow = delegate.mainView()->contentColumn()->flowView();

    AllocationGuard guard;  // the server's process thread renders under it
    const AllocationGuard::Pause testThread;
    // Start as the player does: the engine settings' button, then the input let through.
    delegate.mainView()->contentColumn()->headerStrip()->engineConfigView()->transportButton()->click();
    ASSERT_TRUE(delegate.engine()->isRunning());
    delegate.fuzzmoor()->setInputMuted(false);
    ASSERT_TRUE(playToneThrough(client));
    const auto heard = [&] { return heardLevel(client); };
    heard();  // past the input's unmute
    const double before = heard();
    // A rig silent from the start would pass the mute check for nothing. 0.01 is -40 dB, far above
    // the -90 dB asked for below.
    ASSERT_GT(before, 0.01) << "audible";

    QTest::keyClick(flow, Qt::Key_M, Qt::ControlModifier);
    ASSERT_NE(delegate.menu(), nullptr);
    EXPECT_EQ(delegate.menu()->muteItem()->text(), "Unmute Rig");
    EXPECT_TRUE(delegate.menu()->muteItem()->isChecked());
    heard();  // past the mute's fade
    const double muted = heard();
    // Exact silence has no finite level in dB, so -1000 stands in for it. The limit of -90 dB is a
    // level of about 0.00003.
    EXPECT_LT(muted == 0.0 ? -1000.0 : dB(muted), -90.0);

    QTest::keyClick(flow, Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(delegate.menu()->muteItem()->text(), "Mute Rig");
    // This recording may hold the fade back in; the next one has to match the level from before
    // the mute.
    heard();
    EXPECT_NEAR(dB(heard()), dB(before), 0.1);
    delegate.closeWindows();
    delegate.terminate();
}

TEST_F(ContentColumnJackTest, TheScopeDrawsTheOutputsMovingWhileTheEngineRunsOnTheServer) {
    const auto server = JackTestClient::serverFromEnvironment();
    if (!server) GTEST_SKIP() << JackTestClient::skipReason;
    const JackServerEnvironment onServer(*server);
    JackTestClient client({.recorders = 1, .players = 1, .clientName = "fz-scope-listener"});
    const TempFolder folders;
    const auto made = windowOnServer(folders);
    ASSERT_NE(made, nullptr);
    AppDelegate& delegate = *made;

    AllocationGuard guard;  // the server's process thread renders under it
    const AllocationGuard::Pause testThread;
    delegate.mainView()->contentColumn()->headerStrip()->engineConfigView()->transportButton()->click();
    ASSERT_TRUE(delegate.engine()->isRunning());
    delegate.fuzzmoor()->setInputMuted(false);
    ASSERT_TRUE(playToneThrough(client));
    heardLevel(client);  // past the input's unmute
    ASSERT_GT(heardLevel(client), 0.01) << "audible";
    // Time on rig.main is moved on by hand, so work timed on it comes due here, and the events
    // after each step let the widgets paint.
    for (int poll = 0; poll < 4; ++poll) {
        rig.main.advance(100ms);
        processEvents();
    }
    ui::FuzzmoorScopeView& panel = *delegate.mainView()->contentColumn()->boardArea()->scopeView();
    ASSERT_NE(panel.scope(), nullptr);
    // One input and two outputs, the same numbers playToneThrough() expects as ports. The lane
    // arithmetic below divides by this three.
    ASSERT_EQ(panel.legend().size(), 3u);
    const QImage picture = grab(*panel.scope(), "running-on-the-server");
    // The outputs' lanes (the second and third of three) hold a moving trace:
    // their colour on many rows, not on one flat line.
    const int laneHeight = picture.height() / 3;
    // Lane 0 is the input and is passed over. In a picture 300 rows high, lane 1 covers rows 100
    // to 199 and lane 2 rows 200 to 299.
    for (int lane = 1; lane < 3; ++lane) {
        SCOPED_TRACE(panel.legend()[std::size_t(lane)].label);
        int rows = 0;
        // The comparison is worked out before the addition, so a row counts once however many of
        // its pixels have the lane's hue. A flat line fills few rows and stays at or under the
        // limit; a moving trace spreads over more.
        for (int y = lane * laneHeight; y < (lane + 1) * laneHeight; ++y)
            rows += countPixels(picture, QRect(0, y, picture.width(), 1),
                                hueOf(brellin::ui::KitColors::lane(lane), 0.04)) > 0;
        EXPECT_GT(rows, 4);
    }
    delegate.closeWindows();
    delegate.terminate();
}

}  // namespace
}  // namespace fuzzmoor::test

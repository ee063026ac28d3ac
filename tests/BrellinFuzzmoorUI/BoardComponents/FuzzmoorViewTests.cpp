// The board-stack view on a rig of the stepping driver: "Add Board" heard
// on the output as one step of the view's own history and of no other; a
// failed add that leaves the boards as they were with one line; the
// recording row from "No folder" through a chosen folder to both takes on
// disk, and a board removed while recording; Start leaving the input muted.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalControls.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoorUI/Board/BoardBarView.h"
#include "BrellinFuzzmoorUI/Board/FuzzmoorScopeView.h"
#include "BrellinFuzzmoorUI/BoardComponents/FuzzmoorView.h"
#include "BrellinFuzzmoorUI/BoardComponents/PedalBoardView.h"
#include "BrellinFuzzmoorUI/Toolbar/EngineConfigView.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinUI/BrellinStatusView.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"
#include "tests/BrellinFuzzmoorUI/BoardComponents/HostedView.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ui/FakePresenter.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QtTest/QTest>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace fuzzmoor::ui;
namespace fs = std::filesystem;

// Takes a sample index, so the wave is the same however rendering is split into blocks. A sine of
// amplitude 0.05 has an RMS of 0.05 / sqrt(2), about 0.035, which is what the 0.01 threshold below
// is measured against.
double tone(std::int64_t n) {
    return 0.05 * std::sin(2.0 * std::numbers::pi * 220.0 * static_cast<double>(n) / SessionRig::sampleRate);
}

// Each sample is widened to double before it is squared, so a long render loses no precision in
// the sum. The samples must not be empty: 0 / 0 would give NaN, which fails every comparison made
// with it.
double rms(const std::vector<float>& samples) {
    double sum = 0;
    for (const float s : samples) sum += double(s) * s;
    return std::sqrt(sum / double(samples.size()));
}

// Directory iteration has no promised order; the set sorts the names, so a test can take the first
// as "input-..." and the second as "output-...". A folder that does not exist makes the iterator
// throw.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// The rfind from position 0 can match only at the start of a line, so a line that merely contains
// the prefix further on is not returned. Log order is kept.
std::vector<std::string> linesStartingWith(const LogCapture& log, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : log.lines())
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

// The rig and the presenter are members while each test makes its view as a local, so the view is
// closed and deleted before the objects it refers to.
class FuzzmoorViewTest : public UiTest {
protected:
    /// What the coordinator published, delivered; the panels made again.
    void settle() {
        // Drained before the Qt events are processed, so that events posted by the drained work
        // are handled in the same call. Tests call this after an action and before they read the
        // boards or the panels.
        rig.main().drain();
        processEvents();
    }

    SessionRig rig{{}, InputSource::liveInput(0)};
    FakePresenter presenter;
};

TEST_F(FuzzmoorViewTest, AddBoardAddsOneOverdriveBoardHeardOnTheOutputAsOneStepOfTheViewsOwnHistory) {
    // A second coordinator on the same session: its stack must stay empty when the view adds a
    // board, which shows that a step goes to the history that made it and is not shared through
    // the session.
    const auto elsewhere = std::make_shared<UndoCoordinator>(rig.fuzzmoor);
    const HostedView<FuzzmoorView> view({1000, 900}, [&] {
        return new FuzzmoorView(rig.fuzzmoor, [] { return std::optional<double>(); }, presenter);
    });
    EXPECT_TRUE(view->boardViews().empty());
    EXPECT_NE(view->boardBar(), nullptr);
    EXPECT_NE(view->scopeView(), nullptr);
    EXPECT_NE(view->statusView(), nullptr);
    EXPECT_EQ(view->undo()->depth(), FuzzmoorView::undoDepth);
    EXPECT_EQ(view->crossfadeSeconds(), 0.3);
    EXPECT_EQ(view->selectedBoardIndex(), 0);
    EXPECT_GE(view->width(), FuzzmoorView::minimumViewWidth);
    grab(view.window(), "empty");
    rig.start();
    rig.setInput(tone);
    // The tone is already playing into the input here, so exact silence comes from having no board
    // and not from having no signal.
    EXPECT_EQ(rms(rig.renderGuarded(8).front()), 0.0) << "no board, nothing heard";

    // A real click, so the button's connection is tested too; the other tests call addBoard()
    // directly.
    QTest::mouseClick(view->addBoardButton(), Qt::LeftButton);
    settle();
    const std::vector<std::shared_ptr<PedalBoard>> boards = rig.fuzzmoor->boards.get();
    ASSERT_EQ(boards.size(), 1u);
    ASSERT_EQ(boards[0]->pedals().size(), 1u);
    const std::shared_ptr<Pedal>& overdrive = boards[0]->pedals()[0];
    EXPECT_EQ(overdrive->displayName(), "Overdrive");
    const std::vector<PedalKnob> knobs = overdrive->effectKnobs();
    // A label that no knob carries gives -1, so a missing knob fails the comparison with a
    // readable value instead of dereferencing end().
    const auto valueOf = [&](const std::string& label) {
        const auto knob = std::find_if(knobs.begin(), knobs.end(), [&](const PedalKnob& k) { return k.label == label; });
        return knob == knobs.end() ? -1.0 : knob->node->value();
    };
    EXPECT_EQ(valueOf("Drive"), 4.0);
    EXPECT_EQ(valueOf("Tone"), 4000.0);
    EXPECT_NE(boards[0]->outputStageNodes().masterGainNode, nullptr);
    // Twenty blocks are rendered and dropped, so the eight that are measured do not include the
    // first moments after the board came in.
    rig.renderGuarded(20);
    EXPECT_GT(rms(rig.renderGuarded(8).front()), 0.01) << "the new board is heard";

    ASSERT_EQ(view->undo()->undoStack().size(), 1u);
    EXPECT_EQ(view->undo()->undoStack()[0].label(), "Add Board");
    EXPECT_TRUE(elsewhere->undoStack().empty());
    ASSERT_EQ(view->boardViews().size(), 1u);
    EXPECT_EQ(view->boardViews()[0]->board(), boards[0]);
    EXPECT_NE(view->boardViews()[0]->removeButton(), nullptr);
    grab(view.window(), "one board");
}

TEST_F(FuzzmoorViewTest, AFailedAddLeavesTheBoardsAsTheyWereAndPrintsOneLine) {
    const HostedView<FuzzmoorView> view({1000, 900}, [&] {
        return new FuzzmoorView(rig.fuzzmoor, [] { return std::optional<double>(); }, presenter);
    });
    // This add uses the ordinary Overdrive and succeeds. It gives the failure something to leave
    // untouched: one board, one panel and one undo step.
    view->addBoard();
    settle();
    const std::vector<std::shared_ptr<PedalBoard>> before = rig.fuzzmoor->boards.get();
    ASSERT_EQ(before.size(), 1u);
    // Counted after the good add, so an equal count later shows that the half-made board left no
    // synthesizer behind in the engine.
    const int synthesizers = rig.engine().synthesizerCount();

    // An Overdrive whose graph cannot be built: the board is made, then its pedal fails.
    const ScopedPedalRegistration failing(PedalType("Overdrive"), PedalKind::of<ThrowingTestPedal>());
    // Capturing starts after the good add and before the failing one, so the lines examined belong
    // to the failure.
    LogCapture log;
    view->addBoard();
    settle();
    // The vectors hold shared pointers, so equality means the very same board object, not one
    // rebuilt to look alike.
    EXPECT_EQ(rig.fuzzmoor->boards.get(), before);
    EXPECT_EQ(rig.engine().synthesizerCount(), synthesizers);
    EXPECT_EQ(view->undo()->undoStack().size(), 1u) << "the failed add is no step";
    const std::vector<std::string> lines = linesStartingWith(log, "[FuzzmoorView] addBoard() failed: ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(ThrowingTestPedal::message), std::string::npos) << lines[0];
    EXPECT_EQ(view->boardViews().size(), 1u);
    grab(view.window(), "after the failure");
}

TEST_F(FuzzmoorViewTest, RecordingNeedsAFolderWritesBothTakesAndEndsWhenABoardIsRemoved) {
    TempFolder folder;
    const HostedView<FuzzmoorView> view({1000, 900}, [&] {
        return new FuzzmoorView(rig.fuzzmoor, [] { return std::optional<double>(); }, presenter);
    });
    view->addBoard();
    settle();
    EXPECT_EQ(view->folderText(), "No folder");
    EXPECT_FALSE(view->recordButton()->isEnabled());
    EXPECT_EQ(view->recordButton()->text(), "Record");
    EXPECT_FALSE(view->recordingDot()->isVisible());
    // Disabled looks it: no accent on the button.
    const auto accentPixels = [&](const QImage& picture) {
        // The picture covers the whole window, so the button's rectangle is moved into window
        // coordinates before its pixels are counted.
        return countPixels(picture, QRect(view.at(*view->recordButton()), view->recordButton()->size()),
                           hueOf(brellin::ui::KitColors::accent(), 0.03));
    };
    EXPECT_EQ(accentPixels(grab(view.window(), "no folder")), 0);

    // The fake presenter stores the request instead of showing a dialog, so the test can check
    // what was asked for and then supply the answer itself.
    QTest::mouseClick(view->chooseFolderButton(), Qt::LeftButton);
    ASSERT_EQ(presenter.choosers().size(), 1u);
    EXPECT_EQ(presenter.choosers()[0].mode, brellin::ui::FileChooserRequest::Mode::folder);
    EXPECT_EQ(presenter.choosers()[0].title, "Select a folder for recording output");
    EXPECT_EQ(presenter.choosers()[0].acceptTitle, "Choose");
    const fs::path takes = folder / "takes";
    presenter.answerChooser(takes.string());
    settle();
    EXPECT_EQ(rig.fuzzmoor->recordingFolder.get(), takes);
    // The row shows only the last part of the path, while the session keeps the whole of it.
    EXPECT_EQ(view->folderText(), "takes");
    EXPECT_TRUE(view->recordButton()->isEnabled());
    EXPECT_GT(accentPixels(grab(view.window(), "folder chosen")), 100);

    rig.start();
    rig.setInput(tone);
    QTest::mouseClick(view->recordButton(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(rig.fuzzmoor->isRecording.get());
    EXPECT_EQ(view->recordButton()->text(), "Stop");
    EXPECT_TRUE(view->recordingDot()->isVisible());
    grab(view.window(), "recording");
    // Some blocks have to run between the two clicks, so that there is sound to record before the
    // takes are closed.
    rig.renderGuarded(4);
    QTest::mouseClick(view->recordButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(rig.fuzzmoor->isRecording.get());
    EXPECT_EQ(view->recordButton()->text(), "Record");
    EXPECT_FALSE(view->recordingDot()->isVisible());
    // The names are read before the second recording starts, so the count of two covers the first
    // recording alone.
    const std::set<std::string> written = namesIn(takes);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written.begin()->substr(0, 6), "input-");
    EXPECT_EQ(std::next(written.begin())->substr(0, 7), "output-");

    // Recording is started again so that the board is removed in the middle of a take; the removal
    // itself has to end it.
    QTest::mouseClick(view->recordButton(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(rig.fuzzmoor->isRecording.get());
    QTest::mouseClick(view->boardViews().at(0)->removeButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(rig.fuzzmoor->boards.get().empty());
    EXPECT_FALSE(rig.fuzzmoor->isRecording.get());
    EXPECT_EQ(view->recordButton()->text(), "Record");
    EXPECT_TRUE(view->boardViews().empty());
    // The two steps are the add at the top and this removal. Choosing a folder and starting or
    // stopping a recording added none.
    ASSERT_EQ(view->undo()->undoStack().size(), 2u);
    EXPECT_EQ(view->undo()->undoStack()[1].label(), "Remove Board");

    // A long name is cut in its middle to the room the row has.
    rig.fuzzmoor->assignRecordingFolder(folder / std::string(200, 'x').append("-end"));
    settle();
    // 200 letters and the four of "-end" make 204: folderText() stays whole, and only the shown
    // text is shortened, with an ellipsis (U+2026) where the middle was.
    EXPECT_EQ(view->folderText().size(), 204);
    EXPECT_LT(view->shownFolderText().size(), 204);
    EXPECT_TRUE(view->shownFolderText().endsWith("-end"));
    EXPECT_TRUE(view->shownFolderText().contains(QChar(0x2026)));
    grab(view.window(), "long folder");
}

TEST_F(FuzzmoorViewTest, StartInItsEngineSettingsLeavesTheInputMuted) {
    const HostedView<FuzzmoorView> view({1000, 900}, [&] {
        return new FuzzmoorView(rig.fuzzmoor, [] { return std::optional<double>(); }, presenter);
    });
    // Checked first, so that the muted input found afterwards is known to come from pressing the
    // transport. The engine is started through the view here, not with rig.start(), because that
    // path is the one under test.
    ASSERT_FALSE(rig.fuzzmoor->inputMuted.get());
    view->engineConfig()->pressTransport();
    settle();
    EXPECT_TRUE(rig.engine().isRunning());
    EXPECT_TRUE(rig.fuzzmoor->inputMuted.get()) << "no control of this view clears it";
    grab(view.window(), "started");
}

}  // namespace
}  // namespace fuzzmoor::test

// The board area in the application's window, heard on the stepping device
// under the audio-thread guard: Ctrl+digit through the window's key monitor
// crossfading between boards, and a post-board pedal's rebuilding selector
// turned on its face in the window's strip heard as a rig built with that stop.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalControls.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/RigLibrary/RigStore.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoorUI/Board/BoardArea.h"
#include "BrellinFuzzmoorUI/Board/ChainStrip.h"
#include "BrellinFuzzmoorUI/Faces/PedalSelectorKnobView.h"
#include "BrellinFuzzmoorUI/Faces/PedalView.h"
#include "BrellinFuzzmoorUI/MainWindow/HeaderStrip.h"
#include "BrellinFuzzmoorUI/Toolbar/EngineConfigView.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"
#include "tests/BrellinFuzzmoorUI/Board/BoardSwitchSound.h"
#include "tests/BrellinFuzzmoorUI/Faces/FaceGestures.h"
#include "tests/BrellinFuzzmoorUI/MainWindow/WindowedApp.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ui/ImageChecks.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QScrollArea>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace fuzzmoor::ui;

class BoardAreaWindowSoundTest : public WindowedAppTest {
protected:
    // The test kinds stay known for as long as the application holds their pedals.
    void TearDown() override { rig.delegate.reset(); }
    FuzzmoorBuilderView& view() { return *delegate().mainView(); }
    BoardArea& area() { return *view().contentColumn()->boardArea(); }
    void settle() {
        rig.main.drain();
        processEvents();
    }

    /// Presses Start in the engine settings and lets the input through, as a player does.
    void start() {
        view().contentColumn()->headerStrip()->engineConfigView()->transportButton()->click();
        ASSERT_TRUE(delegate().engine()->isRunning());
        fuzzmoor()->setInputMuted(false);
    }

    /// The first output over `blocks` blocks of the sine, from frame `from`
    /// of it on (the sine goes on from the last play when none).
    std::vector<float> play(int blocks, std::optional<std::int64_t> from = std::nullopt) {
        if (from) _frame = *from;
        std::vector<float> heard;
        AllocationGuard guard;
        const AllocationGuard::Pause testThread;
        std::vector<float> input(SessionRig::blockSize);
        for (int b = 0; b < blocks; ++b) {
            for (std::size_t k = 0; k < input.size(); ++k)
                input[k] = static_cast<float>(sine100(_frame + static_cast<std::int64_t>(k)));
            _frame += SessionRig::blockSize;
            const auto out = rig.step(SessionRig::blockSize, input);
            heard.insert(heard.end(), out[0].begin(), out[0].end());
        }
        return heard;
    }
    /// The output over the input, block by block.
    std::vector<double> gains(int blocks) {
        const std::int64_t start = _frame;
        return sineGains(play(blocks), start);
    }

private:
    ScopedTestPedalRegistrations _kinds;
    std::int64_t _frame = 0;
};

TEST_F(BoardAreaWindowSoundTest, CtrlDigitsThroughTheKeyMonitorCrossfadeBetweenBoardsAndRecordNothing) {
    start();  // Start builds the rig again: the boards come after it, as a player adds them.
    Fuzzmoor& rigState = *fuzzmoor();
    const auto seed = rigState.boards.get();
    oneOfBoard(rigState, IdentityTestPedal::typeName);
    oneOfBoard(rigState, NegatingTestPedal::typeName);
    const auto third = oneOfBoard(rigState, KnobGainTestPedal::typeName);
    std::dynamic_pointer_cast<KnobGainTestPedal>(third->pedals().front())->gain.node()->update(5.0);
    for (const auto& board : seed) rigState.removeBoard(board);
    settle();
    ASSERT_EQ(rigState.boards.get().size(), 3u);
    ASSERT_EQ(area().switchActions().size(), 3u);
    view().state().crossfadeSeconds->set(0.3);
    rigState.soloBoard(rigState.boards.get().front(), 0.0);
    view().state().selectedBoardIndex->set(0);
    const auto autosave = RigStore::autosaveURL();
    ASSERT_TRUE(autosave.has_value());
    RigStore::save(rigState);
    const std::string saved = readFileBytes(*autosave);
    const std::size_t steps = delegate().undoCoordinator()->undoStack().size();
    ASSERT_NEAR(gains(16).back(), 1.0, 1e-3);

    flowEditor().setFocus();
    press(flowEditor(), Qt::Key_2, "2", Qt::ControlModifier, 11);
    settle();
    EXPECT_EQ(view().state().selectedBoardIndex->get(), 1);
    const int reachBy = static_cast<int>(std::ceil(0.3 * SessionRig::sampleRate / SessionRig::blockSize)) + 1;
    const std::vector<double> toSecond = gains(reachBy + 4);
    for (std::size_t b = 1; b < toSecond.size(); ++b) EXPECT_LE(toSecond[b], toSecond[b - 1] + 1e-6) << "monotonic at " << b;
    EXPECT_GT(toSecond.front(), 0.5) << "a crossfade, not a jump";
    EXPECT_NEAR(toSecond.at(std::size_t(reachBy)), -1.0, 0.01) << "there within 0.3 s and one block";

    press(flowEditor(), Qt::Key_3, "3", Qt::ControlModifier, 12);
    settle();
    EXPECT_EQ(view().state().selectedBoardIndex->get(), 2);
    gains(reachBy + 4);
    EXPECT_NEAR(gains(4).back(), 0.5, 0.01);

    EXPECT_EQ(delegate().undoCoordinator()->undoStack().size(), steps);
    EXPECT_EQ(readFileBytes(*autosave), saved) << "no switch is saved";
    delegate().engine()->stop();
}

TEST_F(BoardAreaWindowSoundTest, APostBoardSelectorTurnedOnItsWindowFaceRebuildsTheChainAsARigBuiltWithThatStop) {
    fuzzmoor()->appendPostPedal(PedalType(RebuildTestPedal::typeName));
    fuzzmoor()->appendPostPedal(PedalType::karplusResonator);
    start();
    settle();  // Start built the rig again: the strip takes the new pedals' faces
    play(8);
    const auto selectorOf = [](PedalView* face, const std::string& label) -> PedalSelectorKnobView* {
        for (auto* selector : face->findChildren<PedalSelectorKnobView*>())
            if (selector->selector().label == label) return selector;
        return nullptr;
    };

    for (const auto& [index, label] : std::vector<std::pair<std::size_t, std::string>>{{0, "Stages"}, {1, "Voicing"}}) {
        SCOPED_TRACE(label);
        ASSERT_EQ(area().postBoardStrip()->faces().size(), 2u);
        PedalView* face = area().postBoardStrip()->faces().at(index);
        const auto pedal = face->pedal();
        PedalSelectorKnobView* selector = selectorOf(face, label);
        ASSERT_NE(selector, nullptr);
        area().editorScroll()->ensureWidgetVisible(selector);
        processEvents();
        const double stopBefore = selector->selector().node->value();
        dragSelector(*selector);
        settle();
        const auto live = fuzzmoor()->postBoardPedals().at(index);
        EXPECT_NE(live, pedal) << "the chain was built again";
        double stopAfter = stopBefore;
        for (const PedalSelectorKnob& knob : live->effectSelectors())
            if (knob.label == label) stopAfter = knob.node->value();
        EXPECT_NE(stopAfter, stopBefore) << "the new stop is in the rebuilt pedal";
        ASSERT_TRUE(delegate().engine()->isRunning()) << "the rebuild restarts the engine it stopped";
        EXPECT_EQ(area().postBoardStrip()->faces().at(index)->pedal(), live) << "the strip follows";
        const std::vector<float> heard = play(16, 0);

        // The same rig built afresh from its record, played the same sine from its start.
        const FuzzmoorState record = fuzzmoor()->captureState();
        fuzzmoor()->stopEngine();
        fuzzmoor()->loadRig(record, true);
        delegate().engine()->start();
        EXPECT_EQ(heard, play(16, 0));
        settle();  // the strip takes the rebuilt rig's faces before the next turn
    }
    EXPECT_TRUE(delegate().undoCoordinator()->undoStack().empty()) << "a rebuild is no undo step";
    area().editorScroll()->ensureWidgetVisible(area().postBoardStrip());
    processEvents();
    EXPECT_FALSE(isBlank(grab(*view().window(), "post-chain-stops-turned")));
    delegate().engine()->stop();
}

}  // namespace
}  // namespace fuzzmoor::test

// The board area played on the stepping driver under the audio-thread guard:
// Ctrl+digit board switches heard as crossfades over the clamped time, a
// post-board pedal added through the strip and the sheet's pick and heard as
// a rig built with that chain (and undone exactly), and a chain pedal whose
// selector rebuilds its graph heard as a rig built with the new stop.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalControls.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/RigLibrary/RigStore.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoorUI/Board/BoardArea.h"
#include "BrellinFuzzmoorUI/Board/BoardCommands.h"
#include "BrellinFuzzmoorUI/Board/ChainStrip.h"
#include "BrellinFuzzmoorUI/Faces/PedalSelectorKnobView.h"
#include "BrellinFuzzmoorUI/Faces/PedalView.h"
#include "BrellinSynth/Engine/Nodes/NodeTreeMirror.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "tests/BrellinFuzzmoorUI/Board/BoardAreaRig.h"
#include "tests/BrellinFuzzmoorUI/Board/BoardSwitchSound.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"
#include "tests/BrellinFuzzmoorUI/Faces/FaceGestures.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace fuzzmoor::ui;
namespace fs = std::filesystem;

// Reads the file in binary, so two results can be compared byte for byte. A file that can't be
// opened gives an empty string, not an error.
std::string fileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The output of a fresh rig on the stepping driver built from `record`,
/// started, over `blocks` blocks of the 100 Hz sine.
std::vector<std::vector<float>> freshRender(const FuzzmoorState& record, int blocks) {
    // The rig is loaded before the start, so the recorded chain is there from the first block. The
    // tests set the sine again just before their own render, so both sides of a comparison begin
    // with a newly set input.
    SessionRig fresh({}, InputSource::liveInput(0));
    fresh.fuzzmoor->loadRig(record, true);
    fresh.start();
    fresh.setInput(sine100);
    return fresh.renderGuarded(blocks);
}

// The fixture measures the live rig in two ways: as gains against the sine, for levels that move,
// and as raw output against freshRender(), for exact equality. `_frame` counts the frames rendered
// through gains() since play(), so that successive calls keep their place in the sine. Rendering
// on `rig` directly does not move it, so after such a render gains() needs a new play() first.
class BoardAreaEndToEndTest : public BoardAreaRigTest {
protected:
    std::shared_ptr<PedalBoard> board(const char* type) { return oneOfBoard(*rig.fuzzmoor, type); }
    /// The output over the input, block by block.
    std::vector<double> gains(int blocks) {
        // The start is kept before the count moves on, because the output must be compared with
        // the sine at the frame where this render began. The first call after play() starts at 0,
        // and a call after gains(8) starts at 8 blocks.
        const std::int64_t start = _frame;
        _frame += static_cast<std::int64_t>(blocks) * SessionRig::blockSize;
        return sineGains(rig.renderGuarded(blocks, {0}).at(0), start);
    }
    void play() {
        rig.start();
        _frame = 0;
        rig.setInput(sine100);
    }

private:
    std::int64_t _frame = 0;
};

TEST_F(BoardAreaEndToEndTest, CtrlDigitsCrossfadeToTheBoardOverTheClampedTimeAndRecordNothing) {
    // The three boards pass the sine at gains of 1, -1 and 0.5 (the knob at 5), so the settled
    // output alone tells which board is heard.
    board(IdentityTestPedal::typeName);
    board(NegatingTestPedal::typeName);
    board(KnobGainTestPedal::typeName);
    std::dynamic_pointer_cast<KnobGainTestPedal>(rig.fuzzmoor->boards.get()[2]->pedals().front())->gain.node()->update(5.0);
    const auto shown = area();
    // A solo over 0 seconds starts the test on the first board without a fade. It comes before the
    // save, so the saved text is the state from which the switches set out.
    rig.fuzzmoor->soloBoard(rig.fuzzmoor->boards.get()[0], 0.0);
    RigStore::save(*rig.fuzzmoor);
    const std::string saved = fileText(autosaveFile);
    play();
    ASSERT_NEAR(gains(8).back(), 1.0, 1e-3);

    // Digits count from 1 and board indices from 0, so digit 2 selects index 1.
    digits.at(2)();
    EXPECT_EQ(state.selectedBoardIndex->get(), 1);
    // The blocks that cover 0.3 s, rounded up, and one more. At 48000 Hz and 512 frames a block,
    // for example, 14400 / 512 = 28.125 gives 29, and with the extra block 30.
    const int reachBy = static_cast<int>(std::ceil(0.3 * SessionRig::sampleRate / SessionRig::blockSize)) + 1;
    const std::vector<double> toSecond = gains(reachBy + 4);
    // The gain falls from 1 to -1 and may not turn back on the way. The small tolerance leaves
    // room for rounding in the measurement.
    for (std::size_t b = 1; b < toSecond.size(); ++b) EXPECT_LE(toSecond[b], toSecond[b - 1] + 1e-6) << "monotonic at " << b;
    EXPECT_GT(toSecond.front(), 0.5) << "a crossfade, not a jump";
    EXPECT_NEAR(toSecond.at(std::size_t(reachBy)), -1.0, 0.01) << "there within 0.3 s and one block";

    digits.at(3)();
    // These blocks carry the fade to its end and are not looked at. The next four give the settled
    // gain.
    gains(reachBy + 4);
    EXPECT_NEAR(gains(4).back(), 0.5, 0.01);

    // A crossfade of 25 s is taken as 10 s: the lag's share of the way after 0.5 s.
    state.crossfadeSeconds->set(25.0);
    digits.at(1)();
    const int halfSecond = static_cast<int>(std::lround(0.5 * SessionRig::sampleRate / SessionRig::blockSize));
    // The way goes from the third board's 0.5 to the first board's 1.0, so a gain of 0.646 counts
    // as 0.292 of it.
    const double moved = (gains(halfSecond).back() - 0.5) / (1.0 - 0.5);
    // The lag leaves a thousandth of the way after the full time, hence log(1000). Over 10 s, half
    // a second gives 1 - exp(-0.345), about 0.29; over 25 s it would be about 0.13, well outside
    // the tolerance. The time is taken from the whole blocks rendered, not from 0.5 exactly.
    const double tenSeconds = 1.0 - std::exp(-halfSecond * SessionRig::blockSize / SessionRig::sampleRate *
                                            std::log(1000.0) / 10.0);
    EXPECT_NEAR(moved, tenSeconds, 0.05) << "25 s would have moved " << 1.0 - std::exp(-0.5 * std::log(1000.0) / 25.0);
    // The limit applies to the fade and not to the setting, which keeps the 25 s it was given.
    EXPECT_EQ(state.crossfadeSeconds->get(), 25.0);
    EXPECT_TRUE(history->undoStack().empty());
    EXPECT_EQ(fileText(autosaveFile), saved) << "no switch is saved";
}

TEST_F(BoardAreaEndToEndTest, APostBoardPedalFromTheSheetIsHeardAsARigBuiltWithItAndUndoneExactly) {
    board(IdentityTestPedal::typeName);
    const auto shown = area();
    play();
    gains(4);
    // Taken before the edit, as the record that the undone rig must match at the end.
    const FuzzmoorState before = rig.fuzzmoor->captureState();

    QTest::mouseClick(shown->postBoardStrip()->emptyButton(), Qt::LeftButton);
    ASSERT_TRUE(state.showPaletteSheet && state.addToPostBoard);
    // The flag set by the empty strip's button steers the pick to the post-board chain. The
    // command then clears it along with the sheet's own flag.
    commands->addPedalFromSheet("Chorus");
    settle();
    EXPECT_FALSE(state.showPaletteSheet || state.addToPreBoard || state.addToPostBoard);
    ASSERT_EQ(rig.fuzzmoor->postBoardStates.get().size(), 1u);
    EXPECT_EQ(rig.fuzzmoor->postBoardStates.get().front().type, "Chorus");
    EXPECT_EQ(history->undoActionLabel.get(), std::optional<std::string>("Add Chorus (post-board)"));
    // Captured while the chorus is in the chain, since the undo below takes it out again.
    const FuzzmoorState withChorus = rig.fuzzmoor->captureState();
    EXPECT_NE(fileText(autosaveFile).find("\"Chorus\""), std::string::npos) << "the autosave holds the new chain";
    ASSERT_EQ(shown->postBoardStrip()->faces().size(), 1u);
    EXPECT_EQ(shown->postBoardStrip()->caption()->text(), "from board mix");
    grab(*shown, "post-chorus");

    ASSERT_TRUE(rig.engine().isRunning()) << "the chain edit restarts the engine it stopped";
    rig.setInput(sine100);
    // The samples are compared without a tolerance, so a wrong parameter or any sound left over
    // from before the edit would show.
    EXPECT_EQ(rig.renderGuarded(16), freshRender(withChorus, 16));

    history->undo();
    settle();
    EXPECT_TRUE(rig.fuzzmoor->postBoardStates.get().empty());
    EXPECT_TRUE(shown->postBoardStrip()->isEmptyForm());
    rig.setInput(sine100);
    EXPECT_EQ(rig.renderGuarded(16), freshRender(before, 16));
}

TEST_F(BoardAreaEndToEndTest, AChainPedalsRebuildingSelectorRebuildsItsChainAsARigBuiltWithThatStop) {
    board(IdentityTestPedal::typeName);
    rig.fuzzmoor->appendPostPedal(PedalType(RebuildTestPedal::typeName));
    rig.fuzzmoor->appendPostPedal(PedalType::karplusResonator);
    const auto shown = area();
    play();
    gains(4);
    const auto faces = shown->postBoardStrip()->faces();
    ASSERT_EQ(faces.size(), 2u);
    const auto selectorOf = [](PedalView* face, const std::string& label) -> PedalSelectorKnobView* {
        for (auto* selector : face->findChildren<PedalSelectorKnobView*>())
            if (selector->selector().label == label) return selector;
        return nullptr;
    };

    // The chain holds the test pedal at 0 and the resonator at 1. The second pass therefore also
    // works on a chain that the first pass has already rebuilt.
    for (const auto& [index, label] : std::vector<std::pair<int, std::string>>{{0, "Stages"}, {1, "Voicing"}}) {
        SCOPED_TRACE(label);
        // The faces are fetched again in each pass, because the rebuild in the pass before put new
        // pedals in the chain.
        PedalView* face = shown->postBoardStrip()->faces().at(std::size_t(index));
        // Holding the old pedal keeps it alive, so the rebuilt one can't get the same address and
        // pass for it.
        const auto pedal = face->pedal();
        PedalSelectorKnobView* selector = selectorOf(face, label);
        ASSERT_NE(selector, nullptr);
        const double stopBefore = selector->selector().node->value();
        dragSelector(*selector);
        settle();
        const auto live = rig.fuzzmoor->postBoardPedals().at(std::size_t(index));
        EXPECT_NE(live, pedal) << "the chain was built again";
        // Captured after the rebuild, so the record carries the new stop into the fresh rig.
        const FuzzmoorState record = rig.fuzzmoor->captureState();
        double stopAfter = 0.0;
        for (const PedalSelectorKnob& knob : live->effectSelectors())
            if (knob.label == label) stopAfter = knob.node->value();
        EXPECT_NE(stopAfter, stopBefore) << "the new stop is in the rebuilt pedal";
        EXPECT_TRUE(rig.engine().isRunning());
        EXPECT_EQ(shown->postBoardStrip()->faces().at(std::size_t(index))->pedal(), live) << "the strip follows";
        rig.setInput(sine100);
        EXPECT_EQ(rig.renderGuarded(16), freshRender(record, 16));
    }
    EXPECT_TRUE(history->undoStack().empty()) << "a rebuild is no undo step";
}

TEST_F(BoardAreaEndToEndTest, TenChainPedalsRebuiltOnTheRunningEngineComeBackWholeWithNoEventDropped) {
    board(IdentityTestPedal::typeName);
    for (int i = 0; i < 9; ++i) rig.fuzzmoor->appendPostPedal(PedalType(IdentityTestPedal::typeName));
    rig.fuzzmoor->appendPostPedal(PedalType(RebuildTestPedal::typeName));
    play();
    gains(2);
    // Counting starts again here, so events dropped while the rig was set up and started don't
    // blur the check on the rebuild.
    rig.engine().resetPendingQueueDroppedCount();

    ASSERT_TRUE(commands->rebuildPedal(rig.fuzzmoor->postBoardPedals().back()));
    // The engine renders on after the rebuild, and the main thread's pending work is run next, so
    // the checks see the state after both.
    gains(4);
    settle();
    EXPECT_TRUE(rig.engine().isRunning());
    EXPECT_EQ(rig.engine().pendingQueueDroppedCount(), 0u);
    const auto chain = rig.fuzzmoor->postBoardPedals();
    ASSERT_EQ(chain.size(), 10u);
    const brellin::NodeTreeMirror& tree = rig.engine().nodeTreeMirror();
    // The tree is asked for these very pedal objects, so a node left over from the old chain would
    // not satisfy it.
    for (const auto& pedal : chain) EXPECT_TRUE(tree.contains(pedal.get())) << pedal->displayName();
    for (const auto& pedal : rig.fuzzmoor->boards.get().front()->pedals()) EXPECT_TRUE(tree.contains(pedal.get()));
}

}  // namespace
}  // namespace fuzzmoor::test

// The main window played as a player plays it, heard on the stepping device
// under the audio-thread guard: Start in the engine settings, the menu's mute,
// a bound key bypassing the seed Overdrive, and the rig coming back after the
// window is closed and the application started again.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalLane.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/State/MIDIMap.h"
#include "BrellinFuzzmoorUI/Toolbar/EngineConfigView.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "tests/BrellinFuzzmoorUI/MainWindow/WindowedApp.h"
#include "tests/FuzzmoorBuilder/ToneChecks.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QPushButton>
#include <QtTest/QTest>

#include <cmath>
#include <span>
#include <vector>

namespace fuzzmoor::test {
namespace {

constexpr std::uint32_t block = 512;

double dB(double level) { return 20.0 * std::log10(level); }

class MainWindowEndToEndTest : public WindowedAppTest {
protected:
    /// Presses Start in the engine settings and lets the input through, as a player does.
    void start() {
        delegate().mainView()->contentColumn()->headerStrip()->engineConfigView()->transportButton()->click();
        ASSERT_TRUE(delegate().engine()->isRunning());
        ASSERT_TRUE(fuzzmoor()->inputMuted.get()) << "Start mutes the input";
        fuzzmoor()->setInputMuted(false);
    }

    /// The first output over `blocks` blocks of the tone, rendered under the guard.
    std::vector<float> play(int blocks) {
        std::vector<float> heard;
        AllocationGuard guard;
        const AllocationGuard::Pause testThread;
        for (int b = 0; b < blocks; ++b) {
            const std::span<const float> input(tone.data() + (_position % (tone.size() / block)) * block, block);
            ++_position;
            const auto out = rig.step(block, input);
            heard.insert(heard.end(), out[0].begin(), out[0].end());
        }
        return heard;
    }

    const std::vector<float> tone = guitarTone(48000);
    /// The next play starts at the tone's beginning again.
    void restartTone() { _position = 0; }

private:
    std::size_t _position = 0;
};

TEST_F(MainWindowEndToEndTest, CtrlMSilencesTheRigAndCtrlMAgainBringsItBackToItsLevel) {
    start();
    play(40);
    const double before = rms(std::span<const float>(play(80)));
    ASSERT_GT(before, 0.01) << "audible";
    flowEditor().setFocus();
    QTest::keyClick(&flowEditor(), Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(menu().muteItem()->text(), "Unmute Rig");
    EXPECT_TRUE(menu().muteItem()->isChecked());
    play(40);  // the mute's fade
    const double muted = rms(std::span<const float>(play(80)));
    EXPECT_LT(muted == 0.0 ? -1000.0 : dB(muted), -90.0);
    QTest::keyClick(&flowEditor(), Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(menu().muteItem()->text(), "Mute Rig");
    play(40);
    EXPECT_NEAR(dB(rms(std::span<const float>(play(80)))), dB(before), 0.1);
    delegate().engine()->stop();
}

TEST_F(MainWindowEndToEndTest, ABoundKeyBypassesTheOverdriveSoTheDryInputIsHeard) {
    // The level the rig plays with the Overdrive bypassed: the dry input.
    const auto overdrive = fuzzmoor()->boards.get().at(0)->pedals().at(0);
    MIDIMap map;
    map.keys.push_back({"b", {}, MIDIMap::PedalBypass{overdrive->id()}, std::nullopt});
    fuzzmoor()->assignMidiMap(map);
    rig.main.pump();
    start();
    play(40);
    const double driven = rms(std::span<const float>(play(80)));
    flowEditor().setFocus();
    press(flowEditor(), Qt::Key_B, "b", {}, 0);
    // Start applied the layout again: the rig's pedals are new, their ids kept.
    EXPECT_EQ(fuzzmoor()->boards.get().at(0)->pedals().at(0)->id(), overdrive->id());
    EXPECT_EQ(fuzzmoor()->boards.get().at(0)->pedals().at(0)->bypass(), 1.0);
    play(40);
    const double bypassed = rms(std::span<const float>(play(80)));
    // The dry input as the board passes it on: the same board without the pedal.
    fuzzmoor()->removePedal(0, fuzzmoor()->boards.get().at(0), PedalLane::main());
    play(40);
    const double dry = rms(std::span<const float>(play(80)));
    EXPECT_NEAR(dB(bypassed), dB(dry), 0.1) << "the dry input";
    EXPECT_GT(std::abs(dB(driven) - dB(dry)), 1.0) << "the Overdrive sounded apart";
    delegate().engine()->stop();
}

TEST_F(MainWindowEndToEndTest, AfterARestartTheRigComesBackAndPlaysAsBefore) {
    fuzzmoor()->appendPedal(PedalType("Tremolo"), fuzzmoor()->boards.get().at(0));
    delegate().addBoardAction();
    const platform::Uuid current = platform::Uuid::random();
    fuzzmoor()->assignCurrentRigID(current);
    std::vector<platform::Uuid> boards;
    for (const auto& board : fuzzmoor()->boards.get()) boards.push_back(board->id());
    start();
    const std::vector<float> before = play(60);
    ASSERT_GT(rms(std::span<const float>(before)), 0.01) << "audible";
    quit();

    launch();
    std::vector<platform::Uuid> after;
    for (const auto& board : fuzzmoor()->boards.get()) after.push_back(board->id());
    EXPECT_EQ(after, boards);
    EXPECT_EQ(fuzzmoor()->currentRigID.get(), std::optional<platform::Uuid>(current));
    EXPECT_EQ(fuzzmoor()->boards.get().at(0)->pedals().size(), 2u);
    restartTone();
    start();
    EXPECT_EQ(play(60), before) << "sample for sample";
    delegate().engine()->stop();
}

}  // namespace
}  // namespace fuzzmoor::test

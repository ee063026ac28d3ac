// The board bar on a playing rig: lamp clicks heard as crossfades and sums,
// "All" and "B", none of them an undo step; then its look and rules: the
// tabs a rig gives, the crossfade every switch passes, the lamp of a board
// at exactly one half, the mute, the menu, and "Delete Board" with and
// without an undo history.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoorUI/Board/BoardBarView.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/SegmentedControl.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QtTest/QTest>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace fuzzmoor::ui;

// 375 Hz repeats every 128 frames: every block of 512 holds whole periods.
double sine375(std::int64_t n) {
    return 0.5 * std::sin(2.0 * std::numbers::pi * 375.0 * static_cast<double>(n) / SessionRig::sampleRate);
}

// The RMS level of each full block; samples left over after the last full block are dropped. With
// whole periods in a block, a steady sine gives the same level in block after block, so a change
// of level means a change of gain.
std::vector<double> blockLevels(const std::vector<float>& samples) {
    std::vector<double> levels;
    for (std::size_t start = 0; start + SessionRig::blockSize <= samples.size(); start += SessionRig::blockSize) {
        double sum = 0.0;
        for (std::size_t n = start; n < start + SessionRig::blockSize; ++n) sum += double(samples[n]) * samples[n];
        levels.push_back(std::sqrt(sum / SessionRig::blockSize));
    }
    return levels;
}

class BoardBarTest : public UiTest {
protected:
    /// A board of one gain pedal at `gain`, its master at 1.
    std::shared_ptr<PedalBoard> gainBoard(double gain) {
        // The board used from here on is the one appendPedal returns, not the one addBoard made,
        // as appending builds the board again with its output stage, whose master gain is set
        // below.
        auto board = rig.fuzzmoor->appendPedal(PedalType(KnobGainTestPedal::typeName), rig.fuzzmoor->addBoard());
        // The knob's value is ten times the gain, so a gain of 0.25 is set as 2.5.
        std::dynamic_pointer_cast<KnobGainTestPedal>(board->pedals().front())->gain.node()->update(gain * 10.0);
        board->outputStageNodes().masterGainNode->update(1.0);
        return board;
    }
    // Without a clear callback the bar has no clear button. The view shares the fixture's editing
    // index and crossfade, so a test can change them from outside and read back what the bar
    // writes.
    std::unique_ptr<BoardBarView> bar(std::optional<std::function<void()>> clear = std::nullopt) {
        ViewContext context;
        context.undo = history;
        auto view = std::make_unique<BoardBarView>(rig.fuzzmoor, editing, crossfade, [this] { ++adds; },
                                                   std::move(clear), context);
        show(*view, {900, BoardBarView::barHeight});
        return view;
    }
    // Looked up anew on each call, since an edit may put another object in a board's place; at()
    // throws for a position that doesn't exist.
    std::shared_ptr<PedalBoard> board(int index) const { return rig.fuzzmoor->boards.get().at(std::size_t(index)); }
    // The rig's main queue goes first, as its work may change what the widgets show; the Qt events
    // that follow then bring the view up to date. Checks on tab states and pictures after a rig
    // change need this call before them.
    void settle() {
        rig.main().drain();
        processEvents();
    }
    static void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
    // Triggers the first item whose whole text matches; a missing item fails the test instead of
    // passing unnoticed.
    static void trigger(QMenu& menu, const QString& text) {
        for (QAction* action : menu.actions())
            if (action->text() == text) return action->trigger();
        ADD_FAILURE() << "no menu item " << text.toStdString();
    }
    static QStringList texts(QMenu& menu) {
        QStringList out;
        for (QAction* action : menu.actions()) out << (action->isSeparator() ? QString("-") : action->text());
        return out;
    }

    // The rig comes before the history, which is built from its session, and so also outlives it
    // when the fixture is taken down.
    SessionRig rig{{}, InputSource::liveInput(0)};
    std::shared_ptr<UndoCoordinator> history = std::make_shared<UndoCoordinator>(rig.fuzzmoor);
    EditingBoardIndex editing = std::make_shared<platform::ObservableProperty<int>>(0);
    CrossfadeSeconds crossfade = std::make_shared<platform::ObservableProperty<double>>(0.3);
    int adds = 0;
};

// The two boards differ just in their gain, 1 and 0.25, so the output level alone tells which of
// them is heard, and whether both are.
TEST_F(BoardBarTest, LampClicksCrossfadeSumAndBypassWithoutAnUndoStep) {
    gainBoard(1.0);
    gainBoard(0.25);
    rig.start();
    rig.setInput(sine375);
    // A solo with no crossfade gives a settled starting level, and the last of the eight blocks
    // below is the one measured.
    rig.fuzzmoor->soloBoard(board(0), 0.0);
    auto view = bar();
    settle();
    const double first = blockLevels(rig.renderGuarded(8, {0}).at(0)).back();
    // Guards the relative checks that follow: on a silent rig, levels near zero would compare as
    // equal.
    ASSERT_GT(first, 0.1);
    const double second = 0.25 * first;

    click(view->tabs().at(1)->lamp());  // Solo mode: board 2 alone
    settle();
    const std::vector<double> levels = blockLevels(rig.renderGuarded(40, {0}).at(0));
    // At 48 kHz, 0.3 s are 14400 frames or 28.125 blocks of 512; rounded up that is 29, and one
    // more block gives index 30, well inside the 40 blocks rendered.
    const int reachBy = static_cast<int>(std::ceil(0.3 * SessionRig::sampleRate / SessionRig::blockSize)) + 1;
    EXPECT_NEAR(levels.at(std::size_t(reachBy)), second, 0.01 * second) << "reached within 0.3 s and one block";
    EXPECT_NEAR(levels.back(), second, 0.01 * second);
    // Counts the blocks at least 5 % away from both end levels. A jump could leave a block or so
    // in between, a fade of 28 blocks leaves many, hence the limit of 10. The bounds in the loop
    // also rule out an overshoot or a dip on the way.
    int between = 0;
    for (int b = 0; b < reachBy; ++b) {
        EXPECT_LE(levels[std::size_t(b)], first * 1.01) << b;
        EXPECT_GE(levels[std::size_t(b)], second * 0.99) << b;
        if (levels[std::size_t(b)] < first * 0.95 && levels[std::size_t(b)] > second * 1.05) ++between;
    }
    EXPECT_GT(between, 10) << "a crossfade, not a jump";
    EXPECT_TRUE(view->tabs()[1]->state().audible);
    EXPECT_TRUE(view->tabs()[1]->state().soloed);
    EXPECT_FALSE(view->tabs()[0]->state().audible);
    EXPECT_FALSE(view->tabs()[0]->state().soloed);
    const QImage soloed = grab(*view, "second-soloed");
    const QWidget* lamp = view->tabs()[1]->lamp();
    // The lamp's rectangle is mapped into the bar's coordinates because the picture is of the
    // whole bar; green elsewhere in the bar doesn't count.
    EXPECT_GT(countPixels(soloed, QRect(lamp->mapTo(view.get(), QPoint(0, 0)), lamp->size()),
                          hueOf(brellin::ui::KitColors::green(), 0.04)),
              20);
    const QWidget* solo = view->tabs()[1]->soloBadge();
    EXPECT_TRUE(pixelNear(soloed, solo->mapTo(view.get(), QPoint(2, 2)).x(), solo->mapTo(view.get(), QPoint(2, 2)).y(),
                          brellin::ui::KitColors::meterYellow(), 12));

    // The picker's buttons are found by their order, Solo first and Blend second, so reordering
    // the segments would break this step.
    view->modePicker()->findChildren<QAbstractButton*>().at(1)->click();  // Blend
    EXPECT_EQ(view->mode(), PlayMode::blend);
    EXPECT_TRUE(rig.fuzzmoor->isBoardAudible(board(1))) << "switching the mode changes no board";
    // Board 1 is silent here, so in blend mode its lamp adds it to board 2 rather than taking over
    // from it.
    click(view->tabs().at(0)->lamp());
    settle();
    // With two boards heard there is no single active one.
    EXPECT_EQ(rig.fuzzmoor->activeBoardIndex.get(), std::nullopt);
    // Both boards pass the same sine in phase, so their amplitudes add up: 1.25 times the first
    // level.
    EXPECT_NEAR(blockLevels(rig.renderGuarded(40, {0}).at(0)).back(), first + second, 0.01 * (first + second))
        << "the sum";

    // Back to a single audible board, so that the "All" button has something to change.
    rig.fuzzmoor->soloBoard(board(0), 0.0);
    settle();
    click(view->allButton());
    settle();
    EXPECT_TRUE(rig.fuzzmoor->isBoardAudible(board(0)));
    EXPECT_TRUE(rig.fuzzmoor->isBoardAudible(board(1)));
    EXPECT_EQ(rig.fuzzmoor->activeBoardIndex.get(), std::nullopt);

    rig.fuzzmoor->soloBoard(board(1), 0.0);
    settle();
    // Board 2 is soloed and would sound at a quarter of the first level. Bypassed, it passes the
    // input unchanged, which is the same level as board 1 with its gain of 1.
    click(view->tabs().at(1)->bypassBadge());
    settle();
    EXPECT_TRUE(rig.fuzzmoor->isBoardBypassed(board(1)));
    EXPECT_TRUE(view->tabs()[1]->state().bypassed);
    EXPECT_NEAR(blockLevels(rig.renderGuarded(40, {0}).at(0)).back(), first, 0.01 * first)
        << "board 2 bypassed: the dry signal at its level";
    grab(*view, "bypassed");
    // Lamp, mode, "All" and bypass clicks are playing gestures, so the history given to the bar
    // has to stay empty through all of them.
    EXPECT_TRUE(history->undoStack().empty());
}

TEST_F(BoardBarTest, TabsTitlesCrossfadeAndMute) {
    {
        // This bar lives in a block of its own, so it is gone before the boards are added and the
        // second bar is made.
        auto empty = bar();
        EXPECT_TRUE(empty->tabs().empty());
        EXPECT_EQ(empty->clearButton(), nullptr);
        grab(*empty, "no-boards");
    }
    int clears = 0;
    gainBoard(1.0);
    gainBoard(1.0)->setLabel("Rhythm");
    const auto unfinished = rig.fuzzmoor->addBoard();  // no output stage: no level, never audible
    auto view = bar([&] { ++clears; });
    settle();
    ASSERT_EQ(view->tabs().size(), 3u);
    EXPECT_EQ(view->tabs()[0]->state().title, "Board 1");
    EXPECT_EQ(view->tabs()[1]->state().title, "Rhythm");
    EXPECT_EQ(view->tabs()[2]->state().title, "Board 3");
    EXPECT_NE(view->tabs()[0]->levelSlider(), nullptr);
    // A tab's level slider drives the master gain of its board's output stage, so a board without
    // that stage has no slider.
    EXPECT_EQ(view->tabs()[2]->levelSlider(), nullptr);
    EXPECT_FALSE(view->tabs()[2]->state().audible);
    click(view->clearButton());
    click(view->addButton());
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(adds, 1);

    // The shared property keeps the raw 12.5; the label and the solo below clamp it, each on its
    // own way out.
    crossfade->set(12.5);
    settle();
    EXPECT_EQ(view->crossfadeLabel()->text(), "10.0s");
    click(view->tabs()[1]->soloBadge());
    // The fade time lands on the output stage of the board that is soloed, which makes it the
    // place to see what the click passed on.
    EXPECT_EQ(board(1)->outputStageNodes().crossfadeTimeNode->value(), 10.0) << "the clamped crossfade";
    crossfade->set(-1.0);
    settle();
    EXPECT_EQ(view->crossfadeLabel()->text(), "0.0s");
    // The bar is still in solo mode, so the lamp solos just as the badge does and hands over the
    // clamped crossfade too.
    click(view->tabs()[0]->lamp());
    EXPECT_EQ(board(0)->outputStageNodes().crossfadeTimeNode->value(), 0.0);
    // The slider counts tenths of a second, so 5 is 0.5 s.
    view->crossfadeSlider()->setValue(5);
    EXPECT_DOUBLE_EQ(crossfade->get(), 0.5);

    // The select gain decides whether a board counts as heard, and the threshold itself is
    // outside: the gain must be above 0.5. The menu below follows the same state and offers
    // "Enable" rather than "Silence".
    board(0)->outputStageNodes().selectGainNode->update(0.5);
    settle();
    EXPECT_FALSE(view->tabs()[0]->state().audible) << "exactly one half is not heard";
    EXPECT_EQ(texts(*view->makeMenu(0)), (QStringList{"Edit This Board", "Enable", "-", "Delete Board"}));
    // The editing index can be moved from the menu and by a click on a tab's title; both write the
    // shared property.
    trigger(*view->makeMenu(1), "Edit This Board");
    settle();
    EXPECT_EQ(editing->get(), 1);
    EXPECT_TRUE(view->tabs()[1]->state().editing);
    click(view->tabs()[0]->titleArea());
    EXPECT_EQ(editing->get(), 0);

    rig.fuzzmoor->setRigMuted(true);
    settle();
    // While the rig is muted the volume slider is locked, and unmuting with the button has to
    // release it again.
    EXPECT_FALSE(view->volumeSlider()->isEnabled());
    EXPECT_EQ(view->muteButton()->toolTip(), "Unmute the rig output");
    click(view->muteButton());
    settle();
    EXPECT_FALSE(rig.fuzzmoor->rigMuted.get());
    EXPECT_TRUE(view->volumeSlider()->isEnabled());
    // The volume and level sliders both count thousandths: 400 is 0.4 and 250 is 0.25.
    view->volumeSlider()->setValue(400);
    EXPECT_DOUBLE_EQ(rig.fuzzmoor->rigVolume.get(), 0.4);
    view->tabs()[0]->levelSlider()->setValue(250);
    EXPECT_DOUBLE_EQ(board(0)->outputStageNodes().masterGainNode->value(), 0.25);

    settle();
    const QImage picture = grab(*view, "three-boards");
    const QWidget* tab = view->tabs()[0];
    const QPoint edge = tab->mapTo(view.get(), QPoint(tab->width() / 2, 1));
    // The outline is thin, so the search covers a patch of 5 by 3 pixels around the middle of the
    // tab's top edge instead of a single pixel.
    EXPECT_TRUE(countPixels(picture, QRect(edge - QPoint(2, 1), QSize(5, 3)), hueOf(brellin::ui::KitColors::orange(), 0.04)) > 0)
        << "the editing tab's orange outline";
    EXPECT_TRUE(history->undoStack().empty());
    (void)unfinished;
}

TEST_F(BoardBarTest, DeleteBoardIsOneUndoStepAndKeepsTheEditingIndex) {
    for (int i = 0; i < 4; ++i) gainBoard(1.0);
    auto view = bar();
    settle();
    // Board 1 is edited while board 0 in front of it goes, so the index stays 1 and now points to
    // what was board 2.
    editing->set(1);
    const auto first = board(0);
    view->deleteBoard(0);
    settle();
    EXPECT_EQ(rig.fuzzmoor->boards.get().size(), 3u);
    EXPECT_EQ(editing->get(), 1) << "the index does not follow its board";
    ASSERT_EQ(history->undoStack().size(), 1u);
    EXPECT_EQ(history->undoActionLabel.get(), std::optional<std::string>("Remove Board"));
    // An index past the end, set on purpose: the delete leaves two boards, and 4 is then cut to
    // the last position, 1.
    editing->set(4);
    trigger(*view->makeMenu(2), "Delete Board");
    settle();
    EXPECT_EQ(editing->get(), 1) << "4 with 2 left";
    // Two deletes were recorded as one step each, so two undos bring back all four boards.
    history->undo();
    history->undo();
    settle();
    EXPECT_EQ(rig.fuzzmoor->boards.get().size(), 4u);
    // Compared by id, so the check holds whether or not the undo brings back the same object.
    EXPECT_EQ(board(0)->id(), first->id());
    EXPECT_EQ(view->tabs().size(), 4u);

    // Without a history the board still goes, and nothing is recorded.
    SessionRig other;
    // Completes a board that has no pedals, as nothing is appended here that would build its
    // output stage.
    other.fuzzmoor->finalizeBoard(other.fuzzmoor->addBoard());
    auto index = std::make_shared<platform::ObservableProperty<int>>(0);
    // A default ViewContext carries no history, and without a clear callback there is no clear
    // button either.
    BoardBarView lone(other.fuzzmoor, index, crossfade, [] {}, std::nullopt, ViewContext{});
    lone.deleteBoard(0);
    EXPECT_TRUE(other.fuzzmoor->boards.get().empty());
    EXPECT_EQ(index->get(), 0);
}

}  // namespace
}  // namespace fuzzmoor::test

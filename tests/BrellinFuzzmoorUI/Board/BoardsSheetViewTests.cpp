// The boards sheet on a rig: rows deleted several at once and dragged to a
// new place, each one undo step that sounds as before when undone; renaming
// reaching the bar at once; the sheet's own play mode, crossfade and "Edit".
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoorUI/Board/BoardBarView.h"
#include "BrellinFuzzmoorUI/Board/BoardsSheetView.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinUI/Foundation/SegmentedControl.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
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

// Works the boards sheet through its list, buttons and name fields, and checks the session's
// boards, the undo history and, for deletes, the rendered level. The sheet, the bar and the
// fixture hold the same editing index and crossfade objects, so a value set by one is seen by the
// others, while each view keeps a play mode of its own. The usual path is to add the boards, open
// the sheet, act on it, call settle() so that the change reaches the rows, and then compare.
// Boards are compared by id, which shows their order too.
double sine(std::int64_t n) {
    return 0.4 * std::sin(2.0 * std::numbers::pi * 375.0 * static_cast<double>(n) / SessionRig::sampleRate);
}

double rmsDb(const std::vector<float>& samples) {
    double sum = 0.0;
    for (const float s : samples) sum += double(s) * s;
    // The mean square goes straight into 10 log10, which equals 20 log10 of the RMS. A steady sine
    // of amplitude 0.4 has a mean square of 0.08, so about -10.97 dB. Silence gives minus
    // infinity, and samples must not be empty, or 0/0 makes the result NaN.
    return 10.0 * std::log10(sum / double(samples.size()));
}

class BoardsSheetTest : public UiTest {
protected:
    std::shared_ptr<PedalBoard> gainBoard(double gain) {
        auto board = rig.fuzzmoor->appendPedal(PedalType(KnobGainTestPedal::typeName), rig.fuzzmoor->addBoard());
        // The knob takes ten times the gain, so 0.25 is set as 2.5.
        std::dynamic_pointer_cast<KnobGainTestPedal>(board->pedals().front())->gain.node()->update(gain * 10.0);
        return board;
    }
    // undo may be null: the sheet then edits the session without recording steps.
    std::unique_ptr<BoardsSheetView> sheet(std::shared_ptr<UndoCoordinator> undo) {
        ViewContext context;
        context.undo = std::move(undo);
        // The callback captures the fixture, which outlives the view because the view is a local
        // of the test.
        auto view = std::make_unique<BoardsSheetView>(rig.fuzzmoor, editing, crossfade, [this] { ++adds; }, context);
        view->resize(640, 360);
        view->show();
        processEvents();
        return view;
    }
    // Ids, not pointers, so a board brought back by an undo counts as the same one.
    std::vector<platform::Uuid> ids() const {
        std::vector<platform::Uuid> out;
        for (const auto& board : rig.fuzzmoor->boards.get()) out.push_back(board->id());
        return out;
    }
    void settle() {
        rig.main().drain();
        processEvents();
    }
    /// Drops `rows` at `destination` through the list's model, as the list does at the end of a drag.
    static void drag(BoardsSheetView& view, const std::vector<int>& rows, int destination) {
        QModelIndexList indexes;
        for (const int row : rows) indexes << view.list()->model()->index(row, 0);
        // The drop takes the data the model itself made for these rows, as in a real drag.
        std::unique_ptr<QMimeData> data(view.list()->model()->mimeData(indexes));
        EXPECT_FALSE(view.list()->model()->dropMimeData(data.get(), Qt::MoveAction, destination, 0, {}))
            << "the model never moves its rows itself";
    }

    SessionRig rig{{}, InputSource::liveInput(0)};
    std::shared_ptr<UndoCoordinator> history = std::make_shared<UndoCoordinator>(rig.fuzzmoor);
    // Shared with the sheet and the bar: the tests write it to choose a board and read it to see
    // what the sheet chose.
    EditingBoardIndex editing = std::make_shared<platform::ObservableProperty<int>>(0);
    CrossfadeSeconds crossfade = std::make_shared<platform::ObservableProperty<double>>(0.3);
    int adds = 0;
};

TEST_F(BoardsSheetTest, DeletesAndMovesAreSingleUndoStepsThatSoundAsBefore) {
    // Four different gains, so a board that came back missing or with another gain would shift the
    // summed level.
    for (const double gain : {1.0, 0.5, 0.25, 0.125}) gainBoard(gain);
    rig.start();
    rig.setInput(sine);
    rig.fuzzmoor->selectAllBoards(0.0);
    // This render is thrown away, so that the level is measured after the selection has taken
    // effect.
    rig.renderGuarded(8, {0});
    const double before = rmsDb(rig.renderGuarded(8, {0}).at(0));
    const std::vector<platform::Uuid> all = ids();
    auto view = sheet(history);
    settle();
    ASSERT_EQ(view->rows().size(), 4u);
    editing->set(1);

    // Two rows that aren't neighbours, so the delete has to handle separate places in one step.
    view->list()->selectionModel()->select(view->list()->model()->index(1, 0), QItemSelectionModel::Select);
    view->list()->selectionModel()->select(view->list()->model()->index(3, 0), QItemSelectionModel::Select);
    view->list()->setFocus();
    QTest::keyClick(view->list(), Qt::Key_Delete);
    settle();
    EXPECT_EQ(ids(), (std::vector<platform::Uuid>{all[0], all[2]}));
    // Two boards are left, so index 1 is still in range; it now means all[2].
    EXPECT_EQ(editing->get(), 1);
    ASSERT_EQ(history->undoStack().size(), 1u);
    EXPECT_EQ(history->undoActionLabel.get(), std::optional<std::string>("Remove Board"));
    EXPECT_EQ(view->rows().size(), 2u);

    history->undo();
    settle();
    EXPECT_EQ(ids(), all);
    // The last board came back with its pedal, not just as an empty entry.
    EXPECT_EQ(rig.fuzzmoor->boards.get()[3]->pedals().size(), 1u);
    // The same selection and renders as before the delete, so that the two levels can be compared.
    rig.fuzzmoor->selectAllBoards(0.0);
    rig.renderGuarded(8, {0});
    // 0.05 dB is about 0.6 % in amplitude. If the gains add up to 1.875, losing the quietest board
    // would already cost about 0.6 dB.
    EXPECT_NEAR(rmsDb(rig.renderGuarded(8, {0}).at(0)), before, 0.05) << "sounds as before";

    // The destination is a gap between rows: 4 lies behind the last of four, so the first board
    // ends up last.
    drag(*view, {0}, 4);
    settle();
    EXPECT_EQ(ids(), (std::vector<platform::Uuid>{all[1], all[2], all[3], all[0]}));
    EXPECT_EQ(history->undoActionLabel.get(), std::optional<std::string>("Move Board"));
    // The undo took the removal off the stack, and the move put its own entry on: one again.
    EXPECT_EQ(history->undoStack().size(), 1u);
    EXPECT_EQ(editing->get(), 1) << "a move never raises the index";
    drag(*view, {0, 1}, 3);
    settle();
    EXPECT_EQ(ids(), (std::vector<platform::Uuid>{all[1], all[2], all[3], all[0]})) << "several rows: nothing";
    grab(*view, "four-boards");
}

TEST_F(BoardsSheetTest, RenamingReachesTheBarAndEditPicksTheBoard) {
    for (int i = 0; i < 3; ++i) gainBoard(1.0);
    rig.fuzzmoor->addBoard();  // without an output stage: no level slider
    // Gets the same index and crossfade objects as the sheet, but no undo history.
    BoardBarView bar(rig.fuzzmoor, editing, crossfade, [] {}, std::nullopt, ViewContext{});
    show(bar, {800, BoardBarView::barHeight});
    auto view = sheet(nullptr);
    QObject::connect(view.get(), &BoardsSheetView::boardRenamed, &bar, &BoardBarView::refreshLabels);
    settle();
    BoardSheetRow* third = view->rows().at(2);
    // Field and label are both emptied, so the typed text becomes the whole name and the
    // placeholder can be checked: row 2, counted from one, is "Board 3".
    third->nameField()->clear();
    rig.fuzzmoor->boards.get()[2]->setLabel("");
    EXPECT_EQ(third->nameField()->placeholderText(), "Board 3");
    QTest::keyClicks(third->nameField(), "Lead");
    // There is no settle() after the typing: label and tab have to change while the keys are
    // handled, the tab through the boardRenamed connection above.
    EXPECT_EQ(rig.fuzzmoor->boards.get()[2]->label(), "Lead");
    EXPECT_EQ(bar.tabs()[2]->state().title, "Lead") << "at once";
    EXPECT_NE(view->rows()[0]->levelSlider(), nullptr);
    EXPECT_EQ(view->rows()[3]->levelSlider(), nullptr);

    crossfade->set(12.5);
    settle();
    // 12.5 is above the limit, so the sheet shows 10.0, and the solo below hands the same 10.0 to
    // the board.
    EXPECT_EQ(view->crossfadeLabel()->text(), "10.0s");
    QTest::mouseClick(view->rows()[1]->soloButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(rig.fuzzmoor->activeBoardIndex.get(), std::optional<int>(1));
    EXPECT_EQ(rig.fuzzmoor->boards.get()[1]->outputStageNodes().crossfadeTimeNode->value(), 10.0);
    EXPECT_TRUE(view->rows()[1]->state().soloed);
    EXPECT_EQ(bar.mode(), PlayMode::solo);
    // The second segment is blend. The lamp clicked further down therefore adds its board to the
    // sounding one instead of replacing it.
    view->modePicker()->findChildren<QAbstractButton*>().at(1)->click();
    EXPECT_EQ(view->mode(), PlayMode::blend);
    EXPECT_EQ(bar.mode(), PlayMode::solo) << "never shared";
    EXPECT_EQ(rig.fuzzmoor->activeBoardIndex.get(), std::optional<int>(1)) << "the mode changes no board";
    QTest::mouseClick(view->rows()[0]->lamp(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(rig.fuzzmoor->isBoardAudible(rig.fuzzmoor->boards.get()[0]));
    EXPECT_TRUE(rig.fuzzmoor->isBoardAudible(rig.fuzzmoor->boards.get()[1]));
    // With two boards audible there is no single active one, so the index is empty.
    EXPECT_EQ(rig.fuzzmoor->activeBoardIndex.get(), std::nullopt);
    grab(*view, "renamed");

    // Without an undo history a move and a delete still happen.
    drag(*view, {2}, 0);
    settle();
    EXPECT_EQ(rig.fuzzmoor->boards.get()[0]->label(), "Lead");
    // Row 7 doesn't exist and is passed over, while row 0 still goes: four boards become three.
    view->deleteRows({0, 7});
    settle();
    EXPECT_EQ(rig.fuzzmoor->boards.get().size(), 3u);

    QTest::mouseClick(view->addButton(), Qt::LeftButton);
    EXPECT_EQ(adds, 1);
    QTest::mouseClick(view->rows()[2]->editButton(), Qt::LeftButton);
    // "Edit" writes the row's index to the shared property and closes the sheet.
    EXPECT_EQ(editing->get(), 2);
    EXPECT_FALSE(view->isVisible());
}

TEST_F(BoardsSheetTest, ARigWithoutBoardsShowsTheControlsAndAnEmptyList) {
    // The editing index is 0 here although there is no board 0, and the sheet has to cope with
    // that.
    auto view = sheet(history);
    EXPECT_TRUE(view->rows().empty());
    EXPECT_EQ(view->list()->model()->rowCount({}), 0);
    EXPECT_TRUE(view->allButton()->isVisible());
    grab(*view, "empty");
}

}  // namespace
}  // namespace fuzzmoor::test

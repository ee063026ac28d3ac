// The board area in the application's main window: its place under the
// header strip, the post-board strip's "+" opening the "Add Pedal" sheet and
// a card closing it with the pedal added, a refused routing alerted through
// the window's presenter, Ctrl+digit through the window's key monitor, and a
// post-board pedal's rebuilding selector going through the window's rebuild.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalControls.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/RigLibrary/RigStore.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoorUI/Board/AddPedalSheet.h"
#include "BrellinFuzzmoorUI/Board/BoardArea.h"
#include "BrellinFuzzmoorUI/Board/BoardCommands.h"
#include "BrellinFuzzmoorUI/Board/ChainStrip.h"
#include "BrellinFuzzmoorUI/Board/FuzzmoorScopeView.h"
#include "BrellinFuzzmoorUI/Faces/PedalSelectorKnobView.h"
#include "BrellinFuzzmoorUI/Faces/PedalView.h"
#include "BrellinFuzzmoorUI/MainWindow/HeaderStrip.h"
#include "BrellinFuzzmoorUI/Mapping/ControlMappingLegend.h"
#include "BrellinFuzzmoorUI/Palette/PedalPaletteView.h"
#include "BrellinFuzzmoorUI/Toolbar/EngineConfigView.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinUI/BrellinScopeView.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "tests/BrellinFuzzmoorUI/Faces/FaceGestures.h"
#include "tests/BrellinFuzzmoorUI/MainWindow/WindowedApp.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ui/ImageChecks.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest/QTest>

#include <string>

namespace fuzzmoor::test {
namespace {

using namespace fuzzmoor::ui;

// Makes gestures in the live main window and reads their effect back from the rig, the window
// state, the undo coordinator and the autosaved file. The tests reach the widgets through view()
// and area(), which fetch the current column at each call, since a change of state may replace it.
// A gesture is followed by settle() before its effect is checked. Tests that expect no change, or
// no undo step, take a snapshot first and compare it with what they find afterwards.
class BoardAreaWindowTest : public WindowedAppTest {
protected:
    FuzzmoorBuilderView& view() { return *delegate().mainView(); }
    BoardArea& area() { return *view().contentColumn()->boardArea(); }
    // The main executor goes first because its work may change widgets or post events; Qt then
    // handles those. Checks made before both have run could still see the old column or strips.
    void settle() {
        rig.main.drain();
        processEvents();
    }
    // The widget's rectangle in the coordinates of `in`, so that widgets with different parents
    // can be compared. mapTo needs `in` to be an ancestor of the widget.
    static QRect placed(const QWidget* widget, const QWidget& in) {
        return QRect(widget->mapTo(&in, QPoint(0, 0)), widget->size());
    }
    // The first card with exactly this title, null when there is none. It takes the list to
    // search, so it serves pedal cards and routing cards alike.
    static PaletteCard* card(const std::vector<PaletteCard*>& cards, const std::string& title) {
        for (PaletteCard* card : cards)
            if (card->title() == title) return card;
        return nullptr;
    }
};

TEST_F(BoardAreaWindowTest, UnderTheHeaderStripTheStatusColumnTheLegendAndTheEditorColumnStandInOrder) {
    // One pedal in each chain gives both strips a face, so the order is measured with the chains
    // filled.
    view().boardCommands().appendPrePedal("Compressor");
    view().boardCommands().appendPostPedal("Reverb");
    settle();
    QWidget& window = *view().window();
    const QImage picture = grab(window, "starter-rig-with-chains");
    const QRect header = placed(view().contentColumn()->headerStrip(), window);
    const QRect status = placed(area().statusColumn(), window);
    // QRect's bottom() is the last row inside it: a header from 0 with height 50 ends at 49, and a
    // status column starting at 50 passes while one overlapping it by a row fails.
    EXPECT_GT(status.top(), header.bottom());
    EXPECT_EQ(status.width(), BoardArea::statusWidth);
    EXPECT_EQ(placed(area().statusDivider(), window).x() - status.left(), BoardArea::statusWidth + BoardArea::rowSpacing)
        << "the divider stands 188 + 14 right of the status column's edge";
    const QRect legend = placed(area().mappingLegend(), window);
    const QRect editor = placed(area().editorScroll(), window);
    // With an empty rectangle the comparisons of edges below would say nothing about what is on
    // screen.
    ASSERT_FALSE(editor.isEmpty());
    const QRect flow = placed(area().flowView(), window);
    EXPECT_LT(legend.bottom(), editor.top());
    EXPECT_TRUE(area().editorScroll()->widget()->isAncestorOf(area().flowView()));
    EXPECT_GT(flow.top(), legend.bottom()) << "the flow editor inside the scroll area, below the legend";
    EXPECT_EQ(area().preBoardStrip()->faces().size(), 1u);
    EXPECT_EQ(area().postBoardStrip()->faces().size(), 1u);
    EXPECT_FALSE(isBlank(picture));
}

TEST_F(BoardAreaWindowTest, ThePostBoardPlusOpensTheSheetAndAChorusCardAddsToThePostChainAndClosesIt) {
    // The empty strip offers emptyButton(); once the chain holds a pedal, the second opening below
    // goes through addButton().
    QTest::mouseClick(area().postBoardStrip()->emptyButton(), Qt::LeftButton);
    settle();
    AddPedalSheet* sheet = view().paletteSheet();
    ASSERT_NE(sheet, nullptr);
    // The target chain is kept as a flag in the window state while the sheet is open. Every way of
    // closing it tried here, by a card, "Done" or Escape, must take the flag down again.
    EXPECT_TRUE(view().state().addToPostBoard);
    EXPECT_EQ(sheet->height(), std::lround(AddPedalSheet::heightShare * view().height()));
    QTest::mouseClick(card(sheet->palette()->pedalCards(), "Chorus"), Qt::LeftButton);
    settle();
    EXPECT_EQ(view().paletteSheet(), nullptr) << "the sheet has closed";
    EXPECT_FALSE(view().state().showPaletteSheet || view().state().addToPreBoard || view().state().addToPostBoard);
    ASSERT_EQ(fuzzmoor()->postBoardStates.get().size(), 1u);
    EXPECT_EQ(fuzzmoor()->postBoardStates.get().front().type, "Chorus");
    EXPECT_EQ(delegate().undoCoordinator()->undoActionLabel.get(), std::optional<std::string>("Add Chorus (post-board)"));
    const auto autosave = RigStore::autosaveURL();
    ASSERT_TRUE(autosave.has_value());
    // The quotes belong to the search, so that a longer name containing Chorus does not match. The
    // test makes no save itself: adding the pedal has to reach the file.
    EXPECT_NE(readFileBytes(*autosave).find("\"Chorus\""), std::string::npos);
    ASSERT_EQ(area().postBoardStrip()->faces().size(), 1u);
    EXPECT_EQ(area().postBoardStrip()->caption()->text(), "from board mix");

    // "Done" and Escape clear the target too; the filter stays for the next opening.
    QTest::mouseClick(area().postBoardStrip()->addButton(), Qt::LeftButton);
    settle();
    ASSERT_NE(view().paletteSheet(), nullptr);
    // The filter is set during an opening for the post-board chain and looked for in the next one,
    // for the pre-board chain, so it must outlive both the sheet and the change of target.
    view().changeState([](MainWindowState& s) { s.pedalFilter = PedalCategory::delay; });
    QTest::mouseClick(view().paletteSheet()->doneButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(view().state().showPaletteSheet || view().state().addToPostBoard);
    QTest::mouseClick(area().preBoardStrip()->emptyButton(), Qt::LeftButton);
    settle();
    ASSERT_NE(view().paletteSheet(), nullptr);
    EXPECT_EQ(view().paletteSheet()->filter(), std::optional<PedalCategory>(PedalCategory::delay));
    QTest::keyClick(view().paletteSheet(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(view().paletteSheet(), nullptr);
    EXPECT_FALSE(view().state().showPaletteSheet || view().state().addToPreBoard);
}

TEST_F(BoardAreaWindowTest, MergeToMonoOnAMonoBoardIsRefusedInAnAlertAndChangesNothing) {
    // The whole captured state is compared, so a change anywhere in it shows, not just one on the
    // board.
    const auto before = fuzzmoor()->captureState();
    const std::size_t steps = delegate().undoCoordinator()->undoStack().size();
    QTest::mouseClick(card(area().palette()->routingCards(), "Merge to Mono"), Qt::LeftButton);
    settle();
    ASSERT_FALSE(presenter.alerts().empty());
    EXPECT_EQ(presenter.alerts().back().title, "Couldn’t add routing");
    EXPECT_EQ(presenter.alerts().back().text, "This board is already mono — there’s no stereo signal to merge.");
    EXPECT_EQ(fuzzmoor()->captureState(), before);
    EXPECT_EQ(delegate().undoCoordinator()->undoStack().size(), steps);
}

// The palette strip depends on no rig: a new column takes the old one's, whose cards still add to the rig.
TEST_F(BoardAreaWindowTest, TheColumnsRebuildKeepsThePaletteStripAndItsCardsStillAdd) {
    // A QPointer turns null when its object is deleted. That tells a column built again from one
    // kept, and a palette moved over from one destroyed with its old parent.
    const QPointer<ContentColumn> old = view().contentColumn();
    const QPointer<PedalPaletteView> palette = area().palette();
    ASSERT_FALSE(palette->pedalCards().empty());
    // Flipping the value is enough to have the column built again; which way it flips does not
    // matter.
    view().changeState([](MainWindowState& s) { s.transportTick = !s.transportTick; });
    settle();
    ASSERT_TRUE(old.isNull()) << "the column was built again";
    ASSERT_FALSE(palette.isNull());
    EXPECT_EQ(area().palette(), palette.data());
    // The palette must have become the new scroll area's widget before the old column went, since
    // Qt deletes children with their parent.
    EXPECT_EQ(area().paletteScroll()->widget(), palette.data());
    EXPECT_TRUE(palette->isVisible());

    const std::size_t pedals = fuzzmoor()->boards.get().at(0)->pedals().size();
    QTest::mouseClick(palette->pedalCards().front(), Qt::LeftButton);
    settle();
    EXPECT_EQ(fuzzmoor()->boards.get().at(0)->pedals().size(), pedals + 1);
    grab(view(), "palette-kept");
}

TEST_F(BoardAreaWindowTest, CtrlAndADigitKeySwitchToThatBoardThroughTheKeyMonitor) {
    for (int i = 0; i < 2; ++i) view().addBoard();
    settle();
    const int boards = static_cast<int>(fuzzmoor()->boards.get().size());
    ASSERT_GE(boards, 3);
    // Counted after the boards are added, so that the steps for adding them are not taken for
    // steps of the switches.
    const std::size_t steps = delegate().undoCoordinator()->undoStack().size();
    flowEditor().setFocus();
    press(flowEditor(), Qt::Key_2, "2", Qt::ControlModifier, 11);
    settle();
    // Digits count from one and indexes from zero: Ctrl+2 selects index 1.
    EXPECT_EQ(view().state().selectedBoardIndex->get(), 1);
    EXPECT_EQ(fuzzmoor()->activeBoardIndex.get(), std::optional<int>(1));
    press(flowEditor(), Qt::Key_9, "9", Qt::ControlModifier, 18);
    settle();
    EXPECT_EQ(view().state().selectedBoardIndex->get(), 1) << "no ninth board: nothing";
    // There are no more actions than digits from 1 to 9: three boards give three actions, twelve
    // would give nine.
    EXPECT_EQ(area().switchActions().size(), static_cast<std::size_t>(std::min(boards, 9)));
    EXPECT_EQ(delegate().undoCoordinator()->undoStack().size(), steps);
}

TEST_F(BoardAreaWindowTest, TwoInputsAndFourOutputsFromTheEngineSettingsGiveSixLegendEntriesOverAFreshScope) {
    const QPointer<brellin::ui::BrellinScopeView> before = area().scopeView()->scope();
    ASSERT_FALSE(before.isNull());
    EngineConfigView& config = *view().contentColumn()->headerStrip()->engineConfigView();
    config.chooseInputs(2);
    config.chooseOutputs(4);
    settle();
    settle();
    ASSERT_EQ(fuzzmoor()->engine()->numOutputChannels(), 4);
    FuzzmoorScopeView& scope = *area().scopeView();
    ASSERT_NE(scope.scope(), nullptr);
    // `before` is null if the old scope has been deleted, and would then differ from any live one;
    // the null check above is what gives this comparison its meaning.
    EXPECT_NE(scope.scope(), before.data()) << "a new oscilloscope for the new capture";
    EXPECT_EQ(scope.scope()->capture(), fuzzmoor()->scopeTap.get());
    // Inputs are numbered from 0, the first two outputs are L and R, and later outputs carry their
    // index: two inputs and four outputs make six entries.
    const std::vector<std::string> labels{"In 0", "In 1", "Out L", "Out R", "Out 2", "Out 3"};
    ASSERT_EQ(scope.legend().size(), labels.size());
    const QImage picture = grab(scope, "two-in-four-out");
    for (std::size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(labels[i]);
        EXPECT_EQ(scope.legend()[i].label, labels[i]);
        // Lane colours run on from the inputs into the outputs: with two inputs, Out L is entry 2
        // and its dot has lane colour 2.
        const QPoint dot = scope.legendDotRect(static_cast<int>(i)).center();
        EXPECT_TRUE(pixelNear(picture, dot.x(), dot.y(), brellin::ui::KitColors::lane(static_cast<int>(i))))
            << describe(picture.pixelColor(dot));
    }
}

}  // namespace
}  // namespace fuzzmoor::test

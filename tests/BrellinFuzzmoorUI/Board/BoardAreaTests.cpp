// The board area on a session rig with the board commands over a plain
// window state: its layout (the 188-wide status column, the bar and palette
// beside it, the legend, the editor column in signal order), its cards,
// strips and remove buttons reaching the commands, the flow editor on the
// clamped selection, and the Ctrl+digit board switches.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/RigLibrary/RigStore.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoorUI/Board/BoardArea.h"
#include "BrellinFuzzmoorUI/Board/BoardBarView.h"
#include "BrellinFuzzmoorUI/Board/BoardCommands.h"
#include "BrellinFuzzmoorUI/Board/BoardFlowView.h"
#include "BrellinFuzzmoorUI/Board/ChainStrip.h"
#include "BrellinFuzzmoorUI/Board/FlowEdits.h"
#include "BrellinFuzzmoorUI/Board/FuzzmoorScopeView.h"
#include "BrellinFuzzmoorUI/Faces/PedalView.h"
#include "BrellinFuzzmoorUI/Mapping/ControlMappingLegend.h"
#include "BrellinFuzzmoorUI/Palette/PedalPaletteView.h"
#include "BrellinUI/BrellinStatusView.h"
#include "tests/BrellinFuzzmoorUI/Board/BoardAreaRig.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"
#include "tests/support/ui/ImageChecks.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFrame>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest/QTest>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace fuzzmoor::ui;

// The fixture adds ways to fill the rig with boards and to find cards and positions in the shown
// area. The tests drive the area by clicks, by the kept digit actions or by changing the rig and
// `state`, then read the result from the rig, the undo history or the widgets. Where a widget has
// to catch up with a change, settle() comes between the two.
class BoardAreaTest : public BoardAreaRigTest {
protected:
    void addBoards(int count) {
        // Each append builds its board again, with its output stage.
        for (int i = 0; i < count; ++i)
            rig.fuzzmoor->appendPedal(PedalType(IdentityTestPedal::typeName), rig.fuzzmoor->addBoard());
    }
    // Gives the first card with this title, or null if there is none. The tests click the result
    // straight away, so the title must be one the palette shows.
    static PaletteCard* card(const std::vector<PaletteCard*>& cards, const std::string& title) {
        for (PaletteCard* card : cards)
            if (card->title() == title) return card;
        return nullptr;
    }
    // Puts a nested widget's rectangle into the coordinates of `in`, which must be one of its
    // ancestors. A widget at (10, 0) in a column that stands at (200, 40) gives (210, 40), so
    // widgets with different parents can be compared.
    static QRect placed(const QWidget* widget, const QWidget& in) {
        return QRect(widget->mapTo(&in, QPoint(0, 0)), widget->size());
    }
};

TEST_F(BoardAreaTest, TheStatusColumnStandsBesideTheBarAndTheEditorColumnHoldsTheChainsAroundTheFlowEditor) {
    addBoards(2);
    rig.fuzzmoor->appendPrePedal(PedalType(IdentityTestPedal::typeName));
    rig.fuzzmoor->appendPostPedal(PedalType(KnobGainTestPedal::typeName));
    const auto shown = area();
    // The layout has to be settled before positions are measured.
    settle();
    const QImage picture = grab(*shown, "two-boards-and-chains");

    EXPECT_EQ(shown->statusColumn()->width(), BoardArea::statusWidth);
    EXPECT_EQ(placed(shown->statusDivider(), *shown).x(), BoardArea::statusWidth + BoardArea::rowSpacing);
    const QRect scope = placed(shown->scopeView(), *shown);
    const QRect status = placed(shown->statusView(), *shown);
    EXPECT_EQ(scope.width(), BoardArea::statusWidth);
    // QRect::bottom() is the last row inside the rectangle, so stacked widgets pass even without a
    // gap: 100 rows from 0 end at 99, and the next may start at 100.
    EXPECT_LT(scope.bottom(), status.top()) << "the scope over the engine's load";
    const QRect bar = placed(shown->boardBar(), *shown);
    const QRect palette = placed(shown->paletteScroll(), *shown);
    EXPECT_GT(bar.left(), placed(shown->statusDivider(), *shown).x());
    EXPECT_LT(bar.bottom(), palette.top());
    const QRect legend = placed(shown->mappingLegend(), *shown);
    const QRect editor = placed(shown->editorScroll(), *shown);
    // The legend has to clear the lower of the two columns above it, whichever that is.
    EXPECT_LT(std::max(status.bottom(), palette.bottom()), legend.top());
    EXPECT_LT(legend.bottom(), editor.top());
    const int pre = placed(shown->preBoardStrip(), *shown).top();
    const QRect flow = placed(shown->flowView(), *shown);
    const int post = placed(shown->postBoardStrip(), *shown).top();
    EXPECT_LT(pre, flow.top());
    EXPECT_LT(flow.top(), post);
    // The contents of a scroll area may reach past its visible part, so the check takes the flow
    // editor's top left corner and not its whole rectangle.
    EXPECT_TRUE(editor.contains(flow.topLeft())) << "the flow editor lies inside the editor's scroll area";
    EXPECT_EQ(shown->preBoardStrip()->faces().size(), 1u);
    EXPECT_EQ(shown->postBoardStrip()->faces().size(), 1u);
    EXPECT_FALSE(isBlank(picture));
}

TEST_F(BoardAreaTest, CardsStripsAndRemoveButtonsGoThroughTheCommandsOnTheEditedBoard) {
    addBoards(2);
    // Selected before the area is made, so the area must take up the second board from the start
    // and not after a change.
    state.selectedBoardIndex->set(1);
    const auto shown = area();
    EXPECT_EQ(shown->flowView()->flowTarget().boardIndex, 1);

    // The click reaches the rig at once: the new pedal is checked without settling first.
    QTest::mouseClick(card(shown->palette()->pedalCards(), "Chorus"), Qt::LeftButton);
    EXPECT_EQ(rig.fuzzmoor->boards.get().at(1)->pedals().back()->displayName(), "Chorus");
    EXPECT_EQ(history->undoActionLabel.get(), std::optional<std::string>("Add Chorus"));
    EXPECT_EQ(state.selectedBoardIndex->get(), 1);

    // The edited board is now stereo: a stereo split is refused and says why.
    QTest::mouseClick(card(shown->palette()->routingCards(), "Stereo Split"), Qt::LeftButton);
    // An assertion, because the title is read from the error next.
    ASSERT_TRUE(state.actionError.has_value());
    EXPECT_EQ(state.actionError->title, "Couldn’t add routing");

    QTest::mouseClick(shown->postBoardStrip()->emptyButton(), Qt::LeftButton);
    EXPECT_TRUE(state.showPaletteSheet);
    EXPECT_TRUE(state.addToPostBoard);
    // The strip's button has just set `addToPostBoard`, and that sends this pedal to the
    // post-board chain and not to the edited board.
    commands->addPedalFromSheet(IdentityTestPedal::typeName);
    settle();
    // An assertion, since the first remove button is clicked next and an empty strip would have
    // none.
    ASSERT_EQ(shown->postBoardStrip()->faces().size(), 1u);
    QTest::mouseClick(shown->postBoardStrip()->removeButtons().front(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(rig.fuzzmoor->postBoardStates.get().empty());
    EXPECT_EQ(history->undoActionLabel.get(), std::optional<std::string>("Remove post-board pedal"));
    EXPECT_TRUE(shown->postBoardStrip()->isEmptyForm());

    // With two boards, 5 is past the end, and the flow editor falls back to index 1.
    state.selectedBoardIndex->set(5);
    settle();
    EXPECT_EQ(shown->flowView()->flowTarget().boardIndex, 1) << "past the end: the last board";
    QTest::mouseClick(shown->boardBar()->clearButton(), Qt::LeftButton);
    // Clearing is handed to the area's owner, so here it is seen as one call of the callback.
    EXPECT_EQ(clears, 1);
}

TEST_F(BoardAreaTest, CtrlDigitsSwitchToTheFirstNineBoardsAndFollowTheBoardCount) {
    // More boards than digits, so the limit of nine shows: boards 10 to 12 get neither an action
    // nor a digit.
    addBoards(12);
    const auto shown = area();
    ASSERT_EQ(shown->switchActions().size(), 9u);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(shown->switchActions()[std::size_t(i)]->text().toStdString(), "Switch to Board " + std::to_string(i + 1));
    EXPECT_EQ(digits.size(), 9u);
    // Digit 3 is index 2. The switch has to move both the edited board and the one the rig plays,
    // and it leaves no undo step.
    digits.at(3)();
    EXPECT_EQ(state.selectedBoardIndex->get(), 2);
    EXPECT_EQ(rig.fuzzmoor->activeBoardIndex.get(), std::optional<int>(2));
    EXPECT_EQ(history->undoStack().size(), 0u);

    // Taking ten of the twelve boards from the end leaves two. The area must then withdraw digits
    // 3 to 9, which the fixture sees as empty actions that erase their entries.
    for (int i = 0; i < 10; ++i) rig.fuzzmoor->removeBoard(rig.fuzzmoor->boards.get().back());
    settle();
    EXPECT_EQ(shown->switchActions().size(), 2u);
    EXPECT_EQ(digits.size(), 2u) << "a digit beyond the boards does nothing";
    EXPECT_FALSE(digits.contains(3));
    // A digit that is kept must still work after the others are withdrawn.
    digits.at(2)();
    EXPECT_EQ(state.selectedBoardIndex->get(), 1);
}

}  // namespace
}  // namespace fuzzmoor::test

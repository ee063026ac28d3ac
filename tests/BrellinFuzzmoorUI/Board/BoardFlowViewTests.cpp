// The flow editor drawn offscreen on a real coordinator: what the row shows,
// drops delivered as drag events (accepted only when their edit succeeded,
// moves only from this editor's own cards), and the rebuild after an edit.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalLane.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoorUI/Board/BoardFlowView.h"
#include "BrellinFuzzmoorUI/Board/FlowEdits.h"
#include "BrellinFuzzmoorUI/Faces/PedalView.h"
#include "BrellinUI/Foundation/SegmentedControl.h"
#include "tests/BrellinFuzzmoor/Support/BoardLetters.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <QAbstractButton>
#include <QDragEnterEvent>
#include <QtTest/QTest>
#include <QLabel>
#include <QLayout>
#include <QMimeData>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fuzzmoor::ui {
namespace {

using test::Layout;
using Board = std::shared_ptr<PedalBoard>;

// Drives a board's flow editor through drag and mouse events and checks what it shows against the
// session and the undo history. editor() builds a board from letters, then a view on the same
// session and undo coordinator. A test sends events to a drop zone or a button, and the edit
// changes the session's board at once, so layout() and labels() can be read straight away. The
// view's faces and zones follow later, so settle() has to run before they are looked at. Widgets
// found before an edit may be gone after it, so the tests ask the view for them again.
class BoardFlowViewTest : public test::UiTest {
protected:
    // Builds the one board first, so the view finds it when constructed. boardIndex may lie past
    // the end on purpose, which gives the missing-board form; sizesToContent false gives the form
    // that also scrolls vertically.
    std::unique_ptr<BoardFlowView> editor(const Layout& layout, int boardIndex = 0, bool sizesToContent = true) {
        test::buildBoard(rig, letters, layout);
        ViewContext context;
        context.undo = history;
        return std::make_unique<BoardFlowView>(rig.fuzzmoor, boardIndex, sizesToContent, context);
    }
    // Reads the first board, whatever index the view shows, so a test that edits another board has
    // to look at that board itself.
    Layout layout() { return letters.layout(*rig.fuzzmoor->boards.get().front()); }
    // The labels in the order of the undo stack, newest last: back() is the latest edit, and an
    // empty list means that nothing was recorded.
    std::vector<std::string> labels() const {
        std::vector<std::string> out;
        for (const UndoEntry& entry : history->undoStack()) out.push_back(entry.label());
        return out;
    }
    /// Delivers enter, move and drop of `data` on the target `identity`; true when the drop was accepted.
    bool drop(BoardFlowView& view, const std::string& identity, QMimeData& data) {
        FlowDropZone* zone = view.dropZone(identity);
        EXPECT_NE(zone, nullptr) << identity;
        // EXPECT_NE carries on after a failure, and ASSERT_NE can't be used in a function that
        // returns a value, so this return keeps the null zone from being used.
        if (!zone) return false;
        // The events go straight to the zone, so the point is in the zone's own coordinates.
        const QPoint at = zone->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        // sendEvent() delivers before it returns, so the highlight can be read on the next line
        // without settle().
        QApplication::sendEvent(zone, &enter);
        EXPECT_EQ(view.dropTarget(), identity);
        QDropEvent dropped(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        // Starts as not accepted, so the result is true only when handling the drop accepted it.
        dropped.setAccepted(false);
        QApplication::sendEvent(zone, &dropped);
        EXPECT_EQ(view.dropTarget(), std::nullopt) << "a drop clears the highlight";
        return dropped.isAccepted();
    }
    // Carries plain text and nothing else. That is enough for an "add:" drop, but a move sent this
    // way lacks the mark that a card's own mimeData() has, and is refused.
    bool dropText(BoardFlowView& view, const std::string& identity, const std::string& text) {
        QMimeData data;
        data.setText(QString::fromStdString(text));
        return drop(view, identity, data);
    }
    /// The split pickers (the stereo route cards are segmented controls of four).
    static std::vector<brellin::ui::SegmentedControl*> splitPickers(BoardFlowView& view) {
        std::vector<brellin::ui::SegmentedControl*> out;
        // The search goes through the whole widget tree as it is now. After a rebuild the list has
        // to be fetched again, since its pointers may belong to the replaced row.
        for (auto* control : view.findChildren<brellin::ui::SegmentedControl*>())
            if (control->count() == 2) out.push_back(control);
        return out;
    }
    /// What the coordinator's change of the boards delivers on the main thread.
    void settle() {
        // The drain comes first: what it runs may post Qt events, which the second call then
        // delivers. In the other order those would stay queued.
        rig.main().drain();
        processEvents();
    }

    test::SessionRig rig;
    // Used both to build the board and to read it back, so it has to be the same object. A pedal
    // added later by a drop has no letter and reads as "new".
    test::Letters letters;
    // Has to stay below rig: members are initialised in the order of declaration, and this one
    // needs rig.fuzzmoor.
    std::shared_ptr<UndoCoordinator> history = std::make_shared<UndoCoordinator>(rig.fuzzmoor);
    test::LogCapture log;
};

TEST_F(BoardFlowViewTest, OwnCardsReorderInOneStepAndASelfDropRecordsNothing) {
    auto view = editor({"P0", "P1", "P2", "P3"});
    show(*view, {1400, 400});
    ASSERT_EQ(view->faces().size(), 4u);
    grab(*view, "four");

    // The data a drag begun on this card would carry, its mark included. mimeData() hands over
    // ownership, hence the unique_ptr.
    std::unique_ptr<QMimeData> own(view->dropZone("movemain:1")->mimeData());
    EXPECT_TRUE(drop(*view, "movemain:1", *own));
    // The drop was accepted, yet a card put on itself changes nothing, so no undo step may appear.
    EXPECT_EQ(labels(), std::vector<std::string>{});

    std::unique_ptr<QMimeData> first(view->dropZone("movemain:0")->mimeData());
    // The moved card takes the index of its target: P0 dropped on index 2 leaves P1 and P2 before
    // it and P3 after it.
    EXPECT_TRUE(drop(*view, "movemain:2", *first));
    EXPECT_EQ(layout(), (Layout{"P1", "P2", "P0", "P3"}));
    EXPECT_EQ(labels(), std::vector<std::string>{"Move Pedal"});
    settle();
    EXPECT_EQ(view->faces().size(), 4u);
    // One undo is enough because the move was recorded as a single step.
    history->undo();
    EXPECT_EQ(layout(), (Layout{"P0", "P1", "P2", "P3"}));
}

TEST_F(BoardFlowViewTest, RefusedDropsAreIgnoredAndMovesFromElsewhereAreRefusedSilently) {
    auto view = editor({"P0", "P1", "P2", "P3"});
    show(*view, {1400, 400});
    // Keeps the pointer to the board itself. The comparison at the end therefore also fails if the
    // board was replaced by another with an equal layout.
    const Board before = rig.fuzzmoor->boards.get().front();

    std::unique_ptr<QMimeData> stale(view->dropZone("movemain:0")->mimeData());
    // setText() replaces the text and leaves the other formats, so the mark stays. The four cards
    // have indexes 0 to 3, so 7 names none of them, and the edit itself has to fail.
    stale->setText("movemain:7");
    EXPECT_FALSE(drop(*view, "movemain:1", *stale));
    EXPECT_FALSE(dropText(*view, "movemain:1", "add:No Such Kind"));
    // One line for each failed edit, in the order of the drops. ASSERT, because the next lines
    // index into the list.
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_TRUE(log.lines()[0].starts_with("[BoardFlowView] movePedal(main) failed: "));
    EXPECT_TRUE(log.lines()[1].starts_with("[BoardFlowView] insertPedal failed: "));
    // Emptied here so that the later check covers just the refusals that must not log.
    log.clear();
    // Marked as this editor's own, but its text is a branch move while the target takes main row
    // moves, so it is refused before an edit is tried. The temporary unique_ptr lives until the
    // whole expression ends and so outlasts the drop.
    EXPECT_FALSE(drop(*view, "movemain:1", *std::unique_ptr<QMimeData>([&] {
        auto* own = view->dropZone("movemain:0")->mimeData();
        own->setText("movebranch::L:1");
        return own;
    }())));
    // A move text without this editor's mark: another window's or another program's.
    EXPECT_FALSE(dropText(*view, "movemain:3", "movemain:1"));
    EXPECT_FALSE(dropText(*view, "movemain:3", ""));
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(rig.fuzzmoor->boards.get().front(), before);
    EXPECT_TRUE(labels().empty());
}

TEST_F(BoardFlowViewTest, SplittingAWidenerGivesEmptyLanesThatTakeDrops) {
    auto view = editor({"W", "A"});
    show(*view, {1600, 600});
    auto pickers = splitPickers(*view);
    ASSERT_EQ(pickers.size(), 1u) << "only under the widener";
    // Segment 0 stands for the merged state and segment 1 for the split one.
    EXPECT_EQ(pickers.front()->selectedIndex(), 0);
    const auto segments = pickers.front()->findChildren<QAbstractButton*>();
    ASSERT_EQ(segments.size(), 2);
    QTest::mouseClick(segments[1], Qt::LeftButton);
    settle();
    // The bar parts the two lanes, L before it and R after it; both are empty here. The section
    // comes at index 1, behind W at 0, which is the 1 in "lane:1:L".
    EXPECT_EQ(layout(), (Layout{"W", "unzip(|)", "A"}));
    ASSERT_NE(view->dropZone("lane:1:L"), nullptr);
    ASSERT_NE(view->dropZone("lane:1:R"), nullptr);
    grab(*view, "split");

    EXPECT_TRUE(dropText(*view, "lane:1:R", std::string("add:") + test::IdentityTestPedal::typeName));
    settle();
    EXPECT_EQ(layout(), (Layout{"W", "unzip(|new)", "A"}));
    ASSERT_EQ(splitPickers(*view).size(), 1u) << "never under lane pedals";
    // The picker is fetched anew after the rebuild and has to show the split that the board now
    // has.
    EXPECT_EQ(splitPickers(*view).front()->selectedIndex(), 1);
    EXPECT_EQ(labels(), (std::vector<std::string>{"Split L/R", std::string("Add ") + test::IdentityTestPedal::typeName}));
    grab(*view, "lane");

    QTest::mouseClick(splitPickers(*view).front()->findChildren<QAbstractButton*>()[0], Qt::LeftButton);
    settle();
    // Merging takes the section away together with the pedal that was dropped into its R lane.
    EXPECT_EQ(layout(), (Layout{"W", "A"}));
    EXPECT_EQ(labels().back(), "Merge L/R");
}

TEST_F(BoardFlowViewTest, AMissingBoardShowsOnlyItsLineAndAnEmptyBoardNoTargets) {
    // The rig holds a single empty board, so index 3 is out of range.
    auto missing = editor({}, 3);
    show(*missing, {600, 200});
    EXPECT_TRUE(missing->missingLabel()->isVisible());
    EXPECT_EQ(missing->missingLabel()->text(), "No board at index 3.");
    EXPECT_EQ(missing->row(), nullptr);

    BoardFlowView empty(rig.fuzzmoor, 0, true, {});
    show(empty, {600, 200});
    ASSERT_NE(empty.row(), nullptr);
    EXPECT_TRUE(empty.dropZones().empty());
    // It was shown at a height of 200, yet with sizesToContent true the row's own hint decides the
    // height.
    EXPECT_EQ(empty.height(), empty.row()->sizeHint().height());
    grab(empty, "empty");
}

TEST_F(BoardFlowViewTest, FollowsItsBoardIndexDrawsTheOutputByWidthAndHandsItsContextToEveryFace) {
    // Starts on an index that no board has, and keeps it while the list grows to three, whose last
    // index is 2.
    auto view = editor({"A", "W"}, 3);
    const auto second = rig.fuzzmoor->addBoard();
    rig.fuzzmoor->finalizeBoard(second);
    const auto third = rig.fuzzmoor->addBoard();
    rig.fuzzmoor->finalizeBoard(third);
    rig.fuzzmoor->appendPedal(PedalType(test::IdentityTestPedal::typeName), third);
    settle();
    show(*view, {1000, 400});
    ASSERT_EQ(rig.fuzzmoor->boards.get().size(), 3u);
    EXPECT_EQ(view->missingLabel()->text(), "No board at index 3.");
    EXPECT_EQ(view->row(), nullptr);

    // The OUT label, and how many bars the connector in front of it draws across its middle.
    const auto output = [&] {
        // Relies on the order in the row's layout: the label is the last item and its connector
        // the one before it.
        QLayout* row = view->row()->layout();
        auto* label = qobject_cast<QLabel*>(row->itemAt(row->count() - 1)->widget());
        QWidget* connector = row->itemAt(row->count() - 2)->widget();
        const QImage picture = connector->grab().toImage();
        int bars = 0;
        bool inBar = false;
        for (int y = 0; y < picture.height(); ++y) {
            const bool accent = test::pixelNear(picture, picture.width() / 2, y, QColor::fromRgbF(0.92f, 0.32f, 0.70f), 60);
            // Counts a bar where accent pixels begin, not each pixel: going down, the sequence
            // off, on, on, off, on gives 2.
            bars += accent && !inBar;
            inBar = accent;
        }
        // A last item that isn't a label gives an empty text, so the comparison fails instead of a
        // null pointer being used.
        return std::pair<QString, int>(label ? label->text() : QString(), bars);
    };
    view->setBoardIndex(0);
    processEvents();
    // The widener makes the board two channels wide, which is why two bars and the double arrow
    // are expected; the width 1 board below gets one bar and a plain "OUT".
    ASSERT_EQ(rig.fuzzmoor->boards.get()[0]->width(), 2);
    EXPECT_FALSE(view->missingLabel()->isVisible());
    EXPECT_EQ(view->faces().size(), 2u);
    EXPECT_EQ(output(), (std::pair<QString, int>(QString::fromUtf8("OUT \u21D2"), 2)));
    grab(*view, "stereo-out");

    view->setBoardIndex(2);
    processEvents();
    ASSERT_EQ(view->faces().size(), 1u);
    EXPECT_EQ(view->faces().front()->pedal(), rig.fuzzmoor->boards.get()[2]->pedals().front());
    EXPECT_EQ(output(), (std::pair<QString, int>("OUT", 1)));

    ViewContext dimmed;
    // setContext() gets a whole new context, so the history has to be put in again or the drop
    // below would not be recorded.
    dimmed.undo = history;
    // Serves as a mark that can be read back from a face, to tell whether the new context reached
    // it.
    dimmed.tempoEnabled = false;
    view->setContext(dimmed);
    EXPECT_FALSE(view->faces().front()->context().tempoEnabled);
    // The target is named by its place in the row alone, so the board that receives the pedal
    // follows from the index shown, here 2.
    ASSERT_TRUE(dropText(*view, "movemain:0", std::string("add:") + test::IdentityTestPedal::typeName));
    settle();
    ASSERT_EQ(view->faces().size(), 2u);
    for (const PedalView* face : view->faces()) EXPECT_FALSE(face->context().tempoEnabled) << "the rebuilt row's faces too";
    EXPECT_EQ(labels().back(), std::string("Add ") + test::IdentityTestPedal::typeName) << "edits go to the board shown";
    EXPECT_EQ(rig.fuzzmoor->boards.get()[2]->pedals().size(), 2u);
}

// Qt itself sends a leave to the target it last entered, so the order of
// reports between neighbours is the hover rule's own test; here the drawing.
TEST_F(BoardFlowViewTest, TheHighlightFollowsTheDragAndIsDrawnInTheAccent) {
    auto view = editor({"P0", "P1"});
    show(*view, {1000, 400});
    QMimeData data;
    data.setText("add:Fuzz");
    const auto enter = [&](const std::string& identity) {
        FlowDropZone* zone = view->dropZone(identity);
        QDragEnterEvent event(zone->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(zone, &event);
    };
    // No leave is sent between the two enters, so the second one by itself has to move the
    // highlight.
    enter("movemain:0");
    EXPECT_EQ(view->dropTarget(), "movemain:0");
    enter("movemain:1");
    EXPECT_EQ(view->dropTarget(), "movemain:1");
    const QImage picture = grab(*view, "hover");
    // geometry() is relative to the zone's parent while the picture has the view's coordinates, so
    // the rectangle is shifted before pixels are counted.
    const QRect second = view->dropZone("movemain:1")->geometry().translated(
        view->dropZone("movemain:1")->parentWidget()->mapTo(view.get(), QPoint(0, 0)));
    EXPECT_GT(test::countPixels(picture, second, test::near(QColor::fromRgbF(0.92f, 0.32f, 0.70f), 40)), 100)
        << "the highlight is drawn in the accent colour";
}

TEST_F(BoardFlowViewTest, TrashButtonsRemoveAPedalAndASectionWithItsLanes) {
    auto view = editor({"A", "parallel(B|C)", "D"});
    show(*view, {1800, 600});
    const auto trashes = [&] { return view->findChildren<QToolButton*>(); };
    // Faces A, B, C, D and the section's header: five.
    ASSERT_EQ(trashes().size(), 5);
    QToolButton* sectionTrash = nullptr;
    // The trash button of a face sits directly in a drop zone; the section's has another parent,
    // and that alone tells them apart.
    for (QToolButton* button : trashes())
        if (!qobject_cast<FlowDropZone*>(button->parentWidget())) sectionTrash = button;
    ASSERT_NE(sectionTrash, nullptr);
    QTest::mouseClick(sectionTrash, Qt::LeftButton);
    settle();
    // B and C go with their section, in one undo step.
    EXPECT_EQ(layout(), (Layout{"A", "D"}));
    EXPECT_EQ(labels(), std::vector<std::string>{"Remove Section"});
    QToolButton* first = view->dropZone("movemain:0")->findChild<QToolButton*>();
    ASSERT_NE(first, nullptr);
    QTest::mouseClick(first, Qt::LeftButton);
    settle();
    EXPECT_EQ(layout(), Layout{"D"});
    EXPECT_EQ(labels().back(), "Remove Pedal");
}

// A face is kept only while it shows the very pedal object on the board: an
// edit elsewhere keeps every face, an edit of this board (which builds its
// pedals again from their records) replaces every one.
TEST_F(BoardFlowViewTest, AFaceIsKeptExactlyWhileItsPedalObjectStaysOnTheBoard) {
    auto view = editor({"A", "B"});
    show(*view, {1000, 400});
    const auto faces = [&] {
        // A QPointer turns null when its widget is destroyed. With plain pointers the check at the
        // end could not tell a deleted face from a live one.
        std::vector<QPointer<PedalView>> out;
        for (PedalView* face : view->faces()) out.emplace_back(face);
        return out;
    };
    // Every face shows its board's pedal in order, inside that card's drop target, drawn.
    const auto showsTheBoard = [&] {
        const auto pedals = rig.fuzzmoor->boards.get().front()->pedals();
        // An ASSERT in here leaves just this lambda; the test itself goes on.
        ASSERT_EQ(view->faces().size(), pedals.size());
        for (std::size_t i = 0; i < pedals.size(); ++i) {
            const PedalView* face = view->faces()[i];
            EXPECT_EQ(face->pedal(), pedals[i]) << i;
            EXPECT_EQ(face->parentWidget(), view->dropZone("movemain:" + std::to_string(i))) << i;
            EXPECT_TRUE(face->isVisible()) << i;
            const auto* trash = face->parentWidget()->findChild<QToolButton*>();
            ASSERT_NE(trash, nullptr);
            // The button's corner lies 6 pixels left of and 6 below the face's: for a face corner
            // at (199, 0) it is (193, 6).
            EXPECT_EQ(trash->geometry().topRight(), face->geometry().topRight() + QPoint(-6, 6)) << "over the corner " << i;
        }
    };
    const auto before = faces();

    const auto other = rig.fuzzmoor->addBoard();
    rig.fuzzmoor->finalizeBoard(other);
    rig.fuzzmoor->appendPedal(PedalType(test::IdentityTestPedal::typeName), other);
    settle();
    // The list of boards did change, so the view had reason to update; it still has to keep the
    // widgets of an unchanged board.
    EXPECT_EQ(faces(), before) << "the same face widgets";
    showsTheBoard();

    rig.fuzzmoor->appendPedal(PedalType(test::IdentityTestPedal::typeName), rig.fuzzmoor->boards.get().front());
    settle();
    showsTheBoard();
    for (const QPointer<PedalView>& old : before) EXPECT_TRUE(old.isNull()) << "a replaced pedal's face is gone";
    grab(*view, "after-append");
}

TEST_F(BoardFlowViewTest, AShortRowIsCentredWithoutABarAndTheScrollPositionSurvivesARebuild) {
    std::vector<std::string> many;
    for (int i = 0; i < 12; ++i) many.push_back("P" + std::to_string(i));
    auto view = editor(many, 0, false);
    show(*view, {900, 800});
    EXPECT_FALSE(view->scrollArea()->verticalScrollBar()->isVisible());
    // Row and viewport are both mapped to the view's coordinates, so that their centres can be
    // compared.
    const QRect row(view->row()->mapTo(view.get(), QPoint(0, 0)), view->row()->size());
    const QWidget* viewport = view->scrollArea()->viewport();
    const QRect offered(viewport->mapTo(view.get(), QPoint(0, 0)), viewport->size());
    EXPECT_NEAR(row.center().y(), offered.center().y(), 2) << "centred in the offered height";
    QScrollBar* across = view->scrollArea()->horizontalScrollBar();
    // Without this much room setValue(300) would be clamped, and the last comparison would fail
    // for a reason that has nothing to do with the rebuild.
    ASSERT_GT(across->maximum(), 300);
    across->setValue(300);
    ASSERT_TRUE(dropText(*view, "movemain:5", std::string("add:") + test::IdentityTestPedal::typeName));
    settle();
    // The twelve pedals and the dropped one.
    EXPECT_EQ(view->faces().size(), 13u);
    EXPECT_EQ(view->scrollArea()->horizontalScrollBar()->value(), 300);

    // Offered less than the row: it scrolls vertically too.
    view->resize(900, 120);
    processEvents();
    EXPECT_TRUE(view->scrollArea()->verticalScrollBar()->isVisible());
}

}  // namespace
}  // namespace fuzzmoor::ui

// The flow editor on a playing rig: drags from the palette and from the row
// delivered as drag events, each edit heard on the engine's output (every
// block rendered under the allocation guard), undone in one step, and a
// large board rebuilt under a running engine without losing a node.
#include "BrellinFuzzmoor/Board/BranchChain.h"
#include "BrellinFuzzmoor/Board/BoardOutputMaster.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Board/StereoSplitSection.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalLane.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoorUI/Board/BoardFlowView.h"
#include "BrellinFuzzmoorUI/Faces/PedalView.h"
#include "BrellinFuzzmoorUI/Palette/PedalPaletteView.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/NodeTreeMirror.h"
#include "BrellinUI/Foundation/SegmentedControl.h"
#include "tests/BrellinFuzzmoor/Support/BoardLetters.h"
#include "tests/BrellinFuzzmoor/Support/NodeOrder.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"
#include "tests/support/ui/UiTest.h"

#include <QAbstractButton>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace fuzzmoor::ui {
namespace {

using test::SessionRig;
using Names = std::vector<std::string>;

// A softly picked note: loud enough for the drives to shape, quiet enough
// that a third gain stage is heard as more level, not only as more clipping.
constexpr double amplitude = 0.01;
// The phase comes from the absolute frame number, so the tone runs on without a jump from block to
// block.
double sine220(std::int64_t n) {
    return amplitude * std::sin(2.0 * std::numbers::pi * 220.0 * static_cast<double>(n) / SessionRig::sampleRate);
}

// 220 Hz repeats every 2400 / 11 frames: a window of whole periods measures
// the same whatever phase the tone had when the window began.
constexpr std::size_t window = 4 * 2400;
// Half a second from the edit, then the window.
constexpr int settleBlocks = 47;
// Rounds up so the rendered blocks hold at least a full window. With blocks of 512 frames, for
// example, (9600 + 511) / 512 gives 19 blocks, or 9728 frames.
constexpr int windowBlocks = static_cast<int>((window + SessionRig::blockSize - 1) / SessionRig::blockSize);

// Measures the last window of frames and ignores what came before. The recording must be at least
// that long, or the unsigned subtraction wraps round. Ten times the log of the mean square is the
// RMS level in dB: the bare tone at amplitude 0.01 has a mean square of 0.00005, about -43 dB.
double rmsDb(const std::vector<float>& heard) {
    double sum = 0;
    for (std::size_t n = heard.size() - window; n < heard.size(); ++n) sum += double(heard[n]) * heard[n];
    return 10.0 * std::log10(sum / double(window));
}

/// The steady level of output 0 half a second on, the tone playing throughout, every block guarded.
double steadyLevel(SessionRig& rig) {
    rig.setInput(sine220);
    // The settle blocks come first, so the tail that rmsDb measures lies clear of the edit's
    // transition.
    return rmsDb(rig.renderGuarded(settleBlocks + windowBlocks).front());
}

// Lists the main chain in order; pedals inside lanes are not part of it.
Names kinds(const PedalBoard& board) {
    Names out;
    for (const auto& pedal : board.pedals()) out.push_back(pedal->displayName());
    return out;
}

/// A playing rig of one board of real kinds, main chain only.
void buildChain(SessionRig& rig, const Names& chain) {
    auto board = rig.fuzzmoor->addBoard();
    rig.fuzzmoor->finalizeBoard(board);
    // The board returned by one append is the one handed to the next, so the loop has to carry it
    // forward.
    for (const std::string& kind : chain) board = rig.fuzzmoor->appendPedal(PedalType(kind), board);
}

class FlowEditorEndToEndTest : public test::UiTest {
protected:
    std::unique_ptr<BoardFlowView> editor() {
        ViewContext context;
        // The view records into the fixture's history, which lets the tests read its labels and
        // undo what a drop did.
        context.undo = history;
        return std::make_unique<BoardFlowView>(rig.fuzzmoor, 0, true, context);
    }
    // Looks the board up afresh on each call, so a check made after an edit or an undo sees the
    // current one.
    std::shared_ptr<PedalBoard> board() const { return rig.fuzzmoor->boards.get().front(); }
    /// Delivers enter, move and drop of `data` on the target `identity`; true when the drop was accepted.
    static bool drop(BoardFlowView& view, const std::string& identity, const QMimeData& data) {
        FlowDropZone* zone = view.dropZone(identity);
        EXPECT_NE(zone, nullptr) << identity;
        // A fatal assertion cannot be used in a function that returns a value, so a missing zone
        // is recorded as a failure above and the function leaves before using the null pointer.
        if (!zone) return false;
        const QPoint at = zone->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(zone, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(zone, &move);
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
        // Starts the drop as not accepted, so a true result can come only from its delivery to the
        // zone.
        dropped.setAccepted(false);
        QApplication::sendEvent(zone, &dropped);
        return dropped.isAccepted();
    }
    static bool dropText(BoardFlowView& view, const std::string& identity, const std::string& text) {
        // The data may live on the stack because sendEvent delivers synchronously and is done with
        // it before this function returns.
        QMimeData data;
        data.setText(QString::fromStdString(text));
        return drop(view, identity, data);
    }
    // Call this after an edit and before looking at the board or the view. The main queue is
    // drained first, so Qt events posted by that work are handled in the same call.
    void settle() {
        rig.main().drain();
        processEvents();
    }

    // Must stay declared before the history, which is built from this rig's session and is
    // destroyed ahead of it.
    SessionRig rig{{}, InputSource::liveInput(0)};
    std::shared_ptr<UndoCoordinator> history = std::make_shared<UndoCoordinator>(rig.fuzzmoor);
};

TEST_F(FlowEditorEndToEndTest, APaletteCardDroppedOnTheChainIsHeardInPlaceAndUndoneInOneStep) {
    double reference = 0;
    {
        // A second rig with the finished chain built directly gives the level that the edited
        // chain has to match. Its scope ends before the fixture's rig starts.
        SessionRig built({}, InputSource::liveInput(0));
        buildChain(built, {"Overdrive", "Fuzz", "Distortion"});
        built.start();
        reference = steadyLevel(built);
    }
    buildChain(rig, {"Overdrive", "Distortion"});
    rig.start();
    // Measured before the drop because it serves twice: the edit must move the level by more than
    // 1 dB, and the undo must bring it back within 0.05 dB.
    const double before = steadyLevel(rig);
    auto view = editor();
    show(*view, {1600, 420});
    PedalPaletteView palette([](const std::string&) { ADD_FAILURE() << "a drag never adds by click"; }, {},
                             Qt::Horizontal, true);
    show(palette, {1900, 400});

    const auto fuzzCard = std::find_if(palette.pedalCards().begin(), palette.pedalCards().end(),
                                       [](const PaletteCard* card) { return card->title() == "Fuzz"; });
    ASSERT_NE(fuzzCard, palette.pedalCards().end());
    // The card hands over a raw pointer; the test owns the data and keeps it alive past the drop.
    const std::unique_ptr<QMimeData> payload((*fuzzCard)->mimeData());
    ASSERT_EQ(payload->text(), "add:Fuzz");
    ASSERT_EQ(view->faces()[1]->pedal()->displayName(), "Distortion");
    // The zone of a main card is named like that card's own move payload. Distortion stands at
    // index 1, so the add goes in at 1 and pushes it to 2.
    EXPECT_TRUE(drop(*view, "movemain:1", *payload));
    settle();

    EXPECT_EQ(kinds(*board()), (Names{"Overdrive", "Fuzz", "Distortion"}));
    const auto order = test::mainGroupOrder(rig.engine());
    const auto at = [&](const std::shared_ptr<Pedal>& pedal) {
        // A pedal absent from the engine's group gives the position order.size().
        return std::find(order.begin(), order.end(), static_cast<const void*>(pedal.get())) - order.begin();
    };
    const auto& pedals = board()->pedals();
    EXPECT_LT(at(pedals[0]), at(pedals[1]));
    EXPECT_LT(at(pedals[1]), at(pedals[2]));
    // Proves the last pedal is in the group. With the two strict comparisons above, that shows the
    // other two are there as well.
    EXPECT_LT(at(pedals[2]), static_cast<std::ptrdiff_t>(order.size()));
    const double after = steadyLevel(rig);
    // Compares the chain edited while playing with the one built whole, so a node that is listed
    // but not heard in its place would still fail.
    EXPECT_NEAR(after, reference, 0.05);
    EXPECT_GT(std::abs(after - before), 1.0) << "before " << before << " dB, after " << after << " dB";
    ASSERT_FALSE(history->undoStack().empty());
    EXPECT_EQ(history->undoStack().back().label(), "Add Fuzz");
    EXPECT_EQ(view->faces().size(), 3u);
    grab(*view, "three");

    history->undo();
    settle();
    EXPECT_EQ(kinds(*board()), (Names{"Overdrive", "Distortion"}));
    EXPECT_NEAR(steadyLevel(rig), before, 0.05);
    EXPECT_EQ(view->faces().size(), 2u);
    grab(*view, "undone");
}

TEST_F(FlowEditorEndToEndTest, SplittingAWidenerGivesLanesWhoseRightSideAloneChangesTheRightOutput) {
    test::Letters letters;
    test::buildBoard(rig, letters, {"W"});
    rig.start();
    auto view = editor();
    show(*view, {1600, 600});
    const auto pickers = view->findChildren<brellin::ui::SegmentedControl*>();
    ASSERT_EQ(pickers.size(), 1);
    // Button 1 chooses the split and button 0, clicked further down, goes back to stereo flow.
    QTest::mouseClick(pickers.front()->findChildren<QAbstractButton*>()[1], Qt::LeftButton);
    settle();

    // Both lanes empty, both saying so, both taking drops.
    Names lanes;
    // Gathers the text of each label in the view, so the counts below also catch a heading or an
    // empty-lane hint shown twice.
    for (const QLabel* label : view->findChildren<QLabel*>()) lanes.push_back(label->text().toStdString());
    EXPECT_EQ(std::count(lanes.begin(), lanes.end(), "STEREO UNZIP"), 1);
    EXPECT_EQ(std::count(lanes.begin(), lanes.end(), "drop a pedal here"), 2);
    // The widener is segment 0, which makes the new section segment 1 in the lane names.
    ASSERT_NE(view->dropZone("lane:1:L"), nullptr);
    ASSERT_NE(view->dropZone("lane:1:R"), nullptr);
    grab(*view, "split");

    // Returns all output channels. The left outputs are later compared sample by sample, which
    // needs both recordings to meet the tone at the same phase; a level comparison would not.
    const auto heard = [&] {
        rig.setInput(sine220);
        return rig.renderGuarded(settleBlocks + windowBlocks);
    };
    const auto split = heard();
    EXPECT_TRUE(dropText(*view, "lane:1:R", "add:Overdrive"));
    settle();
    const auto& unzip = board()->stereoUnzipSections();
    ASSERT_EQ(unzip.size(), 1u);
    ASSERT_EQ(unzip.front()->right()->pedals().size(), 1u);
    EXPECT_EQ(unzip.front()->right()->pedals().front()->displayName(), "Overdrive");
    EXPECT_TRUE(unzip.front()->left()->pedals().empty());
    const auto laned = heard();
    double leftChange = 0;
    for (std::size_t n = laned[0].size() - window; n < laned[0].size(); ++n)
        leftChange = std::max(leftChange, double(std::abs(laned[0][n] - split[0][n])));
    // The limit is a ten-thousandth of the tone's amplitude, so even a faint leak from the right
    // lane into the left output fails.
    EXPECT_LE(leftChange, 1e-6);
    EXPECT_GT(std::abs(rmsDb(laned[1]) - rmsDb(split[1])), 1.0);
    grab(*view, "lane-r");

    // Finds the picker again, since the pointers gathered earlier date from before two edits that
    // may have rebuilt the view.
    QTest::mouseClick(view->findChildren<brellin::ui::SegmentedControl*>().front()->findChildren<QAbstractButton*>()[0],
                      Qt::LeftButton);
    settle();
    EXPECT_TRUE(board()->stereoUnzipSections().empty());
    // The merge takes the Overdrive away together with its lane, leaving the widener as the one
    // segment.
    EXPECT_EQ(board()->orderedSegments().size(), 1u);
    Names labels;
    for (const UndoEntry& entry : history->undoStack()) labels.push_back(entry.label());
    EXPECT_EQ(labels, (Names{"Split L/R", "Add Overdrive", "Merge L/R"}));
}

TEST_F(FlowEditorEndToEndTest, ADropOnAFortyPedalBoardRebuildsItUnderTheRunningEngineWithoutLosingANode) {
    test::Letters letters;
    test::Layout layout;
    for (int i = 0; i < 37; ++i) layout.push_back("P" + std::to_string(i));
    // The inserts run in turn, so each position counts the entries put in before it. The widener
    // goes to 26 and the unzip to 27, directly behind it. The main chain then has 37 pedals plus
    // the widener, 38, and the two lane pedals make 40.
    layout.insert(layout.begin() + 12, "parallel(Q0|Q1)");
    layout.insert(layout.begin() + 26, "W");
    layout.insert(layout.begin() + 27, "unzip(|)");
    test::buildBoard(rig, letters, layout);
    ASSERT_EQ(pedalsBySegment(*board()).size(), 40u) << "38 on the main chain, one in each lane of A/B";
    rig.start();
    rig.setInput(sine220);
    rig.renderGuarded(2);
    auto view = editor();
    show(*view, {1600, 600});
    ASSERT_EQ(view->faces().size(), 40u);
    // Reset after the board is built and playing, so the count checked later belongs to the drop
    // alone.
    rig.engine().resetPendingQueueDroppedCount();

    EXPECT_TRUE(dropText(*view, "movemain:20", std::string("add:") + test::IdentityTestPedal::typeName));
    // Renders before settle(), so the engine runs guarded blocks right after the drop, with the
    // main queue not yet drained.
    rig.renderGuarded(4);
    settle();
    EXPECT_EQ(rig.engine().pendingQueueDroppedCount(), 0u);
    const auto rebuilt = board();
    const brellin::NodeTreeMirror& tree = rig.engine().nodeTreeMirror();
    // The mirror is asked by address, which catches a rebuilt pedal that never reached the tree
    // even if one of the same kind is there.
    for (const auto& pedal : pedalsBySegment(*rebuilt)) EXPECT_TRUE(tree.contains(pedal.get())) << pedal->displayName();
    for (const auto& node : rebuilt->routingNodes()) EXPECT_TRUE(tree.contains(node.get()));
    EXPECT_TRUE(tree.contains(rebuilt->headInputNode().get()));
    EXPECT_TRUE(tree.contains(rebuilt->outputMaster().get()));
    // One more than before in both counts: 41 faces with the lane pedals, 39 pedals on the main
    // chain.
    EXPECT_EQ(view->faces().size(), 41u);
    EXPECT_EQ(rebuilt->pedals().size(), 39u);
}

}  // namespace
}  // namespace fuzzmoor::ui

// The split and stereo route cards: their rules in tables; what they select
// and light over the splitter's enable values and the collector's gains,
// following changes made elsewhere; a section still being built; and both
// cards on a rig playing on the stepping driver (render thread under the
// allocation guard), each choice heard as a reference render of the same
// board set that way from the start, and never an edit.
#include "BrellinFuzzmoor/Board/BoardOutputMaster.h"
#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/Board/ParallelSection.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Board/Splitter.h"
#include "BrellinFuzzmoor/Board/StereoRouteCollector.h"
#include "BrellinFuzzmoor/Board/StereoSplitSection.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoor/State/PedalCapture.h"
#include "BrellinFuzzmoorUI/Board/RoutingLamp.h"
#include "BrellinFuzzmoorUI/Board/RoutingRules.h"
#include "BrellinFuzzmoorUI/Board/SplitterView.h"
#include "BrellinFuzzmoorUI/Board/StereoRouteControlView.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/SegmentedControl.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QtTest/QTest>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace fuzzmoor::ui;

// Stands in the lamp table for an enable value that is not a number.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The card tests turn a picker's selected index back into a title, so titles and modes have to
// share one order; the two loops hold each mode and route to its place in its list.
TEST(RoutingRules, TheSegmentsAndLampsOfEachModeAndRoute) {
    EXPECT_EQ(splitModeTitles(), (std::vector<std::string>{"A", "B", "BOTH"}));
    EXPECT_EQ(stereoRouteTitles(), (std::vector<std::string>{"STEREO", "L", "R", "BYP"}));
    for (std::size_t i = 0; i < allSplitModes.size(); ++i) EXPECT_EQ(splitModeIndex(allSplitModes[i]), static_cast<int>(i));
    for (std::size_t i = 0; i < allStereoRoutes.size(); ++i)
        EXPECT_EQ(stereoRouteIndex(allStereoRoutes[i]), static_cast<int>(i));

    const struct {
        double a, b;
        SplitLamps lamps;
    } splits[] = {{1, 1, {true, true}}, {1, 0, {true, false}}, {0, 1, {false, true}}, {0, 0, {false, false}},
                  {0.5, 0.4999, {true, false}}, {nan, 2.0, {false, true}}};
    for (const auto& c : splits) EXPECT_EQ(splitLamps(c.a, c.b), c.lamps) << c.a << " " << c.b;

    const struct {
        StereoRoute route;
        RouteLamps lamps;
    } routes[] = {{StereoRoute::stereo, {true, true, false}},
                  {StereoRoute::leftOnly, {true, false, false}},
                  {StereoRoute::rightOnly, {false, true, false}},
                  {StereoRoute::bypass, {false, false, true}}};
    for (const auto& c : routes) EXPECT_EQ(routeLamps(c.route), c.lamps) << rawValue(c.route);
}

/// The segment of `picker` titled `title`.
QAbstractButton* segment(brellin::ui::SegmentedControl& picker, const QString& title) {
    // Looks the button up by its text, so a test names the choice a player sees and not its
    // position.
    for (QAbstractButton* button : picker.findChildren<QAbstractButton*>())
        if (button->text() == title) return button;
    // Records the failure and returns null, so that a wrong title fails the test without ending
    // the process.
    ADD_FAILURE() << "no segment " << title.toStdString();
    return nullptr;
}

// Goes through a real mouse click, so the picker's own signal path is tested along with the card.
// A title that is not found has already been reported, and the click is skipped.
void choose(brellin::ui::SegmentedControl& picker, const QString& title) {
    if (QAbstractButton* button = segment(picker, title)) QTest::mouseClick(button, Qt::LeftButton);
}

class RoutingCardsTest : public UiTest {
protected:
    /// Whether a grab shows `lamp` lit: its dot's centre cyan, or the dark grey of an unlit lamp.
    static bool litIn(const QImage& picture, const QWidget& card, const RoutingLamp& lamp) {
        // The dot's centre is in the lamp's own coordinates, while the picture is of the whole
        // card.
        const QPoint dot = lamp.mapTo(&card, lamp.dotCentre());
        const bool cyan = pixelNear(picture, dot.x(), dot.y(), brellin::ui::KitColors::cyan(), 6);
        const bool dark = pixelNear(picture, dot.x(), dot.y(), QColor::fromRgbF(0.12f, 0.12f, 0.12f), 6);
        // Exactly one of the two must match, so a dot in some third colour fails here and is not
        // taken for an unlit one.
        EXPECT_NE(cyan, dark) << describe(picture.pixelColor(dot));
        return cyan;
    }
};

// The picker has no position for "neither branch": with both values at 0 it rests on A while both
// lamps are dark. The lamps, not the selected segment, tell whether a branch is heard.
TEST_F(RoutingCardsTest, TheSplitCardShowsTheSplittersModeAndFollowsItsEnableValuesWhoeverWritesThem) {
    // Made without a board or an engine; the card needs only the splitter's values.
    const auto splitter = std::make_shared<Splitter>(0, 1, 2);
    SplitterView card(splitter);
    show(card, card.sizeHint());
    EXPECT_EQ(card.title(), "SPLIT");
    const struct {
        double a, b;
        const char* selected;
        bool litA, litB;
    } cases[] = {
        {1, 1, "BOTH", true, true}, {1, 0, "A", true, false}, {0, 1, "B", false, true}, {0, 0, "A", false, false},
        {0.5, 0.2, "A", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
        // Written elsewhere, as a recalled rig or an undo writes them.
        splitter->setBranchAEnabled(c.a);
        splitter->setBranchBEnabled(c.b);
        // The card is read only after the event loop has run, so that it may catch up with both
        // writes.
        processEvents();
        EXPECT_EQ(splitModeTitles()[static_cast<std::size_t>(card.picker()->selectedIndex())], c.selected);
        // The lamps are part of the picture's name because A is selected both with its lamp lit
        // and with both dark.
        const QImage picture = grab(card, c.selected + std::string(c.litA ? "-lit" : "-dark") + (c.litB ? "-lit" : "-dark"));
        EXPECT_EQ(litIn(picture, card, *card.lampA()), c.litA);
        EXPECT_EQ(litIn(picture, card, *card.lampB()), c.litB);
    }
    // From A with both dark, choosing B writes 0 and 1 and lights B alone.
    choose(*card.picker(), "B");
    // The choice is written as full values, 0 and 1, to both branches, whatever they held before.
    EXPECT_EQ(splitter->branchAEnabled(), 0.0);
    EXPECT_EQ(splitter->branchBEnabled(), 1.0);
    EXPECT_FALSE(card.lampA()->isLit());
    EXPECT_TRUE(card.lampB()->isLit());
}

// Shows how four gains become one route: the largest wins, a tie goes to the earlier of stereo,
// left and right, and no gain at all reads as stereo. So 0.5 and 0.5 give STEREO, and 0.7 on both
// solos gives L.
TEST_F(RoutingCardsTest, TheRouteCardShowsTheSectionsRouteAndFollowsTheCollectorsGains) {
    SessionRig rig;
    const auto board = rig.fuzzmoor->appendStereoSplit(rig.fuzzmoor->addBoard());
    const std::shared_ptr<StereoSplitSection> section = board->stereoSplitSections().at(0);
    const std::shared_ptr<StereoRouteCollector> collector = section->collector();
    // Here the section already has its collector; the section without one has a test of its own
    // below.
    ASSERT_NE(collector, nullptr);
    StereoRouteControlView card(section);
    show(card, card.sizeHint());
    EXPECT_EQ(card.title(), "STEREO ROUTE");
    // Four titles need room, so the picker must not be squeezed below its minimum at the card's
    // own size hint.
    EXPECT_GE(card.picker()->width(), StereoRouteControlView::pickerMinimumWidth);
    const struct {
        double stereo, left, right, bypass;
        const char* selected;
        RouteLamps lamps;
    } cases[] = {
        {1, 0, 0, 0, "STEREO", {true, true, false}}, {0, 0, 0, 1, "BYP", {false, false, true}},
        {0, 0, 0, 0, "STEREO", {true, true, false}}, {0.5, 0.5, 0, 0, "STEREO", {true, true, false}},
        {0, 0.7, 0.7, 0, "L", {true, false, false}}, {0, 0, 1, 0, "R", {false, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        // The four gains are written one after another, so mixtures that no route stands for exist
        // in between; only the state after the last write is checked.
        collector->setGainStereo(c.stereo);
        collector->setGainLeftSolo(c.left);
        collector->setGainRightSolo(c.right);
        collector->setGainBypass(c.bypass);
        processEvents();
        EXPECT_EQ(stereoRouteTitles()[static_cast<std::size_t>(card.picker()->selectedIndex())], c.selected);
        const QImage picture = grab(card, c.selected);
        EXPECT_EQ(litIn(picture, card, *card.lampLeft()), c.lamps.left);
        EXPECT_EQ(litIn(picture, card, *card.lampRight()), c.lamps.right);
        EXPECT_EQ(litIn(picture, card, *card.lampDry()), c.lamps.dry);
    }
}

// Before a collector exists the section itself holds the route. The card reads and writes it
// there, and the collector made later must start from it, or a choice made meanwhile would be
// lost.
TEST_F(RoutingCardsTest, ASectionWithoutACollectorShowsItsPendingRouteAndTheCollectorTakesTheChoiceOver) {
    SessionRig rig;
    // Built straight on the engine and not through the rig, since this gives a split that has not
    // been collected yet.
    PedalBoard board(rig.sharedEngine(), nullptr);
    const std::shared_ptr<StereoSplitSection> section = board.splitStereo();
    ASSERT_EQ(section->collector(), nullptr);
    // Not stereo, so that the card cannot pass by showing a default.
    section->setRoute(StereoRoute::bypass);
    StereoRouteControlView card(section);
    show(card, card.sizeHint());
    EXPECT_EQ(card.picker()->selectedIndex(), stereoRouteIndex(StereoRoute::bypass));
    EXPECT_TRUE(card.lampDry()->isLit());

    choose(*card.picker(), "R");
    EXPECT_EQ(section->route(), StereoRoute::rightOnly);
    EXPECT_EQ(card.picker()->selectedIndex(), stereoRouteIndex(StereoRoute::rightOnly));
    EXPECT_TRUE(card.lampRight()->isLit());
    EXPECT_FALSE(card.lampDry()->isLit());

    // Makes the collector; from here on the route lives in its gains.
    board.collectStereo(*section);
    ASSERT_NE(section->collector(), nullptr);
    EXPECT_EQ(section->collector()->route(), StereoRoute::rightOnly);
    EXPECT_EQ(section->collector()->gainRightSolo(), 1.0);
    // The rig does not hold this board, so the test takes it down itself while the engine is still
    // there.
    board.teardown();
}

// ---- On a playing rig ------------------------------------------------------------------

/// A guitar-like tone on input 0.
double tone(std::int64_t n) {
    // Depends on the sample number alone, so two rigs that have rendered the same number of blocks
    // hear the same samples and can be compared directly.
    const double t = static_cast<double>(n) / SessionRig::sampleRate;
    return 0.3 * std::sin(2.0 * std::numbers::pi * 110.0 * t) + 0.1 * std::sin(2.0 * std::numbers::pi * 330.0 * t);
}

/// A test kind's record; the gain kind at half, so its lane halves what it hears.
PedalState recordOf(const std::string& type) {
    PedalState record = pedalRecord(type);
    if (type == KnobGainTestPedal::typeName) {
        // Captured from a real pedal so that the record holds a knob value to overwrite; at()
        // would throw on a record without one.
        record = captureState(KnobGainTestPedal());
        // A new id for each record, so that records made from this kind do not share one.
        record.id = platform::Uuid::random();
        record.knobValues.at(0) = 5.0;
    }
    return record;
}

/// One board of `segment` on a live input, started, its level at 1 and the tone playing.
struct RoutingRig {
    // The live rig and each reference pass through the same steps in the same order, so a
    // difference in their sound comes from the segment and not from the way the rig was started.
    explicit RoutingRig(BoardSegmentState segment) {
        FuzzmoorState record = rigRecord();
        record.boards = {boardOf("Routes", {std::move(segment)})};
        rig.fuzzmoor->buildRig(record);
        board = rig.fuzzmoor->boards.get().front();
        rig.fuzzmoor->sessionGraph().outputMasters.front()->masterGainNode()->update(1.0);
        rig.start();
        rig.setInput(tone);
    }
    std::vector<std::vector<float>> render(int blocks) { return rig.renderGuarded(blocks, {0, 1}); }

    // Declared before the board, so the board pointer is let go first and the rig, with its
    // engine, last.
    SessionRig rig{{}, InputSource::liveInput(0)};
    std::shared_ptr<PedalBoard> board;
};

/// The largest difference between two renders of both outputs.
double largestDifference(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b) {
    // Walks the channels and samples of the first render, so the second must be at least as large.
    // Two equal renders give 0.
    double most = 0.0;
    for (std::size_t c = 0; c < a.size(); ++c)
        for (std::size_t n = 0; n < a[c].size(); ++n)
            most = std::max(most, static_cast<double>(std::fabs(a[c][n] - b[c][n])));
    return most;
}

/// What a board set up as `segment` from the start plays over blocks `from` to `from + 4`.
std::vector<std::vector<float>> reference(BoardSegmentState segment, int from) {
    // A second rig, set up in its final state. The first `from` blocks are rendered and thrown
    // away, so that the four returned ones cover the same stretch of the tone as the live rig's.
    RoutingRig r(std::move(segment));
    r.render(from);
    return r.render(4);
}

// Blocks played before the choice, so that it falls on a rig already sounding and not on its
// start.
constexpr int before = 8;
constexpr int settled = 10;  // 0.107 s: five lag times of 0.02 s and more

// Counts blocks throughout: 8 before the choice, 10 to settle, then 4 compared, which are blocks
// 18 to 21. The reference therefore starts at before + settled = 18.
TEST_F(RoutingCardsTest, ChoosingBOnTheSplitCardIsHeardAsLaneBAloneAndBothBringsTheSumBack) {
    const PedalState negate = recordOf(NegatingTestPedal::typeName);
    const PedalState halve = recordOf(KnobGainTestPedal::typeName);
    const ParallelSectionState both{.branchA = {negate}, .branchB = {halve}, .mode = SplitMode::both};
    RoutingRig live(both);
    // Created before any choice, so an edit recorded by the card would show up in its undo stack
    // at the end.
    const auto history = std::make_shared<UndoCoordinator>(live.rig.fuzzmoor);
    const auto board = live.board;
    const auto& section = board->orderedSegments().at(0).parallel;
    ASSERT_NE(section, nullptr);
    SplitterView card(section->splitter);
    show(card, card.sizeHint());
    live.render(before);

    choose(*card.picker(), "B");
    EXPECT_EQ(section->splitter->branchAEnabled(), 0.0);
    EXPECT_EQ(section->splitter->branchBEnabled(), 1.0);
    live.render(settled);
    const auto laneB = live.render(4);
    // Branch A is empty here and not just switched off, so anything of lane A still heard on the
    // live rig would show as a difference.
    const ParallelSectionState withoutA{.branchA = {}, .branchB = {halve}, .mode = SplitMode::b};
    EXPECT_LT(largestDifference(laneB, reference(withoutA, before + settled)), 1e-6);
    // The lanes play -x and 0.5x, so their sum is -0.5x and lane B alone differs from it by the
    // whole tone. This shows that the close match above is not met by just any render.
    EXPECT_GT(largestDifference(laneB, reference(both, before + settled)), 1e-2) << "B alone is not the sum";
    const QImage chosen = grab(card, "b");
    EXPECT_FALSE(litIn(chosen, card, *card.lampA()));
    EXPECT_TRUE(litIn(chosen, card, *card.lampB()));

    choose(*card.picker(), "BOTH");
    live.render(settled);
    // The live rig has now played 8 + 10 + 4 + 10 = 32 blocks, so the reference skips the same
    // number.
    EXPECT_LT(largestDifference(live.render(4), reference(both, before + settled + 4 + settled)), 1e-6);
    const QImage summed = grab(card, "both");
    EXPECT_TRUE(litIn(summed, card, *card.lampA()));
    EXPECT_TRUE(litIn(summed, card, *card.lampB()));

    EXPECT_TRUE(history->undoStack().empty());
    // The same board object is still in the rig: the choice moved values and built nothing.
    EXPECT_EQ(live.rig.fuzzmoor->boards.get().front(), board) << "nothing rebuilt";
}

// The stereo counterpart of the test above, with one more step: the route chosen on the card must
// also be in the state captured from the rig.
TEST_F(RoutingCardsTest, ChoosingROnTheRouteCardIsHeardAsTheRightRouteFromTheStartAndReachesTheSavedRig) {
    const StereoSplitState stereo{.left = {recordOf(NegatingTestPedal::typeName)},
                                  .right = {recordOf(KnobGainTestPedal::typeName)},
                                  .route = StereoRoute::stereo};
    RoutingRig live(stereo);
    const auto history = std::make_shared<UndoCoordinator>(live.rig.fuzzmoor);
    const auto board = live.board;
    const std::shared_ptr<StereoSplitSection> section = board->stereoSplitSections().at(0);
    StereoRouteControlView card(section);
    show(card, card.sizeHint());
    live.render(before);

    choose(*card.picker(), "R");
    const auto& collector = *section->collector();
    // A choice leaves one gain at 1 and the other three at 0, so no trace of the former route
    // stays in the mix.
    EXPECT_EQ((std::vector<double>{collector.gainStereo(), collector.gainLeftSolo(), collector.gainRightSolo(),
                                   collector.gainBypass()}),
              (std::vector<double>{0.0, 0.0, 1.0, 0.0}));
    live.render(settled);
    const auto right = live.render(4);
    // Same pedals and ids as the live board; only the route differs.
    StereoSplitState rightOnly = stereo;
    rightOnly.route = StereoRoute::rightOnly;
    EXPECT_LT(largestDifference(right, reference(rightOnly, before + settled)), 1e-6);
    EXPECT_GT(largestDifference(right, reference(stereo, before + settled)), 1e-2);
    const QImage picture = grab(card, "r");
    EXPECT_FALSE(litIn(picture, card, *card.lampLeft()));
    EXPECT_TRUE(litIn(picture, card, *card.lampRight()));
    EXPECT_FALSE(litIn(picture, card, *card.lampDry()));

    EXPECT_TRUE(history->undoStack().empty());
    EXPECT_EQ(live.rig.fuzzmoor->boards.get().front(), board) << "nothing rebuilt";
    const FuzzmoorState saved = live.rig.fuzzmoor->captureState();
    // std::get throws if the first segment were saved as another kind, so this also holds the
    // segment to being a stereo split.
    EXPECT_EQ(std::get<StereoSplitState>(saved.boards.at(0).segments.at(0)).route, StereoRoute::rightOnly);
}

}  // namespace
}  // namespace fuzzmoor::test

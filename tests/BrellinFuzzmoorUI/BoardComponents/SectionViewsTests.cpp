// The board components that show sections, boards and routers, each hosted
// in a window of its own: the width badge's two looks in a table; the
// section views' lanes, empty and full, scrolling beside a card that stays;
// the board panel with and without its output stage and remove action; the
// merger's knobs held to their range; and the board's and the router's
// MASTER knobs heard on a playing rig (render thread under the allocation
// guard) and never an edit.
#include "BrellinFuzzmoor/Board/ChainRouter.h"
#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/Board/Merger.h"
#include "BrellinFuzzmoor/Board/ParallelSection.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Board/StereoSplitSection.h"
#include "BrellinFuzzmoor/Board/BranchChain.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoorUI/Board/SplitterView.h"
#include "BrellinFuzzmoorUI/Board/StereoRouteControlView.h"
#include "BrellinFuzzmoorUI/BoardComponents/ChainRouterView.h"
#include "BrellinFuzzmoorUI/BoardComponents/ComponentText.h"
#include "BrellinFuzzmoorUI/BoardComponents/MasterGainColumn.h"
#include "BrellinFuzzmoorUI/BoardComponents/MergerView.h"
#include "BrellinFuzzmoorUI/BoardComponents/ParallelSectionView.h"
#include "BrellinFuzzmoorUI/BoardComponents/PedalBoardView.h"
#include "BrellinFuzzmoorUI/BoardComponents/SectionLanes.h"
#include "BrellinFuzzmoorUI/BoardComponents/SidewaysScroll.h"
#include "BrellinFuzzmoorUI/BoardComponents/StereoSplitSectionView.h"
#include "BrellinFuzzmoorUI/BoardComponents/StereoWidthBadge.h"
#include "BrellinFuzzmoorUI/Faces/PedalView.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/KnobGesture.h"
#include "BrellinUI/ParameterKnob.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"
#include "tests/BrellinFuzzmoorUI/BoardComponents/HostedView.h"
#include "tests/BrellinFuzzmoorUI/Faces/FaceGestures.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest/QTest>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace fuzzmoor::ui;

using BoardComponentsTest = UiTest;

/// `color` at its own opacity over `ground`.
QColor over(const QColor& color, const QColor& ground) {
    // Ordinary source-over blending, channel by channel, with an opaque result. White at 0.15 over
    // a ground of 0.10 gives 1 * 0.15 + 0.10 * 0.85 = 0.235.
    const double a = color.alphaF();
    return QColor::fromRgbF(static_cast<float>(color.redF() * a + ground.redF() * (1 - a)),
                            static_cast<float>(color.greenF() * a + ground.greenF() * (1 - a)),
                            static_cast<float>(color.blueF() * a + ground.blueF() * (1 - a)));
}

// The table includes widths that are no real channel count: 0, 3 and -1 must all fall back to
// MONO, so only exactly 2 reads as STEREO.
TEST_F(BoardComponentsTest, TheWidthBadgeReadsStereoOnCyanForTwoChannelsAndMonoInDimWhiteOtherwise) {
    QColor cyan = brellin::ui::KitColors::cyan();
    cyan.setAlphaF(0.85f);
    const QColor faintWhite = QColor::fromRgbF(1, 1, 1, 0.14f);
    const struct {
        int width;
        const char* text;
        QColor fill;
    } cases[] = {{2, "STEREO", cyan}, {1, "MONO", faintWhite}, {0, "MONO", faintWhite}, {3, "MONO", faintWhite},
                 {-1, "MONO", faintWhite}};
    // These pointers do not own the badges, whose parent is the hosted widget. The vector is
    // declared before the view because the factory fills it while the window is being opened.
    std::vector<StereoWidthBadge*> badges;
    const HostedView<QWidget> row({360, 60}, [&] {
        auto* widget = new QWidget;
        auto* layout = new QHBoxLayout(widget);
        // emplace_back returns the stored pointer, so one expression makes the badge, remembers it
        // and lays it out. The order follows the table, which lets badges[i] be checked against
        // cases[i].
        for (const auto& c : cases) layout->addWidget(badges.emplace_back(new StereoWidthBadge(c.width, widget)));
        layout->addStretch(1);
        return widget;
    });
    const QImage picture = grab(row.window(), "badges");
    for (std::size_t i = 0; i < badges.size(); ++i) {
        SCOPED_TRACE(cases[i].width);
        const StereoWidthBadge& badge = *badges[i];
        EXPECT_EQ(badge.text().toStdString(), cases[i].text);
        const QPoint at = row.at(badge);
        // The ground is read from the picture two pixels left of the badge, so the expected blend
        // follows whatever the window really painted there.
        const QColor ground = picture.pixelColor(at + QPoint(-2, badge.height() / 2));
        // Inside the rim, left of the text.
        const QPoint fill = at + QPoint(StereoWidthBadge::insetX / 2 + 1, badge.height() / 2);
        EXPECT_TRUE(pixelNear(picture, fill.x(), fill.y(), over(cases[i].fill, ground)))
            << describe(picture.pixelColor(fill)) << " on " << describe(ground);
        // The text: black on cyan, a light grey on the faint fill.
        const PixelTest dark = [](const QColor& c) { return c.lightness() < 60; };
        const PixelTest light = [](const QColor& c) { return c.lightness() > 80 && c.saturation() < 40; };
        // The insets are taken off on both sides, hence twice each in the size; the rim and the
        // padding are left out of the count.
        const QRect text(at + QPoint(StereoWidthBadge::insetX, StereoWidthBadge::insetY),
                         badge.size() - QSize(2 * StereoWidthBadge::insetX, 2 * StereoWidthBadge::insetY));
        // More than ten matching pixels is enough to show that letters were drawn, without tying
        // the test to one font's exact shapes.
        EXPECT_GT(countPixels(picture, text, cases[i].width == 2 ? dark : light), 10);
    }
}

// ---- Sections -------------------------------------------------------------------------

/// A bare board off the rig: its sections open and unclosed, their lanes empty.
struct BareBoard {
    // The board is made straight from the rig's engine and is not one of its session's boards, so
    // the destructor tears it down itself. Declare it after the rig, so that this happens while
    // the rig still exists.
    explicit BareBoard(SessionRig& rig) : board(std::make_shared<PedalBoard>(rig.sharedEngine(), nullptr)) {}
    ~BareBoard() { board->teardown(); }
    std::shared_ptr<PedalBoard> board;
};

// Needs two captions, the upper lane's first. A failed ASSERT leaves only this function; the
// calling test carries on.
void expectEmptyLanes(const SectionLanes& lanes, const std::vector<std::string>& captions) {
    for (int lane = 0; lane < 2; ++lane) {
        EXPECT_EQ(lanes.caption(lane)->text().toStdString(), captions[static_cast<std::size_t>(lane)]);
        ASSERT_NE(lanes.emptyText(lane), nullptr);
        EXPECT_EQ(lanes.emptyText(lane)->text(), "(empty)");
        EXPECT_TRUE(lanes.faces(lane).empty());
    }
    // The rule lies between the lanes, across them.
    const ComponentRule& rule = *lanes.separator();
    EXPECT_EQ(rule.height(), 1);
    EXPECT_GT(rule.y(), lanes.caption(0)->geometry().bottom());
    EXPECT_LT(rule.y(), lanes.caption(1)->y());
    EXPECT_GE(rule.geometry().right(), lanes.emptyText(0)->geometry().right());
}

TEST_F(BoardComponentsTest, SectionsWithoutPedalsShowEmptyInBothLanesWithTheRuleBetween) {
    // The order of declaration matters: the views are made last and so close first, then the
    // boards are torn down, and the rig goes at the end.
    SessionRig rig;
    BareBoard stereo(rig);
    BareBoard parallel(rig);
    const HostedView<StereoSplitSectionView> stereoView({700, 200}, [&] {
        return new StereoSplitSectionView(stereo.board->splitStereo());
    });
    expectEmptyLanes(*stereoView->lanes(), {"L", "R"});
    EXPECT_EQ(stereoView->lanes()->caption(0)->width(), StereoSplitSectionView::captionWidth);
    const QImage picture = grab(stereoView.window(), "stereo");
    const ComponentRule& rule = *stereoView->lanes()->separator();
    // The middle of the rule in window coordinates. The rule is one pixel high, so a point three
    // pixels lower is off it and gives the ground that its faint white is blended over.
    const QPoint ruleAt = stereoView.at(rule) + QPoint(rule.width() / 2, 0);
    EXPECT_TRUE(pixelNear(picture, ruleAt.x(), ruleAt.y(),
                          over(QColor::fromRgbF(1, 1, 1, 0.15f), picture.pixelColor(ruleAt + QPoint(0, 3)))));

    const HostedView<ParallelSectionView> parallelView({700, 200}, [&] {
        return new ParallelSectionView(parallel.board->split());
    });
    expectEmptyLanes(*parallelView->lanes(), {"A", "B"});
    EXPECT_EQ(parallelView->lanes()->caption(0)->width(), ParallelSectionView::captionWidth);
    grab(parallelView.window(), "parallel");
}

/// One board of `segment` on a live input, its master at unity.
struct OneBoardRig {
    // The board can be fetched only after buildRig() has put it in the session. Its gain is then
    // set to 1.0, so a test that halves the knob knows its starting point and can expect 0.5.
    explicit OneBoardRig(BoardSegmentState segment) {
        FuzzmoorState record = rigRecord();
        record.boards = {boardOf("Lanes", {std::move(segment)})};
        rig.fuzzmoor->buildRig(record);
        board = rig.fuzzmoor->boards.get().front();
        board->outputStageNodes().masterGainNode->update(1.0);
    }
    // Declared before the board pointer, so the pointer is released first and the rig is destroyed
    // after it.
    SessionRig rig{{}, InputSource::liveInput(0)};
    std::shared_ptr<PedalBoard> board;
};

// The pedals are all of one type, so their faces can be told apart only by the pedal each one
// shows; expectFacesInOrder compares exactly those pointers.
std::vector<PedalState> records(int count) {
    std::vector<PedalState> out;
    for (int i = 0; i < count; ++i) out.push_back(pedalRecord(IdentityTestPedal::typeName));
    return out;
}

/// The faces show `pedals` in order, left to right after `caption`.
void expectFacesInOrder(const std::vector<PedalView*>& faces, const std::vector<std::shared_ptr<Pedal>>& pedals,
                        const QLabel& caption) {
    // The sizes must agree before the loop, which indexes both lists.
    ASSERT_EQ(faces.size(), pedals.size());
    int right = caption.geometry().right();
    for (std::size_t i = 0; i < faces.size(); ++i) {
        EXPECT_EQ(faces[i]->pedal(), pedals[i]);
        // QRect::right() is the last pixel inside, x + width - 1. After a caption 20 wide at x =
        // 0, right() is 19, so a face starting at 20 passes while one starting at 19 overlaps and
        // fails.
        EXPECT_GT(faces[i]->x(), right);
        right = faces[i]->geometry().right();
    }
}

TEST_F(BoardComponentsTest, ALaneShowsItsPedalsFacesInOrderAndScrollsSidewaysBesideItsCard) {
    // The two rigs mirror each other: three pedals in the upper lane here, two in the lower lane
    // of the next. Each lane is so seen both full and empty.
    OneBoardRig stereo(StereoSplitState{.left = records(3), .right = {}, .route = StereoRoute::stereo});
    OneBoardRig parallel(ParallelSectionState{.branchA = {}, .branchB = records(2), .mode = SplitMode::both});
    const std::shared_ptr<StereoSplitSection> section = stereo.board->stereoSplitSections().at(0);
    // Narrower than three faces: the lanes scroll, the card stays at the left.
    const HostedView<StereoSplitSectionView> view({600, 420}, [&] { return new StereoSplitSectionView(section); });
    const SectionLanes& lanes = *view->lanes();
    expectFacesInOrder(lanes.faces(0), section->left()->pedals(), *lanes.caption(0));
    EXPECT_EQ(lanes.emptyText(0), nullptr);
    ASSERT_NE(lanes.emptyText(1), nullptr);
    EXPECT_TRUE(lanes.faces(1).empty());
    QScrollBar& bar = *lanes.scroll()->horizontalScrollBar();
    // A maximum above zero means that the content is wider than the space it has. The bar still
    // holds the scroll position although it is never shown, which is why the test can scroll by
    // setting its value.
    EXPECT_GT(bar.maximum(), 0);
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(view->routeCard()->x(), 0);
    // The 1 makes up for QRect::right() being the last pixel inside: a card 100 wide at x = 0 ends
    // at 99, and the spacing is counted from 100.
    EXPECT_EQ(lanes.x(), view->routeCard()->geometry().right() + 1 + SectionLanes::cardSpacing);
    grab(view.window(), "start");
    bar.setValue(bar.maximum());
    processEvents();
    EXPECT_EQ(view->routeCard()->x(), 0);
    const PedalView& last = *lanes.faces(0).back();
    // The mapped point lies just past the face's last pixel, so being at most the view's width
    // means the last face is wholly in sight after scrolling to the end.
    EXPECT_LE(last.mapTo(&*view, QPoint(last.width(), 0)).x(), view->width());
    grab(view.window(), "scrolled");

    const auto& split = parallel.board->orderedSegments().at(0).parallel;
    const HostedView<ParallelSectionView> parallelView({900, 420}, [&] { return new ParallelSectionView(split); });
    EXPECT_NE(parallelView->lanes()->emptyText(0), nullptr);
    expectFacesInOrder(parallelView->lanes()->faces(1), split->branchB->pedals(), *parallelView->lanes()->caption(1));
    EXPECT_EQ(parallelView->splitCard()->splitter(), split->splitter);
    grab(parallelView.window(), "parallel");
}

// ---- The board panel and the merger card ------------------------------------------------

TEST_F(BoardComponentsTest, ABoardPanelShowsMasterOnlyWithAnOutputStageAndRemoveOnlyWithAnAction) {
    // This rig serves only the bare board; the live one brings its own. The bare board has never
    // been through buildRig(), and its panel must cope without an output stage.
    SessionRig rig;
    OneBoardRig live(pedalRecord(IdentityTestPedal::typeName));
    BareBoard bare(rig);
    bare.board->setLabel("Unfinished");
    bare.board->add(std::make_shared<IdentityTestPedal>());
    const HostedView<PedalBoardView> plain({600, 360}, [&] { return new PedalBoardView(bare.board); });
    EXPECT_EQ(plain->labelView()->text(), "Unfinished");
    EXPECT_EQ(plain->removeButton(), nullptr);
    EXPECT_EQ(plain->master(), nullptr);
    EXPECT_EQ(plain->faces().size(), 1u);
    const QImage picture = grab(plain.window(), "plain");
    // Right of the label, the header is the panel's fill and nothing else.
    const QRect label(plain.at(*plain->labelView()), plain->labelView()->size());
    // A strip as high as the label, from just right of it to 12 pixels short of the panel's right
    // edge. A Remove button drawn there would leave pixels of another colour.
    const QRect header(QPoint(label.right() + 4, label.top()),
                       QPoint(plain.at(*plain).x() + plain->width() - 12, label.bottom()));
    const QColor panel = QColor::fromRgbF(0.12f, 0.10f, 0.08f);
    // near() returns a test for one colour; it is inverted here, so what is counted is every pixel
    // that is not the panel's fill.
    EXPECT_EQ(countPixels(picture, header, [&](const QColor& c) { return !near(panel, 3)(c); }), 0);

    int removes = 0;
    const HostedView<PedalBoardView> full({600, 360}, [&] { return new PedalBoardView(live.board, [&] { ++removes; }); });
    ASSERT_NE(full->master(), nullptr);
    ASSERT_NE(full->removeButton(), nullptr);
    EXPECT_EQ(full->removeButton()->text(), "Remove");
    EXPECT_EQ(full->master()->caption()->text(), "MASTER");
    EXPECT_EQ(full->master()->knob()->node(), live.board->outputStageNodes().masterGainNode);
    // Both positions are taken in window coordinates, because the column and the faces need not
    // share a parent.
    EXPECT_GT(full.at(*full->master()).x(), full.at(*full->faces().back()).x() + full->faces().back()->width());
    grab(full.window(), "full");
    // The click must reach the given action exactly once and leave the session's boards alone:
    // taking the board out is the caller's work.
    QTest::mouseClick(full->removeButton(), Qt::LeftButton);
    EXPECT_EQ(removes, 1);
    EXPECT_EQ(live.rig.fuzzmoor->boards.get().size(), 1u) << "the panel removes nothing itself";
}

TEST_F(BoardComponentsTest, TheMergersKnobsStartUprightAtUnityAndAreHeldBetweenZeroAndTwo) {
    const auto merger = std::make_shared<Merger>(0, 1, 2);
    const HostedView<MergerView> card({200, 160}, [&] { return new MergerView(merger); });
    EXPECT_EQ(card->title(), "MIX");
    // The range runs from 0 to 2, so unity is its midpoint, and there the pointer stands at angle
    // 0.
    for (brellin::ui::ParameterKnob* knob : {card->knobA(), card->knobB()})
        EXPECT_EQ(brellin::ui::knobPointerAngle(knob->shownValue(), knob->range()), 0.0) << knob->label();
    grab(card.window(), "unity");
    // The last drag below shows 50 pixels to be worth 0.5, so 600 would carry the level from 1 to
    // 7, and as far down from 1 to -5. Both are held at the ends of the range.
    dragKnob(*card->knobA(), 600);
    EXPECT_EQ(merger->levelA(), 2.0);
    dragKnob(*card->knobB(), -600);
    EXPECT_EQ(merger->levelB(), 0.0);
    // Starts from the held 2.0 and not from the overshoot: 2.0 - 0.5 = 1.5. If the excess of the
    // first drag were remembered, the level would still be at 2.
    dragKnob(*card->knobA(), -50);
    EXPECT_DOUBLE_EQ(merger->levelA(), 1.5);
    grab(card.window(), "turned");
}

// ---- Heard ------------------------------------------------------------------------------

double tone(std::int64_t n) {
    return 0.2 * std::sin(2.0 * std::numbers::pi * 250.0 * static_cast<double>(n) / SessionRig::sampleRate);
}

/// The RMS level in dB of output 0 over 24 blocks after `settle` more, every block guarded.
double levelDb(SessionRig& rig, int settle = 20) {
    // These blocks are rendered and thrown away, so a gain that was just changed has time to
    // arrive before the level is measured.
    rig.renderGuarded(settle);
    const std::vector<float> heard = rig.renderGuarded(24).front();
    double sum = 0;
    for (const float s : heard) sum += double(s) * s;
    // Ten times the logarithm of the mean square equals twenty times that of the RMS. Half the
    // amplitude is a quarter of the mean square, and 10 * log10(0.25) = -6.02, the drop that both
    // MASTER tests expect.
    return 10.0 * std::log10(sum / double(heard.size()));
}

/// Half a 0-to-1 knob's range down from unity.
void halve(brellin::ui::ParameterKnob& knob) { dragKnob(knob, -static_cast<int>(knob.dragSensitivity() / 2)); }

TEST_F(BoardComponentsTest, ABoardsMasterKnobIsHeardAtOnceAndIsNoEdit) {
    OneBoardRig live(pedalRecord(IdentityTestPedal::typeName));
    // The view gets this history through its context, so a knob turn recorded as an edit would
    // appear on its stack.
    const auto history = std::make_shared<UndoCoordinator>(live.rig.fuzzmoor);
    ViewContext context;
    context.undo = history;
    const HostedView<PedalBoardView> view({600, 360}, [&] { return new PedalBoardView(live.board, {}, context); });
    live.rig.start();
    live.rig.setInput(tone);
    // Only the difference between two levels is compared, so the tone's own loudness cancels out.
    const double before = levelDb(live.rig);
    halve(*view->master()->knob());
    EXPECT_DOUBLE_EQ(live.board->outputStageNodes().masterGainNode->value(), 0.5);
    EXPECT_NEAR(levelDb(live.rig) - before, -6.02, 0.1);
    EXPECT_TRUE(history->undoStack().empty());
    grab(view.window(), "halved");
}

TEST_F(BoardComponentsTest, TheRoutersMasterKnobLowersTheMergedOutputBySixDecibelsAndIsNoEdit) {
    SessionRig rig{{}, InputSource::liveInput(0)};
    // One pedal on each board and every level at 1, so the master is the only gain that changes
    // between the two measurements.
    const ChainRouterState state{.boardA = records(1), .boardB = records(1), .branchA = 1, .branchB = 1,
                                 .mergerLevelA = 1, .mergerLevelB = 1};
    const std::shared_ptr<ChainRouter> router = rig.fuzzmoor->buildChainRouter(state);
    // The knob must start at unity, because halve() moves it by half its range and not to a fixed
    // value.
    router->masterGainNode()->update(1.0);
    const auto history = std::make_shared<UndoCoordinator>(rig.fuzzmoor);
    ViewContext context;
    context.undo = history;
    const HostedView<ChainRouterView> view({760, 900}, [&] { return new ChainRouterView(router, context); });
    ASSERT_NE(view->master(), nullptr);
    ASSERT_NE(view->mergerView(), nullptr);
    EXPECT_EQ(view->mergerView()->merger(), router->merger());
    EXPECT_EQ(view->splitCard()->splitter(), router->splitter());
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(view->boardView(row)->removeButton(), nullptr);
        EXPECT_EQ(view->boardView(row)->faces().size(), 1u);
    }
    // From top to bottom the view shows board A, board B and then the merger below both.
    EXPECT_EQ(view->boardView(0)->board(), router->boardA());
    EXPECT_EQ(view->boardView(1)->board(), router->boardB());
    EXPECT_LT(view->boardView(0)->y(), view->boardView(1)->y());
    EXPECT_GT(view->mergerView()->y(), view->boardView(1)->geometry().bottom());
    grab(view.window(), "router");

    rig.start();
    rig.setInput(tone);
    const double before = levelDb(rig);
    halve(*view->master()->knob());
    // The full 6 dB shows that the master acts on the merged sound. Were only one of two equal
    // branches halved, the sum would go from 2 to 1.5, a drop of just 2.5 dB.
    EXPECT_NEAR(levelDb(rig) - before, -6.02, 0.1);
    EXPECT_TRUE(history->undoStack().empty());
}

TEST_F(BoardComponentsTest, AnUnfinishedRouterShowsNeitherMasterNorMerger) {
    SessionRig rig;
    const auto router = std::make_shared<ChainRouter>(rig.sharedEngine(), InputSource::testLoop(), nullptr);
    {
        // The inner scope closes and deletes the view before the router it shows is torn down.
        const HostedView<ChainRouterView> view({760, 700}, [&] { return new ChainRouterView(router); });
        EXPECT_EQ(view->master(), nullptr);
        EXPECT_EQ(view->mergerView(), nullptr);
        EXPECT_NE(view->splitCard(), nullptr);
        grab(view.window(), "unfinished");
    }
    // The router was made directly and not by the session, so the test tears it down itself, while
    // the rig and its engine still exist.
    router->teardown();
}

}  // namespace
}  // namespace fuzzmoor::test

// The XY pad on two live parameters: what a press or a drag writes and
// reports, where the puck is drawn, and how the pad follows its parameters.
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/ParameterXY.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace brellin::ui;
using Edit = std::pair<XYPoint, XYPoint>;

class ParameterXYTest : public UiTest {
protected:
    /// Shows `pad` so that its pad area is `padWidth` x `padHeight`.
    void showPad(ParameterXY& pad, int padWidth, int padHeight) {
        const int rows = pad.sizeHint().height() - 200;
        show(pad, {padWidth, padHeight + rows});
        ASSERT_EQ(pad.padRect().size(), QSize(padWidth, padHeight));
    }

    std::shared_ptr<brellin::UIParamNode> x = std::make_shared<brellin::UIParamNode>(0.5);
    std::shared_ptr<brellin::UIParamNode> y = std::make_shared<brellin::UIParamNode>(0.5);
};

TEST_F(ParameterXYTest, APressOrADragWritesTheNodesXFirstAndReportsOnceAtRelease) {
    ParameterXY pad("Cutoff", x, {0, 1}, "Resonance", y, {0, 1});
    std::vector<Edit> edits;
    pad.onEditingEnded([&](XYPoint start, XYPoint end) { edits.emplace_back(start, end); });
    std::vector<std::string> order;
    const auto xHeard = x->subscribe([&](const double&) { order.push_back("x"); });
    const auto yHeard = y->subscribe([&](const double&) { order.push_back("y"); });
    showPad(pad, 200, 100);

    QTest::mousePress(&pad, Qt::LeftButton, {}, QPoint(50, 25));
    EXPECT_DOUBLE_EQ(x->value(), 0.25);
    EXPECT_DOUBLE_EQ(y->value(), 0.75);
    EXPECT_EQ(order, (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(edits.empty()) << "reported at release only";
    QTest::mouseMove(&pad, QPoint(-30, 150));  // beyond the left and bottom edges
    EXPECT_EQ(x->value(), 0.0);
    EXPECT_EQ(y->value(), 0.0);
    QTest::mouseRelease(&pad, Qt::LeftButton, {}, QPoint(-30, 150));
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0], (Edit{{0.5, 0.5}, {0, 0}}));

    // A click without movement on the top right corner reaches both upper ends.
    QTest::mouseClick(&pad, Qt::LeftButton, {}, QPoint(200, 0));
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits[1], (Edit{{0, 0}, {1, 1}}));

    // The rows under the pad are no part of it; nor is the right button.
    QTest::mouseClick(&pad, Qt::LeftButton, {}, QPoint(50, pad.height() - 2));
    QTest::mouseClick(&pad, Qt::RightButton, {}, QPoint(50, 50));
    EXPECT_EQ(edits.size(), 2u);
    EXPECT_EQ(x->value(), 1.0);
}

TEST_F(ParameterXYTest, ThePuckAndTheValuesFollowTheNodesWhoeverWritesThem) {
    ParameterXY pad("Cutoff", x, {20, 20000}, "Resonance", y, {0, 1});
    showPad(pad, 200, 100);
    x->update(10010.0);
    y->update(0.75);
    EXPECT_EQ(pad.puckCentre(), QPointF(100, 25));
    EXPECT_EQ(pad.xValueText(), "10010");
    EXPECT_EQ(pad.yValueText(), "0.750");
    const QImage moved = grab(pad, "moved");
    EXPECT_TRUE(pixelNear(moved, 100, 25, KitColors::accent()));
    EXPECT_FALSE(pixelNear(moved, 100, 50, KitColors::accent())) << "no puck left at the middle";

    // Outside the range the puck rests at the edge; the text is true.
    x->update(-50.0);
    y->update(3.0);
    EXPECT_EQ(pad.puckCentre(), QPointF(0, 0));
    EXPECT_EQ(pad.xValueText(), "-50.0");
    EXPECT_EQ(pad.yValueText(), "3.000");
    const QImage corner = grab(pad, "outside-range");
    EXPECT_TRUE(pixelNear(corner, 2, 2, KitColors::accent())) << "the quarter of the puck inside the pad";
}

TEST_F(ParameterXYTest, AnEmptyRangeWritesItsLowerEndAndRestsAtTheLeftAndBottom) {
    ParameterXY pad("Mix", x, {0.3, 0.3}, "Depth", y, {2, 2});
    showPad(pad, 200, 100);
    QTest::mouseClick(&pad, Qt::LeftButton, {}, QPoint(150, 10));
    EXPECT_EQ(x->value(), 0.3);
    EXPECT_EQ(y->value(), 2.0);
    EXPECT_EQ(pad.puckCentre(), QPointF(0, 100));
    const QImage picture = grab(pad, "empty-ranges");
    EXPECT_TRUE(pixelNear(picture, 2, 97, KitColors::accent()));
}

/// Plays its two parameters on buses 0 and 1.
class TwoParameters final : public brellin::SynthesizerBase {
public:
    brellin::UIParam _x{this, "_x", 0.5};
    brellin::UIParam _y{this, "_y", 0.5};
    void build() override {
        output(brellin::ValidBus(std::int64_t{0}), _x.node());
        output(brellin::ValidBus(std::int64_t{1}), _y.node());
    }
};

TEST_F(ParameterXYTest, ACollapsedPadWritesNothing) {
    // A synth plays the two parameters under the audio-thread guard while
    // collapsed pads are dragged: no NaN may reach it.
    EngineRig rig;
    rig.engine->start();
    auto synth = std::make_shared<TwoParameters>();
    rig.engine->add(synth);
    rig.driver->step(1);
    x = synth->_x.node();
    y = synth->_y.node();

    ParameterXY narrow("Cutoff", x, {0, 1}, "Resonance", y, {0, 1});
    int edits = 0;
    narrow.onEditingEnded([&](XYPoint, XYPoint) { ++edits; });
    show(narrow, {0, 200});
    ParameterXY flat("Cutoff", x, {0, 1}, "Resonance", y, {0, 1});
    flat.onEditingEnded([&](XYPoint, XYPoint) { ++edits; });
    show(flat, {200, flat.sizeHint().height() - 200});  // the rows alone: no pad height
    ASSERT_EQ(flat.padRect().height(), 0);
    rig.driver->setGuardRenderThread(true);
    {
        AllocationGuard guard;
        const AllocationGuard::Pause testThread;
        for (ParameterXY* pad : {&narrow, &flat}) {
            QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(0, 0));
            QTest::mouseMove(pad, QPoint(20, 5));
            rig.driver->step(1);
            QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(20, 5));
            rig.driver->step(1);
        }
    }
    rig.driver->setGuardRenderThread(false);
    EXPECT_EQ(x->value(), 0.5);
    EXPECT_EQ(y->value(), 0.5);
    EXPECT_EQ(edits, 0) << "no drag began";
    for (const int bus : {0, 1})
        for (const float sample : rig.bus(bus)) ASSERT_EQ(sample, 0.5f) << "bus " << bus;
    rig.drainFreesAndStop();
}

}  // namespace
}  // namespace fuzzmoor::test

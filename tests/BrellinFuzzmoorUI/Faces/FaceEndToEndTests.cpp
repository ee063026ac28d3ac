// Face parts on a playing rig, the render thread under the allocation guard:
// a delay time synced to a dotted eighth from the sync knob's list, heard as
// an echo exactly that late; a selector turned by one stop, heard, and
// undone to the sound it had.
#include "BrellinFuzzmoorUI/Faces/PedalSelectorKnobView.h"
#include "BrellinFuzzmoorUI/Faces/TempoSyncKnobView.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinUI/ParameterKnob.h"
#include "tests/BrellinFuzzmoorUI/Faces/FaceTestPedals.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace fuzzmoor::ui;

class FaceEndToEndTest : public UiTest {
protected:
    // GoogleTest builds a new fixture for each test, so undo steps and rendered audio don't carry
    // over. As a member, the rig also outlives the views, which are locals of the test bodies.
    FaceRig rig;
};

TEST_F(FaceEndToEndTest, ADottedEighthChosenAt120BpmEchoesAnImpulse18000SamplesLater) {
    const auto pedal = rig.addPedal(EchoTestPedal::typeName);
    rig.start();
    ViewContext context;
    // The view gets the rig's own undo object, so a step recorded by mistake would show up in the
    // stack checked below.
    context.undo = rig.undo;
    TempoSyncKnobView view(pedal, pedal->effectKnobs().at(0), pedal->tempoSyncableParams().at(0), context);
    show(view, view.sizeHint());

    QTest::mouseClick(view.divisionButton(), Qt::LeftButton, {}, QPoint(4, 10));
    QWidget* dottedEighth = view.pickerRow(6);
    ASSERT_NE(dottedEighth, nullptr);
    // Rows are picked by index, so the name check stops the test if the list's order changes.
    ASSERT_EQ(dottedEighth->accessibleName(), "1/8.");
    QTest::mouseClick(dottedEighth, Qt::LeftButton, {}, dottedEighth->rect().center());
    const std::shared_ptr<brellin::UIParamNode> time = pedal->effectKnobs().at(0).node;
    // At 120 BPM a quarter lasts 0.5 s and an eighth 0.25 s; the dot adds half again, giving 0.375
    // s.
    EXPECT_EQ(time->value(), 0.375);
    EXPECT_FALSE(view.knob()->isEnabled());
    EXPECT_TRUE(rig.undo->undoStack().empty()) << "a change of division is no undo step";

    // The impulse comes once the new time has settled; the echo test pedal adds no latency.
    constexpr std::int64_t impulseAt = 4 * FaceRig::blockSize;
    rig.setInput([](std::int64_t n) { return n == impulseAt ? 1.0 : 0.0; });
    // The render must reach past the echo: four blocks lead up to the impulse, and the other 40
    // have to hold more than 18000 samples.
    const std::vector<float> heard = rig.renderGuarded(44);
    std::size_t loudest = 0;
    for (std::size_t n = 0; n < heard.size(); ++n)
        if (std::fabs(heard[n]) > std::fabs(heard[loudest])) loudest = n;
    EXPECT_GT(std::fabs(heard[loudest]), 0.5f);
    // The position in the recording is compared directly with the input's sample index, so both
    // must count from the same start. 0.375 s at 48000 samples per second is 18000.
    EXPECT_NEAR(static_cast<double>(loudest) - impulseAt, 18000.0, 1.0);
    double before = 0.0;
    // The two samples just before the peak are left out, so an echo spread over neighbouring
    // samples still passes. The impulse's own position is included, so a dry copy of it would fail
    // the test.
    for (std::size_t n = 0; n + 2 < loudest; ++n) before = std::max(before, static_cast<double>(std::fabs(heard[n])));
    EXPECT_LT(before, 1e-6) << "nothing ahead of the echo";

    view.openDivisionPicker();
    QWidget* free = view.pickerRow(0);
    QTest::mouseClick(free, Qt::LeftButton, {}, free->rect().center());
    EXPECT_FALSE(view.isSynced());
    EXPECT_TRUE(view.knob()->isEnabled());
    EXPECT_EQ(time->value(), 0.375) << "the knob keeps the last synced value";
    EXPECT_EQ(view.knob()->shownValue(), 0.375);
}

TEST_F(FaceEndToEndTest, ASelectorTurnedOneStopIsOneUndoStepBackToTheSoundBefore) {
    // The cast is unchecked, so the type name passed to the rig has to be the one that creates
    // this class.
    const auto pedal = std::static_pointer_cast<SteppedTestPedal>(rig.addPedal(SteppedTestPedal::typeName));
    rig.start();
    rig.setInput([](std::int64_t n) {
        return 0.5 * std::sin(2.0 * std::numbers::pi * 441.0 * static_cast<double>(n) / FaceRig::sampleRate);
    });
    const auto level = [&] {
        // These four blocks are rendered and dropped, so the next 16 measure a steady level.
        rig.renderGuarded(4);  // a change's ramp passes
        return rmsDecibels(rig.renderGuarded(16));
    };
    const double before = level();

    ViewContext context;
    context.undo = rig.undo;
    int commits = 0;
    int writes = 0;
    // Counting starts before the view exists, so a write made while building or showing it would
    // also spoil the expected total of one.
    const platform::Subscription counting = pedal->level.node()->subscribe([&writes](const double&) { ++writes; });
    PedalSelectorKnobView view(pedal->levelSelector(), [&commits] { ++commits; }, context.recordingEditsOf(*pedal));
    show(view, view.sizeHint());
    const QPoint centre = view.dialRect().center();
    QTest::mousePress(&view, Qt::LeftButton, {}, centre);
    QTest::mouseMove(&view, centre + QPoint(0, -1));
    QTest::mouseMove(&view, centre + QPoint(0, -11));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, centre + QPoint(0, -11));

    EXPECT_EQ(pedal->level.value(), 0.25);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(commits, 1);
    // This has to stop the test on failure, because back() on an empty stack is undefined.
    ASSERT_EQ(rig.undo->undoStack().size(), 1u);
    EXPECT_EQ(std::get<ParameterEdit>(rig.undo->undoStack().back()),
              (ParameterEdit{.label = "Level",
                             .pedalID = pedal->id(),
                             .group = PedalControlGroup::selector,
                             .controlLabel = "Level",
                             .oldValue = 0.1,
                             .newValue = 0.25}));
    // Going from 0.1 to 0.25 multiplies the amplitude by 2.5, about 7.96 dB.
    EXPECT_NEAR(level() - before, 20.0 * std::log10(2.5), 0.1);

    rig.undo->undo();
    // The main queue is run before the view's index is read, so updates posted there by the undo
    // have arrived.
    rig.main().pump();
    EXPECT_EQ(pedal->level.value(), 0.1);
    EXPECT_EQ(view.currentIndex(), 0);
    EXPECT_NEAR(level(), before, 0.1);
}

}  // namespace
}  // namespace fuzzmoor::test

// The multi-slider on a buffer: what a drag writes to its bars and to the
// buffer, what it reports, how the bars are drawn, and what it refuses.
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/MultiSlider.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace brellin::ui;
using Values = MultiSlider::Values;

// Drives a MultiSlider with mouse events and compares three things: the values it shows, the
// samples in its buffer and the edits it reports. The buffer's samples are all different, so a
// write to the wrong frame shows up in the comparison.
class MultiSliderTest : public UiTest {
protected:
    /// A mono buffer of 10 frames, frame i holding i / 10.
    static std::shared_ptr<brellin::BrellinBuffer> tenthsBuffer() {
        auto buffer = std::make_shared<brellin::BrellinBuffer>(10, 1);
        // setValue takes the value first and the frame second.
        for (int i = 0; i < 10; ++i) buffer->setValue(i / 10.0, i);
        return buffer;
    }
};

TEST_F(MultiSliderTest, ADragSetsTheBarUnderThePointerInViewAndBufferAndReportsOnce) {
    const auto buffer = tenthsBuffer();
    // Four bars starting at frame 3 cover frames 3 to 6, so bar i stands for sample 3 + i and the
    // first reading is 0.3 to 0.6.
    MultiSlider slider(buffer, 4, 3, {0, 1}, 100);
    std::vector<std::pair<Values, Values>> edits;
    slider.onEditingEnded([&](const Values& start, const Values& end) { edits.emplace_back(start, end); });
    show(slider, {200, 100});
    const Values before{0.3, 0.4, 0.5, 0.6};
    ASSERT_EQ(slider.values(), before);

    // At a width of 200 each bar takes 50 pixels, so x 120 falls in bar 2. y 25 of 100 lies three
    // quarters up, which gives 0.75.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(120, 25));
    EXPECT_EQ(slider.values()[2], 0.75);
    EXPECT_EQ((*buffer)[3 + 2], 0.75);
    QTest::mouseMove(&slider, QPoint(10, -30));  // above the top
    EXPECT_EQ((*buffer)[3], 1.0);
    QTest::mouseMove(&slider, QPoint(60, 140));  // below the bottom
    EXPECT_EQ((*buffer)[4], 0.0);
    // Past the right edge no bar is hit. Were the position held to the last bar, y 50 would turn
    // its 0.6 into 0.5.
    QTest::mouseMove(&slider, QPoint(230, 50));  // right of the last bar
    EXPECT_TRUE(edits.empty());
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(230, 50));

    const Values after{1.0, 0.0, 0.75, 0.6};
    EXPECT_EQ(slider.values(), after);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0], std::pair(before, after));
    // Frames 2 and 7 are the direct neighbours of the run, where an index off by one would land.
    EXPECT_EQ((*buffer)[2], 0.2) << "nothing outside the run is written";
    EXPECT_EQ((*buffer)[7], 0.7);

    // A drag that changes nothing still reports, with two equal arrays.
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(230, 50));
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits[1], std::pair(after, after));

    const QImage picture = grab(slider, "after-drag");
    // x 125 is the middle of bar 2, which spans 100 to 150. Its value of 0.75 leaves the top
    // quarter free, so the bar begins near row 25.
    const auto bar2 = verticalSpan(picture, 125, near(KitColors::accent()));
    ASSERT_TRUE(bar2);
    EXPECT_NEAR(bar2->first, 25, 1);
    EXPECT_EQ(bar2->last, 98) << "standing on the bottom, under the 1-pixel outline";
    EXPECT_FALSE(verticalSpan(picture, 75, near(KitColors::accent()))) << "bar 1 is empty";
    EXPECT_FALSE(pixelNear(picture, 100, 50, KitColors::accent())) << "the gap between bars 1 and 2";
}

TEST_F(MultiSliderTest, ASampleAboveTheRangeShowsAFullBarAndKeepsItsValueUntilEdited) {
    auto buffer = std::make_shared<brellin::BrellinBuffer>(4, 1);
    buffer->setValue(7.0, 1);
    MultiSlider slider(buffer, 4, 0, {0, 2}, 80);
    show(slider, {200, 80});
    // Only the shown value is held to the range: 7 reads as 2, while the sample stays 7 until a
    // gesture writes it.
    EXPECT_EQ(slider.values(), (Values{0, 2, 0, 0}));
    EXPECT_EQ((*buffer)[1], 7.0);
    const QImage picture = grab(slider, "full-bar");
    const auto bar1 = verticalSpan(picture, 75, near(KitColors::accent()));
    ASSERT_TRUE(bar1);
    // Of the 80 rows, 0 and 79 belong to the outline, so a full bar fills rows 1 to 78.
    EXPECT_EQ(bar1->first, 1);
    EXPECT_EQ(bar1->last, 78);

    // Half the height of a range from 0 to 2 is 1.0, which replaces the 7.
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(75, 40));
    EXPECT_EQ((*buffer)[1], 1.0);
}

TEST_F(MultiSliderTest, BrokenRunsAreRefusedAtConstruction) {
    const auto stereo = std::make_shared<brellin::BrellinBuffer>(8, 2);
    EXPECT_THROW(MultiSlider(stereo, 4, 0, {0, 1}, 100), std::invalid_argument);
    // Frames 7 to 10 would be needed, but the last frame is 9.
    EXPECT_THROW(MultiSlider(tenthsBuffer(), 4, 7, {0, 1}, 100), std::invalid_argument) << "overlong";
    // A range whose ends are equal has no height to spread values over.
    EXPECT_THROW(MultiSlider(tenthsBuffer(), 4, 0, {1, 1}, 100), std::invalid_argument);
    EXPECT_THROW(MultiSlider(nullptr, 4, 0, {0, 1}, 100), std::invalid_argument);
}

TEST_F(MultiSliderTest, ACollapsedAreaWritesNothing) {
    const auto buffer = tenthsBuffer();
    MultiSlider slider(buffer, 4, 0, {0, 1}, 100);
    int edits = 0;
    slider.onEditingEnded([&](const Values&, const Values&) { ++edits; });
    // With no width there is no bar to hit, so the press starts no drag and the release has
    // nothing to report. This differs from a press beside the bars of a visible slider, which does
    // report.
    show(slider, {0, 100});
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(0, 10));
    QTest::mouseMove(&slider, QPoint(0, 90));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(0, 90));
    for (int i = 0; i < 4; ++i) EXPECT_EQ((*buffer)[i], i / 10.0);
    EXPECT_EQ(edits, 0) << "no drag began";
}

}  // namespace
}  // namespace fuzzmoor::test

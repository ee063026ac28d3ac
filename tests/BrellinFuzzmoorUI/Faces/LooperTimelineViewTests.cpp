// The looper timeline on a looper the test writes by hand, offscreen: when it
// reads (at once when shown, every 33 ms of the manual clock, never hidden,
// never the looper it was taken off), what it repaints, what a click on a
// dot sends, and how its parts are drawn.
#include "BrellinFuzzmoorUI/Faces/FacePaint.h"
#include "BrellinFuzzmoorUI/Faces/LooperTimelineView.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace std::chrono_literals;
using namespace fuzzmoor::ui;

/// A looper whose values the test sets, counting the polls that read it
/// (each reads the phase once) and noting every tap.
class HandLooper final : public LooperTimelineSource {
public:
    std::optional<double> playbackPosition01() const override { return values.position; }
    LooperTransportState transportState() const override {
        ++polls;
        return values.state;
    }
    double loopLengthSeconds() const override { return values.lengthSeconds; }
    double loopLengthBeats() const override { return values.lengthBeats; }
    int selectedTrack() const override { return values.selectedTrack; }
    std::optional<int> overdubbingTrackIndex() const override { return values.overdubbingTrack; }
    bool trackHasContent(int track) const override { return trackFlag(values.trackContent, track); }
    bool isTrackMuted(int track) const override { return trackFlag(values.trackMuted, track); }
    bool isStopAtLoopEndArmed() const override { return values.stopArmed; }
    std::string stateDescription() const override { return values.stateDescription; }
    void tapTrack(int track) override { taps.push_back(track); }

    // Tests write these fields directly. Nothing here notifies the view, so a change reaches it
    // only at its next poll.
    LooperTimelineSnapshot values;
    // Mutable because transportState() is const and still has to count its calls.
    mutable int polls = 0;
    std::vector<int> taps;
};

/// Playing, track A muted, track B selected and overdubbed, a cue stop armed.
LooperTimelineSnapshot busyLooper() {
    // Tracks A and B both hold a take and differ in their mute, so their fills can be compared. B
    // is selected and overdubbed at once, which shows which of the two marks its ring takes.
    LooperTimelineSnapshot s;
    s.position = 0.5;
    s.state = LooperTransportState::playing;
    s.lengthSeconds = 2.5;
    s.lengthBeats = 4.0;
    s.selectedTrack = 1;
    s.overdubbingTrack = 1;
    s.trackContent = {true, true, false, false};
    s.trackMuted = {true, false, false, false};
    s.stopArmed = true;
    s.stateDescription = "Overdubbing B \u00b7 stop at end, and the rest of a line too long for the face";
    return s;
}

class LooperTimelineViewTest : public UiTest {
protected:
    void showTimeline(LooperTimelineView& view) { show(view, view.sizeHint()); }
};

// The manual clock makes the polling exact, and each hand looper's counter tells whether it was
// the one read. The first looper's count runs on through the test: 1 on showing, 2 after 33 ms, 5
// after three more ticks, 6 on the second showing.
TEST_F(LooperTimelineViewTest, ItReadsAtOnceWhenShownEvery33MsNeverHiddenAndNeverALooperItWasTakenOff) {
    const auto first = std::make_shared<HandLooper>();
    LooperTimelineView view(first);
    EXPECT_EQ(first->polls, 0) << "not before it is shown";
    showTimeline(view);
    EXPECT_TRUE(view.isPolling());
    EXPECT_EQ(first->polls, 1);
    // 32 ms and then 1 ms bracket the interval: one millisecond short reads nothing, the full 33
    // reads once.
    main().advance(32ms);
    EXPECT_EQ(first->polls, 1);
    main().advance(1ms);
    EXPECT_EQ(first->polls, 2);
    for (int i = 0; i < 3; ++i) main().advance(33ms);
    EXPECT_EQ(first->polls, 5);

    view.hide();
    EXPECT_FALSE(view.isPolling());
    // Time enough for ten polls if the timer ran on while the view is hidden.
    main().advance(330ms);
    EXPECT_EQ(first->polls, 5);
    view.show();
    EXPECT_EQ(first->polls, 6);

    const auto second = std::make_shared<HandLooper>();
    // Stopped, unlike the first looper's untouched state, so the badge shows whose values are on
    // the face.
    second->values.state = LooperTransportState::stopped;
    view.setSource(second);
    EXPECT_EQ(second->polls, 1) << "the new looper is read at once";
    EXPECT_EQ(view.badgeText(), "STOP");
    // Two ticks on top of the immediate reading make 3 for the new looper, while the first stays
    // at 6.
    main().advance(33ms);
    main().advance(33ms);
    EXPECT_EQ(second->polls, 3);
    EXPECT_EQ(first->polls, 6) << "the old looper is never read again";

    view.hide();
    EXPECT_EQ(view.snapshot(), LooperTimelineSnapshot{}) << "nothing survives from one showing to the next";
    // The view is still hidden here, so even a change of source, which read at once above, reads
    // nothing.
    view.setSource(first);
    EXPECT_EQ(first->polls, 6) << "taken on while hidden: nothing read";
}

// The looper is busy from the start while the view is drawn before being shown, so anything of the
// looper's in the first picture would mean a reading too early. After that, paintCount() and
// lastPaintRect() tell how much each poll repainted.
TEST_F(LooperTimelineViewTest, BeforeItsFirstPollItShowsTheInitialValuesThenTheLoopersAndRepaintsOnlyWhatChanged) {
    const auto looper = std::make_shared<HandLooper>();
    looper->values = busyLooper();
    // With no mute, the takes on A and B would be drawn in full green once read, which makes the
    // check for no green below a meaningful one.
    looper->values.trackMuted = {false, false, false, false};
    LooperTimelineView view(looper);
    // Sized but not shown: the grab can draw it while polling has not begun.
    view.resize(view.sizeHint());
    EXPECT_EQ(view.badgeText(), "CLEAR");
    EXPECT_EQ(view.readoutText(), "--");
    EXPECT_EQ(view.shownStatus(), "");
    const QImage initial = grab(view, "before-the-first-poll");
    // The light is the leftmost part of the badge, so its centre lies half a light's width in from
    // the left edge.
    const QPoint light(view.badgeRect().left() + timelineLightSize / 2, view.badgeRect().center().y());
    EXPECT_TRUE(pixelNear(initial, light.x(), light.y(), faceGrey(0.3), 6)) << describe(initial.pixelColor(light));
    const QRect bar = view.barRect();
    // Two pixels are taken off each side so that the bar's edge is not counted as part of a head.
    EXPECT_EQ(countPixels(initial, bar.adjusted(2, 2, -2, -2), near(QColor(255, 255, 255), 40)), 0) << "no head";
    for (int i = 0; i < timelineTracks; ++i)
        EXPECT_EQ(countPixels(initial, view.dotRect(i), hueOf(brellin::ui::KitColors::green(), 0.05)), 0) << i;

    showTimeline(view);
    processEvents();
    EXPECT_EQ(view.badgeText(), "PLAY");
    EXPECT_EQ(view.readoutText(), "2.50s \u00b7 4 beats");
    // Taken after the pending events ran, so the paints caused by showing are already counted and
    // later differences come from the polls alone.
    int paints = view.paintCount();

    main().advance(33ms);
    processEvents();
    EXPECT_EQ(view.paintCount(), paints) << "nothing changed, nothing repainted";

    // Only the position differs from the last snapshot, from 0.5 to 0.75, so the badge, dots and
    // status have nothing to redraw.
    looper->values.position = 0.75;
    main().advance(33ms);
    processEvents();
    EXPECT_EQ(view.paintCount(), paints + 1);
    EXPECT_EQ(view.lastPaintRect(), bar) << "a moving head repaints the bar alone";

    // A change of state touches more than the bar, so the one paint that follows covers the whole
    // view. Losing the position in the same poll must not add a second one.
    looper->values.state = LooperTransportState::stopped;
    looper->values.position.reset();
    paints = view.paintCount();
    main().advance(33ms);
    processEvents();
    EXPECT_EQ(view.paintCount(), paints + 1);
    EXPECT_EQ(view.lastPaintRect(), view.rect());
    EXPECT_EQ(view.badgeText(), "STOP");
}

// The looper's list of taps grows by one for each accepted click, so comparing the whole list
// catches a double tap as well as a wrong track.
TEST_F(LooperTimelineViewTest, AClickOnADotTapsThatTrackOnceAndAnythingElseTapsNothing) {
    const auto looper = std::make_shared<HandLooper>();
    LooperTimelineView view(looper);
    showTimeline(view);
    QTest::mouseClick(&view, Qt::LeftButton, {}, view.dotRect(2).center());
    EXPECT_EQ(looper->taps, std::vector<int>{2});
    QTest::mouseClick(&view, Qt::LeftButton, {}, view.barRect().center());
    QTest::mouseClick(&view, Qt::RightButton, {}, view.dotRect(0).center());
    // Pressed on dot 1 and released on dot 3: neither the track pressed nor the track released on
    // is tapped.
    QTest::mousePress(&view, Qt::LeftButton, {}, view.dotRect(1).center());
    QTest::mouseRelease(&view, Qt::LeftButton, {}, view.dotRect(3).center());
    EXPECT_EQ(looper->taps, std::vector<int>{2}) << "off the dots, another button, or carried to another dot";
    // A plain click still works after the abandoned gesture, and track 0 is appended behind the 2.
    QTest::mouseClick(&view, Qt::LeftButton, {}, view.dotRect(0).center());
    EXPECT_EQ(looper->taps, (std::vector<int>{2, 0}));
}

// Each part is checked by its colour at points worked out from the view's own rectangles, so the
// checks follow the layout if it moves.
TEST_F(LooperTimelineViewTest, ItDrawsMutesOverdubsTheCueStopAndTheHeadWhereTheyAre) {
    const auto looper = std::make_shared<HandLooper>();
    looper->values = busyLooper();
    LooperTimelineView view(looper);
    showTimeline(view);
    const QImage picture = grab(view, "busy");

    // "→END" in orange right of the phase.
    const QRect end = view.cueStopRect();
    ASSERT_FALSE(end.isEmpty());
    // The label may start no further left than the light plus the spacing after it, so it cannot
    // run over the light.
    EXPECT_GE(end.left(), view.badgeRect().left() + timelineLightSize + timelineBadgeSpacing);
    EXPECT_GT(countPixels(picture, end, hueOf(brellin::ui::KitColors::orange(), 0.04)), 8);
    // No orange in the readout means that the orange counted above belongs to the label alone.
    EXPECT_EQ(countPixels(picture, view.readoutRect(), hueOf(brellin::ui::KitColors::orange(), 0.04)), 0);

    // A: muted, drawn faint with its slash; the same point off the slash is darker.
    const QRect a = view.dotRect(0);
    // Four pixels in from the lower left corner, where the slash passes. The next point mirrors it
    // at the upper left, equally far from the centre, so the slash is what sets the two apart.
    const QColor onSlash = picture.pixelColor(a.left() + 4, a.bottom() - 4);
    const QColor offSlash = picture.pixelColor(a.left() + 4, a.top() + 4);
    EXPECT_GT(onSlash.lightness(), offSlash.lightness() + 30) << describe(onSlash) << " " << describe(offSlash);
    // B: the same take unmuted is fuller green than A; its ring is red, not white.
    const QRect b = view.dotRect(1);
    // The same offset in both dots, at mid height near the left edge, so the two samples differ by
    // the mute and not by their place.
    const QColor aFill = picture.pixelColor(a.left() + 4, a.center().y());
    const QColor bFill = picture.pixelColor(b.left() + 4, b.center().y());
    // Green minus red measures how green a fill is whatever its brightness. B must lead by more
    // than 20.
    EXPECT_GT(bFill.green() - bFill.red(), aFill.green() - aFill.red() + 20) << describe(aFill) << " " << describe(bFill);
    // The middle of the top edge lies on the ring. B is selected too, so red here means that
    // overdubbing wins over selection.
    const QColor ring = picture.pixelColor(b.center().x(), b.top());
    EXPECT_TRUE(hueOf(brellin::ui::KitColors::red(), 0.05)(ring)) << describe(ring);

    // The head at half the bar, within it; the fill left of it only.
    const QRect bar = view.barRect();
    // The span of near-white pixels along the bar's middle line gives the head's left edge and its
    // width.
    const auto head = horizontalSpan(picture, bar.center().y(), near(QColor(255, 255, 255), 12));
    ASSERT_TRUE(head.has_value());
    // At position 0.5 the head's left edge, not its centre, stands half the bar's width in.
    EXPECT_EQ(head->first, bar.left() + bar.width() / 2);
    EXPECT_EQ(head->length(), timelineHeadWidth);
    // One quarter lies left of the head and three quarters right of it, so the first sample is
    // fill and the second is bare bar.
    const QColor filled = picture.pixelColor(bar.left() + bar.width() / 4, bar.center().y());
    const QColor empty = picture.pixelColor(bar.left() + 3 * bar.width() / 4, bar.center().y());
    EXPECT_GT(filled.lightness(), empty.lightness() + 25) << describe(filled) << " " << describe(empty);

    // A status longer than the timeline is cut at its end, whole in the tooltip.
    EXPECT_TRUE(view.shownStatus().endsWith(QChar(0x2026))) << view.shownStatus().toStdString();
    EXPECT_EQ(view.toolTip().toStdString(), looper->values.stateDescription);

    looper->values.stopArmed = false;
    main().advance(33ms);
    EXPECT_TRUE(view.cueStopRect().isEmpty());
    const QImage disarmed = grab(view, "disarmed");
    // The old rectangle is searched, because cueStopRect() is empty by now and would leave nothing
    // to count in.
    EXPECT_EQ(countPixels(disarmed, end, hueOf(brellin::ui::KitColors::orange(), 0.04)), 0);
}

}  // namespace
}  // namespace fuzzmoor::test

// The compact CPU view and the scope: what they poll and when, and what they
// draw, on a manual clock.
#include "BrellinSynth/Scope/ScopeCapture.h"
#include "BrellinUI/BrellinScopeView.h"
#include "BrellinUI/BrellinStatusView.h"
#include "BrellinUI/CPURow.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QVariantAnimation>

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace std::chrono_literals;
using namespace brellin::ui;

// Changes a source the test owns, such as a lambda's variable or a capture, moves the manual clock
// and then checks counters, text or pixels. The first reading comes with show, so what a source
// holds before that call is what the first checks see. Nothing polls between calls to
// main().advance, which lets a test check one millisecond before a period ends and again right on
// it. Pictures come from grab, and colours are looked for at places worked out from the widget's
// size.
class EngineViewsTest : public UiTest {};

/// Counts the paints a widget gets.
class PaintCounter final : public QObject {
public:
    // Qt drops the filter when either object is destroyed, so the counter may go before the
    // widget, as it does when declared after it.
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        // False passes the event on to the widget; true would swallow the paint and nothing would
        // be drawn.
        return false;
    }
};

TEST_F(EngineViewsTest, TheCPUViewReadsAtOnceThenEveryTenthOfASecondWhileShown) {
    int reads = 0;
    double average = 0.0;
    // Only the average lambda counts, so reads stands for polls as long as each poll asks for the
    // average once.
    BrellinStatusView view(BrellinStatusView::Meters{.average = [&] { ++reads; return average; },
                                                      .peak = [&] { return 0.85; }});
    EXPECT_EQ(view.averageRow()->text(), "0.0%") << "before the first reading";
    EXPECT_EQ(reads, 0);
    // Changed after construction and before show, so 42.0% can only come from a reading made on
    // showing.
    average = 0.42;
    show(view, {300, 40});
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(view.averageRow()->text(), "42.0%");
    EXPECT_EQ(view.peakRow()->text(), "85.0%");
    // Checks the width the bar is heading for, not the one drawn, because the bar glides and no
    // animation time has passed.
    EXPECT_NEAR(view.averageRow()->targetBarWidth(), 0.42 * view.averageRow()->barRect().width(), 1e-9);
    main().advance(99ms);
    EXPECT_EQ(reads, 1);
    // An overload: the text gives the true 150.0%, while the bar's fraction is held at 1.0 so that
    // it cannot run past its frame.
    average = 1.5;
    main().advance(1ms);
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(view.averageRow()->text(), "150.0%");
    EXPECT_DOUBLE_EQ(view.averageRow()->targetFraction(), 1.0);
    view.hide();
    // One second holds ten polling periods, so a poller left running while hidden would show in
    // the count.
    main().advance(1s);
    EXPECT_EQ(reads, 2) << "hidden: no polling";
    view.show();
    EXPECT_EQ(reads, 3) << "shown again: a reading at once";
}

TEST_F(EngineViewsTest, ACPURowsBarTakesItsLevelsColour) {
    const struct {
        double load;
        QColor color;
    } cases[] = {{0.3, KitColors::meterGreen()}, {0.6, KitColors::meterYellow()}, {0.9, KitColors::meterRed()}};
    for (const auto& c : cases) {
        // A new row for each case, so that no bar starts from the load of the case before.
        CPURow row("CPU Avg", 46);
        show(row, {300, 16});
        row.setValue(c.load);
        // The 0.1 s glide taken to its end, without waiting for Qt's timer.
        row.findChild<QVariantAnimation*>()->setCurrentTime(100);
        const QImage picture = grab(row, "load-" + std::to_string(static_cast<int>(c.load * 10)));
        const QRectF bar = row.barRect();
        // Samples 4 px in from the left end at mid height, which even the 0.3 load covers once the
        // bar is wider than about 14 px.
        EXPECT_TRUE(pixelNear(picture, static_cast<int>(bar.left() + 4), static_cast<int>(bar.center().y()), c.color, 12))
            << c.load << ": " << describe(picture.pixelColor(static_cast<int>(bar.left() + 4), static_cast<int>(bar.center().y())));
    }
}

TEST_F(EngineViewsTest, AReadingTheBarCannotShowStartsNoGlide) {
    CPURow row("CPU Avg", 46);
    show(row, {300, 16});
    auto* glide = row.findChild<QVariantAnimation*>();
    row.setValue(0.5);
    ASSERT_EQ(glide->state(), QAbstractAnimation::Running);
    // Reaching its full duration stops the animation, which leaves the drawn bar at 0.5 as the
    // base for the small steps below.
    glide->setCurrentTime(100);
    ASSERT_EQ(glide->state(), QAbstractAnimation::Stopped);

    // A steady load: each reading a tenth of a pixel from the last.
    const double tenthOfAPixel = 0.1 / row.barRect().width();
    row.setValue(0.5 + tenthOfAPixel);
    EXPECT_EQ(glide->state(), QAbstractAnimation::Stopped) << "nothing to draw, no clock ticking";
    // The target keeps the exact reading even though the bar does not move for it.
    EXPECT_DOUBLE_EQ(row.targetFraction(), 0.5 + tenthOfAPixel);
    row.setValue(0.5 + 2 * tenthOfAPixel);
    EXPECT_EQ(glide->state(), QAbstractAnimation::Stopped);

    // Small steps add up: once they reach what the bar shows, it glides.
    row.setValue(0.5 + 6 * tenthOfAPixel);
    // This reading is 0.4 px from the last one but 0.6 px from the drawn 0.5. The glide starts
    // because the distance is measured from what is drawn; measured from the last reading, a slow
    // drift might never show.
    EXPECT_EQ(glide->state(), QAbstractAnimation::Running);
    EXPECT_DOUBLE_EQ(glide->endValue().toDouble(), 0.5 + 6 * tenthOfAPixel);
    row.setValue(0.6);
    EXPECT_EQ(glide->state(), QAbstractAnimation::Running) << "a glide under way takes the new reading";
    EXPECT_DOUBLE_EQ(glide->endValue().toDouble(), 0.6);
}

/// A capture of `lanes` buses of `frames` samples, filled with `value` by
/// writes as the render makes them.
struct Capture {
    // Bus ids run from 0 to lanes - 1, and storage has room for one block of every lane.
    Capture(int lanes, int frames) : frames(frames) {
        std::vector<std::int64_t> buses;
        for (int i = 0; i < lanes; ++i) buses.push_back(i);
        capture = std::make_shared<brellin::ScopeCapture>(buses, frames);
        storage.assign(static_cast<std::size_t>(lanes * frames), 0.0f);
    }
    void publish(float value) {
        std::fill(storage.begin(), storage.end(), value);
        // Dividing the storage by the frames gives back the lane count: 768 samples / 256 frames =
        // 3 lanes.
        capture->write(storage.data(), static_cast<std::int64_t>(storage.size() / frames), frames, frames);
    }
    // Samples per lane. It must not be zero, since publish divides by it.
    int frames;
    std::shared_ptr<brellin::ScopeCapture> capture;
    std::vector<float> storage;
};

TEST_F(EngineViewsTest, TheScopeDrawsOneLanePerBus) {
    Capture three(3, 256);
    BrellinScopeView view(three.capture);
    show(view, {600, 300});
    const QImage silent = grab(view, "three-silent");
    for (int lane = 0; lane < 3; ++lane) {
        // A flat trace on each lane's centre line, in the lane's colour.
        const int centre = 50 + 100 * lane;
        // The view is 300 high, so three lanes get 100 each, with centres at 50, 150 and 250.
        const auto span = horizontalSpan(silent, centre, hueOf(KitColors::lane(lane)));
        ASSERT_TRUE(span.has_value()) << lane;
        EXPECT_GT(span->length(), 580) << lane;
    }

    Capture one(1, 256);
    // Published before the view exists, so the copy made on showing already holds the full-scale
    // signal.
    one.publish(1.0f);
    BrellinScopeView single(one.capture);
    show(single, {600, 400});
    const QImage full = grab(single, "one-at-full-scale");
    // One lane of 400: 1.0 draws 0.06 L = 24 px below the top; no separator.
    const auto trace = verticalSpan(full, 300, hueOf(KitColors::lane(0)));
    ASSERT_TRUE(trace.has_value());
    // The centre is at 200 and full scale reaches 0.44 of the lane's height: 200 - 0.44 x 400 =
    // 24.
    EXPECT_NEAR(trace->first, 24, 1);
    // Down a column: the trace, then only the centre line at 200; no separator.
    const QColor panel = KitColors::plotPanel();
    for (int y = trace->last + 1; y < full.height(); ++y)
        if (!pixelNear(full, 300, y, panel, 6)) {
            EXPECT_NEAR(y, 200, 1) << "a line at " << y;
        }

    Capture five(5, 64);
    BrellinScopeView wrapped(five.capture);
    show(wrapped, {500, 500});
    const QImage fiveLanes = grab(wrapped, "five-lanes");
    // Five lanes of 100 put the centre of lane 4 at 450, and the lane colours repeat after four.
    EXPECT_TRUE(horizontalSpan(fiveLanes, 450, hueOf(KitColors::lane(0))).has_value()) << "lane 4 is cyan again";
}

TEST_F(EngineViewsTest, TheScopeCopiesOnlyWhatIsNewAndARedrawNeedsNoPoll) {
    Capture capture(2, 128);
    BrellinScopeView view(capture.capture);
    // Installed before show, so the first paints belong to the baseline taken below.
    PaintCounter counter(view);
    show(view, {400, 200});
    EXPECT_EQ(view.copyCount(), 1u) << "the first poll copies at once";
    const int paintsAfterShow = counter.paints;

    // Long enough for a poll to fall due: the same step after a publish does bring a copy.
    main().advance(34ms);
    processEvents();
    EXPECT_EQ(view.copyCount(), 1u) << "nothing published: no copy";
    EXPECT_EQ(counter.paints, paintsAfterShow) << "and no repaint";

    capture.publish(0.5f);
    main().advance(34ms);
    processEvents();
    EXPECT_EQ(view.copyCount(), 2u);
    // Only more paints are required, not an exact number, as Qt may merge or repeat them.
    EXPECT_GT(counter.paints, paintsAfterShow);
    EXPECT_EQ(view.channels().at(1).at(7), 0.5f);

    // A resize draws again from the copy it has.
    view.resize(300, 300);
    const QImage resized = grab(view, "resized");
    EXPECT_EQ(view.copyCount(), 2u);
    // Two lanes in 300 px are 150 each, so lane 0 is centred at 75. A level of 0.5 rises 0.5 x
    // 0.44 x 150 = 33, which puts the trace at 42.
    EXPECT_TRUE(horizontalSpan(resized, static_cast<int>(75 - 0.5 * 0.44 * 150), hueOf(KitColors::lane(0))).has_value());
}

}  // namespace
}  // namespace fuzzmoor::test

// The mouse tracker: readings from a source it is given, the application's
// own event watch, and one installation however many threads ask at once.
#include "BrellinSynth/Generators/Input/MouseInput.h"
#include "BrellinUI/MouseTracker.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace brellin::ui;
using brellin::MouseInput;

/// A source the test moves by hand, on a 1920 x 1080 screen.
class FakePointerSource final : public PointerSource {
public:
    // MouseTracker::watch calls this, and the raw pointer kept here is what move and left report
    // through. Both therefore need watch to have run first. The tracker owns this source, so the
    // pointer back to it is not an owning one.
    void start(MouseTracker& tracker) override { _tracker = &tracker; }
    // y counts downwards from the top of the screen here, while the tracker's own y grows upwards,
    // so (1920, 0) reads as x 1 and y 1.
    void move(double x, double y) { _tracker->pointerMoved(x, y, {0, 0, 1920, 1080}); }
    void left(bool down) { _tracker->leftButtonChanged(down); }
    bool started() const { return _tracker != nullptr; }

private:
    MouseTracker* _tracker = nullptr;
};

class MouseTrackerTest : public UiTest {
protected:
    // The registered input is reached through static calls and outlives a test, so it is cleared
    // here. Otherwise the tracker installed by one test would still be current in the next.
    ~MouseTrackerTest() override { MouseInput::unregister(); }
};

TEST_F(MouseTrackerTest, ReadingsFollowTheSourceFromTheScreenCentreOn) {
    MouseTracker tracker;
    EXPECT_EQ(tracker.x(), 0.5);
    EXPECT_EQ(tracker.y(), 0.5);
    EXPECT_EQ(tracker.button(), 0.0);
    auto owned = std::make_unique<FakePointerSource>();
    // The reference is taken before the move, because owned is null afterwards while the object
    // lives on inside the tracker.
    FakePointerSource& source = *owned;
    tracker.watch(std::move(owned));
    ASSERT_TRUE(source.started());

    source.move(1920, 0);
    EXPECT_EQ(tracker.x(), 1.0);
    EXPECT_EQ(tracker.y(), 1.0);
    // x lies left of the screen and is held at 0. 810 of 1080 is 0.75 of the way down, so y reads
    // 1 - 0.75 = 0.25.
    source.move(-300, 810);
    EXPECT_EQ(tracker.x(), 0.0);
    EXPECT_EQ(tracker.y(), 0.25);
    source.left(true);
    EXPECT_EQ(tracker.button(), 1.0);
    source.left(false);
    EXPECT_EQ(tracker.button(), 0.0);
    tracker.pointerMoved(10, 10, {0, 0, 0, 0});  // a screen without area changes nothing
    EXPECT_EQ(tracker.x(), 0.0);
}

TEST_F(MouseTrackerTest, WithoutADesktopViewItWatchesTheApplicationsOwnWindows) {
    ASSERT_NE(QGuiApplication::platformName(), "xcb") << "offscreen: the application's own events";
    MouseTracker tracker;
    tracker.watch(MouseTracker::systemPointerSource());
    QWidget window;
    show(window, {200, 100});
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const auto send = [&](QEvent::Type type, QPointF global, Qt::MouseButton button, Qt::MouseButtons held) {
        // The event takes the window position first and then the global one. held is the button
        // state after the event, so a press names its own button there and a release passes
        // NoButton.
        QMouseEvent event(type, window.mapFromGlobal(global), global, button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
    };
    // Adding the screen's origin keeps the fractions right on a screen that does not begin at (0,
    // 0). Three quarters down reads as y 0.25.
    const QPointF quarter(screen.x() + screen.width() * 0.25, screen.y() + screen.height() * 0.75);
    send(QEvent::MouseMove, quarter, Qt::NoButton, Qt::NoButton);
    EXPECT_DOUBLE_EQ(tracker.x(), 0.25);
    EXPECT_DOUBLE_EQ(tracker.y(), 0.25);

    send(QEvent::MouseButtonPress, quarter, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(tracker.button(), 1.0);
    send(QEvent::MouseButtonRelease, quarter, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(tracker.button(), 0.0);

    // The right button counts for nothing, but a drag with it moves the pointer.
    send(QEvent::MouseButtonPress, quarter, Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(tracker.button(), 0.0);
    const QPointF middle(screen.x() + screen.width() * 0.5, screen.y() + screen.height() * 0.5);
    send(QEvent::MouseMove, middle, Qt::NoButton, Qt::RightButton);
    EXPECT_DOUBLE_EQ(tracker.x(), 0.5);
    EXPECT_DOUBLE_EQ(tracker.y(), 0.5);
    send(QEvent::MouseButtonRelease, middle, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(tracker.button(), 0.0);
}

TEST_F(MouseTrackerTest, EightThreadsInstallingAtOnceRegisterAndStartOnce) {
    const auto tracker = std::make_shared<MouseTracker>();
    std::atomic<int> sourcesMade{0};
    // Holds all eight threads back until every one has been created, so that their install calls
    // overlap instead of running one after another.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            while (!go.load()) std::this_thread::yield();
            tracker->install([&] {
                sourcesMade.fetch_add(1);
                return std::make_unique<FakePointerSource>();
            });
        });
    go.store(true);
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(MouseInput::current(), tracker);
    EXPECT_EQ(sourcesMade.load(), 0) << "the source starts on the main thread";
    // Runs the work queued for the main thread. Eight factories were handed in, but one is called.
    // They count through a reference to sourcesMade, which has to live until this point.
    main().drain();
    EXPECT_EQ(sourcesMade.load(), 1);
    // Installing again once the source runs must not call the new factory either, so the count
    // stays at 1 after another drain.
    tracker->install([&] {
        sourcesMade.fetch_add(1);
        return std::make_unique<FakePointerSource>();
    });
    main().drain();
    EXPECT_EQ(sourcesMade.load(), 1);
}

}  // namespace
}  // namespace fuzzmoor::test

// The pointer through the shared tracker into the mouse generators on a real
// X display: the test runs itself again under a virtual X server, where the
// tracker polls X11 (only while a mouse generator is alive), moves the
// pointer there and renders the generators on the stepping driver.
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Generators/Input/MouseClick.h"
#include "BrellinSynth/Generators/Input/MouseX.h"
#include "BrellinSynth/Generators/Input/MouseY.h"
#include "BrellinUI/MouseTracker.h"
#include "tests/FuzzmoorBuilder/ChildProcess.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QtTest/QTest>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace fuzzmoor::test {
namespace {

using namespace std::chrono_literals;

/// The three mouse generators on buses 0, 1 and 2.
class MouseVoice final : public brellin::SynthesizerBase {
public:
    void build() override {
        output(brellin::ValidBus(std::int64_t{0}), std::make_shared<brellin::Mouse::X::Control>());
        output(brellin::ValidBus(std::int64_t{1}), std::make_shared<brellin::Mouse::Y::Control>());
        output(brellin::ValidBus(std::int64_t{2}), std::make_shared<brellin::Mouse::Click::Control>());
    }
};

class MouseTrackerXvfbTest : public UiTest {
protected:
    static constexpr const char* childVariable = "FUZZMOOR_MOUSE_TRACKER_CHILD";

    /// A tracker of its own on the X11 poll, before any mouse generator
    /// exists: the poll rests until one is made and stops when it goes.
    void pollRestsWithoutMouseGenerators(EngineRig& rig) {
        using brellin::ui::MouseTracker;
        ASSERT_EQ(brellin::MouseInput::readerCount(), 0);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const auto moveTo = [&screen](double x) {
            const QPoint target(screen.x() + static_cast<int>(screen.width() * x), screen.y() + screen.height() / 2);
            QCursor::setPos(target);
            ASSERT_EQ(QCursor::pos(), target);  // a round trip: the server has moved it
        };
        const auto tracker = std::make_shared<MouseTracker>();
        auto source = MouseTracker::x11PointerSource();
        ASSERT_NE(source, nullptr);
        tracker->watch(std::move(source));
        const auto check = std::chrono::milliseconds(MouseTracker::readerCheckMilliseconds);
        const auto poll = std::chrono::milliseconds(MouseTracker::pollMilliseconds);

        moveTo(0.25);
        rig.main.advance(check + poll);
        EXPECT_EQ(tracker->x(), 0.5) << "nobody reads the pointer: nothing asked";

        auto generator = std::make_shared<brellin::Mouse::X::Control>();
        rig.main.advance(check);
        EXPECT_NEAR(tracker->x(), 0.25, 0.001) << "a generator made later sees the pointer within one check";
        moveTo(0.75);
        rig.main.advance(poll);
        EXPECT_NEAR(tracker->x(), 0.75, 0.001);

        generator.reset();
        rig.main.advance(check);
        moveTo(0.5 + 0.125);
        rig.main.advance(check + poll);
        EXPECT_NEAR(tracker->x(), 0.75, 0.001) << "the poll stopped with the last generator";
        tracker->watch(nullptr);
    }

    /// On the virtual display: what a person moving the pointer would do.
    void runOnTheDisplay() {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        EngineRig rig;
        pollRestsWithoutMouseGenerators(rig);
        rig.engine->start();
        rig.engine->add(std::make_shared<MouseVoice>());
        rig.driver->step(1);

        brellin::ui::MouseTracker::installShared();
        brellin::ui::MouseTracker::installShared();  // a second call does nothing
        rig.main.drain();  // the source starts on the main thread (the rig's executor is the current one)
        ASSERT_EQ(brellin::MouseInput::current(), brellin::ui::MouseTracker::shared());

        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const QPoint target(screen.x() + screen.width() / 4, screen.y() + screen.height() * 3 / 4);
        QCursor::setPos(target);
        // Asking where the pointer is makes a round trip on Qt's connection,
        // which sends the warp first: from here on the server has moved it.
        ASSERT_EQ(QCursor::pos(), target);
        rig.main.advance(std::chrono::milliseconds(brellin::ui::MouseTracker::pollMilliseconds));  // one poll
        rig.driver->step(1);  // one segment
        EXPECT_NEAR(rig.bus(0).back(), 0.25, 0.001);
        EXPECT_NEAR(rig.bus(1).back(), 0.25, 0.001);
        EXPECT_EQ(rig.bus(2).back(), 0.0f);

        // A press synthesised on one of our windows never reaches the X
        // server: the application's own events carry it.
        QWidget window;
        show(window, {200, 100});
        QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(100, 50));
        rig.main.advance(16ms);
        rig.driver->step(1);
        EXPECT_EQ(rig.bus(2).back(), 1.0f);
        QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(100, 50));
        rig.main.advance(16ms);
        rig.driver->step(1);
        EXPECT_EQ(rig.bus(2).back(), 0.0f);
        rig.drainFreesAndStop();
    }
};

TEST_F(MouseTrackerXvfbTest, ThePointerDrivesTheMouseGeneratorsThroughTheSharedTracker) {
    if (std::getenv(childVariable) != nullptr) return runOnTheDisplay();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    ChildProcess xvfb({.program = "xvfb-run",
                       .arguments = {"-a", "-s", "-screen 0 1920x1080x24", self,
                                     "--gtest_filter=MouseTrackerXvfbTest.*"},
                       .environment = {{childVariable, "1"}, {"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", ""}}});
    const auto exit = xvfb.waitForExit(90s);
    ASSERT_TRUE(exit.has_value()) << "the run on the virtual display hung";
    EXPECT_EQ(*exit, 0) << testing::PrintToString(xvfb.outputLines());
}

}  // namespace
}  // namespace fuzzmoor::test

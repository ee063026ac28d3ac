// The performance screen in a real window: this program runs again under a
// virtual X display as the screen's process (told by
// FUZZMOOR_PERFORMANCE_WINDOW_CHILD, a folder to wait on), on an engine that
// never renders, and the test looks at the window from outside with the
// grab program.
#include "BrellinSynth/Drivers/OfflineDriver.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Performance/BrellinEventList.h"
#include "BrellinSynth/Performance/BrellinProcess.h"
#include "BrellinUI/BrellinEventListPerformanceView.h"
#include "BrellinUI/BrellinWindow.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "tests/FuzzmoorBuilder/ChildProcess.h"
#include "tests/support/StubAudioDriver.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"
#include "tests/support/ui/XvfbChild.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace fuzzmoor::test {
namespace {

using namespace std::chrono_literals;

// Checks the performance screen as another X client sees it, with one test body that runs in two
// processes. The parent starts the child on a virtual display, waits for its "[performance] shown"
// line, runs the grab program against the window and then writes a file named "done" into the
// shared folder. The child keeps the window alive until that file appears or its time runs out,
// then closes it and stops the engine. The parent judges the picture by its size and by the ink in
// the header, and finally requires the child to exit with 0.
class PerformanceViewXvfbTest : public UiTest {
protected:
    static constexpr const char* childVariable = "FUZZMOOR_PERFORMANCE_WINDOW_CHILD";

    /// The screen's process: the window open until the folder holds "done".
    void runAsTheScreen(const std::filesystem::path& folder) {
        // On any other platform plugin there would be no X window for the grab program to find.
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        brellin::SynthesisEngineConfig config = applicationConfig(std::make_unique<brellin::OfflineDriver>());
        // The engine shares the fixture's manual clock, which moves only when the loop below
        // advances it.
        config.clock = main().sharedClock();
        auto engine = brellin::SynthesisEngine::make(std::move(config));
        engine->start();
        const auto process = [](const char* id) {
            return std::make_shared<brellin::BrellinProcess>(brellin::BrellinProcess::Parameters{.id = id});
        };
        const auto list = brellin::BrellinEventList::make(
            {.id = "set1", .events = {{.starts = {process("pad")}}, {.starts = {process("bass")}}}, .engine = engine});
        // The title is what the grab program searches for, and 480 x 600 is the size the parent
        // compares, so these values have to change together with the parent's.
        auto window = brellin::ui::BrellinEventListPerformanceView::presentInWindow(list, engine, "Performance", 480, 600);
        processEvents();
        std::printf("[performance] shown\n");
        // Output to a pipe is buffered in blocks; without the flush the parent could wait for this
        // line while it sits in the buffer.
        std::fflush(stdout);
        // A limit of the child's own, so that it ends even if the parent dies before writing
        // "done".
        const auto limit = std::chrono::steady_clock::now() + 90s;
        while (!std::filesystem::exists(folder / "done") && std::chrono::steady_clock::now() < limit) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            main().advance(10ms);
            std::this_thread::sleep_for(10ms);  // the screen's process idles; the test waits on the X server
        }
        window->close();
        engine->stop();
    }
};

TEST_F(PerformanceViewXvfbTest, TheWindowShowsTheScreenAtItsSize) {
    // This comes first because the child runs this same test: past this line it would start a
    // child of its own.
    if (const char* folder = std::getenv(childVariable)) return runAsTheScreen(folder);
    const TempFolder folder;
    XvfbChild xvfb(folder.path(), "PerformanceViewXvfbTest.TheWindowShowsTheScreenAtItsSize",
                   {{childVariable, folder.path().string()}});
    ASSERT_TRUE(xvfb.announced()) << testing::PrintToString(xvfb.process.errorLines());
    const auto shown = xvfb.process.waitForOutputLine([](const std::string& l) { return l == "[performance] shown"; });
    ASSERT_TRUE(shown.has_value()) << testing::PrintToString(xvfb.process.outputLines());

    const std::filesystem::path artifacts = uiArtifactsFolder();
    std::filesystem::create_directories(artifacts);
    const auto png = artifacts / "PerformanceViewXvfbTest.performance-window.png";
    // The program's own limit of 60 seconds is shorter than the 90 seconds waited for it, so a
    // missing window ends as its error and not as a timeout here.
    ChildProcess grab({.program = FUZZMOOR_WINDOW_GRAB_EXECUTABLE,
                       .arguments = {"--title", "Performance", "--out", png.string(), "--seconds", "60"},
                       .environment = xvfb.onDisplay()});
    // The result is kept and asserted only after "done" is written, so a failed grab still lets
    // the child close its window.
    const auto grabbed = grab.waitForExit(90s);
    { std::ofstream(folder.path() / "done") << "done\n"; }
    ASSERT_EQ(grabbed, 0) << testing::PrintToString(grab.errorLines());
    ASSERT_FALSE(grab.outputLines().empty());
    int x = 0, y = 0, width = 0, height = 0;
    // The first output line holds four numbers; the position is read only to reach the size behind
    // it.
    std::istringstream(grab.outputLines().front()) >> x >> y >> width >> height;
    EXPECT_EQ(width, 480);
    EXPECT_EQ(height, 600);
    const QImage picture = QImage(QString::fromStdString(png.string())).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(picture.size(), QSize(480, 600));
    EXPECT_FALSE(isBlank(picture));
    // The header's "2 events", right-aligned inside the transport's padding.
    const QRect countArea(480 - 24 - 90, 12, 90, 32);
    // Ink is each pixel that is not within 16 of the background colour. Asking for more than 30 of
    // them keeps a few stray pixels from passing as text.
    const int ink = countPixels(picture, countArea, [](const QColor& c) {
        return !near(brellin::ui::KitColors::controlBackground(), 16)(c);
    });
    EXPECT_GT(ink, 30) << "the event count is drawn";
    // An exit code of 0 also means that the child's own assertions held.
    EXPECT_EQ(xvfb.process.waitForExit(90s), 0) << testing::PrintToString(xvfb.process.outputLines());
}

}  // namespace
}  // namespace fuzzmoor::test

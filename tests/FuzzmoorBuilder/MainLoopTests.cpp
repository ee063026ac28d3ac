// The main loop on a main executor of the system clock: it runs what was
// posted before it, what other threads post while it sleeps and the timers as
// they fall due, and ends when its quit descriptor turns readable.
#include "FuzzmoorBuilder/MainLoop.h"
#include "Platform/Clock.h"
#include "Platform/MainExecutor.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace std::chrono_literals;

class MainLoopTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::pipe(quit), 0);
        previous = platform::MainExecutor::install(
            std::make_shared<platform::MainExecutor>(platform::SystemClock::shared()));
    }
    void TearDown() override {
        platform::MainExecutor::install(previous ? previous : std::make_shared<platform::MainExecutor>());
        ::close(quit[0]);
        ::close(quit[1]);
    }
    void requestQuit() { ASSERT_EQ(::write(quit[1], "q", 1), 1); }
    platform::MainExecutor& executor() { return platform::MainExecutor::current(); }

    int quit[2] = {-1, -1};
    std::shared_ptr<platform::MainExecutor> previous;
};

TEST_F(MainLoopTest, RunsPostedWorkAndTimersInOrderUntilTheQuitDescriptorTurnsReadable) {
    std::vector<std::string> ran;
    std::thread poster;
    executor().post([&] { ran.push_back("posted before"); });
    // Each step hands on to the next from where the loop would otherwise
    // sleep: a timer, then another thread, then the quit request.
    executor().postAfter(20ms, [&] {
        ran.push_back("timer");
        poster = std::thread([&] {
            executor().post([&] {
                ran.push_back("posted from another thread");
                executor().postAfter(0ms, [&] {
                    ran.push_back("timer due at once");
                    requestQuit();
                });
            });
        });
    });
    // A later timer never runs: the loop ends first.
    executor().postAfter(std::chrono::hours(1), [&] { ran.push_back("an hour later"); });

    runMainLoop(executor(), quit[0]);
    poster.join();
    EXPECT_EQ(ran, (std::vector<std::string>{"posted before", "timer", "posted from another thread",
                                             "timer due at once"}));
}

TEST_F(MainLoopTest, EndsAtOnceWhenQuitWasRequestedBeforeItStarts) {
    requestQuit();
    bool ran = false;
    executor().post([&] { ran = true; });
    runMainLoop(executor(), quit[0]);
    EXPECT_TRUE(ran) << "what was posted before the loop runs first";
}

}  // namespace
}  // namespace fuzzmoor::test

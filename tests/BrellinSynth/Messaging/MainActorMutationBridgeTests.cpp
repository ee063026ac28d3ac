/*
 * Checks a blocking call that runs a closure on the main thread and hands its value or exception
 * back to the caller. On the main thread the closure runs in place; from a worker it is queued,
 * and the worker stays blocked until the test thread pumps. The worker tests therefore keep one
 * order: wait until the closure is queued, pump, then join. Joining before the pump would hang.
 */
#include "BrellinSynth/Messaging/MainActorMutationBridge.h"

#include "Platform/MainExecutor.h"
#include "tests/support/DrainedMainExecutor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using brellin::MainActorMutationBridge;

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// A type of its own, so that catching it proves the exception's type survived the crossing and not
// just its text.
struct MainWorkFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Waits, without sleeping, until the worker's closure is queued on main.
void waitUntilQueued(DrainedMainExecutor& main, std::size_t count) {
    while (main.executor().pendingCount() < count) std::this_thread::yield();
}

TEST(MainActorMutationBridgeTest, OnMainRunsAtOnceAheadOfQueuedWork) {
    DrainedMainExecutor main;
    std::vector<std::string> order;
    main.executor().post([&] { order.push_back("queued"); });

    // Owning a unique_ptr makes the closure impossible to copy, so run must accept one that can
    // only be moved.
    auto moveOnly = std::make_unique<int>(7);
    const int result = MainActorMutationBridge::run([&, owned = std::move(moveOnly)] {
        order.push_back("bridge");
        return *owned * 6;
    });
    EXPECT_EQ(result, 42);
    EXPECT_EQ(order, std::vector<std::string>{"bridge"});
    main.pump();
    EXPECT_EQ(order, (std::vector<std::string>{"bridge", "queued"}));

    EXPECT_THROW(MainActorMutationBridge::run([]() -> int { throw MainWorkFailed("on main"); }), MainWorkFailed);
}

TEST(MainActorMutationBridgeTest, AWorkerWaitsForThePumpAndGetsTheValue) {
    DrainedMainExecutor main;
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<std::string> order;
    main.executor().post([&] { order.push_back("queued before"); });

    // Atomic because the test reads it while the worker is still running; result is plain and is
    // read only after the join.
    std::atomic<bool> returned{false};
    std::thread::id ranOn;
    std::unique_ptr<std::string> result;
    std::thread worker([&] {
        result = MainActorMutationBridge::run([&] {
            ranOn = std::this_thread::get_id();
            order.push_back("bridge");
            return std::make_unique<std::string>("done");
        });
        returned = true;
    });
    // Two closures: the one posted above and the worker's. Waiting for one would return at once,
    // perhaps before the worker had queued anything.
    waitUntilQueued(main, 2);
    EXPECT_FALSE(returned.load()) << "the worker waits for the main thread";
    EXPECT_TRUE(order.empty());
    main.pump();
    worker.join();

    EXPECT_TRUE(returned.load());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(*result, "done");
    EXPECT_EQ(ranOn, mainThread);
    EXPECT_EQ(order, (std::vector<std::string>{"queued before", "bridge"})) << "behind the work queued first";
}

TEST(MainActorMutationBridgeTest, AWorkerGetsTheClosuresExceptionUnchanged) {
    DrainedMainExecutor main;
    std::atomic<bool> ranOnMain{false};
    std::string caught;
    std::thread worker([&] {
        try {
            MainActorMutationBridge::run([&] {
                ranOnMain = platform::isMainThread();
                throw MainWorkFailed("parameter 'cutof'");
            });
        } catch (const MainWorkFailed& error) {
            caught = error.what();
        }
    });
    waitUntilQueued(main, 1);
    main.pump();
    worker.join();
    EXPECT_TRUE(ranOnMain.load());
    EXPECT_EQ(caught, "parameter 'cutof'");
    EXPECT_EQ(main.pump(), 0u) << "the main thread carries on with an empty queue";
}

}  // namespace
}  // namespace fuzzmoor::test

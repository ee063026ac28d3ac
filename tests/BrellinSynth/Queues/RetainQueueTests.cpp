#include "BrellinSynth/Queues/RetainQueue.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using brellin::RetainQueue;

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Records which thread ran its destructor.
struct Released {
    explicit Released(std::atomic<std::thread::id>* destroyedOn) : destroyedOn(destroyedOn) {}
    ~Released() { destroyedOn->store(std::this_thread::get_id()); }
    std::atomic<std::thread::id>* destroyedOn;
};

TEST(RetainQueueTest, FailedPushLeavesTheReferenceWithTheCaller) {
    RetainQueue queue(1);
    auto first = std::make_shared<int>(1);
    ASSERT_TRUE(queue.enqueue(first));
    EXPECT_EQ(first.use_count(), 2);  // a new reference went into the queue

    std::shared_ptr<void> retained = std::make_shared<int>(2);
    EXPECT_FALSE(queue.enqueueRetained(std::move(retained)));
    ASSERT_NE(retained, nullptr);
    EXPECT_EQ(retained.use_count(), 1);

    auto copied = std::make_shared<int>(3);
    EXPECT_FALSE(queue.enqueue(copied));
    EXPECT_EQ(copied.use_count(), 1);

    EXPECT_EQ(queue.drain(), 1u);
    EXPECT_EQ(first.use_count(), 1);
    EXPECT_TRUE(queue.enqueueRetained(std::move(retained)));
    EXPECT_EQ(retained, nullptr);
}

// The render thread hands over its only references. Whatever fits is freed by
// the draining worker; what does not fit comes back to the render thread alive.
TEST(RetainQueueTest, OnlyTheDrainingThreadReleasesAndTheFullQueueFreesNothing) {
    constexpr int pushed = 8;
    RetainQueue queue(4);
    std::vector<std::atomic<std::thread::id>> destroyedOn(pushed);
    std::vector<std::shared_ptr<void>> objects;
    for (auto& slot : destroyedOn) objects.push_back(std::make_shared<Released>(&slot));

    std::vector<std::shared_ptr<void>> refusedBack;
    std::thread render([&] {
        for (auto& object : objects) {
            if (!queue.enqueueRetained(std::move(object))) refusedBack.push_back(std::move(object));
        }
        // Nothing died here: four are in the queue and four came back.
        for (auto& slot : destroyedOn) EXPECT_EQ(slot.load(), std::thread::id());
    });
    render.join();
    ASSERT_EQ(refusedBack.size(), 4u);

    std::thread::id drainerId;
    std::thread drainer([&] {
        drainerId = std::this_thread::get_id();
        EXPECT_EQ(queue.drain(), 4u);
    });
    drainer.join();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(destroyedOn[i].load(), drainerId) << i;
    for (int i = 4; i < pushed; ++i) EXPECT_EQ(destroyedOn[i].load(), std::thread::id()) << i;
    EXPECT_EQ(queue.writeIndex(), 4);
    EXPECT_EQ(queue.readIndex(), 4);
}

TEST(RetainQueueTest, PushesAllocateNothing) {
    RetainQueue queue(16);
    auto shared = std::make_shared<double>(1.0);
    std::shared_ptr<void> handedOver = std::make_shared<double>(2.0);
    {
        AllocationGuard guard;
        ASSERT_TRUE(queue.enqueue(shared));
        ASSERT_TRUE(queue.enqueueRetained(std::move(handedOver)));
    }
    EXPECT_EQ(queue.drain(), 2u);
}

}  // namespace
}  // namespace fuzzmoor::test

/*
 * Exercises a bounded ring queue between one producer and one consumer: order, refusal when full,
 * popping when empty, element ownership and allocation. Scripted cases play pushes and pops on a
 * single thread, compare each result, then compare the two running counters. Other tests use
 * elements that count their own destruction, which shows who owns an element after a push, a
 * refused push and a pop. The rest run a real producer thread against the consumer, or repeat
 * pushes and pops under an allocation guard.
 */
#include "BrellinSynth/Queues/SPSCQueue.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using brellin::SPSCQueue;

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// One step of a scripted run: a push of `value` expecting `accepted`, or a pop
// expecting `popped` (none: the queue was empty).
struct Step {
    enum class Kind { push, pop } kind;
    int value = 0;
    bool accepted = true;
    std::optional<int> popped;
};
Step push(int value, bool accepted = true) { return {Step::Kind::push, value, accepted, std::nullopt}; }
Step pop(std::optional<int> expected) { return {Step::Kind::pop, 0, true, expected}; }

struct ScriptCase {
    std::string name;
    std::int64_t capacity;
    std::vector<Step> steps;
    // Both counters count successes and do not wrap at the capacity. Refused pushes and empty pops
    // leave them alone, so a drained queue ends with the two equal.
    std::int64_t finalWriteIndex;
    std::int64_t finalReadIndex;
};

// Test names carry the case; keep the raw bytes out of the listing.
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

std::vector<Step> alternatePushPop(int count) {
    std::vector<Step> steps;
    for (int i = 0; i < count; ++i) {
        // Each pop follows its push, so at most one element waits and every push fits whatever the
        // capacity. Ten rounds on four slots reuse each slot at least twice.
        steps.push_back(push(i));
        steps.push_back(pop(i));
    }
    return steps;
}

class SPSCQueueScript : public testing::TestWithParam<ScriptCase> {};

TEST_P(SPSCQueueScript, RunsAsScripted) {
    const ScriptCase& script = GetParam();
    SPSCQueue<int> queue(script.capacity);
    EXPECT_EQ(queue.capacity(), script.capacity);
    for (std::size_t i = 0; i < script.steps.size(); ++i) {
        const Step& step = script.steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        if (step.kind == Step::Kind::push) {
            // The script is const, so the push moves from a local copy.
            int value = step.value;
            EXPECT_EQ(queue.enqueue(std::move(value)), step.accepted);
        } else {
            EXPECT_EQ(queue.dequeue(), step.popped);
        }
    }
    EXPECT_EQ(queue.writeIndex(), script.finalWriteIndex);
    EXPECT_EQ(queue.readIndex(), script.finalReadIndex);
}

// In the second case push 5 is refused and 6 goes into the slot that popping 1 freed. Five pushes
// are accepted in all, hence the final 5 and 5.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, SPSCQueueScript,
    testing::Values(
        ScriptCase{"CapacityOneRefusesSecondUntilPopped", 1,
                   {push(1), push(2, false), pop(1), push(3), pop(3), pop(std::nullopt)}, 2, 2},
        ScriptCase{"FirstInFirstOutAtCapacityFour", 4,
                   {push(1), push(2), push(3), push(4), push(5, false), pop(1), push(6), pop(2), pop(3), pop(4),
                    pop(6), pop(std::nullopt)},
                   5, 5},
        ScriptCase{"PopFromEmptyChangesNothing", 2, {pop(std::nullopt), pop(std::nullopt)}, 0, 0},
        ScriptCase{"CountersGrowPastCapacity", 4, alternatePushPop(10), 10, 10}),
    [](const testing::TestParamInfo<ScriptCase>& info) { return info.param.name; });

TEST(SPSCQueueDeathTest, RefusesCapacitiesThatAreNotPowersOfTwo) {
    for (std::int64_t capacity : {std::int64_t{0}, std::int64_t{3}, std::int64_t{1000}, std::int64_t{-4}}) {
        SCOPED_TRACE(capacity);
        // The constructor must abort the process with this message; gtest runs the statement in a
        // child process, so the loop goes on to the next capacity.
        EXPECT_DEATH(SPSCQueue<int> queue(capacity), "SPSCQueue capacity must be a power of two");
    }
}

struct Probe {
    explicit Probe(int* destroyed) : destroyed(destroyed) {}
    ~Probe() { ++*destroyed; }
    int* destroyed;
};

TEST(SPSCQueueTest, PoppedSlotNoLongerKeepsElementAlive) {
    int destroyed = 0;
    SPSCQueue<std::shared_ptr<Probe>> queue(2);
    auto probe = std::make_shared<Probe>(&destroyed);
    std::weak_ptr<Probe> watch = probe;
    // Moving hands over the only strong reference, so from here the queue alone keeps the probe
    // alive.
    ASSERT_TRUE(queue.enqueue(std::move(probe)));
    {
        auto popped = queue.dequeue();
        ASSERT_TRUE(popped.has_value());
        EXPECT_EQ(popped->get(), watch.lock().get());
    }
    // The ring still exists; only a slot that kept a copy could hold it now.
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(destroyed, 1);
}

TEST(SPSCQueueTest, MoveOnlyElementStaysWithCallerWhenFull) {
    int destroyed = 0;
    SPSCQueue<std::unique_ptr<Probe>> queue(1);
    ASSERT_TRUE(queue.enqueue(std::make_unique<Probe>(&destroyed)));
    auto refused = std::make_unique<Probe>(&destroyed);
    Probe* raw = refused.get();
    // Despite the std::move, a refused push must not move from its argument; the unchanged raw
    // pointer shows it did not.
    EXPECT_FALSE(queue.enqueue(std::move(refused)));
    EXPECT_EQ(refused.get(), raw);
    EXPECT_EQ(destroyed, 0);

    auto first = queue.dequeue();
    ASSERT_TRUE(first && *first);
    first.reset();
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(queue.enqueue(std::move(refused)));
    EXPECT_EQ(refused, nullptr);
    // The popped temporary owns the probe until the end of this statement, so raw must not be
    // dereferenced afterwards.
    EXPECT_EQ(queue.dequeue()->get(), raw);
}

TEST(SPSCQueueTest, TwoThreadsPassTenMillionItemsInOrder) {
    constexpr std::int64_t count = 10'000'000;
    SPSCQueue<std::int64_t> queue(1024);
    std::thread producer([&] {
        // The index advances only on success, so a full ring makes the producer retry the same
        // number.
        for (std::int64_t i = 0; i < count;) {
            std::int64_t value = i;
            if (queue.enqueue(std::move(value))) ++i;
        }
    });
    std::int64_t expected = 0;
    std::int64_t outOfOrder = 0;
    while (expected < count) {
        if (auto value = queue.dequeue()) {
            // The expected number grows with every pop, matching or not, so the loop ends after
            // exactly count pops.
            if (*value != expected) ++outOfOrder;  // a loss, a double or a swap
            ++expected;
        }
    }
    producer.join();
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_FALSE(queue.dequeue().has_value());
    EXPECT_EQ(queue.writeIndex(), count);
    EXPECT_EQ(queue.readIndex(), count);
}

TEST(SPSCQueueTest, PushAndPopAllocateNothing) {
    SPSCQueue<std::shared_ptr<int>> pointers(8);
    SPSCQueue<std::int64_t> numbers(8);
    auto shared = std::make_shared<int>(7);
    AllocationGuard guard;
    for (int round = 0; round < 100; ++round) {
        // The local pointer keeps the int alive throughout, so dropping the popped copy each round
        // never destroys it.
        ASSERT_TRUE(pointers.enqueue(shared));
        ASSERT_TRUE(numbers.enqueue(std::int64_t{round}));
        auto p = pointers.dequeue();
        auto n = numbers.dequeue();
        ASSERT_TRUE(p && n);
        EXPECT_EQ(*n, round);
    }
}

}  // namespace
}  // namespace fuzzmoor::test

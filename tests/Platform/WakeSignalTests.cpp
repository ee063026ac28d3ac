#include "Platform/WakeSignal.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <atomic>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace fuzzmoor::test {
namespace {
void waitUntilAsleep(const platform::WakeSignal& signal) {
    while (!signal.hasSleeper()) std::this_thread::yield();
}
}  // namespace

TEST(WakeSignalTest, SignalsCoalesceUntilTaken) {
    platform::WakeSignal signal;
    EXPECT_EQ(signal.take(), 0u);
    EXPECT_EQ(signal.waitFor(0ns), 0u);
    EXPECT_EQ(signal.waitFor(1ms), 0u);  // the timeout path: nothing arrives
    EXPECT_FALSE(signal.hasSleeper());

    for (int i = 0; i < 3; ++i) signal.signal();
    EXPECT_EQ(signal.wait(), 3u);  // pending: returns without blocking
    signal.signal();
    EXPECT_EQ(signal.waitFor(0ns), 1u);
    signal.signal();
    signal.signal();
    EXPECT_EQ(signal.take(), 2u);
    EXPECT_EQ(signal.take(), 0u);
}

TEST(WakeSignalTest, TimedWaitWakesOnSignal) {
    platform::WakeSignal signal;
    std::uint64_t got = 0;
    std::thread listener([&] { got = signal.waitFor(60s); });
    waitUntilAsleep(signal);
    signal.signal();
    listener.join();
    EXPECT_EQ(got, 1u);
    EXPECT_FALSE(signal.hasSleeper());
}

// Each burst starts only once the listener sleeps, so every burst goes through
// the wake path; the producer is guarded the whole time.
TEST(WakeSignalTest, TenThousandSignalsWakeASleepingListenerWithoutAllocating) {
    constexpr std::uint64_t bursts = 100;
    constexpr std::uint64_t perBurst = 100;
    platform::WakeSignal signal;
    std::atomic<std::uint64_t> total{0};
    std::uint64_t wakes = 0;
    std::thread listener([&] {
        while (total.load() < bursts * perBurst) {
            total.fetch_add(signal.wait());
            ++wakes;
        }
    });
    {
        AllocationGuard guard;
        for (std::uint64_t b = 0; b < bursts; ++b) {
            // Each burst starts once the listener has taken everything before
            // it and gone back to sleep, so it must wake at least once per burst.
            while (total.load() < b * perBurst) std::this_thread::yield();
            waitUntilAsleep(signal);
            for (std::uint64_t i = 0; i < perBurst; ++i) signal.signal();
        }
    }
    listener.join();
    EXPECT_EQ(total.load(), bursts * perBurst);
    EXPECT_GE(wakes, bursts);
    EXPECT_EQ(signal.take(), 0u);
}

// Producers racing the listener's sleep/wake transitions: a lost wake-up would
// leave the listener asleep with signals pending and the test hanging.
TEST(WakeSignalTest, ConcurrentProducersLoseNoSignal) {
    constexpr std::uint64_t producers = 4;
    constexpr std::uint64_t perProducer = 2500;
    platform::WakeSignal signal;
    std::uint64_t total = 0;
    std::thread listener([&] {
        while (total < producers * perProducer) total += signal.wait();
    });
    waitUntilAsleep(signal);
    std::vector<std::thread> threads;
    for (std::uint64_t p = 0; p < producers; ++p) {
        threads.emplace_back([&] {
            for (std::uint64_t i = 0; i < perProducer; ++i) {
                signal.signal();
                if (i % 64 == 0) std::this_thread::yield();  // let the listener drain and sleep again
            }
        });
    }
    for (auto& t : threads) t.join();
    listener.join();
    EXPECT_EQ(total, producers * perProducer);
}

}  // namespace fuzzmoor::test

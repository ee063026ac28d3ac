/*
 * Runs streams of the null backend on a clock that the tests move by hand, so that callback counts
 * can be compared exactly. The stream calls CountingCallback on its own thread, which checks the
 * arguments and counts under a mutex, while the test thread waits for a count. After moving the
 * clock a test waits for the callbacks due and for a sleeper on the clock before it compares
 * counts, because a count read earlier could miss a callback still on its way.
 */
#include "Platform/Audio/NullAudioBackend.h"

#include "Platform/ManualClock.h"
#include "Platform/RealtimeThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using platform::AudioDeviceError;
using platform::AudioStreamRequest;
using platform::ManualClock;
using platform::NullAudioBackend;
using platform::Nanoseconds;

namespace fuzzmoor::test {
namespace {

// Counts callbacks and lets the test wait for a count; checks on the device
// thread what every callback was given.
class CountingCallback final : public platform::AudioDeviceCallback {
public:
    // Faults are tallied in _bad instead of asserted here, and the test thread reads the tally at
    // the end. The expected values are read without the lock, so a test must set them before it
    // starts the stream.
    void deviceCallback(const float* const* input, std::uint32_t inputChannels, float* const* output,
                        std::uint32_t outputChannels, std::uint32_t frames) noexcept override {
        // The input pointer must be null exactly when there are no input channels, and the call
        // must come from a realtime thread other than the test's.
        bool good = frames == expectedFrames && inputChannels == expectedInputs &&
                    outputChannels == expectedOutputs && (inputChannels == 0) == (input == nullptr) &&
                    std::this_thread::get_id() != testThread && platform::isRealtimeThread();
        for (std::uint32_t c = 0; c < inputChannels; ++c)
            for (std::uint32_t i = 0; i < frames; ++i)
                good = good && input[c][i] == 0.0f;
        // Writing each frame of each output channel makes the callback use the full size of the
        // buffers it was promised.
        for (std::uint32_t c = 0; c < outputChannels; ++c)
            for (std::uint32_t i = 0; i < frames; ++i)
                output[c][i] = 1.0f;
        {
            // Both counts change under one lock, so a waiter that sees a call counted also sees
            // whether it was bad. The lock is released before the notify, so the woken thread need
            // not wait for it.
            std::lock_guard lock(_mutex);
            ++_calls;
            if (!good)
                ++_bad;
        }
        _changed.notify_all();
    }

    std::uint64_t calls() const {
        std::lock_guard lock(_mutex);
        return _calls;
    }
    std::uint64_t badCalls() const {
        std::lock_guard lock(_mutex);
        return _bad;
    }
    /// Fails the test (rather than hanging it) when the count never comes.
    bool waitForCalls(std::uint64_t count) {
        std::unique_lock lock(_mutex);
        // The 20 s are real time, whatever the manual clock shows. More calls than asked for also
        // satisfy the wait, so tests that need an exact number compare calls() afterwards.
        return _changed.wait_for(lock, 20s, [&] { return _calls >= count; });
    }

    // These defaults match what request() asks for; a test that opens another format has to change
    // both.
    std::uint32_t expectedFrames = 512;
    std::uint32_t expectedInputs = 1;
    std::uint32_t expectedOutputs = 2;
    // Taken when the object is built, so it must be built on the test thread.
    std::thread::id testThread = std::this_thread::get_id();

private:
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::uint64_t _calls = 0;
    std::uint64_t _bad = 0;
};

AudioStreamRequest request(double rate = 48000.0, std::uint32_t period = 512) {
    AudioStreamRequest r;
    r.inputChannels = 1;
    r.outputChannels = 2;
    r.sampleRate = rate;
    r.periodFrames = period;
    return r;
}

}  // namespace

// Ten seconds of virtual time at 48 kHz, block 512, moved in 3 ms steps: after
// every step the count is exactly the callbacks due by then (the first at the
// start, then one every 512 / 48000 s), so the pacing neither drifts nor runs
// early; at the end that is 938.
TEST(NullAudioBackendTest, TenSecondsOnAManualClockRunsOneCallbackPerPeriod) {
    auto clock = std::make_shared<ManualClock>();
    NullAudioBackend backend(clock);
    CountingCallback callback;
    // Declared after the callback, the stream is destroyed before it, even when an ASSERT leaves
    // the test early.
    auto stream = backend.open(request(), callback);
    EXPECT_EQ(stream->sampleRate(), 48000.0);
    EXPECT_EQ(stream->maxPeriodFrames(), 512u);

    stream->start();
    // The first callback is due at the start itself, before the clock has moved.
    ASSERT_TRUE(callback.waitForCalls(1));
    clock->waitForSleepers(1);
    EXPECT_EQ(callback.calls(), 1u);

    const std::int64_t step = 3'000'000;
    const std::int64_t end = 10'000'000'000;
    std::uint64_t mismatches = 0;
    // 10 s is not a multiple of 3 ms, so the bound allows one more step after 9.999 s, which the
    // min cuts to exactly 10 s.
    for (std::int64_t now = step; now <= end + step - 1; now += step) {
        const std::int64_t t = std::min(now, end);
        clock->set(Nanoseconds(t));
        // Multiplying before dividing keeps the count exact in integers. A period lasts about
        // 10.67 ms, so 9 ms gives 0 + 1 = 1 and 12 ms gives 1 + 1 = 2; at 10 s the quotient 937.5
        // is cut to 937, which makes 938.
        const std::uint64_t due = static_cast<std::uint64_t>(t * 48000 / (512 * 1'000'000'000LL)) + 1;
        ASSERT_TRUE(callback.waitForCalls(due)) << "at " << t << " ns";
        clock->waitForSleepers(1);
        // The wait above accepts extra calls, so this comparison is what catches a callback that
        // ran early.
        if (callback.calls() != due)
            ++mismatches;
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(callback.calls(), 938u);
    EXPECT_EQ(callback.badCalls(), 0u);

    // Stopping needs no clock movement, and nothing runs after it.
    stream->stop();
    clock->advance(1s);
    EXPECT_EQ(callback.calls(), 938u);
}

// A start after a stop paces from the new start; a big jump of the clock is
// made up with every missed callback.
TEST(NullAudioBackendTest, RestartsFromTheNewStartAndMakesUpMissedPeriods) {
    // Starting at 5 s rather than zero shows that pacing counts from the stream's start, not from
    // the clock's origin.
    auto clock = std::make_shared<ManualClock>(5s);
    NullAudioBackend backend(clock);
    CountingCallback callback;
    callback.expectedFrames = 480;
    callback.expectedInputs = 0;
    AudioStreamRequest r = request(48000.0, 480);  // 10 ms
    r.inputChannels = 0;
    auto stream = backend.open(r, callback);

    stream->start();
    ASSERT_TRUE(callback.waitForCalls(1));
    clock->waitForSleepers(1);
    // Callbacks fall due at 0, 10, ... 90 ms after the start, so 95 ms makes ten in all.
    clock->advance(95ms);
    ASSERT_TRUE(callback.waitForCalls(10));
    clock->waitForSleepers(1);
    EXPECT_EQ(callback.calls(), 10u);
    stream->stop();

    // The clock now reads 6098 ms. The first start's 10 ms grid would have a callback at 6100, the
    // new one at 6108, so the 9 ms step to 6107 tells them apart. The count of 11 also shows that
    // time spent stopped is not made up.
    clock->advance(1003ms);
    stream->start();
    ASSERT_TRUE(callback.waitForCalls(11));
    clock->waitForSleepers(1);
    clock->advance(9ms);
    clock->waitForSleepers(1);
    EXPECT_EQ(callback.calls(), 11u) << "the second start is paced from its own start";
    clock->advance(1ms);
    ASSERT_TRUE(callback.waitForCalls(12));
    // Destroying the stream without a stop must end its callbacks too, so the counts read next are
    // final.
    stream.reset();
    EXPECT_EQ(callback.calls(), 12u);
    EXPECT_EQ(callback.badCalls(), 0u);
}

TEST(NullAudioBackendTest, DirectoryIsOneNullDeviceWithoutARateOfItsOwn) {
    NullAudioBackend backend(std::make_shared<ManualClock>());
    EXPECT_EQ(backend.name(), "null");
    platform::AudioDeviceDirectory& directory = backend.directory();
    platform::AudioDeviceId input = 0, output = 0;
    // The calls return a status, 0 for success, and hand the device back through the argument.
    EXPECT_EQ(directory.defaultInputDevice(input), 0);
    EXPECT_EQ(directory.defaultOutputDevice(output), 0);
    EXPECT_EQ(input, output);
    ASSERT_EQ(directory.devices().size(), 1u);
    EXPECT_EQ(directory.devices()[0].name, "null");
    EXPECT_GT(directory.channelCount(output, platform::AudioScope::output), 0u);
    EXPECT_FALSE(directory.nominalSampleRate(output).has_value());
}

TEST(NullAudioBackendTest, RefusesRatesAndPeriodsItCannotPace) {
    NullAudioBackend backend(std::make_shared<ManualClock>());
    CountingCallback callback;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double rate;
        std::uint32_t period;
    };
    // NaN needs its own case because it fails every ordered comparison, so a plain "rate <= 0"
    // test would let it through. The refusal must come from open, before a stream exists to start.
    for (const Case& c : {Case{0.0, 512}, Case{-48000.0, 512}, Case{nan, 512}, Case{inf, 512}, Case{48000.0, 0}}) {
        try {
            backend.open(request(c.rate, c.period), callback);
            ADD_FAILURE() << "opened at rate " << c.rate << " period " << c.period;
        } catch (const AudioDeviceError& error) {
            EXPECT_EQ(error.stage(), AudioDeviceError::Stage::open);
            EXPECT_LT(error.status(), 0);
        }
    }
}

}  // namespace fuzzmoor::test

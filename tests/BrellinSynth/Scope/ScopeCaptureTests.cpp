#include "BrellinSynth/Scope/ScopeCapture.h"

#include "tests/BrellinSynth/Scope/CaptureRotationProbe.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <latch>
#include <thread>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

/// Bus storage laid out as the engine's, carrying a ramp of absolute frame
/// numbers: bus b at frame t holds b * busStride + t, so any sample says which
/// bus and which frame it came from.
class RampBuses {
public:
    static constexpr float busStride = 1 << 22;

    RampBuses(std::int64_t numBuses, int blockSize)
        : _numBuses(numBuses), _blockSize(blockSize), _data(static_cast<std::size_t>(numBuses * blockSize)) {}

    /// Fills the next `count` frames of every bus.
    const float* next(int count) {
        for (std::int64_t bus = 0; bus < _numBuses; ++bus)
            for (int i = 0; i < count; ++i)
                _data[static_cast<std::size_t>(bus * _blockSize + i)] =
                    static_cast<float>(bus) * busStride + static_cast<float>(_frame + i);
        _frame += count;
        return _data.data();
    }

    void feed(ScopeCapture& scope, int count) {
        const float* data = next(count);
        scope.write(data, _numBuses, _blockSize, count);
    }

    std::int64_t numBuses() const { return _numBuses; }
    int blockSize() const { return _blockSize; }

private:
    std::int64_t _numBuses;
    int _blockSize;
    std::int64_t _frame = 0;
    std::vector<float> _data;
};

/// Whether `samples` is bus `bus`'s ramp from frame `first` on.
::testing::AssertionResult isRamp(const std::vector<float>& samples, std::int64_t bus, std::int64_t first) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const float expected =
            static_cast<float>(bus) * RampBuses::busStride + static_cast<float>(first + static_cast<std::int64_t>(i));
        if (samples[i] != expected)
            return ::testing::AssertionFailure()
                   << "sample " << i << " is " << samples[i] << ", expected " << expected;
    }
    return ::testing::AssertionSuccess();
}

bool allZero(const std::vector<float>& samples) {
    for (float sample : samples)
        if (sample != 0.0f) return false;
    return true;
}

TEST(ScopeCapture, snapshotBeforeAnyPublicationIsZeros) {
    ScopeCapture scope({0, 1}, 2048);
    RampBuses buses(2, 512);
    for (int block = 0; block < 3; ++block) buses.feed(scope, 512);

    const auto snapshot = scope.snapshot();
    ASSERT_EQ(snapshot.size(), 2u);
    for (const auto& bus : snapshot) {
        EXPECT_EQ(bus.size(), 2048u);
        EXPECT_TRUE(allZero(bus));
    }
    EXPECT_EQ(scope.publicationCount(), 0u);
}

struct CadenceCase {
    int bufferSize;
    int blockSize;
    /// Publications seen after each block.
    std::vector<std::uint64_t> publications;
    /// The first frame of the capture published last.
    std::int64_t lastCaptureStart;
};

class ScopeCaptureCadence : public ::testing::TestWithParam<CadenceCase> {};

TEST_P(ScopeCaptureCadence, publishesWholeCapturesAndCarriesLeftoversOn) {
    const CadenceCase& c = GetParam();
    ScopeCapture scope({1, 0}, c.bufferSize);
    RampBuses buses(2, c.blockSize);
    for (std::size_t block = 0; block < c.publications.size(); ++block) {
        buses.feed(scope, c.blockSize);
        EXPECT_EQ(scope.publicationCount(), c.publications[block]) << "after block " << block;
    }
    const auto snapshot = scope.snapshot();
    EXPECT_TRUE(isRamp(snapshot[0], 1, c.lastCaptureStart));
    EXPECT_TRUE(isRamp(snapshot[1], 0, c.lastCaptureStart));
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, ScopeCaptureCadence,
    ::testing::Values(
        // Every fourth block.
        CadenceCase{2048, 512, {0, 0, 0, 1, 1, 1, 1, 2}, 2048},
        // Published inside the fourth block; the 352 frames left over start
        // the next capture, which fills inside the seventh (352 + 3 * 600).
        CadenceCase{2048, 600, {0, 0, 0, 1, 1, 1, 2}, 2048},
        // Blocks longer than the capture are taken in chunks: 1000 frames
        // complete three captures and leave 232, the next block four more.
        CadenceCase{256, 1000, {3, 7}, 1536},
        // Exactly one capture per block.
        CadenceCase{512, 512, {1, 2, 3}, 1024}));

TEST(ScopeCapture, busesOutsideTheStorageStayZero) {
    ScopeCapture scope({1, 3, -1, 0}, 512);
    RampBuses buses(3, 512);
    buses.feed(scope, 512);

    const auto snapshot = scope.snapshot();
    EXPECT_TRUE(isRamp(snapshot[0], 1, 0));
    EXPECT_TRUE(allZero(snapshot[1]));
    EXPECT_TRUE(allZero(snapshot[2]));
    EXPECT_TRUE(isRamp(snapshot[3], 0, 0));
}

TEST(ScopeCapture, renderSideAllocatesNothing) {
    ScopeCapture scope({0, 1, 2}, 2048);
    RampBuses buses(3, 1024);
    buses.next(1024);
    {
        AllocationGuard guard;
        // Includes many publications and chunks of blocks longer than the capture.
        for (int block = 0; block < 64; ++block) {
            scope.write(buses.next(1024), buses.numBuses(), buses.blockSize(), 512);
            scope.write(buses.next(1024), buses.numBuses(), buses.blockSize(), 1024);
        }
    }
    EXPECT_GT(scope.publicationCount(), 0u);
}

TEST(ScopeCapture, readersCopyingWhileTheRenderWritesAlwaysSeeConsecutiveFrames) {
    constexpr int bufferSize = 256;
    constexpr int readerCount = 3;
    // Stays below 2^22 frames, where the ramp is still exact in a float.
    constexpr int blocks = 12000;
    ScopeCapture scope({0, 1}, bufferSize);

    AllocationGuard guard;
    // Only the render thread is watched; the test's own threads allocate.
    AllocationGuard::Pause testThread;

    // The render starts once every reader is running, so they overlap.
    std::latch readersRunning(readerCount);
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::atomic<std::uint64_t> changedSnapshots{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < readerCount; ++r) {
        readers.emplace_back([&] {
            float lastStart = -1.0f;
            bool counted = false;
            // Keep reading until the writer is done, then once more.
            for (bool last = false; !last;) {
                last = done.load();
                const auto snapshot = scope.snapshot();
                const float start = snapshot[0][0];
                // Nothing published yet.
                if (allZero(snapshot[0]) && allZero(snapshot[1])) {
                    if (!counted) readersRunning.count_down();
                    counted = true;
                    continue;
                }
                // The capture's own first frame fixes what the rest must be.
                if (!isRamp(snapshot[0], 0, static_cast<std::int64_t>(start)) ||
                    !isRamp(snapshot[1], 1, static_cast<std::int64_t>(start)))
                    failures.fetch_add(1);
                if (start != lastStart) changedSnapshots.fetch_add(1);
                lastStart = start;
                if (!counted) readersRunning.count_down();
                counted = true;
            }
        });
    }

    RampBuses buses(2, 300);
    std::thread render([&] {
        AllocationGuard::ThreadScope renderThread;
        readersRunning.wait();
        // Mixed block lengths: chunks, leftovers and more than one capture per block.
        constexpr int lengths[] = {300, 64, 7, 256, 129};
        for (int block = 0; block < blocks; ++block) {
            const int count = lengths[block % 5];
            scope.write(buses.next(count), buses.numBuses(), buses.blockSize(), count);
        }
        done.store(true);
    });

    render.join();
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(changedSnapshots.load(), 0u);
    // Captures start on the cadence, whatever readers were doing.
    const auto last = scope.snapshot();
    EXPECT_EQ(static_cast<std::int64_t>(last[0][0]) % bufferSize, 0);
}

TEST(ScopeCapture, aCaptureGoesByUnpublishedWhileStalledReadersHoldBothOthers) {
    ScopeCapture scope({0}, 128);
    RampBuses buses(1, 128);

    // A reader still copying the front, and another one announcing itself on
    // the spare: once the first capture is out, the render has nowhere safe to
    // write the next.
    const int front = CaptureRotationProbe::front(scope.rotation());
    buses.feed(scope, 64);
    const int spare = 3 - front - 0;  // the render starts on capture 0
    CaptureRotationProbe::hold(scope.rotation(), front);
    CaptureRotationProbe::hold(scope.rotation(), spare);
    buses.feed(scope, 64);
    ASSERT_EQ(scope.publicationCount(), 1u);
    buses.feed(scope, 128);
    EXPECT_EQ(scope.publicationCount(), 1u);
    EXPECT_TRUE(isRamp(scope.snapshot()[0], 0, 0));

    // Once they let go, the capture in progress is still let go; the next
    // one publishes on the usual cadence with the frames it should hold.
    CaptureRotationProbe::release(scope.rotation(), front);
    CaptureRotationProbe::release(scope.rotation(), spare);
    buses.feed(scope, 128);
    EXPECT_EQ(scope.publicationCount(), 1u);
    buses.feed(scope, 128);
    EXPECT_EQ(scope.publicationCount(), 2u);
    EXPECT_TRUE(isRamp(scope.snapshot()[0], 0, 3 * 128));
}

TEST(ScopeCaptureDeathTest, needsBusesAndAPositiveSize) {
    EXPECT_DEATH(ScopeCapture({}, 512), "at least one bus");
    EXPECT_DEATH(ScopeCapture({0}, 0), "positive buffer size");
}

}  // namespace
}  // namespace fuzzmoor::test

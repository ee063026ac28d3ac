// The spectrum capture: what a snapshot holds before and after a frame, the
// frames it does not take, and readers that never see a torn spectrum while
// the render never allocates.
#include "BrellinSynth/Generators/Spectral/SpectrumCapture.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "tests/BrellinSynth/Scope/CaptureRotationProbe.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <thread>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

/// Every bin of the frame at `value` (DC negative, so its magnitude is taken).
void fillUniform(SpectralBuffer& frame, float value) {
    frame.setDcValue(-value);
    frame.setNyquistValue(value);
    for (int k = 1; k < frame.halfSize(); ++k) frame.setInteriorMagnitude(k, value);
}

bool uniform(const std::vector<float>& bins) {
    return std::all_of(bins.begin(), bins.end(), [&](float v) { return v == bins[0]; });
}

TEST(SpectrumCaptureTest, ASnapshotHoldsTheLastFramesMagnitudesAndNothingBeforeOne) {
    SpectrumCapture capture(1024);
    EXPECT_EQ(capture.fftSize(), 1024);
    EXPECT_EQ(capture.binCount(), 513);
    EXPECT_EQ(capture.snapshot(), std::vector<float>(513, 0.0f));
    EXPECT_EQ(capture.publicationCount(), 0u);

    SpectralBuffer frame(1024);
    frame.setDcValue(-0.75f);
    frame.setNyquistValue(-0.5f);
    for (int k = 1; k < 512; ++k) frame.setInteriorMagnitude(k, float(k));
    capture.process(frame, SynthGraph{});
    const std::vector<float> bins = capture.snapshot();
    ASSERT_EQ(bins.size(), 513u);
    EXPECT_EQ(bins[0], 0.75f);
    for (int k = 1; k < 512; ++k) ASSERT_EQ(bins[k], float(k)) << k;
    EXPECT_EQ(bins[512], 0.5f);
    EXPECT_EQ(capture.publicationCount(), 1u);

    // A frame of another size, or an invalidated one, is not captured.
    SpectralBuffer smaller(512), larger(2048), invalid(1024);
    fillUniform(smaller, 9.0f);
    fillUniform(larger, 9.0f);
    fillUniform(invalid, 9.0f);
    invalid.invalidate();
    for (SpectralBuffer* other : {&smaller, &larger, &invalid}) capture.process(*other, SynthGraph{});
    EXPECT_EQ(capture.snapshot(), bins);
    EXPECT_EQ(capture.publicationCount(), 1u);
}

TEST(SpectrumCaptureTest, StalledReadersCostAPublicationNeverATornSpectrumOrAnAllocation) {
    SpectrumCapture capture(64);
    SpectralBuffer frame(64);
    // One reader still copying the published spectrum, another announcing
    // itself on the spare: the render has nowhere safe to write.
    fillUniform(frame, 1.0f);
    capture.process(frame, SynthGraph{});
    const CaptureRotation& rotation = capture.rotation();
    const int front = CaptureRotationProbe::front(rotation);
    const int spare = 3 - front - rotation.backCapture();
    CaptureRotationProbe::hold(rotation, front);
    CaptureRotationProbe::hold(rotation, spare);
    fillUniform(frame, 2.0f);
    {
        AllocationGuard guard;
        capture.process(frame, SynthGraph{});
    }
    ASSERT_EQ(capture.publicationCount(), 2u);
    fillUniform(frame, 3.0f);
    {
        AllocationGuard guard;
        capture.process(frame, SynthGraph{});
    }
    EXPECT_EQ(capture.publicationCount(), 2u) << "published into a capture a reader held";
    EXPECT_EQ(capture.snapshot(), std::vector<float>(33, 2.0f));

    // Once they let go the next frame is published.
    CaptureRotationProbe::release(rotation, front);
    CaptureRotationProbe::release(rotation, spare);
    fillUniform(frame, 4.0f);
    capture.process(frame, SynthGraph{});
    EXPECT_EQ(capture.publicationCount(), 3u);
    EXPECT_EQ(capture.snapshot(), std::vector<float>(33, 4.0f));
}

TEST(SpectrumCaptureTest, ReadersCopyingWhileTheRenderPublishesSeeWholeSpectra) {
    constexpr int frames = 20000;
    constexpr int readerCount = 3;
    SpectrumCapture capture(256);
    AllocationGuard guard;
    // Only the render thread is watched; the test's own threads allocate.
    AllocationGuard::Pause testThread;
    std::latch readersRunning(readerCount);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < readerCount; ++r) {
        readers.emplace_back([&] {
            readersRunning.count_down();
            for (bool last = false; !last;) {
                last = done.load();
                if (!uniform(capture.snapshot())) torn.fetch_add(1);
            }
        });
    }
    // The frame is made before the thread is marked: making and freeing it
    // is the test's bookkeeping, not the render's.
    SpectralBuffer frame(256);
    std::thread render([&] {
        AllocationGuard::ThreadScope renderThread;
        readersRunning.wait();
        for (int f = 1; f <= frames; ++f) {
            fillUniform(frame, float(f));
            capture.process(frame, SynthGraph{});
        }
        done.store(true);
    });
    render.join();
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(capture.publicationCount(), 0u);
}

TEST(SpectrumCaptureDeathTest, AnFftSizeOutsideTheLimitsMakesNoCapture) {
    EXPECT_DEATH(SpectrumCapture(2), "power of two of at least 4");
    EXPECT_DEATH(SpectrumCapture(1000), "power of two of at least 4");
}

}  // namespace
}  // namespace fuzzmoor::test

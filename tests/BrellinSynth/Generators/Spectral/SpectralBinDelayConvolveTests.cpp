// The bin delay (its ring, delays and feedback, swaps, and the buffer
// samples it must survive) and the convolution by a kernel frame.
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralBinDelay.h"
#include "BrellinSynth/Generators/Spectral/SpectralConvolve.h"

#include "tests/BrellinSynth/Generators/Spectral/SpectralStageHarness.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/GeneratorChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// N = 16, hop 4 at 16 kHz: 4000 frames a second; the longest delay 3.9 frames: F = 5.
constexpr int n = 16, hop = 4;
constexpr double framesPerSecond = 4000.0;
// Exactly 1/1024 s, which is 3.90625 frames. The ring rounds that up to 4 and adds one slot for
// the frame being written, so delays of 0 to 4 frames can be read.
constexpr double maxDelay = 0.0009765625;

// The stage wants a mono buffer with N/2 samples, one per bin. A short list is padded with its
// last value, so {0.5} means 0.5 in all 8 bins; an empty list gives zeros.
std::shared_ptr<BrellinBuffer> perBin(std::vector<double> values) {
    values.resize(n / 2, values.empty() ? 0.0 : values.back());
    auto buffer = std::make_shared<BrellinBuffer>(std::int64_t(values.size()), 1);
    for (std::size_t k = 0; k < values.size(); ++k) buffer->setValue(values[k], std::int64_t(k));
    return buffer;
}

/// Delay times in frames for bins 0...7 (the last repeated).
std::shared_ptr<BrellinBuffer> delays(std::vector<double> frames) {
    // The stage takes its delays in seconds: 2 frames become 2 / 4000 = 0.0005 s. Values that are
    // not meant as frames, such as NaN or infinity, go to perBin directly.
    for (double& d : frames) d /= framesPerSecond;
    return perBin(std::move(frames));
}

// The sample rate and hop here must agree with framesPerSecond, 16 000 / 4 = 4000, or the helpers'
// frame counts would no longer be whole delays.
SpectralBinDelay delayOf(std::shared_ptr<BrellinBuffer> times, std::shared_ptr<BrellinBuffer> feedbacks) {
    return SpectralBinDelay({.fftSize = n, .hopSize = hop, .delayTimes = std::move(times), .feedbacks = std::move(feedbacks),
                             .maxDelay = maxDelay, .sampleRate = 16000.0});
}

/// Frame f: bin k of magnitude 10 f + k, phase 0.1 k; DC and Nyquist f.
std::shared_ptr<SpectralBuffer> numbered(int f) {
    // DC and Nyquist get opposite signs, so an exchange of the two would show. The magnitudes
    // differ for every pair of frame and bin: 23 can only be bin 3 of frame 2, so an output value
    // names the frame it came from.
    FrameBins bins{.dc = float(f), .nyquist = float(-f)};
    for (int k = 0; k < n / 2; ++k) {
        bins.magnitudes.push_back(float(10 * f + k));
        bins.phases.push_back(0.1f * float(k));
    }
    return frameOf(n, bins);
}

TEST(SpectralBinDelayTest, EachBinComesOutItsDelayLateAndItsFirstFramesSilent) {
    StageHarness s;
    // Bin 3 two frames late, bin 5 beyond the longest delay (held at F - 1 = 4), bin 6
    // negative (0), every other bin at once; no feedback.
    SpectralBinDelay delay = delayOf(delays({0, 0, 0, 2, 0, 100, -3, 0}), perBin({0.0}));
    EXPECT_EQ(delay.frameCount(), 5);
    // Nine frames go through a ring of five slots, so the write position wraps and slots are used
    // again.
    for (int f = 0; f < 9; ++f) {
        SCOPED_TRACE(f);
        auto frame = numbered(f);
        s.apply(delay, *frame);
        EXPECT_EQ(frame->dcValue(), float(f)) << "DC and Nyquist pass";
        EXPECT_EQ(frame->nyquistValue(), float(-f));
        for (const auto& [bin, late] : std::vector<std::pair<int, int>>{{1, 0}, {3, 2}, {5, 4}, {6, 0}, {7, 0}}) {
            // Until a bin's delay has passed, it reads slots that nothing has been written to,
            // which are silent. Afterwards, at frame 5, bin 3 gives frame 3's value of 33 and bin
            // 5 gives frame 1's value of 15.
            const float expected = f < late ? 0.0f : float(10 * (f - late) + bin);
            EXPECT_NEAR(frame->magnitudes()[bin], expected, 1e-5 * std::max(1.0f, expected)) << "bin " << bin;
            // The phase is compared only where there is a magnitude; in a silent bin it has no
            // meaning.
            if (expected > 0.0f) {
                EXPECT_NEAR(frame->phases()[bin], 0.1f * float(bin), 1e-5) << "bin " << bin;
            }
        }
    }
}

TEST(SpectralBinDelayTest, FeedbackReturnsEachEchoScaledAndNoDelayLeavesItsValueScaledInTheRing) {
    StageHarness s;
    SpectralBinDelay echo = delayOf(delays({2.0}), perBin({0.5}));
    std::vector<float> out;
    for (int f = 0; f < 9; ++f) {
        auto frame = frameOf(n, {.magnitudes = std::vector<float>(8, f == 0 ? 1.0f : 0.0f)});
        s.apply(echo, *frame);
        out.push_back(frame->magnitudes()[3]);
    }
    // The first echo comes out at full strength in frame 2. The feedback scales only what goes
    // back into the ring, so the halving shows from frame 4 on: 0.5, then 0.25 and 0.125, each two
    // frames later.
    const std::vector<float> expected = {0, 0, 1, 0, 0.5f, 0, 0.25f, 0, 0.125f};
    for (std::size_t f = 0; f < out.size(); ++f) EXPECT_NEAR(out[f], expected[f], 1e-6) << f;

    // Delay 0 and feedback 0: the frame itself out, and 0 left in its slot, which
    // a delay of 1 then reads in the next frame.
    SpectralBinDelay none = delayOf(delays({0.0}), perBin({0.0}));
    auto frame = numbered(3);
    s.apply(none, *frame);
    for (int k = 1; k < n / 2; ++k) {
        EXPECT_NEAR(frame->magnitudes()[k], 30.0f + float(k), 1e-5 * 40.0f) << k;
        EXPECT_NEAR(frame->phases()[k], 0.1f * float(k), 1e-5) << k;
    }
    // Nothing is cleared by the swap, so a delay of 1 now reads the slot that frame 3 left behind.
    ASSERT_TRUE(none.setDelayTimes(delays({1.0}), s.engine()));
    auto next = numbered(4);
    s.apply(none, *next);
    // If the slot had kept its input and not the input times the feedback of 0, bin k would read
    // 30 + k here.
    for (int k = 1; k < n / 2; ++k) EXPECT_EQ(next->magnitudes()[k], 0.0f) << k;
}

TEST(SpectralBinDelayTest, NewDelaysTakeEffectAtTheNextFrameAndTheRingKeepsWhatItHolds) {
    StageHarness s;
    SpectralBinDelay echo = delayOf(delays({2.0}), perBin({0.5}));
    const auto input = [](float magnitude) { return frameOf(n, {.magnitudes = std::vector<float>(8, magnitude)}); };
    std::vector<float> out;
    // All bins carry the same magnitude and the same settings, so bin 3 stands for the whole
    // frame.
    const auto step = [&](float magnitude) {
        auto frame = input(magnitude);
        s.apply(echo, *frame);
        out.push_back(frame->magnitudes()[3]);
    };
    step(1.0f);
    step(0.0f);
    step(0.0f);  // the first echo: 1, and 0.5 back into the ring
    ASSERT_TRUE(echo.setDelayTimes(delays({0.0}), s.engine()));
    step(7.0f);  // undelayed at once
    ASSERT_TRUE(echo.setDelayTimes(delays({2.0}), s.engine()));
    step(0.0f);  // the ring was not cleared: the echo stored two frames ago
    ASSERT_EQ(out.size(), 5u);
    EXPECT_NEAR(out[2], 1.0f, 1e-6);
    EXPECT_NEAR(out[3], 7.0f, 1e-5);
    // In the third step the ring took an input of 0 plus 0.5 x 1 from the echo, and that is read
    // here two frames later. A cleared ring would give 0. The 7 went in only one frame ago, so it
    // is not due yet.
    EXPECT_NEAR(out[4], 0.5f, 1e-6);
}

TEST(SpectralBinDelayTest, WithoutABufferOrForOtherFramesTheRingStands) {
    StageHarness s;
    SpectralBinDelay delay = delayOf(delays({2.0}), perBin({0.0}));
    // Its magnitudes start at 500, so a trace of it in the ring would stand out against the frames
    // numbered 0 to 7.
    auto invalid = numbered(50);
    invalid->invalidate();
    auto other = frameOf(32, {.magnitudes = std::vector<float>(16, 7.0f)});
    int processed = 0;
    for (int f = 0; f < 8; ++f) {
        auto frame = numbered(f);
        const bool gap = f == 3 || f == 4;
        if (gap) {
            // Frame 3 meets a null buffer. For frame 4 a valid one is set here and replaced just
            // below by an invalidated one before a frame has been processed with it.
            ASSERT_TRUE(delay.setFeedbacks(f == 3 ? nullptr : perBin({0.0}), s.engine()));
        }
        if (f == 4) {
            auto dead = perBin({0.0});
            dead->invalidate();
            ASSERT_TRUE(delay.setFeedbacks(dead, s.engine()));
        }
        s.apply(delay, *frame);
        // These two frames follow every numbered one, gap or not. If either moved the write
        // position, the delay of two frames would end too early.
        s.apply(delay, *invalid);
        s.apply(delay, *other);
        if (gap) {
            EXPECT_EQ(signedBins(*frame), signedBins(*numbered(f))) << f << ": passed untouched";
            ASSERT_TRUE(delay.setFeedbacks(perBin({0.0}), s.engine()));
            // Skipping the increment below keeps the count to the frames that entered the ring.
            continue;
        }
        // The frames that passed never entered the ring.
        static const std::vector<int> entered = {0, 1, 2, 5, 6, 7};
        // The delay counts frames that entered the ring, not frames that arrived. Frame 5 is the
        // fourth to enter and reads frame 1, giving 13. Frame 7 is the sixth and reads frame 5,
        // giving 53, so the gap at 3 and 4 has closed up.
        const float expected = processed < 2 ? 0.0f : float(10 * entered[std::size_t(processed - 2)] + 3);
        EXPECT_NEAR(frame->magnitudes()[3], expected, 1e-4) << f;
        ++processed;
    }
    EXPECT_EQ(signedBins(*other), signedBins(*frameOf(32, {.magnitudes = std::vector<float>(16, 7.0f)})));
}

TEST(SpectralBinDelayTest, SamplesThatAreNotNumbersOrTooLargeStayInRange) {
    StageHarness s;
    const double nanValue = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // These go through perBin as raw seconds, because a division by the frame rate would be
    // pointless for them. Bins 1 to 4 pair a bad delay with a bad feedback; bins 5 to 7 keep a
    // plain feedback of 0.5 beside them.
    SpectralBinDelay delay = delayOf(perBin({0, nanValue, 1e300, -inf, inf, 0, 0, 0}), perBin({0, nanValue, inf, 1e300, -inf, 0.5, 0.5, 0.5}));
    for (int f = 0; f < 12; ++f) {
        auto frame = numbered(f);
        s.apply(delay, *frame);
        for (int k = 1; k < n / 2; ++k) ASSERT_TRUE(std::isfinite(frame->magnitudes()[k]) && std::isfinite(frame->phases()[k])) << f << " " << k;
        // NaN and -inf delays count as none, 1e300 and inf hold at F - 1.
        EXPECT_NEAR(frame->magnitudes()[1], float(10 * f + 1), 1e-4) << f;
        // At frame 8 a feedback would bring back the 2 that came out at frame 4. The plain 42
        // expected there shows that an infinite feedback counts as none.
        EXPECT_NEAR(frame->magnitudes()[2], f < 4 ? 0.0f : float(10 * (f - 4) + 2), 1e-4) << f;
        EXPECT_NEAR(frame->magnitudes()[3], float(10 * f + 3), 1e-4) << f;
    }
    // A sane buffer afterwards finds no NaN left in the ring.
    ASSERT_TRUE(delay.setDelayTimes(delays({4.0}), s.engine()));
    // With a delay of 4 frames and no feedback, the next frame reads the oldest slot within reach,
    // which was written while the bad values were in force.
    ASSERT_TRUE(delay.setFeedbacks(perBin({0.0}), s.engine()));
    auto frame = numbered(20);
    s.apply(delay, *frame);
    for (int k = 1; k < n / 2; ++k) EXPECT_TRUE(std::isfinite(frame->magnitudes()[k])) << k;
}

TEST(SpectralBinDelayTest, TheRingHoldsTheLongestDelayAndAFrameMoreAndSwapsAreBounded) {
    // The buffers hold 1024 samples, the N/2 that a size of 2048 asks for, so only the delay, rate
    // and hop decide the result.
    const auto frames = [](double maxSeconds, double rate, int hopSize) {
        return SpectralBinDelay({.fftSize = 2048, .hopSize = hopSize, .delayTimes = std::make_shared<BrellinBuffer>(1024, 1),
                                 .feedbacks = std::make_shared<BrellinBuffer>(1024, 1), .maxDelay = maxSeconds, .sampleRate = rate})
            .frameCount();
    };
    // One second is 48 000 / 512 = 93.75 frames, rounded up to 94, plus one.
    EXPECT_EQ(frames(1.0, 48000.0, 512), 95);
    // However short the longest delay is, it rounds up to one frame, so the ring has at least two
    // slots.
    EXPECT_EQ(frames(1e-9, 48000.0, 512), 2);
    EXPECT_EQ(frames(511.0 * 512.0 / 48000.0, 48000.0, 512), 512);
    EXPECT_DEATH(frames(512.0 * 512.0 / 48000.0, 48000.0, 512), "more than 512 frames");
    // Eight samples are enough for N = 16, so it is the second channel that is refused.
    EXPECT_DEATH(delayOf(perBin({0.0}), std::make_shared<BrellinBuffer>(8, 2)), "mono with at least N/2 samples");

    StageHarness s;
    SpectralBinDelay delay = delayOf(delays({1.0}), perBin({0.0}));
    // No frame is processed between these swaps, so eight of them can wait at once. The ninth
    // returns false and logs the warning, which a caller must expect when it swaps faster than
    // frames run.
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(delay.setDelayTimes(delays({1.0}), s.engine())) << i;
    EXPECT_FALSE(sawBufferSlotWarning(s.harness()));
    EXPECT_FALSE(delay.setDelayTimes(delays({1.0}), s.engine()));
    EXPECT_TRUE(sawBufferSlotWarning(s.harness()));
}

TEST(SpectralConvolveTest, MagnitudesMultiplyPhasesAddAndAnInvalidSideSilences) {
    StageHarness s;
    auto kernel = frameOf(16, {.magnitudes = {0, 2, 0.5f, 0, 1, 1, 1, 3}, .phases = {0, 3, -3, 1, 0.5f, 0, 0, -1}, .dc = -2, .nyquist = 0.5f});
    SpectralConvolve convolve(16, kernel);
    const FrameBins bins{.magnitudes = {0, 1, 2, 3, 4, 5, 6, 7}, .phases = {0, 1, -1, 1, 2.9f, -3, 0.5f, -2.5f}, .dc = 3, .nyquist = -4};
    auto frame = frameOf(16, bins);
    s.apply(convolve, *frame);
    // The list starts with DC and ends with Nyquist, which are signed products: 3 x -2 = -6 and -4
    // x 0.5 = -2. Between them are bins 1 to 7, such as 7 x 3 = 21.
    EXPECT_EQ(signedBins(*frame), (std::vector<float>{-6, 2, 1, 0, 4, 5, 6, 21, -2}));
    // A sum outside -pi...pi is wrapped by one turn: bin 1 has 1 + 3 = 4 and becomes -2.283. Bin 3
    // still adds its phases although its magnitude is 0.
    const std::vector<float> sums = {4.0f - 6.283185f, -4.0f + 6.283185f, 2, 3.4f - 6.283185f, -3, 0.5f, -3.5f + 6.283185f};
    for (int k = 1; k < 8; ++k) EXPECT_NEAR(frame->phases()[k], sums[std::size_t(k - 1)], 1e-6) << k;

    auto other = frameOf(32, {.magnitudes = std::vector<float>(16, 1.0f)});
    s.apply(convolve, *other);
    // A frame of another size passes through unchanged, unlike an invalidated frame of the right
    // size, which is silenced below but keeps its phases.
    EXPECT_EQ(signedBins(*other), signedBins(*frameOf(32, {.magnitudes = std::vector<float>(16, 1.0f)})));
    auto invalid = frameOf(16, bins);
    invalid->invalidate();
    s.apply(convolve, *invalid);
    EXPECT_EQ(signedBins(*invalid), std::vector<float>(9, 0.0f));
    EXPECT_EQ(phasesOf(*invalid), phasesOf(*frameOf(16, bins)));
    // The stage shares the kernel with the test and does not copy it, so invalidating it after
    // construction silences the next frame.
    kernel->invalidate();
    auto afterKernel = frameOf(16, bins);
    s.apply(convolve, *afterKernel);
    EXPECT_EQ(signedBins(*afterKernel), std::vector<float>(9, 0.0f));
    EXPECT_EQ(phasesOf(*afterKernel), phasesOf(*frameOf(16, bins)));
    EXPECT_DEATH(SpectralConvolve(32, frameOf(16, {})), "kernel must have the stage's FFT size");
}

TEST(SpectralBinDelayConvolveTest, FramesAndSwapsAllocateNothing) {
    StageHarness s;
    SpectralBinDelay delay({.fftSize = 2048, .hopSize = 512, .delayTimes = std::make_shared<BrellinBuffer>(1024, 1),
                            .feedbacks = std::make_shared<BrellinBuffer>(1024, 1), .maxDelay = 1.0, .sampleRate = 48000.0});
    SpectralConvolve convolve(2048, frameOf(2048, {.magnitudes = std::vector<float>(1024, 0.5f)}));
    auto frame = frameOf(2048, {.magnitudes = std::vector<float>(1024, 1.0f)});
    // One buffer, made before the guard starts, serves for every swap.
    auto replacement = std::make_shared<BrellinBuffer>(1024, 1);
    AllocationGuard guard;
    for (int round = 0; round < 4; ++round) {
        {
            AllocationGuard::Pause control;
            // Round 2 takes the delay times away and round 3 brings them back, so the stage meets
            // a missing buffer too. Only this call lies outside the guard; the apply that first
            // meets the new setting is under it.
            ASSERT_TRUE(delay.setDelayTimes(round == 2 ? nullptr : replacement, s.engine()));
        }
        s.apply(delay, *frame);
        s.apply(convolve, *frame);
    }
}

}  // namespace
}  // namespace fuzzmoor::test

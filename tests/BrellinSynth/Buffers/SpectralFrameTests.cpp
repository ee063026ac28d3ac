// The spectral frame and the frame recording: the packed layout both ways,
// the signs of the two real bins, slots copied and interpolated, and every
// out-of-range call refused without a change.
#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Buffers/SpectralFrameBuffer.h"

#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Stands for a magnitude that fails every comparison, so a guard written as `value < 0` would let
// it through.
constexpr float nanf = std::numeric_limits<float>::quiet_NaN();

/// A packed spectrum of N/2 random bins, magnitudes over four decades.
struct Packed {
    std::vector<float> real, imag;

    // Holds one value pair per element: real[0] is DC, imag[0] is Nyquist, and the other elements
    // are the real and imaginary parts of bins 1 to N/2 - 1. The same seed gives the same spectrum
    // within one standard library.
    Packed(int fftSize, std::uint32_t seed) : real(fftSize / 2), imag(fftSize / 2) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (std::size_t k = 0; k < real.size(); ++k) {
            // The factor runs from 10^-2 to 10^2, so small and large bins lie side by side and an
            // absolute error bound would not suit both.
            const float scale = std::pow(10.0f, 2.0f * u(rng));
            real[k] = scale * u(rng);
            imag[k] = scale * u(rng);
        }
    }
};

/// A frame whose every interior bin k holds magnitude base + k and phase
/// 0.001 k - 1, DC base and Nyquist -base.
void fillFrame(SpectralBuffer& frame, float base) {
    // DC and Nyquist get opposite signs so that a mix-up of the two shows. The interior setters
    // take bins 1 to N/2 - 1, which is exactly the range of the loop.
    frame.setDcValue(base);
    frame.setNyquistValue(-base);
    for (int k = 1; k < frame.halfSize(); ++k) {
        frame.setInteriorMagnitude(k, base + static_cast<float>(k));
        frame.setInteriorPhase(k, 0.001f * static_cast<float>(k) - 1.0f);
    }
}

TEST(SpectralBufferTest, APackedSpectrumComesBackFromPolarFormWithinOneMillionth) {
    for (const int n : {4, 8, 2048}) {
        SCOPED_TRACE(n);
        SpectralBuffer frame(n);
        const Packed in(n, static_cast<std::uint32_t>(n));
        // Starts out with other random values, so a storePacked that skipped a bin would leave a
        // visible mismatch instead of a plausible zero.
        Packed out(n, 0);
        {
            // The guard covers the two conversions alone. Test assertions may allocate, so they
            // stay outside its scope.
            AllocationGuard guard;
            frame.loadPacked(in.real, in.imag);
            frame.storePacked(out.real, out.imag);
        }
        EXPECT_EQ(frame.dcValue(), in.real[0]);
        EXPECT_EQ(frame.nyquistValue(), in.imag[0]);
        // DC and Nyquist are compared exactly because they are stored as plain signed values and
        // do not pass through magnitude and phase.
        EXPECT_EQ(out.real[0], in.real[0]);
        EXPECT_EQ(out.imag[0], in.imag[0]);
        for (int k = 1; k < n / 2; ++k) {
            const double magnitude = std::hypot(double(in.real[k]), double(in.imag[k]));
            ASSERT_NEAR(frame.magnitude(k), magnitude, 1e-6 * magnitude) << "bin " << k;
            ASSERT_NEAR(frame.phase(k), std::atan2(in.imag[k], in.real[k]), 5e-7) << "bin " << k;
            // The bound scales with the magnitude of the whole bin, not with this part. When one
            // part is much smaller than the other, rounding in the phase moves it by an amount
            // that depends on the larger one.
            ASSERT_NEAR(out.real[k], in.real[k], 1e-6 * magnitude) << "bin " << k;
            ASSERT_NEAR(out.imag[k], in.imag[k], 1e-6 * magnitude) << "bin " << k;
        }
        // Element 0 of both arrays belongs to no bin and stays 0.
        EXPECT_EQ(frame.magnitudes()[0], 0.0f);
        EXPECT_EQ(frame.phases()[0], 0.0f);
        // Arrays shorter than N/2 are refused.
        std::vector<float> shortReal(n / 2 - 1, 9.0f), shortImag(n / 2 - 1, 9.0f);
        // One short array is enough to refuse the call, even though the other has full length. The
        // frame keeps its earlier DC, not the 9 in the short array.
        frame.loadPacked(shortReal, in.imag);
        EXPECT_EQ(frame.dcValue(), in.real[0]);
        frame.storePacked(shortReal, shortImag);
        EXPECT_EQ(shortReal, std::vector<float>(n / 2 - 1, 9.0f));
    }
}

TEST(SpectralBufferTest, DcAndNyquistAreSignedValuesThatANewMagnitudeKeepsTheSignOf) {
    // Each row sets one real bin, gives it a new magnitude and states the signed value that must
    // result. Zero of either sign counts as positive, and a negative or NaN magnitude leaves the
    // bin as it was.
    struct Case {
        const char* name;
        int bin;
        float before;
        float magnitude;
        float after;
    };
    // N = 4: bin 2 is Nyquist.
    const Case cases[] = {
        {"negative DC", 0, -0.5f, 2.0f, -2.0f},
        {"positive DC", 0, 0.25f, 2.0f, 2.0f},
        {"zero DC", 0, 0.0f, 3.0f, 3.0f},
        {"negative-zero DC", 0, -0.0f, 3.0f, 3.0f},
        {"negative Nyquist", 2, -1.5f, 0.5f, -0.5f},
        {"positive Nyquist", 2, 1.5f, 0.0f, 0.0f},
        {"negative magnitude", 0, -0.5f, -1.0f, -0.5f},
        {"NaN magnitude", 2, 0.75f, nanf, 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpectralBuffer frame(4);
        EXPECT_EQ(frame.binCount(), 3);
        EXPECT_EQ(frame.interiorBinCount(), 1);
        // In the packed layout DC travels in real[0] and Nyquist in imag[0], so the row's start
        // value goes into one of the two and the other stays 0.
        const float packedReal[] = {c.bin == 0 ? c.before : 0.0f, 0.0f};
        const float packedImag[] = {c.bin == 2 ? c.before : 0.0f, 0.0f};
        frame.loadPacked(packedReal, packedImag);
        // Read as a polar bin, a negative DC or Nyquist shows its absolute value, and its phase is
        // still 0 rather than pi. The sign is seen through dcValue and nyquistValue.
        EXPECT_EQ(frame.magnitude(c.bin), std::fabs(c.before));
        EXPECT_EQ(frame.phase(c.bin), 0.0f);
        // setMagnitude takes the value first and then the bin, while the interior setters take the
        // bin first. Both arguments convert silently, so a swap would compile.
        frame.setMagnitude(c.magnitude, c.bin);
        const float value = c.bin == 0 ? frame.dcValue() : frame.nyquistValue();
        EXPECT_EQ(value, c.after);
        // 0 and -0 compare equal, so the sign bit is checked apart. It matters for the row that
        // sets a positive Nyquist to 0.
        EXPECT_EQ(std::signbit(value), std::signbit(c.after));
    }
}

TEST(SpectralBufferTest, BinsOutsideTheFrameReadZeroAndTakeNothing) {
    SpectralBuffer frame(8);
    fillFrame(frame, 1.0f);
    // A frame of size 8 has bins 0 to 4, so 5 is the first one past the end.
    for (const int bin : {-1, 5, 1 << 20}) {
        EXPECT_EQ(frame.magnitude(bin), 0.0f);
        EXPECT_EQ(frame.phase(bin), 0.0f);
        frame.setMagnitude(7.0f, bin);
    }
    // The interior forms know nothing of DC and Nyquist.
    for (const int bin : {0, 4}) {
        EXPECT_EQ(frame.interiorMagnitude(bin), 0.0f);
        frame.setInteriorMagnitude(bin, 7.0f);
        frame.setInteriorPhase(bin, 7.0f);
    }
    // Both setters refuse a negative magnitude, and bins 2 and 3 must keep 3 and 4 from fillFrame.
    frame.setInteriorMagnitude(2, -1.0f);
    frame.setMagnitude(-1.0f, 3);
    EXPECT_EQ(frame.dcValue(), 1.0f);
    EXPECT_EQ(frame.nyquistValue(), -1.0f);
    for (int k = 1; k < 4; ++k) {
        EXPECT_EQ(frame.magnitude(k), 1.0f + float(k));
        EXPECT_EQ(frame.phase(k), 0.001f * float(k) - 1.0f);
    }
    EXPECT_EQ(frame.magnitudes()[0], 0.0f);
    EXPECT_EQ(frame.phases()[0], 0.0f);
    EXPECT_TRUE(frame.isValid());
    frame.invalidate();
    EXPECT_FALSE(frame.isValid());
}

TEST(SpectralFrameBufferTest, SlotsRoundTripAFrameAndInterpolateBetweenTwo) {
    SpectralFrameBuffer frames(16, 4, 3, 48000.0);
    SpectralBuffer a(16), b(16), back(16);
    fillFrame(a, 1.0f);
    fillFrame(b, 3.0f);
    // Slot 1 stays unwritten between the two, so the interpolation below must use the slots it is
    // given and not neighbours.
    ASSERT_TRUE(frames.writeFrame(a, 0));
    ASSERT_TRUE(frames.writeFrame(b, 2));
    // Writing counts nothing: the writer publishes.
    EXPECT_EQ(frames.framesWritten(), 3);

    ASSERT_TRUE(frames.readFrame(back, 2));
    EXPECT_EQ(back.dcValue(), 3.0f);
    EXPECT_EQ(back.nyquistValue(), -3.0f);
    EXPECT_EQ(frames.dc(2), 3.0f);
    EXPECT_EQ(frames.nyquist(0), -1.0f);
    for (int k = 1; k < 8; ++k) {
        EXPECT_EQ(back.magnitude(k), b.magnitude(k));
        EXPECT_EQ(back.phase(k), b.phase(k));
        EXPECT_EQ(frames.magnitudes(0)[k], a.magnitude(k));
    }
    EXPECT_EQ(frames.magnitudes(0)[0], 0.0f);

    std::vector<float> out(8, -1.0f);
    for (const float t : {0.0f, 0.5f, 1.0f}) {
        // Frame b is 2 above frame a in every interior bin, so the result is a + 2t: at t = 0.5,
        // bin 1 goes from 2 to 3. The end points t = 0 and t = 1 are allowed and give the frames
        // themselves.
        ASSERT_TRUE(frames.interpolateMagnitudes(out, 0, 2, t));
        for (int k = 1; k < 8; ++k) EXPECT_EQ(out[k], a.magnitude(k) + t * 2.0f) << "t " << t << ", bin " << k;
        // Element 0 belongs to no bin, so the caller's own value there is left alone.
        EXPECT_EQ(out[0], -1.0f);
    }
}

TEST(SpectralFrameBufferTest, PhasesAreInterpolatedTheShortWayRound) {
    // Size 4 has a single interior bin, bin 1, which keeps the arithmetic below to one number.
    SpectralFrameBuffer frames(4, 1, 2, 48000.0);
    SpectralBuffer frame(4);
    frame.setInteriorPhase(1, 3.0f);
    frames.writeFrame(frame, 0);
    frame.setInteriorPhase(1, -3.0f);
    frames.writeFrame(frame, 1);
    std::vector<float> out(2, 0.0f);
    ASSERT_TRUE(frames.phaseDifference(0, 1, out));
    // From 3 to -3 the plain difference is -6, and a turn added gives the short way, about 0.283.
    // The match is exact, and 6.283185f is one float step below the float nearest to 2 pi, so a
    // wrap constant of another rounding would fail here.
    EXPECT_EQ(out[1], -6.0f + 6.283185f);
    ASSERT_TRUE(frames.interpolatePhases(out, 0, 1, 0.5f));
    // Half of 0.283185 added to 3 lands next to pi. Averaging 3 and -3 directly would give 0, the
    // opposite side of the circle.
    EXPECT_EQ(out[1], 3.1415925f);
    ASSERT_TRUE(frames.phaseDifference(1, 0, out));
    EXPECT_EQ(out[1], 6.0f - 6.283185f);
}

TEST(SpectralFrameBufferTest, OutOfRangeSlotsShortArraysAndOtherSizesChangeNothing) {
    SpectralFrameBuffer frames(8, 2, 2, 48000.0);
    SpectralBuffer original(8), other(16), probe(8);
    fillFrame(original, 2.0f);
    fillFrame(other, 5.0f);
    fillFrame(probe, 9.0f);
    ASSERT_TRUE(frames.writeFrame(original, 1));

    // A frame of another size is refused in both directions, even for a slot that exists.
    EXPECT_FALSE(frames.writeFrame(other, 0));
    EXPECT_FALSE(frames.readFrame(other, 1));
    EXPECT_FALSE(frames.writeFrame(probe, 2));
    EXPECT_FALSE(frames.writeFrame(probe, -1));
    EXPECT_FALSE(frames.readFrame(probe, 2));
    // A refused read leaves the target frame with the values it had before the call.
    EXPECT_EQ(probe.dcValue(), 9.0f);
    EXPECT_EQ(other.dcValue(), 5.0f);
    EXPECT_EQ(frames.dc(0), 0.0f);
    EXPECT_EQ(frames.dc(1), 2.0f);
    // Out-of-range slots read as 0, the same as an unwritten slot. A caller who must tell them
    // apart has to check the index.
    EXPECT_EQ(frames.dc(2), 0.0f);
    EXPECT_EQ(frames.nyquist(-1), 0.0f);
    EXPECT_TRUE(frames.magnitudes(2).empty());
    EXPECT_TRUE(frames.phases(-1).empty());

    // N/2 is 4 here, so an array of 3 is one element short. The -1 values show whether a refused
    // call wrote anything before it gave up.
    std::vector<float> out(4, -1.0f), shortOut(3, -1.0f);
    EXPECT_FALSE(frames.interpolateMagnitudes(out, 0, 2, 0.5f));
    EXPECT_FALSE(frames.interpolatePhases(out, -1, 1, 0.5f));
    EXPECT_FALSE(frames.phaseDifference(0, 5, out));
    EXPECT_FALSE(frames.interpolateMagnitudes(shortOut, 0, 1, 0.5f));
    EXPECT_FALSE(frames.phaseDifference(0, 1, shortOut));
    EXPECT_EQ(out, std::vector<float>(4, -1.0f));
    EXPECT_EQ(shortOut, std::vector<float>(3, -1.0f));
    EXPECT_EQ(frames.magnitudes(1)[3], 5.0f);
}

TEST(SpectralFrameBufferTest, DurationAndTrimmingFollowTheFramesWritten) {
    SpectralFrameBuffer frames(1024, 256, 100, 48000.0);
    EXPECT_EQ(frames.framesWritten(), 100);
    // 100 frames of 256 samples last 25600 / 48000 = 0.533 s, and the reciprocal is 1.875.
    EXPECT_DOUBLE_EQ(frames.duration(), 100.0 * 256.0 / 48000.0);
    ASSERT_TRUE(frames.reciprocalDuration().has_value());
    EXPECT_DOUBLE_EQ(*frames.reciprocalDuration(), 1.875);

    // With a rate of 0 the duration is 0 and the reciprocal is empty, so callers must check it
    // before use instead of expecting an infinity.
    SpectralFrameBuffer unrated(1024, 256, 100, 0.0);
    EXPECT_EQ(unrated.duration(), 0.0);
    EXPECT_FALSE(unrated.reciprocalDuration().has_value());

    SpectralBuffer frame(1024);
    fillFrame(frame, 4.0f);
    // Slot 39 is the last one that survives trimming to 40, so a copy that stopped one frame early
    // would lose it.
    frames.writeFrame(frame, 39);
    frames.setFramesWritten(40);
    const auto forty = frames.trimmed();
    ASSERT_NE(forty, nullptr);
    EXPECT_EQ(forty->frameCount(), 40);
    EXPECT_EQ(forty->framesWritten(), 40);
    EXPECT_EQ(forty->hopSize(), 256);
    EXPECT_EQ(forty->sampleRate(), 48000.0);
    EXPECT_EQ(forty->dc(39), 4.0f);
    // Bin 511 is the last interior bin for size 1024, which checks the end of the copied row.
    EXPECT_EQ(forty->phases(39)[511], frame.phase(511));
    EXPECT_TRUE(forty->isValid());

    // A count above the capacity is held to it: 200 asked for, 100 kept.
    frames.setFramesWritten(200);
    const auto all = frames.trimmed();
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->frameCount(), 100);
    EXPECT_EQ(all->framesWritten(), 100);

    frames.setFramesWritten(0);
    // An empty recording cannot be trimmed, because a recording needs at least one frame. The
    // result is null, and callers have to test for it.
    EXPECT_EQ(frames.trimmed(), nullptr);
    EXPECT_EQ(frames.duration(), 0.0);
    EXPECT_FALSE(frames.reciprocalDuration().has_value());
}

TEST(SpectralFrameDeathTest, SizesOutsideTheLimitsMakeNoFrame) {
    // EXPECT_DEATH runs the statement in a child process and matches the text against its error
    // output. Size 2 is a power of two but too small, while 12 is large enough but no power of
    // two.
    EXPECT_DEATH(SpectralBuffer(2), "power of two of at least 4");
    EXPECT_DEATH(SpectralBuffer(12), "power of two of at least 4");
    EXPECT_DEATH(SpectralFrameBuffer(6, 1, 1, 48000.0), "power of two of at least 4");
    EXPECT_DEATH(SpectralFrameBuffer(8, 0, 1, 48000.0), "hop must be at least 1");
    EXPECT_DEATH(SpectralFrameBuffer(8, 1, 0, 48000.0), "at least one frame");
}

}  // namespace
}  // namespace fuzzmoor::test

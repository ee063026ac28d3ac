/*
 * Checks a single-precision real FFT against a slow double-precision DFT, against its own round
 * trip and against inputs worked out by hand. A signal of N real samples is packed into N/2
 * complex values, even samples in re and odd ones in im. After forward the same arrays hold the
 * spectrum, with DC in re[0] and Nyquist in im[0]. Forward gives twice the DFT and inverse does
 * not normalise, so a round trip returns the signal times 2N. Further tests cover how plans are
 * counted, refused and made on several threads.
 */
#include "Platform/RealFft.h"

#include "Platform/Vector.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

namespace fuzzmoor::test {
namespace {

using platform::RealFft;
namespace vec = platform::vec;

// Samples lie between -1 and 1, and the same seed gives the same signal again, so a failure can be
// repeated.
std::vector<float> randomSignal(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(static_cast<std::size_t>(n));
    for (float& v : x) v = dist(rng);
    return x;
}

// For N real samples both vectors have N/2 entries. Whether they hold samples or a spectrum
// depends on which transform ran last, as the split forms work in place.
struct Split {
    std::vector<float> re, im;
};

Split packed(const std::vector<float>& time) {
    const int half = static_cast<int>(time.size()) / 2;
    Split s{std::vector<float>(static_cast<std::size_t>(half)), std::vector<float>(static_cast<std::size_t>(half))};
    vec::packSplitComplex(time.data(), s.re.data(), s.im.data(), half);
    return s;
}

// The inverse of packed: four entries in each half give eight samples, with re[1] going to time[2]
// and im[1] to time[3].
std::vector<float> unpacked(const Split& s) {
    std::vector<float> time(2 * s.re.size());
    vec::unpackSplitComplex(s.re.data(), s.im.data(), time.data(), static_cast<int>(s.re.size()));
    return time;
}

/// Bins 0 ... N/2 of the DFT, in double precision the slow way.
std::vector<std::complex<double>> naiveDft(const std::vector<float>& x) {
    const int n = static_cast<int>(x.size());
    // The bins above N/2 of a real signal are the conjugates of those below, so N/2 + 1 bins say
    // everything. For N = 8 these are bins 0 to 4.
    std::vector<std::complex<double>> bins(static_cast<std::size_t>(n / 2 + 1));
    for (int k = 0; k <= n / 2; ++k) {
        std::complex<double> sum;
        for (int t = 0; t < n; ++t) {
            // The angle reduced exactly first, so the reference itself stays accurate at large N.
            const double angle = -2.0 * std::numbers::pi * static_cast<double>((std::int64_t{k} * t) % n) / n;
            sum += static_cast<double>(x[static_cast<std::size_t>(t)]) * std::polar(1.0, angle);
        }
        bins[static_cast<std::size_t>(k)] = sum;
    }
    return bins;
}

double rms(const std::vector<float>& x) {
    double sum = 0.0;
    for (const float v : x) sum += static_cast<double>(v) * v;
    return std::sqrt(sum / static_cast<double>(x.size()));
}

// Doubles from 8, so 1024 gives the eight sizes 8, 16, 32 and so on up to 1024 itself.
std::vector<int> sizesUpTo(int largest) {
    std::vector<int> sizes;
    for (int n = 8; n <= largest; n *= 2) sizes.push_back(n);
    return sizes;
}

TEST(RealFftTest, ForwardIsTwiceTheDftInThePackedLayout) {
    // The reference needs about N * N / 2 steps, roughly half a million at N = 1024, so its cost
    // grows fourfold with each larger size.
    for (const int n : sizesUpTo(1024)) {
        SCOPED_TRACE(testing::Message() << "N = " << n);
        const std::vector<float> x = randomSignal(n, static_cast<unsigned>(n));
        auto fft = RealFft::plan(n);
        ASSERT_TRUE(fft.has_value());
        EXPECT_EQ(fft->size(), n);
        Split s = packed(x);
        fft->forward(s.re.data(), s.im.data());

        const auto dft = naiveDft(x);
        // Single-precision rounding grows with the signal's energy and log N.
        const double tolerance = 8e-7 * std::sqrt(static_cast<double>(n)) * rms(x) * std::log2(n);
        const int half = n / 2;
        EXPECT_NEAR(s.re[0], 2.0 * dft[0].real(), tolerance) << "DC";
        // For a real signal the DC and Nyquist bins have no imaginary part. That leaves im[0] free
        // to hold the real Nyquist value, which is why it is compared with a real part.
        EXPECT_NEAR(s.im[0], 2.0 * dft[static_cast<std::size_t>(half)].real(), tolerance) << "Nyquist";
        // Starts at 1 because entry 0 holds two separate real values, checked above, and not one
        // complex bin.
        for (int k = 1; k < half; ++k) {
            ASSERT_NEAR(s.re[static_cast<std::size_t>(k)], 2.0 * dft[static_cast<std::size_t>(k)].real(), tolerance)
                << "bin " << k;
            ASSERT_NEAR(s.im[static_cast<std::size_t>(k)], 2.0 * dft[static_cast<std::size_t>(k)].imag(), tolerance)
                << "bin " << k;
        }
    }
}

TEST(RealFftTest, InverseOfForwardIsTwoNTimesTheSignal) {
    for (const int n : sizesUpTo(16384)) {
        SCOPED_TRACE(testing::Message() << "N = " << n);
        const std::vector<float> x = randomSignal(n, 7u + static_cast<unsigned>(n));
        auto fft = RealFft::plan(n);
        ASSERT_TRUE(fft.has_value());
        Split s = packed(x);
        fft->forward(s.re.data(), s.im.data());
        fft->inverse(s.re.data(), s.im.data());
        const std::vector<float> y = unpacked(s);
        // Forward brings a factor of 2 and the unnormalised inverse a factor of N, so at N = 8 the
        // samples come back 16 times too large.
        const double scale = 2.0 * n;
        const double tolerance = 4e-7 * std::log2(n);
        for (int t = 0; t < n; ++t)
            ASSERT_NEAR(y[static_cast<std::size_t>(t)] / scale, x[static_cast<std::size_t>(t)], tolerance) << "sample " << t;
    }
}

TEST(RealFftTest, InverseReadsDcAndNyquistFromBinZero) {
    // Only bin 0 set, DC d and Nyquist q: the unnormalised sum is d + q (-1)^t.
    const int n = 16;
    auto fft = RealFft::plan(n);
    ASSERT_TRUE(fft.has_value());
    Split s{std::vector<float>(n / 2, 0.0f), std::vector<float>(n / 2, 0.0f)};
    s.re[0] = 3.0f;
    s.im[0] = 1.0f;
    fft->inverse(s.re.data(), s.im.data());
    const std::vector<float> y = unpacked(s);
    // With d = 3 and q = 1, even samples are 3 + 1 = 4 and odd ones 3 - 1 = 2. These small whole
    // numbers are exact in float, so they are compared without a tolerance.
    for (int t = 0; t < n; ++t) EXPECT_EQ(y[static_cast<std::size_t>(t)], t % 2 == 0 ? 4.0f : 2.0f) << "sample " << t;
}

TEST(RealFftTest, TimeDomainFormsGiveTheSameBitsAsPackingAndTheSplitForms) {
    for (const int n : {8, 512, 4096}) {
        SCOPED_TRACE(testing::Message() << "N = " << n);
        auto fft = RealFft::plan(n);
        ASSERT_TRUE(fft.has_value());
        const std::vector<float> x = randomSignal(n, 11u);
        Split viaPacking = packed(x);
        fft->forward(viaPacking.re.data(), viaPacking.im.data());
        Split direct{std::vector<float>(n / 2), std::vector<float>(n / 2)};
        fft->forward(x.data(), direct.re.data(), direct.im.data());
        // Compared for equality, not within a tolerance: the form that takes time samples must
        // give the same values as packing first.
        EXPECT_EQ(direct.re, viaPacking.re);
        EXPECT_EQ(direct.im, viaPacking.im);

        // A copy taken before the inverse, needed to show that the form with a separate output
        // leaves its input alone.
        const Split spectrum = direct;
        std::vector<float> time(static_cast<std::size_t>(n));
        fft->inverse(direct.re.data(), direct.im.data(), time.data());
        EXPECT_EQ(direct.re, spectrum.re);  // the spectrum is left as it was
        EXPECT_EQ(direct.im, spectrum.im);
        // This form works in place and overwrites viaPacking, so its spectrum had to be compared
        // with direct before this point.
        fft->inverse(viaPacking.re.data(), viaPacking.im.data());
        EXPECT_EQ(time, unpacked(viaPacking));
    }
}

TEST(RealFftTest, TransformsAllocateAndLockNothing) {
    auto fft = RealFft::plan(512);
    ASSERT_TRUE(fft.has_value());
    Split s = packed(randomSignal(512, 3u));
    std::vector<float> time(512);
    // The plan and all buffers are made before the guard, because they allocate. The guard is
    // declared last and so destroyed first, which leaves just the four transforms within its life.
    AllocationGuard guard;
    fft->forward(s.re.data(), s.im.data());
    fft->inverse(s.re.data(), s.im.data());
    fft->forward(time.data(), s.re.data(), s.im.data());
    fft->inverse(s.re.data(), s.im.data(), time.data());
}

TEST(RealFftTest, LivePlansAreCountedUntilTheHandleDies) {
    // The count is shared by the whole program, so the checks compare against this starting value
    // rather than against zero.
    const std::int64_t before = RealFft::livePlanCount();
    {
        auto a = RealFft::plan(64);
        ASSERT_TRUE(a.has_value());
        // One handle accounts for two live plans.
        EXPECT_EQ(RealFft::livePlanCount(), before + 2);
        RealFft moved = std::move(*a);  // a move hands the plans over
        // Destroys the handle that was moved from. The count must stay at two more than before,
        // since the plans now belong to moved.
        a.reset();
        EXPECT_EQ(RealFft::livePlanCount(), before + 2);
        EXPECT_EQ(moved.size(), 64);
    }
    EXPECT_EQ(RealFft::livePlanCount(), before);
}

TEST(RealFftTest, PlanningFailsWhileTheTestSeamLives) {
    const std::int64_t before = RealFft::livePlanCount();
    {
        RealFft::PlanningFailureForTesting failing;
        // The failure is reported as an empty optional, and the unchanged count shows that a
        // failed attempt leaves no plan behind. Once failing goes out of scope, planning works
        // again.
        EXPECT_FALSE(RealFft::plan(512).has_value());
        EXPECT_EQ(RealFft::livePlanCount(), before);
    }
    EXPECT_TRUE(RealFft::plan(512).has_value());
}

TEST(RealFftTest, HandlesPlannedAndDestroyedOnManyThreadsAtOnceAllTransform) {
    // The planner underneath is not thread-safe: without its lock this races.
    const std::int64_t before = RealFft::livePlanCount();
    std::vector<std::thread> threads;
    // Each thread writes only its own entry, so the counters need no lock. They are read after all
    // threads have been joined.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            for (int round = 0; round < 40; ++round) {
                // The size depends on thread and round, from 8 up to 8 << 7 = 1024. Thread 1 in
                // round 2 gets 8 << 3 = 64 while thread 2 gets 128, so different sizes are planned
                // side by side.
                const int n = 8 << ((t + round) % 8);
                const std::vector<float> x = randomSignal(n, static_cast<unsigned>(round));
                // The handle dies at the end of each round, so plans are destroyed on one thread
                // while others are being made.
                auto fft = RealFft::plan(n);
                if (!fft) {
                    ++failures[static_cast<std::size_t>(t)];
                    continue;
                }
                Split s = packed(x);
                fft->forward(s.re.data(), s.im.data());
                fft->inverse(s.re.data(), s.im.data());
                const std::vector<float> y = unpacked(s);
                for (int i = 0; i < n; ++i)
                    if (std::fabs(y[static_cast<std::size_t>(i)] / (2.0 * n) - x[static_cast<std::size_t>(i)]) > 1e-5)
                        ++failures[static_cast<std::size_t>(t)];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
    EXPECT_EQ(RealFft::livePlanCount(), before);
}

TEST(RealFftDeathTest, SizesThatAreNotPowersOfTwoInRangeStopTheProgram) {
    // Each value breaks the rule in its own way: 3, 6 and 100 are no powers of two, 1 is one but
    // too small, 1 << 25 is one but too large, and 0 and -8 are not positive.
    for (const int n : {0, 1, 3, 6, 100, 1 << 25, -8}) {
        SCOPED_TRACE(n);
        EXPECT_DEATH((void)RealFft::plan(n), "power of two");
    }
}

TEST(SplitComplexTest, PackAndUnpackMoveEvenSamplesToRealAndOddToImaginary) {
    const std::vector<float> time{1, 2, 3, 4, 5, 6};
    std::vector<float> re(3), im(3);
    // The count is the number of complex entries, so 3 stands for six floats.
    vec::packSplitComplex(time.data(), re.data(), im.data(), 3);
    EXPECT_EQ(re, (std::vector<float>{1, 3, 5}));
    EXPECT_EQ(im, (std::vector<float>{2, 4, 6}));
    // Filled with -1, which does not occur in the input, so a sample that unpacking leaves out
    // would show.
    std::vector<float> back(6, -1.0f);
    vec::unpackSplitComplex(re.data(), im.data(), back.data(), 3);
    EXPECT_EQ(back, time);
}

TEST(SplitComplexTest, ComplexMultiplyAddAccumulatesTheProduct) {
    // (a + bi)(c + di) added to what the accumulator holds; a count that is
    // no multiple of a vector width, so the tail runs too.
    const int n = 11;
    std::vector<float> aRe(n), aIm(n), bRe(n), bIm(n), accRe(n), accIm(n);
    // At i = 2 the factors are -1 + 0.5i and 1 + 0.25i, whose product is -1.125 + 0.25i. The
    // accumulator starts there at 20 - 1i and must end at 18.875 - 0.75i.
    for (int i = 0; i < n; ++i) {
        aRe[i] = 0.5f * i - 2.0f;
        aIm[i] = 1.0f - 0.25f * i;
        bRe[i] = 3.0f - i;
        bIm[i] = 0.125f * i;
        accRe[i] = 10.0f * i;
        accIm[i] = -1.0f;
    }
    // The call changes the accumulators in place, so their starting values are copied for the
    // expected sums.
    const std::vector<float> startRe = accRe, startIm = accIm;
    vec::complexMultiplyAdd(aRe.data(), aIm.data(), bRe.data(), bIm.data(), accRe.data(), accIm.data(), n);
    for (int i = 0; i < n; ++i) {
        const std::complex<double> product = std::complex<double>(aRe[i], aIm[i]) * std::complex<double>(bRe[i], bIm[i]);
        EXPECT_EQ(accRe[i], startRe[i] + product.real()) << i;  // small dyadic values: exact
        EXPECT_EQ(accIm[i], startIm[i] + product.imag()) << i;
    }
    // With a count of 0 none of the pointers may be read or written, so null is accepted for all
    // six.
    vec::complexMultiplyAdd(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
}

}  // namespace
}  // namespace fuzzmoor::test

/*
 * Checks a bank of sine partials read from a table, with frequency, amplitude and start phase
 * taken from a three-channel buffer. Helpers pack partials into such buffers, and the tests
 * compare the pulled samples with known values, with a second bank built at the expected
 * frequencies, or with levels measured in a spectrum. Several tests replace the buffer through
 * swapPartials between pulls: the next pull uses the new frequencies and amplitudes, while the
 * running phases carry on and the new start phases are ignored. The last tests cover allocation
 * and buffers of the wrong shape.
 */
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Generators/Oscillators/Klang.h"
#include "BrellinSynth/Generators/Oscillators/OscSin.h"

#include "tests/BrellinSynth/Generators/Oscillators/TableTestSupport.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorChecks.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SpectrumPeaks.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double rate = 48000.0;

// The fields follow the buffer's channel order. The frequency is in Hz and the phase in cycles, so
// 0.5 is half a turn.
struct Partial {
    double frequency, amplitude, phase;
};

std::shared_ptr<BrellinBuffer> partialsOf(const std::vector<Partial>& partials) {
    auto b = std::make_shared<BrellinBuffer>(static_cast<std::int64_t>(partials.size()), 3);
    double* out = b->recordingData();
    for (std::size_t k = 0; k < partials.size(); ++k) {
        // One frame per partial with its three channels interleaved: partial 1 has its frequency
        // at index 3, amplitude at 4 and phase at 5.
        out[3 * k] = partials[k].frequency;
        out[3 * k + 1] = partials[k].amplitude;
        out[3 * k + 2] = partials[k].phase;
    }
    return b;
}

/// Harmonics k = 1 ... count of `fundamental` at `gain` / k.
std::shared_ptr<BrellinBuffer> harmonicSeries(int count, double fundamental, double gain, double phase = 0.0) {
    std::vector<Partial> partials;
    for (int k = 1; k <= count; ++k) partials.push_back({k * fundamental, gain / k, phase});
    return partialsOf(partials);
}

FUZZMOOR_CONFORMANCE_ROW(KlangAudio) {
    ConformanceRow row;
    row.name = "Klang.Audio";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<Klang::Audio>(Klang::Parameters{.partials = harmonicSeries(8, 110.0, 0.1, 0.3),
                                                                .interpolation = TableInterpolation::cubic,
                                                                .mul = 0.5, .add = 0.25});
    };
    return row;
}

std::vector<double> pullOnce(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int count) {
    return h.pull(g, GeneratorHarness::Segment{.length = count}).channel(0);
}

TEST(KlangTest, PartialsReadTheSharedSine) {
    GeneratorHarness h;
    // At a quarter of the rate four samples make a cycle, so the sine is read at 0, 1/4, 1/2 and
    // 3/4 of a turn, giving 0, 0.5, 0, -0.5.
    auto one = std::make_shared<Klang::Audio>(Klang::Parameters{.partials = partialsOf({{rate / 4, 0.5, 0.0}}),
                                                                .interpolation = TableInterpolation::none});
    const std::vector<double> out = pullOnce(h, one, 8);
    const double expected[] = {0, 0.5, 0, -0.5, 0, 0.5, 0, -0.5};
    for (int j = 0; j < 8; ++j) EXPECT_NEAR(out[j], expected[j], 1e-16) << j;

    // Equal partials half a cycle apart sum to rounding noise; a phase taken in radians would not
    // cancel.
    auto cancelling = std::make_shared<Klang::Audio>(
        Klang::Parameters{.partials = partialsOf({{441.0, 0.7, 0.0}, {441.0, 0.7, 0.5}})});
    for (double v : pullOnce(h, cancelling, 512)) ASSERT_NEAR(v, 0.0, 1e-14);
}

TEST(KlangTest, ScaleAndOffsetRetuneEveryPartialOncePerBlock) {
    // Reference: a bank at the retuned frequencies. Scale 2 and offset 100:
    // 300 Hz becomes 700 Hz, 1000 Hz becomes 2100 Hz.
    auto retuned = [](ValidGeneratorInput scale, ValidGeneratorInput offset) {
        return std::make_shared<Klang::Audio>(Klang::Parameters{
            .partials = partialsOf({{300.0, 0.5, 0.1}, {1000.0, 0.25, 0.0}}), .freqScale = std::move(scale),
            .freqOffset = std::move(offset)});
    };
    const auto reference = std::make_shared<Klang::Audio>(
        Klang::Parameters{.partials = partialsOf({{700.0, 0.5, 0.1}, {2100.0, 0.25, 0.0}})});
    GeneratorHarness h;
    EXPECT_EQ(renderBlocks(h, retuned(2.0, 100.0), 2), renderBlocks(h, reference, 2));
    // A scale ramping within the block counts only at its last sample.
    auto ramping = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i == 511 ? 2.0 : 0.0; });
    GeneratorHarness g;
    const auto fresh = std::make_shared<Klang::Audio>(
        Klang::Parameters{.partials = partialsOf({{700.0, 0.5, 0.1}, {2100.0, 0.25, 0.0}})});
    EXPECT_EQ(pullOnce(g, retuned(ramping, 100.0), 512), pullOnce(g, fresh, 512));
}

TEST(KlangTest, WithoutPartialsThePhasesHoldAndResumeIgnoringNewStartPhases) {
    GeneratorHarness h;
    auto bank = std::make_shared<Klang::Audio>(
        Klang::Parameters{.partials = partialsOf({{rate / 4, 1.0, 0.0}}), .interpolation = TableInterpolation::none,
                          .add = 0.5});
    pullOnce(h, bank, 1);
    // One sample moves this partial a quarter cycle, which reads as 8192, so phase(0) counts 32768
    // to the cycle.
    EXPECT_EQ(bank->phase(0), 8192.0);
    ASSERT_TRUE(bank->swapPartials(nullptr, h.engine()));
    EXPECT_EQ(pullOnce(h, bank, 3), std::vector<double>(3, 0.5));
    EXPECT_EQ(bank->phase(0), 8192.0);
    // Starting at the new phase of 0.75 would give 2 * -1 + 0.5 = -1.5. The held quarter cycle
    // gives 2 * 1 + 0.5 = 2.5, and the half cycle after it 0.5.
    ASSERT_TRUE(bank->swapPartials(partialsOf({{rate / 4, 2.0, 0.75}}), h.engine()));
    const std::vector<double> resumed = pullOnce(h, bank, 2);
    EXPECT_EQ(resumed[0], 2.5) << "the held phase, a quarter cycle in";
    EXPECT_NEAR(resumed[1], 0.5, 1e-15);
}

TEST(KlangTest, SwapsRetireTheReplacedPartialsAndRefuseANinth) {
    // Declared outside the scope so that it outlives the bank and the counted buffers.
    std::atomic<int> releases{0};
    {
        GeneratorHarness h;
        auto bank = std::make_shared<Klang::Audio>(
            Klang::Parameters{.partials = countedCopy(*harmonicSeries(2, 100.0, 1.0), releases)});
        ASSERT_TRUE(bank->swapPartials(countedCopy(*harmonicSeries(2, 200.0, 1.0), releases), h.engine()));
        ASSERT_TRUE(bank->swapPartials(countedCopy(*harmonicSeries(2, 300.0, 1.0), releases), h.engine()));
        // Both swaps come before the first pull. After the pull and the drain, the 100 Hz and 200
        // Hz buffers are released and the 300 Hz one is in use.
        pullOnce(h, bank, 64);
        h.engine().drainReleaseQueues();
        EXPECT_EQ(releases.load(), 2);
        // No pull runs between these swaps, so none is taken up and eight stay waiting. The ninth
        // is refused with false and a warning.
        for (int i = 0; i < 8; ++i) ASSERT_TRUE(bank->swapPartials(harmonicSeries(2, 50.0, 1.0), h.engine()));
        EXPECT_FALSE(sawBufferSlotWarning(h));
        EXPECT_FALSE(bank->swapPartials(harmonicSeries(2, 50.0, 1.0), h.engine()));
        EXPECT_TRUE(sawBufferSlotWarning(h));
    }
    // The third release is the 300 Hz buffer, which goes with the bank and the harness at the end
    // of the scope.
    EXPECT_EQ(releases.load(), 3);
}

TEST(KlangTest, AHarmonicBankHasItsLinesAtTheirLevels) {
    GeneratorHarness h;
    auto bank = std::make_shared<Klang::Audio>(Klang::Parameters{.partials = harmonicSeries(64, 100.0, 1.0),
                                                                 .interpolation = TableInterpolation::cubic});
    const std::vector<double> out = renderBlocks(h, bank, 188);  // 2 s
    const int points = 1 << 16;
    const auto power = blackmanHarrisPowerSpectrum(std::span<const double>(out), 0, points);
    const double binHz = rate / points;
    // Measuring against harmonic 1 cancels any gain common to all lines. An amplitude of 1/k
    // should then read 20 log10(1/k): -6.02 dB for k = 2 and -36.12 dB for k = 64.
    const double first = lineLevelDb(power, binHz, 100.0, 5);
    for (int k = 2; k <= 64; ++k)
        EXPECT_NEAR(lineLevelDb(power, binHz, 100.0 * k, 5) - first, 20.0 * std::log10(1.0 / k), 0.1) << "harmonic " << k;
}

TEST(KlangTest, HalvedPartialsSwappedInGiveExactlyHalfFromTheNextBlock) {
    GeneratorHarness h;
    auto reference = std::make_shared<Klang::Audio>(Klang::Parameters{.partials = harmonicSeries(64, 100.0, 1.0)});
    auto swapped = std::make_shared<Klang::Audio>(Klang::Parameters{.partials = harmonicSeries(64, 100.0, 1.0)});
    for (int block = 0; block < 60; ++block) {
        // The swap precedes the pull of block 41, so that block must be halved from its first
        // sample.
        if (block == 41) {
            ASSERT_TRUE(swapped->swapPartials(harmonicSeries(64, 100.0, 0.5, 0.37), h.engine()));
        }
        const auto a = h.pull(reference, GeneratorHarness::Segment{.length = 512}).channel(0);
        const auto b = h.pullAgain(swapped).channel(0);
        for (int j = 0; j < 512; ++j) {
            const double expected = block < 41 ? a[j] : 0.5 * a[j];
            ASSERT_EQ(std::bit_cast<std::uint64_t>(b[j]), std::bit_cast<std::uint64_t>(expected))
                << "block " << block << " sample " << j;
        }
    }
}

TEST(KlangBlocksTest, WholeOrSplitPullsGiveTheSameBitsAndSwapsAllocateNothing) {
    expectSameBitsWholeOrSplit([] {
        // A scale counts once per block, at its last sample: a scale that
        // moves would differ between whole and split blocks by design.
        auto scale = TestSource::constant(1.003);
        return std::make_shared<Klang::Audio>(Klang::Parameters{.partials = harmonicSeries(5, 220.0, 0.2, 0.1),
                                                                .freqScale = scale, .freqOffset = -3.0,
                                                                .interpolation = TableInterpolation::cubic});
    });
    GeneratorHarness h;
    auto bank = std::make_shared<Klang::Audio>(Klang::Parameters{.partials = harmonicSeries(16, 110.0, 0.1)});
    auto replacement = harmonicSeries(16, 220.0, 0.1);
    const std::vector<std::shared_ptr<Generator>> roots{bank};
    const auto segments = GeneratorHarness::variedSegments();
    // Everything is built by now, so the guard covers just the rounds: pulls that take up new
    // partials, fall silent in round 1 and resume in round 2.
    AllocationGuard guard;
    for (int round = 0; round < 3; ++round) {
        {
            // Lifts the guard for the swap alone; the scope ends before the pull.
            AllocationGuard::Pause mainThread;
            ASSERT_TRUE(bank->swapPartials(round == 1 ? nullptr : replacement, h.engine()));
        }
        h.pullRoots(roots, segments);
    }
}

TEST(KlangDeathTest, BuffersOfTheWrongShapeStopTheProgram) {
    // This style runs the test afresh in a child process instead of carrying on from a bare fork,
    // which matters once threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(Klang::Audio(Klang::Parameters{.partials = std::make_shared<BrellinBuffer>(4, 2)}), "3 channels");
    EXPECT_DEATH(Klang::Audio(Klang::Parameters{.partials = harmonicSeries(2, 1.0, 1.0),
                                                .table = std::make_shared<BrellinBuffer>(1000, 1)}),
                 "power-of-two");
    // A replacement must have as many frames as the bank has partials: three don't fit a bank of
    // two, even with the right channels.
    EXPECT_DEATH(
        {
            GeneratorHarness h;
            Klang::Audio(Klang::Parameters{.partials = harmonicSeries(2, 1.0, 1.0)})
                .swapPartials(harmonicSeries(3, 1.0, 1.0), h.engine());
        },
        "3 channels of 2 frames, not 3 of 3");
    // Here the frame count fits and the channel count doesn't; the message names channels before
    // frames.
    EXPECT_DEATH(
        {
            GeneratorHarness h;
            Klang::Audio(Klang::Parameters{.partials = harmonicSeries(2, 1.0, 1.0)})
                .swapPartials(std::make_shared<BrellinBuffer>(2, 2), h.engine());
        },
        "not 2 of 2");
}

}  // namespace
}  // namespace fuzzmoor::test

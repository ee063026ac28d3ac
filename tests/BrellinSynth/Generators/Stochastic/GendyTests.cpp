/*
 * Tests the three Gendy families, whose waves run from control point to control point while the
 * points take random steps, in their audio and control forms. It registers each form for the
 * conformance checks, then covers seeding, the per-block limits, segment timing, the control ramp,
 * the Gendy2 curve and the fixed frequency of Gendy3, and ends with checks over all six classes. A
 * typical test builds a seeded generator, copies its state, renders through a GeneratorHarness and
 * compares the samples with values worked out from that state. The copy has to come first, since
 * rendering steps the points in place. Durations are in samples, and the expected numbers rest on
 * a rate of 48000 a second.
 */
#include "BrellinSynth/Generators/Stochastic/Gendy1.h"
#include "BrellinSynth/Generators/Stochastic/Gendy2.h"
#include "BrellinSynth/Generators/Stochastic/Gendy3.h"
#include "BrellinSynth/Random/SeedTicks.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorChecks.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The fixed seed makes each instance from this row start the same walk; without one the start
// would depend on the seed ticks.
FUZZMOOR_CONFORMANCE_ROW(Gendy1Audio) {
    ConformanceRow row;
    row.name = "Gendy1.Audio";
    row.make = [](GeneratorHarness&) { return std::make_shared<Gendy1::Audio>(Gendy1::Parameters{.seed = 1}); };
    row.rateClass = RateClass::audio;
    return row;
}
// The control forms are registered under another rate class, because they work out one value per
// pull and ramp to it.
FUZZMOOR_CONFORMANCE_ROW(Gendy1Control) {
    ConformanceRow row;
    row.name = "Gendy1.Control";
    row.make = [](GeneratorHarness&) { return std::make_shared<Gendy1::Control>(Gendy1::Parameters{.seed = 1}); };
    row.rateClass = RateClass::blockRateControl;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(Gendy2Audio) {
    ConformanceRow row;
    row.name = "Gendy2.Audio";
    row.make = [](GeneratorHarness&) { return std::make_shared<Gendy2::Audio>(Gendy2::Parameters{.seed = 1}); };
    row.rateClass = RateClass::audio;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(Gendy2Control) {
    ConformanceRow row;
    row.name = "Gendy2.Control";
    row.make = [](GeneratorHarness&) { return std::make_shared<Gendy2::Control>(Gendy2::Parameters{.seed = 1}); };
    row.rateClass = RateClass::blockRateControl;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(Gendy3Audio) {
    ConformanceRow row;
    row.name = "Gendy3.Audio";
    row.make = [](GeneratorHarness&) { return std::make_shared<Gendy3::Audio>(Gendy3::Parameters{.seed = 1}); };
    row.rateClass = RateClass::audio;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(Gendy3Control) {
    ConformanceRow row;
    row.name = "Gendy3.Control";
    row.make = [](GeneratorHarness&) { return std::make_shared<Gendy3::Control>(Gendy3::Parameters{.seed = 1}); };
    row.rateClass = RateClass::blockRateControl;
    return row;
}

/// Lengths of the runs of equal consecutive samples.
std::vector<int> runLengths(const std::vector<double>& out) {
    // The run still open at the end is not stored, since the end of the rendering may have cut it
    // short: 1, 1, 2, 2, 2, 3 gives {2, 3}.
    std::vector<int> runs;
    int run = 1;
    for (std::size_t i = 1; i < out.size(); ++i) {
        if (out[i] == out[i - 1]) ++run;
        else runs.push_back(run), run = 1;
    }
    return runs;
}

/// A source holding `first` for the first `samples` samples of the run, then `then`.
std::shared_ptr<TestSource> stepAfter(int samples, double first, double then) {
    // The lambda holds copies of the arguments, so the source may outlive this call. Sample number
    // `samples` itself is the first to read `then`.
    auto s = std::make_shared<TestSource>(1, [=](int, std::int64_t i) { return i < samples ? first : then; });
    s->running = true;
    return s;
}

/// How many xorshift steps lead from `from` to `to` (at most `most`; -1 when none).
int stepsBetween(std::uint64_t from, std::uint64_t to, int most = 100000) {
    // The state is compared before it is stepped, so equal words give 0.
    for (int k = 0; k <= most; ++k, from = BrellinRandom::step(from))
        if (from == to) return k;
    return -1;
}

// ---- Seeding ---------------------------------------------------------------

struct SeedCase {
    const char* name;
    GendySeedConstants constants;
    // False for Gendy3, which draws no durations. It also guards the static_cast to
    // GendyDurationWalk in the seeding test, which would be invalid there.
    bool durationsWalk;
    std::function<std::shared_ptr<GendyWalk>(std::uint64_t seed)> make;
};

// Gendy3 has a parameter struct of its own, so the branch is chosen at compile time. Both branches
// ask for 5 points, the number the seeding test walks through.
template <class G>
std::function<std::shared_ptr<GendyWalk>(std::uint64_t)> maker() {
    return [](std::uint64_t seed) -> std::shared_ptr<GendyWalk> {
        if constexpr (std::is_base_of_v<Gendy3::Base, G>) return std::make_shared<G>(Gendy3::Parameters{.initCPs = 5, .seed = seed});
        else return std::make_shared<G>(GendyParameters{.initCPs = 5, .seed = seed});
    };
}

const std::vector<SeedCase> seedCases{
    {"Gendy1Audio", Gendy1::audioSeed, true, maker<Gendy1::Audio>()},
    {"Gendy1Control", Gendy1::controlSeed, true, maker<Gendy1::Control>()},
    {"Gendy2Audio", Gendy2::audioSeed, true, maker<Gendy2::Audio>()},
    {"Gendy2Control", Gendy2::controlSeed, true, maker<Gendy2::Control>()},
    {"Gendy3Audio", Gendy3::audioSeed, false, maker<Gendy3::Audio>()},
    {"Gendy3Control", Gendy3::controlSeed, false, maker<Gendy3::Control>()},
};

// Seed 0 starts from Z, seed C from C, any other from seed XOR C; the points
// are then drawn from it, alternately amplitude and duration where durations walk.
TEST(GendySeedTest, StartingStateAndPointDraws) {
    for (const SeedCase& c : seedCases) {
        SCOPED_TRACE(c.name);
        // These three seeds reach each of the three ways the starting state is chosen.
        for (const std::uint64_t seed : {std::uint64_t{0}, c.constants.c, std::uint64_t{42}}) {
            // Seed C XOR C would be 0, a state xorshift never leaves, so that seed starts from C
            // itself. Seed 0 XOR C would then collide with it, hence the separate Z.
            const std::uint64_t start = seed == 0 ? c.constants.z : (seed == c.constants.c ? c.constants.c : seed ^ c.constants.c);
            BrellinRandom expected(start);
            const auto g = c.make(seed);
            for (int i = 0; i < 5; ++i) {
                // Maps a uniform from 0..1 to -1..1. The amplitude of a point is drawn before its
                // duration, so the two draws must stay in this order.
                ASSERT_EQ(g->amps()[i], 2.0 * expected.unit() - 1.0) << "point " << i;
                if (c.durationsWalk) {
                    // Starting durations lie between 50 and 150 samples: a uniform of 0.25 gives
                    // -0.5 * 50 + 100 = 75. Other tests rely on 150 as the longest first segment.
                    const double d = (2.0 * expected.unit() - 1.0) * 50.0 + 100.0;
                    ASSERT_EQ(static_cast<const GendyDurationWalk&>(*g).durs()[i], d) << "point " << i;
                }
            }
            // Equal states show that construction draws nothing beyond the points.
            EXPECT_EQ(g->rngState(), expected.state());
            // The first segment takes the duration of point 0, but at least one sample; without
            // walking durations it is 100 samples long.
            EXPECT_EQ(g->segLen(), c.durationsWalk ? std::max(1.0, static_cast<const GendyDurationWalk&>(*g).durs()[0]) : 100.0);
        }
    }
}

// Sorting puts equal constants side by side, where adjacent_find would see them. A shared constant
// would let two classes start from the same state for the same seed.
TEST(GendySeedTest, EveryClassHasItsOwnConstants) {
    std::vector<std::uint64_t> cs, zs;
    for (const SeedCase& c : seedCases) cs.push_back(c.constants.c), zs.push_back(c.constants.z);
    std::sort(cs.begin(), cs.end());
    std::sort(zs.begin(), zs.end());
    EXPECT_EQ(std::adjacent_find(cs.begin(), cs.end()), cs.end());
    EXPECT_EQ(std::adjacent_find(zs.begin(), zs.end()), zs.end());
}

TEST(GendySeedTest, SameSeedSameSoundOtherSeedOtherSound) {
    auto play = [](std::uint64_t seed) {
        // A new harness and generator for each call keep one rendering from influencing the next.
        GeneratorHarness h;
        return renderGuarded(h, std::make_shared<Gendy1::Audio>(Gendy1::Parameters{.ampdist = DistributionKind::cauchy,
                                                                           .durdist = DistributionKind::gauss, .seed = seed}),
                      4096);
    };
    EXPECT_EQ(play(7), play(7));
    EXPECT_NE(play(7), play(8));
}

TEST(GendySeedTest, UnseededReadsTheTickSource) {
    // While this object lives, the tick source yields 42, so a generator made without a seed must
    // match one seeded with 42. It has to exist before the first generator is constructed.
    ScopedSeedTickSource ticks([]() noexcept -> std::uint64_t { return 42; });
    const Gendy2::Audio unseeded(Gendy2::Parameters{});
    const Gendy2::Audio seeded(Gendy2::Parameters{.seed = 42});
    EXPECT_EQ(unseeded.amps(), seeded.amps());
    EXPECT_EQ(unseeded.rngState(), seeded.rngState());
}

TEST(GendySeedTest, FewerThanTwoPointsStop) {
    // A segment runs from one point to another, so construction ends the process for a count of 1
    // as well as 0.
    EXPECT_DEATH((Gendy1::Audio(Gendy1::Parameters{.initCPs = 1})), "fewer than 2 control points");
    EXPECT_DEATH((Gendy3::Control(Gendy3::Parameters{.initCPs = 0})), "fewer than 2 control points");
}

// ---- Block values ----------------------------------------------------------------

TEST(GendyBlockTest, PointCountRoundsHalvesAwayAndStaysInRange) {
    struct Case {
        double knum;
        int n;
    };
    // Rounding comes before clamping: 2.5 becomes 3, and -2.5 becomes -3 and then 1. NaN and
    // values beyond the signed 64-bit range give the full 12, even -1e300; -2^63 still fits that
    // range and is clamped to 1 like other low values.
    for (const Case c : {Case{2.5, 3}, Case{-2.5, 1}, Case{1.49, 1}, Case{1.5, 2}, Case{12.0, 12}, Case{13.0, 12},
                         Case{1e300, 12}, Case{-1e300, 12}, Case{nan, 12}, Case{inf, 12}, Case{-inf, 12},
                         Case{0x1p63, 12}, Case{-0x1p63, 1}, Case{0.0, 1}}) {
        SCOPED_TRACE(testing::Message() << "knum " << c.knum);
        EXPECT_EQ(gendy::pointCount(c.knum, 12), c.n);
    }
}

TEST(GendyBlockTest, DurationBandAndBarriers) {
    // The band turns frequencies into durations, so the ends swap: 48000 / 800 = 60 is the
    // shortest and 48000 / 200 = 240 the longest.
    const auto band = gendy::DurationBand::of(48000.0, 200.0, 800.0);
    EXPECT_EQ(band.dmin, 60.0);
    EXPECT_EQ(band.dmax, 240.0);
    // maxfreq at or below minfreq: one value.
    const auto one = gendy::DurationBand::of(48000.0, 400.0, 100.0);
    EXPECT_EQ(one.dmin, 120.0);
    EXPECT_EQ(one.dmax, 120.0);
    // The lowest frequency is floored, so the longest duration is finite.
    for (const double minfreq : {0.0, -5.0, nan, 1e-9}) {
        const auto floored = gendy::DurationBand::of(48000.0, minfreq, 800.0);
        // The floor is 0.001 Hz, which makes 48 million samples; NaN ends there too.
        EXPECT_EQ(floored.dmax, 48000.0 * 1000.0) << minfreq;
    }
    struct Case {
        double dur, scale, step, want;
    };
    // A step is scaled by the width of the band, 240 - 60 = 180, so the first case moves by 0.5 *
    // 0.1 * 180 = 9. Zero times infinity is NaN, and a NaN result lands on the longest duration. A
    // zero step still clamps, taking 50 to 60.
    for (const Case c : {Case{100.0, 0.5, 0.1, 100.0 + 0.5 * 0.1 * 180.0}, Case{100.0, 1.0, inf, 240.0},
                         Case{100.0, 1.0, -inf, 60.0}, Case{100.0, 0.0, inf, 240.0}, Case{100.0, nan, 0.1, 240.0},
                         Case{50.0, 0.0, 0.3, 60.0}, Case{100.0, 0.0, 0.3, 100.0}}) {
        SCOPED_TRACE(testing::Message() << c.dur << " + " << c.scale << " x " << c.step);
        EXPECT_EQ(band.stepped(c.dur, c.scale, c.step), c.want);
    }
    struct AmpCase {
        double amp, scale, step, want;
    };
    // Amplitudes are clamped to -1..1, so -0.9 - 0.5 stops at -1. Unlike a duration, an amplitude
    // keeps its old value when the step comes out as NaN.
    for (const AmpCase c : {AmpCase{0.5, 1.0, 0.25, 0.75}, AmpCase{0.5, 1.0, inf, 1.0}, AmpCase{0.5, 2.0, -inf, -1.0},
                            AmpCase{0.5, 0.0, inf, 0.5}, AmpCase{0.5, nan, 0.1, 0.5}, AmpCase{-0.9, 1.0, -0.5, -1.0}}) {
        SCOPED_TRACE(testing::Message() << c.amp << " + " << c.scale << " x " << c.step);
        EXPECT_EQ(gendy::steppedAmplitude(c.amp, c.scale, c.step), c.want);
    }
}

// ---- Gendy1 --------------------------------------------------------------------

// With the band one value (400 Hz: 120 samples) and frozen amplitudes, once
// every point has been left the wave repeats every 12 x 120 samples, bit for bit.
TEST(Gendy1Test, OneValueBandSettlesIntoAFixedPeriod) {
    GeneratorHarness h;
    auto g = std::make_shared<Gendy1::Audio>(
        Gendy1::Parameters{.minfreq = 400.0, .maxfreq = 400.0, .ampscale = 0.0, .initCPs = 12, .knum = 12.0, .seed = 7});
    // A copy, not a reference, because the comparison after rendering needs the values from
    // before.
    const std::vector<double> amps = g->amps();
    const std::uint64_t state = g->rngState();
    const std::vector<double> out = renderGuarded(h, g, 48000);
    EXPECT_EQ(g->amps(), amps);             // frozen...
    EXPECT_NE(g->rngState(), state);        // ...though every boundary draws
    for (const double d : g->durs()) EXPECT_EQ(d, 120.0);
    // No starting duration exceeds 150, so after 12 * 150 = 1800 samples each of the twelve points
    // has been left and holds 120.
    const int from = 12 * 150;  // every point left once
    for (int i = from; i + 1440 < 48000; ++i) ASSERT_EQ(out[i], out[i + 1440]) << "sample " << i;
    // A constant output would also pass the period check, so this makes sure that the wave moves.
    EXPECT_NE(out[from], out[from + 1]);
}

TEST(Gendy1Test, DurationsStayInTheBandOnceStepped) {
    GeneratorHarness h;
    auto g = std::make_shared<Gendy1::Audio>(Gendy1::Parameters{.minfreq = 200.0, .maxfreq = 800.0, .seed = 11});
    // Constructed durations may be as short as 50, below the band's 60. The warm-up lasts until
    // each point has been stepped, and so clamped, at least once.
    renderGuarded(h, g, 12 * 150 + 512);
    for (int block = 0; block < 940; ++block) {
        renderGuarded(h, g, 512);
        for (const double d : g->durs()) {
            ASSERT_GE(d, 60.0);
            ASSERT_LE(d, 240.0);
        }
    }
}

TEST(Gendy1Test, DurationScaleZeroOnlyClamps) {
    GeneratorHarness h;
    auto g = std::make_shared<Gendy1::Audio>(
        Gendy1::Parameters{.minfreq = 48000.0 / 110.0, .maxfreq = 48000.0 / 90.0, .durscale = 0.0, .seed = 5});
    std::vector<double> expected = g->durs();
    // With no step to add, a start of 150 ends at 110, one of 50 at 90, and one of 100 stays.
    for (double& d : expected) d = std::clamp(d, 90.0, 110.0);
    renderGuarded(h, g, 12 * 150 + 100);
    // The tolerance is needed because 48000 / (48000 / 110) need not round back to exactly 110.
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(g->durs()[i], expected[i], 1e-12) << "point " << i;
}

// Segments last ceil(duration) samples: tiny amplitude steps make each
// segment of one point a flat run of its own value.
TEST(Gendy1Test, SegmentsLastTheCeilingOfTheirDuration) {
    struct Case {
        double duration;
        int samples;
    };
    // A segment goes on while its position is below the duration, so 100.5 takes 101 samples, and
    // 0.25 still takes one.
    for (const Case c : {Case{100.5, 101}, Case{1.0, 1}, Case{37.0, 37}, Case{0.25, 1}}) {
        SCOPED_TRACE(testing::Message() << "duration " << c.duration);
        GeneratorHarness h;
        const double f = 48000.0 / c.duration;
        // One point makes both ends of a segment equal and so the segment flat. The tiny steps
        // keep the amplitude away from the clamp at 1, where neighbouring segments could hold the
        // same value and merge into one run.
        auto g = std::make_shared<Gendy1::Audio>(
            Gendy1::Parameters{.adparam = 1e-6, .minfreq = f, .maxfreq = f, .ampscale = 1.0, .knum = 1.0, .seed = 3});
        // The first segment runs from point 0 toward point 1; then point 0 alone.
        const auto first = static_cast<std::ptrdiff_t>(std::ceil(g->durs()[0]));
        std::vector<double> out = renderGuarded(h, g, 4096);
        // The first segment is a slope of constructed length, so it would upset the count of flat
        // runs.
        out.erase(out.begin(), out.begin() + first);
        const std::vector<int> runs = runLengths(out);
        ASSERT_GT(runs.size(), 3u);
        for (std::size_t k = 0; k + 1 < runs.size(); ++k) ASSERT_EQ(runs[k], c.samples) << "run " << k;
    }
}

TEST(Gendy1Test, OnePointIsAFlatLineThatMovesAtEachBoundary) {
    GeneratorHarness h;
    // 480 Hz gives segments of 100 samples, and a point count of -2.5 is clamped to 1.
    auto g = std::make_shared<Gendy1::Audio>(Gendy1::Parameters{.adparam = 0.01, .minfreq = 480.0, .maxfreq = 480.0,
                                                                .ampscale = 1.0, .knum = -2.5, .seed = 0x4000000000000000});
    ASSERT_LT(std::fabs(g->amps()[0]), 0.5);  // 40 steps of at most 0.01 never reach a bound
    // The first segment still runs from point 0 toward point 1; after it, point 0 alone.
    const auto first = static_cast<std::size_t>(std::ceil(g->durs()[0]));
    std::vector<double> out = renderGuarded(h, g, 4096);
    EXPECT_EQ(g->cpIndex(), 0);
    // The flat line sits at the latest value of point 0, which has not stepped again since the
    // last boundary.
    EXPECT_EQ(out.back(), g->amps()[0]);
    out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(first));
    const std::vector<int> runs = runLengths(out);
    // At least 3946 samples remain after the first segment, enough for 39 runs of 100.
    ASSERT_GT(runs.size(), 30u);
    for (std::size_t k = 0; k + 1 < runs.size(); ++k) EXPECT_EQ(runs[k], 100) << "run " << k;
}

// A point count that shrinks below the current point restarts the index at 0;
// the running segment ends with its stored ends, and its boundary steps point
// 0, then moves on to point 1.
TEST(Gendy1Test, ShrinkingPointCountRestartsAtPointZero) {
    GeneratorHarness h;
    auto band = stepAfter(1000, 200.0, 400.0);  // 240 samples, then 120
    auto g = std::make_shared<Gendy1::Audio>(Gendy1::Parameters{.minfreq = band, .maxfreq = band, .ampscale = 0.3,
                                                                .knum = stepAfter(1000, 12.0, 2.0), .seed = 4});
    // Rendering exactly 1000 samples stops where both sources change, so the next block is the
    // first to read 400 Hz and two points.
    renderGuarded(h, g, 1000, 500);
    // The index has to lie beyond the new count of 2, or nothing would be restarted.
    ASSERT_GT(g->cpIndex(), 2);
    const int left = g->cpIndex();
    const std::vector<double> amps = g->amps();
    const std::vector<double> durs = g->durs();
    const double cur = g->curAmp(), next = g->nextAmp(), pos = g->segPos(), len = g->segLen();
    // Counts the positions pos + j still below len: with 60.5 left, j runs from 0 to 60, which is
    // 61 samples. One more sample is rendered to catch the start of the next segment.
    const int remaining = static_cast<int>(std::ceil(len - pos));
    const std::vector<double> out = renderGuarded(h, g, remaining + 1, 512);
    // The old ends and the old length still apply, although the band and the point count have
    // already changed.
    for (int j = 0; j < remaining; ++j) ASSERT_EQ(out[j], cur + (next - cur) * ((pos + j) / len)) << "sample " << j;
    // The index was reset to 0 while the segment ran, so its boundary moves on to 1.
    EXPECT_EQ(g->cpIndex(), 1);
    EXPECT_EQ(g->durs()[0], 120.0);
    EXPECT_EQ(g->amps()[left], amps[left]);  // the point the segment started at is not stepped
    EXPECT_EQ(g->durs()[left], durs[left]);
    EXPECT_EQ(out[remaining], g->amps()[1]);
    // With two points, the one after point 1 wraps round to point 0, which has just been stepped.
    EXPECT_EQ(g->nextAmp(), g->amps()[0]);
}

// ---- Control forms ------------------------------------------------------------------

TEST(GendyControlTest, APullCrossesEveryBoundaryInIt) {
    GeneratorHarness h;
    // 4800 Hz makes each stepped duration 48000 / 4800 = 10 samples.
    auto g = std::make_shared<Gendy1::Control>(Gendy1::Parameters{.minfreq = 4800.0, .maxfreq = 4800.0, .seed = 2});
    renderGuarded(h, g, 4096);  // every duration stepped to 10
    for (const double d : g->durs()) ASSERT_EQ(d, 10.0);
    const std::uint64_t before = g->rngState();
    renderGuarded(h, g, 512);
    const int draws = stepsBetween(before, g->rngState());
    // 512 samples hold 51 or 52 boundaries of 10, depending on where the pull begins. Each
    // boundary steps the state twice, once for amplitude and once for duration, which makes 102 or
    // 104.
    EXPECT_TRUE(draws == 2 * 51 || draws == 2 * 52) << draws;

}

// A pull that ends exactly on a boundary leaves the position at 0 and
// outputs the new segment's start.
TEST(GendyControlTest, APullEndingOnABoundaryOutputsTheNewSegmentsStart) {
    GeneratorHarness h;
    auto g = std::make_shared<Gendy3::Control>(Gendy3::Parameters{.freq = 400.0, .seed = 2});  // L = 10
    renderGuarded(h, g, 25);
    // 25 samples are two segments of 10 and half of a third; the 5 pulled next reach its boundary
    // exactly.
    ASSERT_EQ(g->segPos(), 5.0);
    const std::vector<double> out = renderGuarded(h, g, 5);
    EXPECT_EQ(g->segPos(), 0.0);
    EXPECT_EQ(out.back(), g->curAmp());
    EXPECT_EQ(g->previousOutputValue(), g->curAmp());
}

TEST(GendyControlTest, FirstPullRampsFromZeroAndMulAddApplies) {
    GeneratorHarness h;
    auto g = std::make_shared<Gendy3::Control>(Gendy3::Parameters{.freq = 100.0, .seed = 6, .mul = 2.0, .add = 1.0});
    const std::vector<double> out = renderGuarded(h, g, 64);
    // The ramp target is the value before mul and add, while previousOutputValue holds the result
    // after them.
    const double v = g->rampTarget();
    EXPECT_EQ(v, g->curAmp() + (g->nextAmp() - g->curAmp()) * (g->segPos() / g->segLen()));
    // The ramp divides the way from 0 to v into 64 equal parts and reaches v on the last sample.
    // The first sample therefore holds v / 64, which is then doubled and raised by 1.
    EXPECT_DOUBLE_EQ(out[0], (v / 64.0) * 2.0 + 1.0);
    EXPECT_DOUBLE_EQ(out[63], v * 2.0 + 1.0);
    EXPECT_EQ(g->previousOutputValue(), out[63]);
}

// ---- Gendy2 -------------------------------------------------------------------------

// Pulled a sample at a time, every output is the curve through the four
// points around the current one as they stand: the step a point takes when
// it is left already shows in the next segment.
TEST(Gendy2Test, CurveReadsThePointsLive) {
    for (const double knum : {2.0, 3.0, 5.0}) {
        SCOPED_TRACE(testing::Message() << "knum " << knum);
        GeneratorHarness h;
        // Stepped durations are only 10 to 20 samples here, so the loop crosses several boundaries
        // for each point count.
        auto g = std::make_shared<Gendy2::Audio>(Gendy2::Parameters{.adparam = 0.5, .minfreq = 2400.0, .maxfreq = 4800.0,
                                                                    .ampscale = 0.5, .knum = knum, .seed = 8});
        const int n = static_cast<int>(knum);
        renderGuarded(h, g, 1);  // past the first block's index reset
        for (int k = 0; k < 600; ++k) {
            const std::vector<double>& a = g->amps();
            const int i = g->cpIndex();
            // Adding n keeps the index from going negative: for i = 0 and n = 5 it gives 4. With n
            // = 2 the points before and after the current one are the same. The value must be
            // worked out before the pull, which moves the position and may step a point.
            const double want = Gendy2::catmullRom(a[(i - 1 + n) % n], a[i], a[(i + 1) % n], a[(i + 2) % n],
                                                   g->segPos() / g->segLen());
            ASSERT_EQ(renderGuarded(h, g, 1)[0], want) << "sample " << k;
        }
    }
}

TEST(Gendy2Test, TwoPointsGiveASmoothStepWithoutOvershoot) {
    GeneratorHarness h;
    auto g = std::make_shared<Gendy2::Audio>(
        Gendy2::Parameters{.minfreq = 480.0, .maxfreq = 480.0, .ampscale = 0.0, .initCPs = 2, .knum = 2.0, .seed = 12});
    const double a = g->amps()[0], b = g->amps()[1];
    const std::vector<double> out = renderGuarded(h, g, 4096);
    // The last 400 samples hold two full periods, so a segment starting at `a` is found with room
    // for all of its 100 samples.
    const int start = static_cast<int>(out.size()) - 400;
    // Find a segment start (t = 0 reads exactly a point).
    int s = start;
    while (!(out[s] == a && out[s + 1] != a)) ++s;
    for (int j = 0; j < 100; ++j) {
        const double t = j / 100.0;
        // With the neighbours b, a, b, a the slopes of the curve at both ends are 0, which leaves
        // the polynomial 3t^2 - 2t^3. Halfway, at t = 0.5, it gives 0.5.
        ASSERT_NEAR(out[s + j], a + (b - a) * (3 * t * t - 2 * t * t * t), 1e-15) << "sample " << j;
        if (j > 0) {
            ASSERT_TRUE(b > a ? out[s + j] >= out[s + j - 1] : out[s + j] <= out[s + j - 1]);
        }
    }
}

// ---- Gendy3 -------------------------------------------------------------------------

// Twelve frozen points: the first segment is the 100 samples made at
// construction, then each lasts ceil(L) samples, L = 48000 / freq / 12, and
// starts exactly on its point.
TEST(Gendy3Test, FixedFrequencyGivesFixedPeriod) {
    struct Case {
        double freq;
        int segment;
    };
    // 48000 / 110 / 12 is about 36.4 and rounds up to 37. From 48000 Hz on, L falls below one
    // sample, and a segment still takes one.
    for (const Case c : {Case{100.0, 40}, Case{110.0, 37}, Case{48000.0, 1}, Case{1e9, 1}}) {
        SCOPED_TRACE(testing::Message() << c.freq << " Hz");
        GeneratorHarness h;
        auto g = std::make_shared<Gendy3::Audio>(Gendy3::Parameters{.freq = c.freq, .ampscale = 0.0, .seed = 7});
        const std::vector<double> a = g->amps();
        const std::vector<double> out = renderGuarded(h, g, 9600);
        // Sample 99 is the last of the first segment, 99 hundredths of the way from point 0 to
        // point 1.
        EXPECT_EQ(out[99], a[0] + (a[1] - a[0]) * 0.99);
        // Segment 0 of this count starts on point 1, and the index wraps, so segment 11 starts on
        // point 0.
        for (int k = 0; 100 + k * c.segment < 9600; ++k) ASSERT_EQ(out[100 + k * c.segment], a[(1 + k) % 12]) << "segment " << k;
        const int period = 12 * c.segment;
        // The comparison begins at 100 because the first segment has its constructed length and
        // does not belong to the period.
        for (int i = 100; i + period < 9600; ++i) ASSERT_EQ(out[i], out[i + period]) << "sample " << i;
    }
}

TEST(Gendy3Test, ControlRestartsASegmentThatAlreadyRanItsNewLength) {
    GeneratorHarness h;
    // 12 points at 10 Hz: L = 400; then 100 Hz: L = 40.
    auto g = std::make_shared<Gendy3::Control>(
        Gendy3::Parameters{.freq = stepAfter(150, 10.0, 100.0), .ampscale = 0.5, .seed = 3});
    renderGuarded(h, g, 150, 150);
    // The control form takes up a new length at once: the 100 samples from construction have
    // already given way to 400.
    ASSERT_EQ(g->segLen(), 400.0);
    ASSERT_EQ(g->segPos(), 150.0);
    const double cur = g->curAmp(), next = g->nextAmp();
    const int index = g->cpIndex();
    renderGuarded(h, g, 20);
    EXPECT_EQ(g->segLen(), 40.0);
    // Position 150 is past the new length of 40, so the segment starts again at 0 and then
    // advances by the 20 samples pulled.
    EXPECT_EQ(g->segPos(), 20.0);
    // The restart is not a boundary: the index and both ends stay, and no point is stepped.
    EXPECT_EQ(g->cpIndex(), index);
    EXPECT_EQ(g->curAmp(), cur);
    EXPECT_EQ(g->nextAmp(), next);
    // Position 20 of 40 is halfway between the unchanged ends.
    EXPECT_EQ(g->rampTarget(), cur + (next - cur) * 0.5);
}

// ---- Every class ---------------------------------------------------------------

struct ClassCase {
    const char* name;
    // Control forms are left out of the split test: they ramp to a value worked out for each pull,
    // so their samples depend on how the pulls are cut.
    bool audio;
    std::function<std::shared_ptr<Generator>()> make;
};

const std::vector<ClassCase> classCases{
    {"Gendy1Audio", true, [] { return std::make_shared<Gendy1::Audio>(Gendy1::Parameters{.maxfreq = 4000.0, .seed = 1}); }},
    {"Gendy1Control", false, [] { return std::make_shared<Gendy1::Control>(Gendy1::Parameters{.maxfreq = 4000.0, .seed = 1}); }},
    {"Gendy2Audio", true, [] { return std::make_shared<Gendy2::Audio>(Gendy2::Parameters{.maxfreq = 4000.0, .seed = 1}); }},
    {"Gendy2Control", false, [] { return std::make_shared<Gendy2::Control>(Gendy2::Parameters{.maxfreq = 4000.0, .seed = 1}); }},
    {"Gendy3Audio", true, [] { return std::make_shared<Gendy3::Audio>(Gendy3::Parameters{.freq = 300.0, .seed = 1}); }},
    {"Gendy3Control", false, [] { return std::make_shared<Gendy3::Control>(Gendy3::Parameters{.freq = 300.0, .seed = 1}); }},
};

TEST(GendyClassTest, AudioFormsGiveTheSameBitsWholeOrSplit) {
    for (const ClassCase& c : classCases) {
        SCOPED_TRACE(c.name);
        if (c.audio) expectSameBitsWholeOrSplit(c.make, 20);
    }
}

TEST(GendyClassTest, FormsAndFamiliesDifferFromTheFirstSample) {
    // All six forms use seed 1, so it is their own seed constants that send them off on different
    // walks.
    std::vector<std::vector<double>> outs;
    for (const ClassCase& c : classCases) {
        GeneratorHarness h;
        outs.push_back(renderGuarded(h, c.make(), 64));
    }
    for (std::size_t i = 0; i < outs.size(); ++i)
        for (std::size_t j = i + 1; j < outs.size(); ++j) EXPECT_NE(outs[i], outs[j]) << i << " and " << j;
}

TEST(GendyClassTest, PullsAllocateNothing) {
    std::vector<std::shared_ptr<Generator>> roots;
    for (const ClassCase& c : classCases) roots.push_back(c.make());
    expectPullsAllocateNothing(roots);
}

// Wild values on every input in turn, and a generator input without a
// channel: every segment ends, every sample is finite and within the
// family's range before mul/add (a quarter more for the curve, which may
// overshoot its points).
TEST(GendyClassTest, WildInputsNeverHangOrLeaveTheRange) {
    // Together with the source without a channel added below, this makes seven values to try on
    // each input.
    std::vector<ValidGeneratorInput> wild{0.0, -1.0, 1e300, nan, inf, -inf};
    auto channelLess = TestSource::constant(1.0);
    channelLess->returns = TestSource::Returns::noChannel;
    wild.push_back(channelLess);
    const GendyParameters base{.minfreq = 200.0, .maxfreq = 800.0, .seed = 5};
    GeneratorHarness h;
    auto check = [&](const std::shared_ptr<Generator>& g, double limit, const std::string& what) {
        std::vector<double> out(512);
        AllocationGuard guard;
        for (int block = 0; block < 200; ++block) {
            // Now and then a short block of 17 samples shifts where the block edges fall within
            // the segments.
            const int length = block % 7 == 3 ? 17 : 512;
            const BlockResult r = g->calculatedSamples(h.beginSegment(GeneratorHarness::Segment{.length = length}), length);
            for (int j = 0; j < length; ++j)
                ASSERT_TRUE(std::fabs(r.channel(0)[j]) <= limit) << what << ": block " << block << " sample " << j << " " << r.channel(0)[j];
        }
    };
    for (std::size_t input = 0; input < 7; ++input) {
        for (std::size_t k = 0; k < wild.size(); ++k) {
            const std::string what = "input " + std::to_string(input) + " value " + std::to_string(k);
            // Starts again from the tame values, so just one input is wild at a time.
            GendyParameters p = base;
            ValidGeneratorInput* slot[] = {&p.adparam, &p.ddparam, &p.minfreq, &p.maxfreq, &p.ampscale, &p.durscale, &p.knum};
            *slot[input] = wild[k];
            check(std::make_shared<Gendy1::Audio>(p), 1.0, "Gendy1.Audio " + what);
            check(std::make_shared<Gendy1::Control>(p), 1.0, "Gendy1.Control " + what);
            // Halfway along a segment the curve weighs its four points by -1/16, 9/16, 9/16 and
            // -1/16. With points at 1 or -1 in the worst pattern, that adds up to 20/16 = 1.25.
            check(std::make_shared<Gendy2::Audio>(p), 1.25, "Gendy2.Audio " + what);
            check(std::make_shared<Gendy2::Control>(p), 1.25, "Gendy2.Control " + what);
            // Gendy3 takes only four inputs here, so the remaining indexes would run past the end
            // of slot3.
            if (input < 4) {
                Gendy3::Parameters q{.seed = 5};
                ValidGeneratorInput* slot3[] = {&q.adparam, &q.freq, &q.ampscale, &q.knum};
                *slot3[input] = wild[k];
                check(std::make_shared<Gendy3::Audio>(q), 1.0, "Gendy3.Audio " + what);
                check(std::make_shared<Gendy3::Control>(q), 1.0, "Gendy3.Control " + what);
            }
        }
    }
    // Every kind on wild parameters, one boundary a sample.
    for (int kind = 0; kind < 16; ++kind) {
        for (const double param : {0.0, 1e300, nan, inf}) {
            // The loop covers the kinds numbered 0 to 15; a kind added after them needs a higher
            // bound.
            const auto k = static_cast<DistributionKind>(kind);
            // Durations stay between 1 and 2 samples, and a scale of 1 passes the steps on at full
            // size. An infinite step must end at the clamp and a NaN step must leave the amplitude
            // alone, or the range check fails.
            check(std::make_shared<Gendy1::Audio>(GendyParameters{.ampdist = k, .durdist = k, .adparam = param, .ddparam = param,
                                                                  .minfreq = 24000.0, .maxfreq = 48000.0, .ampscale = 1.0,
                                                                  .durscale = 1.0, .seed = 5}),
                  1.0, "kind " + std::to_string(kind) + " param " + std::to_string(param));
        }
    }
}

}  // namespace
}  // namespace fuzzmoor::test

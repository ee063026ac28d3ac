#include "BrellinSynth/Generators/Filters/HalfBandResamplers.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <latch>
#include <numbers>
#include <thread>
#include <type_traits>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// The table as the design stores it, outermost tap first.
constexpr std::array<double, 6> storedTable{-0.0023252385195393524, 0.005436075420446342, -0.015936188424177683,
                                            0.038715878704925835,  -0.0896534011157954,  0.31376287393414026};
constexpr std::array<double, 6> prototypes{-0.0023149809904275693, 0.0054120947830147365, -0.015865887715102795,
                                           0.038545087945368525,  -0.08925790518529714,  0.3123787441829207};

bool withinOneUlp(double a, double b) {
    return a == b || std::nextafter(a, INFINITY) == b || std::nextafter(a, -INFINITY) == b;
}

// A signal with no structure the filter could hide a fault in.
double scrambled(int i) { return std::sin(0.37 * i * i + 1.3 * i) * (1.0 + 0.5 * std::cos(0.011 * i)); }

TEST(HalfbandTableTest, IsThePrototypesScaledToAddUpToAQuarter) {
    const HalfbandCoefficients& table = halfbandCoefficients();
    double sum = 0.0;
    for (std::size_t k = 0; k < table.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(withinOneUlp(table[k], storedTable[k])) << table[k];
        EXPECT_EQ(table[k], prototypes[k] * 0.25 / 0.2488971530204765);
        sum += table[k];
    }
    EXPECT_TRUE(withinOneUlp(sum, 0.25)) << sum;
    // Every resampler reads the one table.
    EXPECT_EQ(&halfbandCoefficients(), &table);
}

// Makes the first resamplers of the process on many threads at once: 0 when
// the table was built once and every thread got the same one.
int raceToTheFirstResamplers() {
    constexpr int threads = 8;
    std::latch start(threads);
    std::array<const double*, threads> seen{};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&start, &seen, t] {
            start.arrive_and_wait();
            HalfbandUpsampler4x up;
            HalfbandDownsampler2x down;
            seen[static_cast<std::size_t>(t)] = halfbandCoefficients().data();
            (void)up.process(1.0);
            (void)down.process(1.0, 1.0);
        });
    }
    for (std::thread& w : workers) w.join();
    bool shared = true;
    for (const double* s : seen) shared = shared && s == seen[0];
    return halfbandCoefficientBuilds() == 1 && shared ? 0 : 1;
}

TEST(HalfbandTableTest, IsBuiltOnceWhenManyThreadsMakeTheFirstResamplers) {
    // In a fresh process (the death-test child), so that no earlier test has
    // built the table already.
    EXPECT_EXIT(std::exit(raceToTheFirstResamplers()), testing::ExitedWithCode(0), "");
}

TEST(HalfbandUpsampler2xTest, ImpulseResponse) {
    const HalfbandCoefficients& c = halfbandCoefficients();
    HalfbandUpsampler2x up;
    for (int call = 0; call < 16; ++call) {
        SCOPED_TRACE(call);
        const auto [first, second] = up.process(call == 0 ? 1.0 : 0.0);
        // Calls 0 ... 11 meet coefs[0 ... 5] then coefs[5 ... 0] on the filtered phase.
        const double expectedFirst = call < 12 ? 2.0 * c[static_cast<std::size_t>(call < 6 ? call : 11 - call)] : 0.0;
        EXPECT_EQ(first, expectedFirst);
        EXPECT_EQ(second, call == 5 ? 1.0 : 0.0);
    }
}

TEST(HalfbandDownsampler2xTest, ImpulseAsTheNewerSampleMeetsEveryOuterTap) {
    const HalfbandCoefficients& c = halfbandCoefficients();
    HalfbandDownsampler2x down;
    for (int call = 0; call < 16; ++call) {
        SCOPED_TRACE(call);
        const double expected = call < 12 ? c[static_cast<std::size_t>(call < 6 ? call : 11 - call)] : 0.0;
        EXPECT_EQ(down.process(0.0, call == 0 ? 1.0 : 0.0), expected);
    }
}

TEST(HalfbandDownsampler2xTest, ImpulseAsTheOlderSampleMeetsOnlyTheCentreTap) {
    HalfbandDownsampler2x down;
    for (int call = 0; call < 16; ++call) {
        SCOPED_TRACE(call);
        EXPECT_EQ(down.process(call == 0 ? 1.0 : 0.0, 0.0), call == 5 ? 0.5 : 0.0);
    }
}

TEST(HalfbandResamplerTest, ConstantComesOutUnchangedOnceTheRingsHaveFilled) {
    for (const double level : {1.0, -0.37, 1e-3}) {
        SCOPED_TRACE(level);
        HalfbandUpsampler2x up2;
        HalfbandDownsampler2x down2;
        HalfbandUpsampler4x up4;
        HalfbandDownsampler4x down4;
        for (int call = 0; call < 40; ++call) {
            const auto u2 = up2.process(level);
            const double d2 = down2.process(level, level);
            const auto u4 = up4.process(level);
            const double d4 = down4.process(level, level, level, level);
            if (call < 11) continue;  // the 2x rings hold 12 and 23 samples
            const double tolerance = 1e-15 * std::fabs(level);
            for (const double v : u2) ASSERT_NEAR(v, level, tolerance) << "2x up, call " << call;
            ASSERT_NEAR(d2, level, tolerance) << "2x down, call " << call;
            if (call < 23) continue;  // the second stages fill from the first ones' settled output
            for (const double v : u4) ASSERT_NEAR(v, level, tolerance) << "4x up, call " << call;
            ASSERT_NEAR(d4, level, tolerance) << "4x down, call " << call;
        }
    }
}

struct RoundTrip {
    const char* name;
    std::vector<double> (*impulseResponse)(int length);
    /// Where a decimated sample stands in time, past its index: the instant of
    /// its newest high-rate input, in base-rate samples.
    double outputInstant;
    double delay;
};

std::vector<double> roundTrip2x(int length) {
    HalfbandUpsampler2x up;
    HalfbandDownsampler2x down;
    std::vector<double> h;
    for (int i = 0; i < length; ++i) {
        const auto [u0, u1] = up.process(i == 0 ? 1.0 : 0.0);
        h.push_back(down.process(u0, u1));
    }
    return h;
}

std::vector<double> roundTrip4x(int length) {
    HalfbandUpsampler4x up;
    HalfbandDownsampler4x down;
    std::vector<double> h;
    for (int i = 0; i < length; ++i) {
        const auto [a, b, c, d] = up.process(i == 0 ? 1.0 : 0.0);
        h.push_back(down.process(a, b, c, d));
    }
    return h;
}

TEST(HalfbandResamplerTest, RoundTripDelays) {
    for (const RoundTrip& trip : {RoundTrip{"2x", roundTrip2x, 0.5, 11.0}, RoundTrip{"4x", roundTrip4x, 0.75, 16.5}}) {
        SCOPED_TRACE(trip.name);
        const std::vector<double> h = trip.impulseResponse(64);
        // Linear phase all the way: the delay is the response's centroid.
        double gain = 0.0;
        double moment = 0.0;
        for (std::size_t i = 0; i < h.size(); ++i) {
            gain += h[i];
            moment += static_cast<double>(i) * h[i];
        }
        EXPECT_NEAR(gain, 1.0, 1e-14);
        EXPECT_NEAR(moment / gain, trip.delay - trip.outputInstant, 1e-12);
        EXPECT_NEAR(moment / gain + trip.outputInstant, trip.delay, 1e-12);
        // Nothing is left once the filters have emptied.
        for (std::size_t i = 40; i < h.size(); ++i) EXPECT_EQ(h[i], 0.0) << i;
    }
    // A tone comes through the 2x round trip with the same lag (the gain is
    // flat to a few parts in 10^4 at 500 Hz; half a sample is 0.03 here).
    HalfbandUpsampler2x up;
    HalfbandDownsampler2x down;
    const double w = 2.0 * std::numbers::pi * 500.0 / 48000.0;
    for (int i = 0; i < 200; ++i) {
        const auto [u0, u1] = up.process(std::sin(w * i));
        const double y = down.process(u0, u1);
        if (i >= 40) {
            ASSERT_NEAR(y, std::sin(w * (i - 10.5)), 1e-3) << i;
        }
    }
}

// Feeds each kind the same scrambled input and records everything it says.
template <class Resampler>
std::vector<double> run(Resampler& r, int calls, int offset) {
    std::vector<double> said;
    for (int i = 0; i < calls; ++i) {
        const double x = scrambled(i + offset);
        if constexpr (std::is_same_v<Resampler, HalfbandDownsampler2x>) {
            said.push_back(r.process(x, -x * 0.5));
        } else if constexpr (std::is_same_v<Resampler, HalfbandDownsampler4x>) {
            said.push_back(r.process(x, 0.3 * x, -x, 0.1));
        } else {
            for (const double v : r.process(x)) said.push_back(v);
        }
    }
    return said;
}

template <class Resampler>
void expectResetAndCopiesBehave() {
    Resampler fresh;
    const std::vector<double> fromFresh = run(fresh, 40, 1000);

    Resampler used;
    run(used, 17, 0);
    // A copy carries the state on by itself: the two continue identically.
    Resampler copy = used;
    EXPECT_EQ(run(copy, 30, 17), run(used, 30, 17));

    used.reset();
    EXPECT_EQ(run(used, 40, 1000), fromFresh);
}

// What one engine-rate frame of each kind reads and says, sample by sample
// and by blocks: the block calls take the high rate as two arrays, the
// earlier and the later sample of each pair.
template <class Resampler>
std::vector<double> saidBySample(Resampler& r, int frame) {
    const double x = scrambled(frame);
    if constexpr (std::is_same_v<Resampler, HalfbandDownsampler2x>) {
        return {r.process(x, -x * 0.5)};
    } else if constexpr (std::is_same_v<Resampler, HalfbandDownsampler4x>) {
        return {r.process(x, 0.3 * x, scrambled(frame + 7919), 0.1 * x)};
    } else {
        const auto out = r.process(x);
        return {out.begin(), out.end()};
    }
}

template <class Resampler>
std::vector<double> saidByBlock(Resampler& r, int from, int count) {
    constexpr int perFrame = std::is_same_v<Resampler, HalfbandUpsampler4x> || std::is_same_v<Resampler, HalfbandDownsampler4x> ? 2 : 1;
    std::vector<double> in(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) in[static_cast<std::size_t>(i)] = scrambled(from + i);
    std::vector<double> earlier(static_cast<std::size_t>(count * perFrame));
    std::vector<double> later(earlier.size());
    std::vector<double> said;
    if constexpr (std::is_same_v<Resampler, HalfbandDownsampler2x>) {
        for (int i = 0; i < count; ++i) later[static_cast<std::size_t>(i)] = -in[static_cast<std::size_t>(i)] * 0.5;
        said.resize(static_cast<std::size_t>(count));
        r.processBlock(in.data(), later.data(), count, said.data());
    } else if constexpr (std::is_same_v<Resampler, HalfbandDownsampler4x>) {
        for (int i = 0; i < count; ++i) {
            const double x = in[static_cast<std::size_t>(i)];
            earlier[static_cast<std::size_t>(2 * i)] = x;
            later[static_cast<std::size_t>(2 * i)] = 0.3 * x;
            earlier[static_cast<std::size_t>(2 * i + 1)] = scrambled(from + i + 7919);
            later[static_cast<std::size_t>(2 * i + 1)] = 0.1 * x;
        }
        said.resize(static_cast<std::size_t>(count));
        r.processBlock(earlier.data(), later.data(), count, said.data());
    } else {
        r.processBlock(in.data(), count, earlier.data(), later.data());
        for (std::size_t j = 0; j < earlier.size(); ++j) {
            said.push_back(earlier[j]);
            said.push_back(later[j]);
        }
    }
    return said;
}

template <class Resampler>
void expectBlocksGiveTheSamplesBits() {
    // Block calls of every length around the pieces they are cut into, with
    // single-sample calls between them, against one instance fed sample by
    // sample; a negative length is that many single-sample calls.
    const int calls[] = {1, 3, 64, -1, 65, 130, -7, 200, 2, -3, 11};
    Resampler bySample;
    Resampler mixed;
    int frame = 0;
    for (const int length : calls) {
        SCOPED_TRACE(testing::Message() << "call of " << length << " at frame " << frame);
        std::vector<double> expected;
        std::vector<double> got;
        const int frames = std::abs(length);
        for (int i = 0; i < frames; ++i) {
            const std::vector<double> one = saidBySample(bySample, frame + i);
            expected.insert(expected.end(), one.begin(), one.end());
        }
        if (length > 0) {
            got = saidByBlock(mixed, frame, length);
        } else {
            for (int i = 0; i < frames; ++i) {
                const std::vector<double> one = saidBySample(mixed, frame + i);
                got.insert(got.end(), one.begin(), one.end());
            }
        }
        ASSERT_EQ(got, expected);
        frame += frames;
    }
}

TEST(HalfbandResamplerTest, BlockCallsGiveTheSampleBySampleBitsAndMixWithThem) {
    {
        SCOPED_TRACE("HalfbandUpsampler2x");
        expectBlocksGiveTheSamplesBits<HalfbandUpsampler2x>();
    }
    {
        SCOPED_TRACE("HalfbandDownsampler2x");
        expectBlocksGiveTheSamplesBits<HalfbandDownsampler2x>();
    }
    {
        SCOPED_TRACE("HalfbandUpsampler4x");
        expectBlocksGiveTheSamplesBits<HalfbandUpsampler4x>();
    }
    {
        SCOPED_TRACE("HalfbandDownsampler4x");
        expectBlocksGiveTheSamplesBits<HalfbandDownsampler4x>();
    }
}

TEST(HalfbandResamplerTest, ResetGivesTheOutputsOfANewInstanceAndCopiesCarryOnAlone) {
    {
        SCOPED_TRACE("HalfbandUpsampler2x");
        expectResetAndCopiesBehave<HalfbandUpsampler2x>();
    }
    {
        SCOPED_TRACE("HalfbandDownsampler2x");
        expectResetAndCopiesBehave<HalfbandDownsampler2x>();
    }
    {
        SCOPED_TRACE("HalfbandUpsampler4x");
        expectResetAndCopiesBehave<HalfbandUpsampler4x>();
    }
    {
        SCOPED_TRACE("HalfbandDownsampler4x");
        expectResetAndCopiesBehave<HalfbandDownsampler4x>();
    }
}

}  // namespace
}  // namespace fuzzmoor::test

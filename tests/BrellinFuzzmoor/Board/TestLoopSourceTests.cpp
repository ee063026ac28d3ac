// The test loop rendered by the engine on the stepping driver at 48 kHz,
// block 512, control block 64: which pitch each third of a second plays, where
// the first pluck falls, and that every instance plays the same samples,
// with the render thread guarded against allocation, locks and waits.
#include "BrellinFuzzmoor/Board/TestLoopSource.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/EngineTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr int blockSize = 512;
constexpr double sampleRate = 48000.0;
constexpr std::size_t third = 16000;  // samples in a third of a second

/// An engine whose audio buses 10, 11, ... each take one test loop.
struct LoopRig {
    LoopRig() { rig.engine->start(); }
    ~LoopRig() { rig.drainFreesAndStop(); }

    /// A source on bus `bus`, added at the tail of the main group.
    std::shared_ptr<TestLoopSource> add(int bus) {
        auto source = std::make_shared<TestLoopSource>(
            TestLoopSource::Parameters{.targetBus = bus, .sampleRate = sampleRate});
        rig.engine->add(source, NodePosition::tail(rig.engine->mainGroup()));
        return source;
    }

    /// Renders `blocks` blocks and appends each bus of `buses` to its
    /// recording. The render thread must neither allocate, free, lock nor wait.
    void render(int blocks, const std::vector<int>& buses) {
        recordings.resize(buses.size());
        rig.driver->setGuardRenderThread(true);
        AllocationGuard guard;
        AllocationGuard::Pause recording;
        for (int b = 0; b < blocks; ++b) {
            rig.driver->step(1);
            for (std::size_t i = 0; i < buses.size(); ++i) {
                const std::vector<float> block = rig.bus(buses[i]);
                recordings[i].insert(recordings[i].end(), block.begin(), block.end());
            }
        }
        rig.driver->setGuardRenderThread(false);
    }

    EngineRig rig{[](SynthesisEngineConfig& config) { config.controlBlockSize = 64; }};
    std::vector<std::vector<float>> recordings;
};

int blocksFor(double seconds) { return static_cast<int>(std::ceil(seconds * sampleRate / blockSize)); }

/// The pitch of x[from, to) between `low` and `high` Hz, to a quarter hertz,
/// from its Hann-windowed spectrum: the lowest peak within 20 dB of the
/// strongest. The string's overtones may outweigh its fundamental, but none
/// lies below it, and between them the spectrum falls far lower.
double pitchOf(const std::vector<float>& x, std::size_t from, std::size_t to, double low, double high) {
    const std::size_t n = to - from;
    std::vector<double> windowed(n);
    for (std::size_t i = 0; i < n; ++i)
        windowed[i] = x[from + i] * (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(n - 1)));
    std::vector<double> frequencies, powers;
    for (double f = low; f <= high; f += 0.25) {
        // Goertzel: one DFT bin at any frequency.
        const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * f / sampleRate);
        double s1 = 0.0, s2 = 0.0;
        for (const double v : windowed) {
            const double s0 = v + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        frequencies.push_back(f);
        powers.push_back(s1 * s1 + s2 * s2 - coefficient * s1 * s2);
    }
    const double strongest = *std::max_element(powers.begin(), powers.end());
    std::size_t k = 0;
    while (powers[k] < strongest * 0.01) ++k;
    while (k + 1 < powers.size() && powers[k + 1] > powers[k]) ++k;
    return frequencies[k];
}

TEST(TestLoopSourceTest, EachThirdOfASecondPlaysTheNextPitchOfTheArpeggioFromTheFirstSample) {
    LoopRig loop;
    loop.add(10);
    loop.render(blocksFor(8.0 / 3.0), {10});
    const std::vector<float>& out = loop.recordings[0];

    // The pluck fills the string at the first sample; its sound comes round
    // one period of 82.41 Hz later.
    std::size_t onset = 0;
    while (onset < out.size() && out[onset] == 0.0f) ++onset;
    EXPECT_NEAR(double(onset), sampleRate / 82.41, 1.0);

    const std::vector<double> expected = {82.41, 110.0, 146.83, 196.0, 82.41, 110.0, 146.83, 196.0};
    for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE("third " + std::to_string(k));
        // The plucks fall one sample after each third; the spectrum is taken
        // past the pluck's noise burst, over the rest of the third.
        const std::size_t from = k * third + 2400, to = (k + 1) * third;
        EXPECT_NEAR(pitchOf(out, from, to, 60.0, 400.0), expected[k], 0.01 * expected[k]);
    }
}

TEST(TestLoopSourceTest, EverySourcePlaysTheSameSamplesFromWheneverItIsAdded) {
    LoopRig loop;
    loop.add(10);
    loop.add(11);
    constexpr int lateBlocks = 7;
    loop.render(lateBlocks, {10, 11, 12});
    loop.add(12);  // a source added later starts again from the first pitch
    loop.render(blocksFor(1.5), {10, 11, 12});

    const std::vector<float>& first = loop.recordings[0];
    const std::vector<float>& second = loop.recordings[1];
    const std::vector<float>& late = loop.recordings[2];
    ASSERT_EQ(first, second) << "two sources at one sample rate differ";
    const std::size_t offset = lateBlocks * blockSize;
    for (std::size_t n = 0; n < offset; ++n) ASSERT_EQ(late[n], 0.0f) << "before it was added, at " << n;
    for (std::size_t n = offset; n < late.size(); ++n)
        ASSERT_EQ(late[n], first[n - offset]) << "sample " << n - offset << " of the late source";
}

TEST(TestLoopSourceTest, AmplitudeIsItsOnlyLiveParameterAndScalesTheString) {
    LoopRig loop;
    loop.add(10);
    auto louder = loop.add(11);
    EXPECT_EQ(louder->amplitude(), 0.25);
    ASSERT_EQ(louder->parameterTable().size(), 1u);
    loop.render(2, {10, 11});
    louder->updateParameter("amplitude", 0.5);
    EXPECT_EQ(louder->amplitude(), 0.5);
    loop.render(blocksFor(0.5), {10, 11});

    const std::vector<float>& plain = loop.recordings[0];
    const std::vector<float>& scaled = loop.recordings[1];
    for (std::size_t n = 0; n < 2 * blockSize; ++n) ASSERT_EQ(scaled[n], plain[n]) << "sample " << n;
    // The write ramps over the next block, then the gain is exactly twice.
    for (std::size_t n = 3 * blockSize; n < plain.size(); ++n)
        ASSERT_EQ(scaled[n], 2.0f * plain[n]) << "sample " << n;
}

}  // namespace
}  // namespace fuzzmoor::test

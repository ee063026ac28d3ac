// The board's built-in test loop as the board wires it: a 3 Hz impulse steps a
// four-note sequence and plucks a string excited by white noise. Rendered by
// the engine on the stepping driver for two seconds, the render thread
// guarded; the plucks are found on a bus that carries the impulse itself.
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Generators/Demand/Demand.h"
#include "BrellinSynth/Generators/Demand/DemandSources.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Noise/WhiteNoise.h"
#include "BrellinSynth/Generators/Oscillators/Impulse.h"
#include "BrellinSynth/Generators/PhysicalModels/KarplusStrong.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/EngineTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr int blockSize = 512;
constexpr int outBus = 0;
constexpr int impulseBus = 1;
constexpr double sampleRate = 48000.0;
const std::vector<double> pitches = {82.41, 110.0, 146.83, 196.0};

class TestLoop final : public SynthesizerBase {
public:
    void build() override {
        auto impulse = std::make_shared<Impulse::Audio>(Impulse::Parameters{.freq = 3.0, .phase = 0.0});
        auto pitch = std::make_shared<Demand::Audio>(Demand::Parameters{
            .trig = impulse, .reset = 0.0, .demand = std::make_shared<DemandSequence>(pitches, -1)});
        auto noise = std::make_shared<WhiteNoise::Audio>(WhiteNoise::Parameters{.seed = 0x5E1EC7ED5017C35Aull});
        auto string = std::make_shared<KarplusStrong::Audio>(KarplusStrong::Parameters{
            .exciter = noise, .trigger = impulse, .freq = pitch, .feedback = 0.99, .coef = 0.5, .maxDelay = 0.05});
        output(ValidBus(std::int64_t{outBus}), string * 0.25);
        output(ValidBus(std::int64_t{impulseBus}), impulse);
    }
};

struct Rendered {
    std::vector<float> out;
    std::vector<float> impulses;
};

Rendered renderTwoSeconds() {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    engine.add(std::make_shared<TestLoop>());  // sounds from the first block's first sample
    Rendered r;
    const int blocks = static_cast<int>(std::ceil(2.0 * sampleRate / blockSize));
    rig.driver->setGuardRenderThread(true);
    {
        AllocationGuard guard;
        AllocationGuard::Pause self;
        for (int b = 0; b < blocks; ++b) {
            rig.driver->step(1);
            const std::vector<float> out = rig.bus(outBus);
            const std::vector<float> impulses = rig.bus(impulseBus);
            r.out.insert(r.out.end(), out.begin(), out.end());
            r.impulses.insert(r.impulses.end(), impulses.begin(), impulses.end());
        }
    }
    rig.driver->setGuardRenderThread(false);
    rig.drainFreesAndStop();
    const auto twoSeconds = static_cast<std::size_t>(2.0 * sampleRate);
    r.out.resize(twoSeconds);
    r.impulses.resize(twoSeconds);
    return r;
}

/// The lag in samples, between `shortest` and `longest`, at which the segment
/// best matches itself (normalised autocorrelation).
double periodOf(const std::vector<float>& x, std::size_t from, std::size_t to, int shortest, int longest) {
    double bestScore = -2.0;
    int bestLag = 0;
    for (int lag = shortest; lag <= longest; ++lag) {
        double sum = 0.0, a2 = 0.0, b2 = 0.0;
        for (std::size_t n = from; n + lag < to; ++n) {
            sum += double(x[n]) * x[n + lag];
            a2 += double(x[n]) * x[n];
            b2 += double(x[n + lag]) * x[n + lag];
        }
        const double score = sum / std::sqrt(a2 * b2 + 1e-300);
        if (score > bestScore) {
            bestScore = score;
            bestLag = lag;
        }
    }
    // A parabola through the peak and its neighbours places it between samples.
    auto scoreAt = [&](int lag) {
        double sum = 0.0, a2 = 0.0, b2 = 0.0;
        for (std::size_t n = from; n + lag < to; ++n) {
            sum += double(x[n]) * x[n + lag];
            a2 += double(x[n]) * x[n];
            b2 += double(x[n + lag]) * x[n + lag];
        }
        return sum / std::sqrt(a2 * b2 + 1e-300);
    };
    const double l = scoreAt(bestLag - 1), c = bestScore, r = scoreAt(bestLag + 1);
    const double denominator = l - 2.0 * c + r;
    return bestLag + (denominator != 0.0 ? 0.5 * (l - r) / denominator : 0.0);
}

TEST(TestLoopTest, PlucksEveryThirdOfASecondAtEachPitchOfTheSequenceInTurn) {
    const Rendered r = renderTwoSeconds();

    // The impulse's phase sums 3/48000 per sample in doubles: it reaches 1 one
    // sample after 16000 the first time and keeps that offset.
    std::vector<std::size_t> plucks;
    for (std::size_t n = 0; n < r.impulses.size(); ++n)
        if (r.impulses[n] != 0.0f) plucks.push_back(n);
    ASSERT_EQ(plucks, (std::vector<std::size_t>{0, 16001, 32001, 48001, 64001, 80001}));

    for (std::size_t k = 0; k < plucks.size(); ++k) {
        SCOPED_TRACE("pluck " + std::to_string(k));
        const double pitch = pitches[k % pitches.size()];  // the fifth is 82.41 Hz again
        const double expected = sampleRate / pitch;
        // Measured between 60 and 160 ms after the pluck, far from the next one.
        const std::size_t from = plucks[k] + static_cast<std::size_t>(0.060 * sampleRate);
        const std::size_t to = plucks[k] + static_cast<std::size_t>(0.160 * sampleRate);
        const double period = periodOf(r.out, from, to, static_cast<int>(expected / 1.5), static_cast<int>(expected * 1.5));
        EXPECT_NEAR(period, expected, 0.01 * expected) << "the string rings at " << sampleRate / period << " Hz";
        // It sounds: the ring is well above silence.
        double energy = 0.0;
        for (std::size_t n = from; n < to; ++n) energy += double(r.out[n]) * r.out[n];
        EXPECT_GT(std::sqrt(energy / double(to - from)), 1e-3);
    }

    const Rendered again = renderTwoSeconds();
    ASSERT_EQ(again.out.size(), r.out.size());
    EXPECT_EQ(std::memcmp(again.out.data(), r.out.data(), r.out.size() * sizeof(float)), 0)
        << "two renders of the loop differ";
}

}  // namespace
}  // namespace fuzzmoor::test

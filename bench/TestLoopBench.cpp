// What the board's test loop costs per 512-frame block at 48 kHz, warm: a
// 3 Hz impulse steps a four-note sequence through a sample-and-hold and
// plucks a string excited by white noise; the string, scaled by 0.25, goes to
// an output bus.
//
// - TestLoopEngine: the engine's processBlock rendering that graph.
// - TestLoopFused: one hand-written loop doing the same arithmetic in the same
//   order (the impulse's phase, the held pitch, the xorshift step turned into
//   a double, the string's interpolated read, loop filter, gain and refill),
//   writing the same floats to the bus. TestLoopFusedBranchFree turns the
//   xorshift state into a double without the cast's branch, as the engine's
//   random draws do; the plain cast mispredicts on half the states, so the
//   first reference is the slower of the two.
// Before timing, the engine's first blocks must match the fused loop's bit for
// bit, plucks and a pitch change included, so the two do the same work. The
// ratio of the two is the graph's overhead.
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Generators/Demand/Demand.h"
#include "BrellinSynth/Generators/Demand/DemandSources.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Noise/NoiseSeeds.h"
#include "BrellinSynth/Generators/Noise/WhiteNoise.h"
#include "BrellinSynth/Generators/Oscillators/Impulse.h"
#include "BrellinSynth/Generators/PhysicalModels/KarplusStrong.h"
#include "BrellinSynth/Random/BrellinRandom.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <vector>

namespace {

using namespace brellin;

constexpr int blockSize = bench::applicationBlockSize;
constexpr double sampleRate = bench::applicationSampleRate;
constexpr int outBus = 0;
constexpr double clickRate = 3.0;
constexpr std::uint64_t seed = 0x5E1EC7ED5017C35AULL;
constexpr double feedback = 0.99;
constexpr double coefficient = 0.5;
constexpr double maxDelay = 0.05;
constexpr double level = 0.25;
constexpr std::array<double, 4> pitches = {82.41, 110.0, 146.83, 196.0};
// Enough blocks to hold two plucks and so a change of pitch.
constexpr int checkedBlocks = 72;

class TestLoop final : public SynthesizerBase {
public:
    void build() override {
        auto impulse = std::make_shared<Impulse::Audio>(Impulse::Parameters{.freq = clickRate, .phase = 0.0});
        auto pitch = std::make_shared<Demand::Audio>(Demand::Parameters{
            .trig = impulse,
            .reset = 0.0,
            .demand = std::make_shared<DemandSequence>(std::vector<double>(pitches.begin(), pitches.end()), -1)});
        auto noise = std::make_shared<WhiteNoise::Audio>(WhiteNoise::Parameters{.seed = seed});
        auto string = std::make_shared<KarplusStrong::Audio>(KarplusStrong::Parameters{
            .exciter = noise, .trigger = impulse, .freq = pitch, .feedback = feedback, .coef = coefficient,
            .maxDelay = maxDelay});
        output(ValidBus(std::int64_t{outBus}), string * level);
    }
};

/// The loop written out by hand, its state in one place.
class FusedLoop {
public:
    FusedLoop() : _line(static_cast<std::size_t>(lineLength), 0.0) {}

    template <bool branchFree = false>
    void render(float* bus) {
        const double increment = clickRate / sampleRate;
        const double c = coefficient;
        const double g = feedback;
        // The state lives in locals for the loop, as the string keeps it, so
        // stores into the line do not make the compiler reload it.
        double* line = _line.data();
        double phase = _phase;
        double previousClick = _previousClick;
        double held = _held;
        std::uint64_t x = _noise;
        std::int64_t w = _write;
        double previous = _previous;
        std::int64_t refill = _refill;
        std::size_t step = _step;
        double lastPitch = _lastPitch;
        std::int64_t whole = _whole;
        double fraction = _fraction;
        for (int i = 0; i < blockSize; ++i) {
            // Impulse: due once the phase reaches 1.
            const bool due = phase >= 1.0;
            const double click = due ? 1.0 : 0.0;
            if (due) phase -= 1.0;
            phase += increment;

            // Sample-and-hold of the next pitch on the click's rise; the
            // string sees the same rise.
            const bool rise = click > 0.0 && previousClick <= 0.0;
            previousClick = click;
            if (rise) {
                held = pitches[step];
                if (++step == pitches.size()) step = 0;
            }

            // White noise: one xorshift step as a value in (-1, 1].
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            const double e = (branchFree ? BrellinRandom::exactDouble(x) : static_cast<double>(x)) * 0x1p-64 * 2.0 - 1.0;

            // String: the delay is worked out again only when the pitch changes.
            if (!(held == lastPitch)) {
                const double d0 = held == 0.0 ? std::numeric_limits<double>::infinity() : sampleRate / held;
                const double longest = static_cast<double>(lineLength - 1);
                const double d = !(d0 < longest) ? longest : (d0 > 1.0 ? d0 : 1.0);
                whole = static_cast<std::int64_t>(d);
                fraction = d - static_cast<double>(whole);
                lastPitch = held;
            }
            std::int64_t a = w - whole;
            if (a < 0) a += lineLength;
            std::int64_t b = a - 1;
            if (b < 0) b += lineLength;
            const double delayed = (1.0 - fraction) * line[a] + fraction * line[b];
            const double y = c * previous + (1.0 - std::fabs(c)) * delayed;
            const double o = g * y;
            if (rise) refill = lineLength;
            double written;
            if (refill >= 1) {
                --refill;
                written = e;
            } else {
                written = std::fabs(o) < 1e-30 ? 0.0 : o;
            }
            line[w] = written;
            previous = y;
            if (++w == lineLength) w = 0;

            bus[i] = static_cast<float>(o * level);
        }
        _phase = phase;
        _previousClick = previousClick;
        _held = held;
        _noise = x;
        _write = w;
        _previous = previous;
        _refill = refill;
        _step = step;
        _lastPitch = lastPitch;
        _whole = whole;
        _fraction = fraction;
    }

private:
    static constexpr auto lineLength = static_cast<std::int64_t>(2400);  // ceil(maxDelay * sampleRate)

    double _phase = 1.0;  // 1 - the start phase of 0: a click on the first sample
    double _previousClick = 0.0;
    double _held = 0.0;
    std::size_t _step = 0;
    std::uint64_t _noise = noiseStartingState(seed, noiseSeedConstants(NoiseClass::whiteNoise, NoiseForm::audio));
    std::vector<double> _line;
    std::int64_t _write = 0;
    double _previous = 0.0;
    std::int64_t _refill = 0;
    double _lastPitch = std::numeric_limits<double>::quiet_NaN();
    std::int64_t _whole = 1;
    double _fraction = 0.0;
};

void BM_TestLoopEngine(benchmark::State& state) {
    auto engine = bench::startedApplicationEngine();
    engine->add(std::make_shared<TestLoop>());  // sounds from the next block's first sample
    const std::span<const std::span<const float>> noInput;
    FusedLoop fused;
    std::vector<float> expected(blockSize);
    for (int block = 0; block < checkedBlocks; ++block) {
        engine->processBlock(noInput);
        fused.render(expected.data());
        if (std::memcmp(engine->audioBus(outBus), expected.data(), sizeof(float) * blockSize) != 0) {
            state.SkipWithError("the engine's test loop does not sound as the fused loop");
            break;
        }
    }
    for (auto _ : state) {
        engine->processBlock(noInput);
        benchmark::DoNotOptimize(engine->audioBus(outBus)[blockSize - 1]);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
    engine->stop();
}
BENCHMARK(BM_TestLoopEngine);

void BM_TestLoopFused(benchmark::State& state) {
    FusedLoop fused;
    std::vector<float> bus(blockSize);
    for (auto _ : state) {
        fused.render(bus.data());
        benchmark::DoNotOptimize(bus.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_TestLoopFused);

void BM_TestLoopFusedBranchFree(benchmark::State& state) {
    FusedLoop fused;
    std::vector<float> bus(blockSize);
    for (auto _ : state) {
        fused.render<true>(bus.data());
        benchmark::DoNotOptimize(bus.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_TestLoopFusedBranchFree);

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatio("Test loop, engine / fused loop", "BM_TestLoopEngine", "BM_TestLoopFused", "at most 2");
        r.printRatio("Test loop, engine / fused loop with the branch-free conversion", "BM_TestLoopEngine",
                     "BM_TestLoopFusedBranchFree", "at most 2");
    });
}

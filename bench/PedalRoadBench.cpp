// What a pedal's main road costs per 512-frame block at 48 kHz, warm: the
// input bus, `in * gain`, the dry/wet crossfade and the bypass crossfade (both
// panned by user parameters through `* 2 - 1`), `* level`, the output bus.
//
// - PedalRoadEngine: the engine's processBlock rendering that graph.
// - PedalRoadFused: one hand-written loop doing the same arithmetic in the same
//   order, the equal-power gains' sine and cosine per sample included (the
//   pans are audio-rate inputs, so the crossfade takes them sample by sample),
//   plus the input copy and the output write the block does.
// The ratio of the two is the graph's overhead.
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Mixing/CrossFade.h"
#include "Platform/Vector.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <vector>

namespace {

using namespace brellin;

constexpr int blockSize = bench::applicationBlockSize;
constexpr int inputBus = 2;  // after the two outputs

class PedalRoad final : public SynthesizerBase {
public:
    UIParam gain{this, "gain", 2.0};
    UIParam mix{this, "mix", 0.3};
    UIParam bypass{this, "bypass", 0.0};
    UIParam level{this, "level", 0.5};

    void build() override {
        auto in = input(ValidBus(std::int64_t{inputBus}));
        auto wet = in * gain.node();
        auto blend = std::make_shared<CrossFade::Audio>(
            CrossFade::Parameters{.inA = in, .inB = wet, .pan = mix.node() * 2 - 1});
        auto road = std::make_shared<CrossFade::Audio>(
            CrossFade::Parameters{.inA = blend, .inB = in, .pan = bypass.node() * 2 - 1});
        output(ValidBus(std::int64_t{0}), road * level.node());
    }
};

std::vector<float> guitarBlock() {
    std::vector<float> samples(blockSize);
    for (int i = 0; i < blockSize; ++i)
        samples[i] = static_cast<float>(0.4 * std::sin(2.0 * std::numbers::pi * 196.0 * i / 48000.0));
    return samples;
}

double clampedPan(double pan) { return pan < 1.0 ? (pan < -1.0 ? -1.0 : pan) : 1.0; }

struct Controls {
    double gain = 2.0, mix = 0.3, bypass = 0.0, level = 0.5;
};

/// The road written out by hand: in `inBus`, out `outBus`.
void fusedRoad(const float* inBus, float* outBus, const Controls& c) {
    constexpr double halfPi = std::numbers::pi / 2.0;
    for (int i = 0; i < blockSize; ++i) {
        const double dry = inBus[i];
        const double wet = dry * c.gain;
        const platform::SineCosine m = platform::sinCos((clampedPan(c.mix * 2 - 1) + 1.0) * 0.5 * halfPi);
        const double blend = m.sine * wet + m.cosine * dry;
        const platform::SineCosine b = platform::sinCos((clampedPan(c.bypass * 2 - 1) + 1.0) * 0.5 * halfPi);
        const double road = b.sine * dry + b.cosine * blend;
        outBus[i] = static_cast<float>(road * c.level);
    }
}

void BM_PedalRoadEngine(benchmark::State& state) {
    auto engine = bench::startedApplicationEngine();
    auto road = std::make_shared<PedalRoad>();
    engine->add(road);
    const std::vector<float> guitar = guitarBlock();
    const std::span<const float> channel(guitar);
    const std::span<const std::span<const float>> input(&channel, 1);
    for (int i = 0; i < 8; ++i) engine->processBlock(input);  // linked in, parameters settled
    std::vector<float> expected(blockSize);
    fusedRoad(guitar.data(), expected.data(), Controls{});
    for (int i = 0; i < blockSize; ++i)
        if (std::abs(engine->audioBus(0)[i] - expected[i]) > 1e-6f) {
            state.SkipWithError("the engine's road does not sound as the fused loop");
            break;
        }
    for (auto _ : state) {
        engine->processBlock(input);
        benchmark::DoNotOptimize(engine->audioBus(0)[blockSize - 1]);
    }
    engine->stop();
}
BENCHMARK(BM_PedalRoadEngine);


void BM_PedalRoadFused(benchmark::State& state) {
    const std::vector<float> guitar = guitarBlock();
    std::vector<float> inBus(blockSize), outBus(blockSize);
    Controls controls;
    benchmark::DoNotOptimize(controls);
    for (auto _ : state) {
        std::copy(guitar.begin(), guitar.end(), inBus.begin());
        fusedRoad(inBus.data(), outBus.data(), controls);
        benchmark::DoNotOptimize(outBus[blockSize - 1]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PedalRoadFused);

}  // namespace

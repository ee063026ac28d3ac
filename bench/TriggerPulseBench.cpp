// What the pulse and counter generators cost over their rules: Trig.Audio,
// TriggeredDelay.Audio and Stepper.Audio pulled for 512-frame blocks of a
// trigger with an edge every 64 samples, each against a fused loop of the same
// rule over the same block, sample by sample, in the same program (aim: at
// most 1.3). Each fused loop is checked against its generator first.
//
//   TriggerPulseBench --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
#include "BrellinSynth/Generators/Triggers/Stepper.h"
#include "BrellinSynth/Generators/Triggers/Trig.h"
#include "BrellinSynth/Generators/Triggers/TriggeredDelay.h"
#include "bench/BenchSupport.h"
#include "bench/FixedBlock.h"
#include "bench/FixedBlockRule.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

using namespace brellin;

namespace {

constexpr int blockSize = bench::applicationBlockSize;
/// 24 samples at 48 kHz: a pulse shorter than the gap between edges.
constexpr double pulseSeconds = 0.0005;
constexpr std::int64_t pulseSamples = 24;

/// An edge every 64 samples, at varying levels, and one dip below 0 between two.
std::vector<double> triggerBlock() {
    std::vector<double> t(blockSize, 0.0);
    for (int i = 0; i < blockSize; i += 64) t[static_cast<std::size_t>(i + 5)] = 0.5 + i / 1024.0;
    t[200] = -0.25;
    return t;
}

std::shared_ptr<Generator> makeTrig() {
    return std::make_shared<Trig::Audio>(
        Trig::Parameters{.trigger = std::make_shared<bench::FixedBlock>(triggerBlock()), .dur = pulseSeconds});
}
std::shared_ptr<Generator> makeDelay() {
    return std::make_shared<TriggeredDelay::Audio>(
        TriggeredDelay::Parameters{.trigger = std::make_shared<bench::FixedBlock>(triggerBlock()), .dur = pulseSeconds});
}
std::shared_ptr<Generator> makeStepper() {
    return std::make_shared<Stepper::Audio>(Stepper::Parameters{
        .trigger = std::make_shared<bench::FixedBlock>(triggerBlock()), .reset = 0.0, .min = -3, .max = 9, .step = 5});
}

/// The rules, sample by sample.
struct FusedTrig {
    double previous = 0.0, level = 0.0;
    std::int64_t remaining = 0;
    void render(const double* t, const double*, double* out) {
        for (int i = 0; i < blockSize; ++i) {
            if (t[i] > 0.0 && previous <= 0.0) {
                level = t[i];
                remaining = pulseSamples;
            }
            previous = t[i];
            if (remaining >= 1) {
                out[i] = level;
                --remaining;
            } else {
                out[i] = 0.0;
            }
        }
    }
};
struct FusedDelay {
    double previous = 0.0;
    std::int64_t remaining = -1;
    void render(const double* t, const double*, double* out) {
        for (int i = 0; i < blockSize; ++i) {
            const bool edge = t[i] > 0.0 && previous <= 0.0;
            previous = t[i];
            out[i] = 0.0;
            if (remaining > 0) {
                if (remaining == 1) {
                    out[i] = 1.0;
                    remaining = -1;
                } else {
                    --remaining;
                }
            } else if (edge) {
                remaining = pulseSamples;
            }
        }
    }
};
struct FusedStepper {
    double previous = 0.0, previousReset = 0.0;
    std::int64_t value = 0;
    void render(const double* t, const double* r, double* out) {
        for (int i = 0; i < blockSize; ++i) {
            if (r[i] > 0.0 && previousReset <= 0.0) value = 0;
            previousReset = r[i];
            if (t[i] > 0.0 && previous <= 0.0) value = -3 + (value + 5 + 3) % 13;
            previous = t[i];
            out[i] = static_cast<double>(value);
        }
    }
};

/// No reset: the stepper's second input stays at 0.
const std::vector<double> silence(blockSize, 0.0);

template <class Fused>
void runFused(benchmark::State& state, std::shared_ptr<Generator> (*make)()) {
    const std::vector<double> t = triggerBlock();
    if (!bench::ruleMatches<Fused>(make(), t, silence))
        return state.SkipWithError("the fused loop does not give the generator's samples");
    bench::runFusedRule<Fused>(state, t, silence);
}

void BM_TrigAudio(benchmark::State& state) { bench::runPulled(state, makeTrig(), 8); }
void BM_FusedTrig(benchmark::State& state) { runFused<FusedTrig>(state, makeTrig); }
void BM_TriggeredDelayAudio(benchmark::State& state) { bench::runPulled(state, makeDelay(), 8); }
void BM_FusedTriggeredDelay(benchmark::State& state) { runFused<FusedDelay>(state, makeDelay); }
void BM_StepperAudio(benchmark::State& state) { bench::runPulled(state, makeStepper(), 8); }
void BM_FusedStepper(benchmark::State& state) { runFused<FusedStepper>(state, makeStepper); }

BENCHMARK(BM_TrigAudio);
BENCHMARK(BM_FusedTrig);
BENCHMARK(BM_TriggeredDelayAudio);
BENCHMARK(BM_FusedTriggeredDelay);
BENCHMARK(BM_StepperAudio);
BENCHMARK(BM_FusedStepper);

}  // namespace

int main(int argc, char** argv) {
    return bench::runWithSummary(argc, argv, [](const bench::MedianReporter& r) {
        r.printRatioWithRange("Trig.Audio / fused rule", "BM_TrigAudio", "BM_FusedTrig", "at most 1.3");
        r.printRatioWithRange("TriggeredDelay.Audio / fused rule", "BM_TriggeredDelayAudio", "BM_FusedTriggeredDelay",
                              "at most 1.3");
        r.printRatioWithRange("Stepper.Audio / fused rule", "BM_StepperAudio", "BM_FusedStepper", "at most 1.3");
    });
}

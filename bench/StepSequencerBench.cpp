// What the sequencer's body costs per step, its waits left out: the step
// list's check under the lock, the probability draw, the beat-to-sample
// conversions and two callbacks that keep the sample time, against a fused
// loop doing the same clock arithmetic and calling the same callbacks. Run
// with --benchmark_repetitions=15 --benchmark_enable_random_interleaving for
// medians and ranges; aim: at most 1.5.
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Random/BrellinRandom.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "BrellinSynth/Sequencing/BrellinRoutineContext.h"
#include "BrellinSynth/Sequencing/RoutineControl.h"
#include "BrellinSynth/Sequencing/StepSequencer.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace brellin;

namespace {

// Long enough that starting the body (its copies, its generator) is spread thin.
constexpr int stepsPerIteration = 4096;

/// Counts the waits instead of waiting; the engine stands before every
/// sample, so no call is late.
class CountingPacing final : public detail::SequencerPacing {
public:
    std::int64_t engineTime() override { return std::numeric_limits<std::int64_t>::min(); }
    double sampleRate() override { return bench::applicationSampleRate; }
    void waitUntilSampleTime(std::int64_t) override { ++waits; }
    void wait(double) override { ++waits; }
    void holdWhilePaused() override {}
    std::int64_t waits = 0;
};

std::vector<SequencerStep> stepList() {
    std::vector<SequencerStep> steps;
    for (int k = 0; k < 16; ++k)
        steps.push_back(SequencerStep{.pitch = k % 5 == 4 ? -1 : 48 + k, .gate = 0.5,
                                      .probability = k % 3 == 0 ? 0.5 : 1.0, .duration = k % 2 == 0 ? 0.5 : 0.25});
    return steps;
}

struct Rig {
    Rig() {
        engine = SynthesisEngine::make(bench::applicationConfig());
        clock = std::make_shared<BrellinClock>(engine, 120.0);
        ctx = std::make_unique<BrellinRoutineContext>(engine, std::make_shared<RoutineControl>());
        on = [this](int, const SequencerStep&, BrellinRoutineContext&, std::int64_t t) { lastOn = t; };
        off = [this](int, const SequencerStep&, BrellinRoutineContext&, std::int64_t t) { lastOff = t; };
    }
    std::shared_ptr<SynthesisEngine> engine;
    std::shared_ptr<BrellinClock> clock;
    std::unique_ptr<BrellinRoutineContext> ctx;
    StepSequencer::Callback on;
    StepSequencer::Callback off;
    std::int64_t lastOn = 0;
    std::int64_t lastOff = 0;
};

void BM_SequencerSteps(benchmark::State& state) {
    Rig rig;
    StepSequencer sequencer(stepList(), rig.clock);
    sequencer.setOnNoteOn(rig.on);
    sequencer.setOnNoteOff(rig.off);
    CountingPacing pacing;
    for (auto _ : state) {
        detail::playSteps(sequencer, *rig.ctx, pacing, false, stepsPerIteration);
        benchmark::DoNotOptimize(rig.lastOn);
        benchmark::DoNotOptimize(rig.lastOff);
    }
    state.SetItemsProcessed(state.iterations() * stepsPerIteration);
}
BENCHMARK(BM_SequencerSteps);

void BM_FusedStepLoop(benchmark::State& state) {
    Rig rig;
    const std::vector<SequencerStep> steps = stepList();
    for (auto _ : state) {
        BrellinRandom random(12345);
        double beat = rig.clock->currentBeat();
        for (int i = 0; i < stepsPerIteration; ++i) {
            const int index = i % static_cast<int>(steps.size());
            const SequencerStep& step = steps[static_cast<std::size_t>(index)];
            const std::int64_t onTime = rig.clock->sampleTime(beat);
            bool plays = step.pitch >= 0;
            if (step.probability < 1.0) plays = step.probability > random.unit() && plays;
            if (plays) rig.on(index, step, *rig.ctx, onTime);
            const std::int64_t offTime = rig.clock->sampleTime(beat + std::clamp(step.gate, 0.0, 1.0) * step.duration);
            if (plays) rig.off(index, step, *rig.ctx, offTime);
            beat += std::max(step.duration, 0.001);
        }
        benchmark::DoNotOptimize(rig.lastOn);
        benchmark::DoNotOptimize(rig.lastOff);
    }
    state.SetItemsProcessed(state.iterations() * stepsPerIteration);
}
BENCHMARK(BM_FusedStepLoop);

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatioWithRange("StepSequencer body per step / fused loop", "BM_SequencerSteps", "BM_FusedStepLoop",
                              "at most 1.5");
    });
}

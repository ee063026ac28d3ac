#pragma once
// What the benchmark programs share: the engine as the application runs it,
// with a driver that never calls back, so each benchmark drives processBlock
// (or pulls generators) itself and times only that.
#include "BrellinSynth/Engine/Core/AudioDriver.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Core/SynthesisEngineConfig.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace brellin::bench {

inline constexpr double applicationSampleRate = 48000.0;
inline constexpr int applicationBlockSize = 512;
inline constexpr int applicationAudioBuses = 256;

/// Starts and stops nothing: the benchmark is the render thread.
class IdleAudioDriver final : public AudioDriver {
public:
    void setup(SynthesisEngine&) override {}
    void start() override {}
    void stop() override {}
};

/// The configuration the application runs with.
inline SynthesisEngineConfig applicationConfig(std::unique_ptr<AudioDriver> driver =
                                                   std::make_unique<IdleAudioDriver>()) {
    return SynthesisEngineConfig{
        .blockSize = applicationBlockSize,
        .controlBlockSize = std::nullopt,
        .sampleRate = applicationSampleRate,
        .numOutputChannels = 2,
        .numInputChannels = 1,
        .numAudioBuses = applicationAudioBuses,
        .numControlBuses = 4096,
        .eventQueueCapacity = 1024,
        .maxEventsPerBlock = 256,
        .driver = std::move(driver),
    };
}

/// An engine at the application configuration, started, so processBlock renders.
inline std::shared_ptr<SynthesisEngine> startedApplicationEngine() {
    auto engine = SynthesisEngine::make(applicationConfig());
    engine->start();
    return engine;
}

/// Reports a benchmark whose iterations each handle `perIteration` items:
/// items per second, and the time per item as the counter `name`.
inline void reportPerItem(benchmark::State& state, const char* name, std::size_t perIteration) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * perIteration));
    state.counters[name] = benchmark::Counter(static_cast<double>(perIteration),
                                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/// A value the optimiser cannot see through, for a reference loop's
/// parameters. benchmark::DoNotOptimize on a double lvalue can hand back a
/// stale stack value with GCC (its "+m,r" constraint), so the loop would run
/// on other numbers than the generator it is measured against.
template <class T>
T opaque(T value) {
    volatile T held = value;
    return held;
}

}  // namespace brellin::bench

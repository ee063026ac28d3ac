// What a mouse generator costs the render: ns per segment of a
// Mouse.X.Control with a registered bridge (one read section around one
// getter, then the ramp), against a fused loop that reads one atomic and
// writes the same ramp, at 64- and 512-sample segments, in the same program
// (aim: at most 1.3). The bridge's value moves before every segment in both,
// as a pointer in motion would.
//
//   MouseInputBench --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Generators/Input/MouseInput.h"
#include "BrellinSynth/Generators/Input/MouseX.h"
#include "BrellinSynth/Graph/SynthGraph.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace {

/// A pointer kept in one atomic, as the tracker keeps it.
class AtomicBridge final : public MouseInputBridge {
public:
    double x() const override { return value.load(std::memory_order_relaxed); }
    std::atomic<double> value{0.5};
};

/// The next pointer reading: a slow back-and-forth across the screen.
double nextReading(double reading) { return reading < 0.99 ? reading + 0.001 : 0.0; }

void BM_MouseXControl(benchmark::State& state) {
    const int segment = static_cast<int>(state.range(0));
    const auto bridge = std::make_shared<AtomicBridge>();
    MouseInput::registerBridge(bridge);
    const auto engine = SynthesisEngine::make(bench::applicationConfig());
    const SynthGraph graph(engine.get(), 0, segment);
    const auto mouse = std::make_shared<Mouse::X::Control>();
    double reading = 0.5;
    for (auto _ : state) {
        reading = nextReading(reading);
        bridge->value.store(reading, std::memory_order_relaxed);
        engine->advanceSegmentSerial();
        const BlockResult out = mouse->calculatedSamples(graph, segment);
        benchmark::DoNotOptimize(out.channel(0));
        benchmark::ClobberMemory();
    }
    MouseInput::unregister();
}

void BM_FusedAtomicRamp(benchmark::State& state) {
    const int segment = static_cast<int>(state.range(0));
    std::atomic<double> value{0.5};
    std::vector<double> out(static_cast<std::size_t>(segment));
    double previous = 0.0;
    double reading = 0.5;
    for (auto _ : state) {
        reading = nextReading(reading);
        value.store(reading, std::memory_order_relaxed);
        const double next = value.load(std::memory_order_relaxed);
        const double slope = (next - previous) / segment;
        for (int i = 0; i < segment; ++i) out[static_cast<std::size_t>(i)] = (i + 1) * slope + previous;
        out[static_cast<std::size_t>(segment - 1)] = next;
        previous = next;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_MouseXControl)->Arg(64)->Arg(512);
BENCHMARK(BM_FusedAtomicRamp)->Arg(64)->Arg(512);

}  // namespace

int main(int argc, char** argv) {
    return bench::runWithSummary(argc, argv, [](const bench::MedianReporter& r) {
        for (const char* segment : {"64", "512"}) {
            const std::string label = std::string("Mouse.X.Control / fused atomic ramp, ") + segment + "-sample segments";
            r.printRatioWithRange(label.c_str(), std::string("BM_MouseXControl/") + segment,
                                  std::string("BM_FusedAtomicRamp/") + segment, "at most 1.3");
        }
    });
}

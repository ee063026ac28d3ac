// One timing clock through MIDIClockFollower::handle in the steady state: a
// full 25-entry history (window 24), clocks 1000 samples apart, the estimate
// steady at 120 bpm so the tempo clock is not set again. The reference is a
// fused loop that keeps the same 25-entry ring without a lock and does the
// same arithmetic: the mean interval, the tempo, the clamp and the epsilon
// test. Both read the sample time from a counter the loop advances; reported
// per clock. An allocation counter watches the follower's timed part.
#include "BrellinSynth/Midi/MIDIClockFollower.h"
#include "BrellinSynth/Midi/MIDIMessage.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "bench/AllocationCounter.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace {

constexpr int window = 24;
constexpr double minBPM = 20.0;
constexpr double maxBPM = 300.0;
constexpr std::size_t ticksPerBatch = 1000;

void BM_MIDIClockFollowerTick(benchmark::State& state) {
    auto engine = brellin::SynthesisEngine::make(brellin::bench::applicationConfig());
    auto clock = std::make_shared<brellin::BrellinClock>(engine, 100.0);
    const std::int64_t interval = brellin::bench::opaque<std::int64_t>(1000);
    std::int64_t now = 0;
    brellin::MIDIClockFollower follower([&now] { return now; }, brellin::bench::applicationSampleRate, clock,
                                        {.smoothingWindowTicks = window, .minBPM = minBPM, .maxBPM = maxBPM});
    const brellin::MIDIMessage tick = brellin::MIDIMessage::clock();
    for (int i = 0; i < 2 * window; ++i) {
        now += interval;
        follower.handle(tick);
    }
    brellin::bench::countAllocationsHere(true);
    for (auto _ : state) {
        for (std::size_t i = 0; i < ticksPerBatch; ++i) {
            now += interval;
            follower.handle(tick);
        }
    }
    brellin::bench::countAllocationsHere(false);
    if (follower.estimatedBPM() != 120.0 || clock->bpm() != 120.0) state.SkipWithError("not the steady 120 bpm");
    state.counters["allocations"] = static_cast<double>(brellin::bench::allocationCount());
    brellin::bench::reportPerItem(state, "per_tick", ticksPerBatch);
}

void BM_FusedTickLoop(benchmark::State& state) {
    const double sampleRate = brellin::bench::opaque(brellin::bench::applicationSampleRate);
    const std::int64_t interval = brellin::bench::opaque<std::int64_t>(1000);
    std::array<std::int64_t, window + 1> ring{};
    std::size_t start = 0, count = 0;
    double estimated = 0.0, lastPushed = 0.0;
    std::uint64_t pushes = 0;
    std::int64_t now = 0;
    auto tick = [&] {
        now += interval;
        if (count < ring.size()) {
            std::size_t slot = start + count;
            if (slot >= ring.size()) slot -= ring.size();
            ring[slot] = now;
            ++count;
        } else {
            ring[start] = now;
            if (++start == ring.size()) start = 0;
        }
        if (count < 2) return;
        std::size_t newest = start + count - 1;
        if (newest >= ring.size()) newest -= ring.size();
        const double span = static_cast<double>(ring[newest]) - static_cast<double>(ring[start]);
        const double m = span / static_cast<double>(count - 1);
        if (!(m > 0.0)) return;
        double b = 60.0 / ((m / sampleRate) * 24.0);
        if (!std::isfinite(b)) return;
        if (b <= minBPM) b = minBPM;
        if (b > maxBPM) b = maxBPM;
        estimated = b;
        if (!(std::fabs(b - lastPushed) > 0.01)) return;
        lastPushed = b;
        ++pushes;
    };
    for (int i = 0; i < 2 * window; ++i) tick();
    for (auto _ : state) {
        for (std::size_t i = 0; i < ticksPerBatch; ++i) tick();
        benchmark::DoNotOptimize(estimated);
        benchmark::DoNotOptimize(pushes);
    }
    if (estimated != 120.0 || pushes != 1) state.SkipWithError("not the steady 120 bpm");
    brellin::bench::reportPerItem(state, "per_tick", ticksPerBatch);
}

}  // namespace

BENCHMARK(BM_MIDIClockFollowerTick);
BENCHMARK(BM_FusedTickLoop);

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatio("MIDIClockFollower::handle(clock) / fused tick loop", "BM_MIDIClockFollowerTick",
                     "BM_FusedTickLoop", "at most 3");
        std::printf("allocations in the follower's timed ticks: %llu (aim: 0)\n",
                    static_cast<unsigned long long>(brellin::bench::allocationCount()));
    });
}
